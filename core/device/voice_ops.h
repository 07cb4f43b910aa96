// The voice message flows shared by the window and the command line: reading the device's
// voice table, deleting messages, playing a message until the user stops it, and recording one
// with the progress the device reports.
//
// Long operations wait through a VoiceWaiter: the window waits in its event loop (so that a
// click on "Остановить" arrives), the command line on its standard input and signals, tests on
// a virtual clock. None of them spins the processor.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/app/messages.h"
#include "core/app/model.h"
#include "core/device/port.h"
#include "core/device/protocol.h"

namespace orl {

// How a voice operation waits and learns that the user wants it to stop.
class VoiceWaiter {
public:
    virtual ~VoiceWaiter() = default;
    // Lets up to `ms` pass (the window keeps working meanwhile); may return earlier once a stop
    // was asked for.
    virtual void wait(uint32_t ms) = 0;
    // The user asked to stop ("Остановить", Enter, Ctrl-C, the time given has passed).
    virtual bool stopRequested() = 0;
};

// Time between two recording polls and between two looks at the stop request while playing.
constexpr uint32_t kVoicePollMs = 50;

// Opens the line unless it is open already, and closes it again at the end when it opened it.
class LineUse {
public:
    LineUse(Port& port, const PortChoice& choice, Host& host);
    ~LineUse();
    LineUse(const LineUse&) = delete;
    LineUse& operator=(const LineUse&) = delete;
    bool ok() const { return ok_; }

private:
    Port& port_;
    bool ok_ = false;
    bool openedHere_ = false;
};

// Reads the voice table over an open line (no login): the address table, the count from the
// general table and the 16 lengths with the capacity. On success the model's voice fields are
// replaced; on failure (reported) nothing changes. true = success.
bool ReadVoiceTable(DeviceLink& link, Configuration& model);
// The page's "Считать": open, read, close. true = success.
bool ReadVoiceButton(Port& port, const PortChoice& choice, Configuration& model, Host& host);

// "Удалить": deletes the last message (the device keeps count − 1); "Удалить все": keeps none.
// The line is opened and closed here. On success the count (and `selected`, when given) drop.
bool DeleteLastMessage(Port& port, const PortChoice& choice, Configuration& model, Host& host,
                       int* selected = nullptr);
bool DeleteAllMessages(Port& port, const PortChoice& choice, Configuration& model, Host& host,
                       int* selected = nullptr);

// Plays message n over an open line: one PlayMessage, then waits until a stop is asked for and
// sends the stop bytes ">>>". The stop bytes go out only after a playback started. Transact
// result (0 = played).
int PlayVoiceMessage(DeviceLink& link, int number, VoiceWaiter& waiter);

// What the recorder shows while recording.
struct RecordingProgress {
    long position = 0;  // shown value (counts up also while the device counts down)
    long scale = 0;     // progress maximum
};

enum class RecordOutcome {
    Finished,  // the device reported the length; stored in the model
    Refused,   // the device refused the start (status 2): nothing shown, nothing stored
    Failed,    // a transaction failed (reported); nothing stored
    Invalid,   // the message number is not 1..count + 1 (or 16 places are full)
};

struct RecordingHooks {
    // Once the device accepted the start: whether the user may stop it (not for an inner
    // message, which runs until the device reports it finished).
    std::function<void(bool stoppable)> started;
    std::function<void(const RecordingProgress&)> progress;
};

// Records message s (1-based): a new one when s = count + 1, else re-records it. Re-recording
// the last message lowers the count first (the device takes it as a new last message); a
// re-recorded inner message fills its old length. On Finished the count, the length and the
// name (cp1251) are stored; a refused start leaves a lowered count lowered.
RecordOutcome RecordVoiceMessage(DeviceLink& link, Configuration& model, int s,
                                 const std::string& name, VoiceWaiter& waiter,
                                 const RecordingHooks& hooks = {});

}  // namespace orl
