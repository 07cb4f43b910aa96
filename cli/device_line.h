// Shared by the device verbs of orlicon-cli that talk to the device outside programming and
// reading (users, key, voice): strict option parsing, the serial line, and waiting for Enter,
// Ctrl-C or a time limit without spinning.
#pragma once

#include <memory>
#include <string>

#include "cli/common.h"
#include "core/device/port.h"
#include "core/device/voice_ops.h"

namespace orl::cli {

// --port PORT [--baud N] and, when asked for, [--password DIGITS].
struct DeviceLine {
    PortChoice port;
    std::string password;
};
DeviceLine takeDeviceLine(Args& args, bool withPassword);

// The serial port of this build; nullptr (with the reason printed) when it has none.
class SerialLine {
public:
    virtual ~SerialLine() = default;
    virtual Port& port() = 0;
};
std::unique_ptr<SerialLine> openSerialLine();

// Ctrl-C (SIGINT), SIGTERM and SIGHUP set a flag instead of ending the program, so that a
// running operation can stop the device and release the line. Installed once.
void catchInterrupts();
bool interrupted();

// A waiter for the voice operations and the key reader: a stop is asked for by Ctrl-C, after
// `seconds` (0 = no limit) and, when `watchEnter`, by a line on standard input. The waits sleep
// in poll(), which a signal or input ends early.
class StopWaiter : public VoiceWaiter {
public:
    StopWaiter(double seconds, bool watchEnter);
    void wait(uint32_t ms) override;
    bool stopRequested() override;
    bool timedOut() const;

private:
    long long deadlineMs_ = 0;  // 0 = none
    bool watchEnter_;
    bool enter_ = false;
};

}  // namespace orl::cli

namespace orl::cli {
// orlicon-cli users / key (cmd_users.cpp) and voice (cmd_voice.cpp).
int cmdUsers(Args& args);
int cmdKey(Args& args);
int cmdVoice(Args& args);
}  // namespace orl::cli
