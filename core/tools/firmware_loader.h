// The firmware loader: writes a checked firmware image into the device's bootloader, over the
// local line or through a GSM modem that dials the device's data line.
//
// A run: the file is read and checked whole (firmware_file.h) before the line is opened; a
// refused file never causes an Erase. Then the line opens at 115200, [the modem dials], Erase,
// the pending blocks are streamed without waiting for each acknowledgement (a block whose
// acknowledgement is overdue goes again on the next pass), Complete, [the modem hangs up].
// Three seconds without any acknowledgement end the run with "Потеря связи.".
//
// Everything runs on the caller's thread; between pieces the host's pump() runs (the window
// processes its events) and cancel() may be called from there, from another thread or from a
// signal handler.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/app/messages.h"
#include "core/device/port.h"
#include "core/tools/boot_frame.h"
#include "core/tools/firmware_file.h"

namespace orl::loader {

struct Settings {
    bool remote = false;     // through a GSM modem
    std::string pin;         // "PIN-код"
    std::string phone;       // "Номер телефона"
    // Remote: the silence on each side of "+++" (the modem's escape guard time), and the pause
    // after the erase before the blocks follow.
    uint32_t guardMs = 2000;
    uint32_t settleMs = 1000;
};

// What the loader window shows besides the progress bar (Host::progress: acknowledged blocks
// of the pending total). Every member may be left empty.
struct Display {
    std::function<void(const std::string&)> step;  // the step label ("" at the end)
    std::function<void(long)> badFrames;           // bad frames and bad addresses received
    std::function<void(long)> seconds;             // whole seconds since the blocks began
};

enum class Outcome { Programmed, Failed, Cancelled };

// Times of the protocol, in milliseconds.
constexpr uint32_t kLocalAnswerMs = 300;
constexpr uint32_t kRemoteAnswerMs = 2000;
constexpr uint32_t kLinkLostMs = 3000;
constexpr int kEraseTries = 10;
constexpr int kCompleteTries = 6;
// Blocks written at once on a local line (about 40 ms of line time at 115200).
constexpr std::size_t kLocalBatch = 32;

// Port time-outs of the loader: a read returns at once with what has arrived.
constexpr PortTimeouts kLoaderTimeouts{kReadReturnsAtOnce, 0, 0, 1, 1};

class FirmwareLoader {
public:
    FirmwareLoader(Port& port, Host& host, Display display = {});

    // The whole run for the file at `path`: check it, open the line chosen (at 115200), transfer,
    // close the line. Every failure has been reported to the host; success reports
    // "Устройство запрограммированно".
    Outcome programFile(const std::string& path, const PortChoice& choice, const Settings& s);
    // The transfer of a checked image over a line that is open.
    Outcome transfer(const firmware::Image& image, const Settings& s);

    // Asks the run to stop at the next chance (safe from any thread and from a signal handler).
    void cancel() { cancel_.store(true); }
    bool cancelled() const { return cancel_.load(); }

    long badFrames() const { return bad_; }
    long blocksSent() const { return blocksSent_; }
    long acknowledged() const { return acked_; }
    long redials() const { return redials_; }
    uint64_t bytesWritten() const { return bytesOut_; }
    uint64_t bytesRead() const { return bytesIn_; }

private:
    enum class Dial { Connected, Failed, Cancelled };
    static constexpr int kCancelledResult = -1;

    // Reads what has arrived and processes it, expecting answers to `command`. true when an
    // expected answer was processed.
    bool collect(uint8_t command);
    void acknowledge(const std::vector<uint8_t>& data);
    void addBad();
    bool sendFrame(const std::vector<uint8_t>& frame);
    // Sends `command` up to `tries` times, each time waiting answerMs_ for its answer.
    bool commandWithAnswer(uint8_t command, int tries);
    // A modem command: send `text` + CR LF, wait up to `seconds` for a line and classify it.
    int modemCommand(const std::string& text, const std::string& expect, int seconds,
                     bool evenIfCancelled = false);
    // Waits for a line that contains `text`; false on time-out, cancel or a failed call.
    bool waitForLine(const std::string& text, int seconds);
    void discardInput();
    // Reads what has arrived: first the bytes a modem command read past its answer line.
    std::size_t readSome(uint8_t* buf, std::size_t n);
    void keepUnread(const uint8_t* bytes, std::size_t n);
    Dial dial(const Settings& s);
    bool hangUp(const Settings& s);
    void pausePumped(uint32_t ms);
    void wait(uint32_t ms);
    void step(const std::string& text);
    uint64_t now() { return port_.clock().nowMs(); }

    Port& port_;
    Host& host_;
    Display display_;
    std::atomic<bool> cancel_{false};

    uint32_t answerMs_ = kLocalAnswerMs;
    bool carrierLost_ = false;
    bool answered_ = false;
    long bad_ = 0;
    long total_ = 0;
    long acked_ = 0;
    long blocksSent_ = 0;
    long redials_ = 0;
    uint64_t bytesOut_ = 0;
    uint64_t bytesIn_ = 0;
    std::vector<uint8_t> unread_;
    std::vector<bool> pending_;  // per block of the image
    boot::Decoder decoder_{boot::kDeviceStart};
    boot::LineCollector modemText_{15};
};

}  // namespace orl::loader
