/*
 * Parses the device-line options and supplies the serial line, the interrupt flag and a waiter for
 * the device commands. takeDeviceLine removes --port, --baud and, when asked, --password from the
 * arguments. openSerialLine builds a Qt serial port, creating a QCoreApplication if none exists,
 * or prints that the build has none. catchInterrupts sends SIGINT, SIGTERM and SIGHUP to one flag.
 * StopWaiter checks that flag alongside its deadline and standard input, so a wait ends on
 * whichever comes first.
 */
#include "cli/device_line.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <iostream>

#ifdef ORLICON_HAVE_PORT
#include <QCoreApplication>

#include "port/serial_port.h"
#endif

namespace orl::cli {

namespace {

// A volatile sig_atomic_t is the type a signal handler may write portably. It is set here and
// never reset.
volatile std::sig_atomic_t gInterrupted = 0;

void onInterrupt(int) { gInterrupted = 1; }

// Uses the steady clock so that deadlines do not move when the wall clock is changed.
long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

DeviceLine takeDeviceLine(Args& args, bool withPassword) {
    DeviceLine o;
    std::string port, baud, password;
    if (!takeOption(args, "--port", port)) throw UsageError("--port PORT is required");
    std::string upper = port;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // Matching is case-insensitive: "com3" gives index 2. "COM9" fails the digit test and "COM10"
    // fails the length test; neither starts with '/', so both are refused.
    if (upper.size() == 4 && upper.compare(0, 3, "COM") == 0 && upper[3] >= '1' && upper[3] <= '8')
        o.port.index = upper[3] - '1';
    else if (!port.empty() && port[0] == '/')
        o.port.device = port;
    else
        throw UsageError("PORT is COM1..COM8 or a device path, not '" + port + "'");
    if (takeOption(args, "--baud", baud)) o.port.baudRate = parseBaud(baud);
    // When withPassword is false, a --password option is not taken and remains in args.rest.
    if (withPassword && takeOption(args, "--password", password)) {
        // An empty value passes, since all_of holds on an empty range, and it sets an empty
        // password.
        if (password.size() > 6 ||
            !std::all_of(password.begin(), password.end(),
                         [](unsigned char c) { return c >= '0' && c <= '9'; }))
            throw UsageError("--password takes at most 6 digits");
        o.password = password;
    }
    return o;
}

#ifdef ORLICON_HAVE_PORT
namespace {
class QtSerialLine : public SerialLine {
public:
    QtSerialLine() {
        if (!QCoreApplication::instance()) {
            // QCoreApplication needs argc and argv to outlive it, hence the statics. serial_ is
            // declared after app_, so it is destroyed first, while the application object still
            // exists.
            static int argc = 1;
            static char name[] = "orlicon-cli";
            static char* argv[] = {name, nullptr};
            app_ = std::make_unique<QCoreApplication>(argc, argv);
        }
    }
    Port& port() override { return serial_; }

private:
    std::unique_ptr<QCoreApplication> app_;
    SerialPort serial_;
};
}  // namespace

std::unique_ptr<SerialLine> openSerialLine() { return std::make_unique<QtSerialLine>(); }
#else
std::unique_ptr<SerialLine> openSerialLine() {
    std::cerr << "orlicon-cli: this build has no serial port support (Qt SerialPort)\n";
    return nullptr;
}
#endif

void catchInterrupts() {
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: a wait in poll() ends at once
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

bool interrupted() { return gInterrupted != 0; }

// A value of seconds at or below 0 leaves the deadline at 0, meaning none; 1.5 gives a deadline of
// now + 1500 ms.
StopWaiter::StopWaiter(double seconds, bool watchEnter) : watchEnter_(watchEnter) {
    if (seconds > 0) deadlineMs_ = nowMs() + static_cast<long long>(seconds * 1000);
}

bool StopWaiter::timedOut() const { return deadlineMs_ != 0 && nowMs() >= deadlineMs_; }

bool StopWaiter::stopRequested() { return interrupted() || enter_ || timedOut(); }

void StopWaiter::wait(uint32_t ms) {
    if (stopRequested()) return;
    long long span = ms;
    // The sleep is capped by the time left: a wait of 500 ms with 200 ms left polls for 200 ms,
    // and a past deadline polls for 0.
    if (deadlineMs_ != 0) span = std::max(0LL, std::min(span, deadlineMs_ - nowMs()));
    pollfd in{STDIN_FILENO, POLLIN, 0};
    // When Enter is not watched, poll is given no descriptors and simply sleeps for the span.
    const int n = ::poll(watchEnter_ ? &in : nullptr, watchEnter_ ? 1 : 0, static_cast<int>(span));
    if (n > 0 && watchEnter_) {
        char buf[256];
        const ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
        if (got <= 0) watchEnter_ = false;  // no more input: only the time or Ctrl-C stop it
        else if (std::find(buf, buf + got, '\n') != buf + got) enter_ = true;
    }
}

}  // namespace orl::cli
