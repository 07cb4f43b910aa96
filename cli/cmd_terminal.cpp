// orlicon-cli terminal: the modem terminal on standard input and output, with capture.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <iterator>

#include "cli/common.h"
#include "cli/line_tools.h"
#include "core/tools/terminal.h"

#ifdef ORLICON_HAVE_PORT
#include "port/serial_port.h"
#endif

namespace orl::cli {

// Options are parsed and checked before any port work, so usage errors come out even in builds
// without a port.
int cmdTerminal(Args& args) {
    PortChoice choice = takePort(args);
    std::string baud, capture, quiet;
    // Default quiet time is 500 ms. --quiet accepts 0 to 3,600,000 ms, which is one hour. It is
    // marked maybe_unused because only the port build reads it.
    [[maybe_unused]] long quietMs = 500;
    if (takeOption(args, "--baud", baud)) choice.baudRate = parseBaud(baud);
    if (takeOption(args, "--quiet", quiet)) quietMs = parseNumber("--quiet", quiet, 0, 3600000);
    [[maybe_unused]] const bool at = takeFlag(args, "--at");
    const bool haveCapture = takeOption(args, "--capture", capture);
    const bool append = takeFlag(args, "--append");
    // --append is allowed only together with --capture.
    if (append && !haveCapture) throw UsageError("--append goes with --capture FILE");
    if (haveCapture) checkOutput(capture);
    if (!args.rest.empty()) throw UsageError("unexpected argument '" + args.rest[0] + "'");
#ifdef ORLICON_HAVE_PORT
    catchInterrupt();
    std::setlocale(LC_TIME, "");
    auto app = qtApp();
    StderrHost host;
    SerialPort port;
    terminal::Capture cap;
    // The port is opened before the capture starts. If the capture cannot start, the already
    // opened port is closed before returning.
    if (OpenPort(port, choice, host) != kPortOpen) return kFailure;
    if (haveCapture && !cap.start(capture, append ? terminal::Capture::Mode::Append
                                                  : terminal::Capture::Mode::Replace,
                                  terminal::localDate(), terminal::localTime())) {
        ClosePort(port);
        std::cerr << "orlicon-cli: cannot write the capture file " << capture << "\n";
        return kFailure;
    }
    // SIGPIPE is ignored so that writing to a closed standard output returns an error, which Out
    // turns into broken, instead of ending the process.
    port.setTimeouts(kTerminalTimeouts);
    ::signal(SIGPIPE, SIG_IGN);

    // Each received chunk goes to the capture first, then to standard output, with short writes
    // looped until all n bytes are out. Any write that returns zero or less marks broken, and the
    // main loop stops.
    struct Out : terminal::Sink {
        terminal::Capture& cap;
        bool broken = false;
        explicit Out(terminal::Capture& c) : cap(c) {}
        void received(const uint8_t* b, std::size_t n) override {
            cap.write(b, n);
            std::size_t done = 0;
            while (done < n) {
                const ssize_t w = ::write(STDOUT_FILENO, b + done, n - done);
                if (w <= 0) {
                    broken = true;
                    return;
                }
                done += static_cast<std::size_t>(w);
            }
        }
        void ctsChanged(bool on) override { cap.cts(on, terminal::localTime()); }
    } out(cap);

    terminal::KeyQueue keys;
    // With --at, the modem-mode frame is queued before any typed input, so it reaches the link
    // first.
    if (at) {
        const auto f = terminal::modemModeFrame();
        keys.pushSome(f.data(), f.size());
    }
    terminal::Link link(port, keys);
    bool inputOpen = true;
    uint64_t lastActivity = systemClock().nowMs();
    while (!interrupted.load() && !out.broken) {
        // Standard input is polled with a zero timeout and read only while the key queue has room.
        // At most that much room is read, so input is never dropped.
        if (inputOpen && keys.room() > 0) {
            pollfd p{STDIN_FILENO, POLLIN, 0};
            if (::poll(&p, 1, 0) > 0) {
                uint8_t buf[512];
                const ssize_t r = ::read(STDIN_FILENO, buf, std::min(sizeof buf, keys.room()));
                if (r > 0) {
                    keys.pushSome(buf, static_cast<std::size_t>(r));
                    lastActivity = systemClock().nowMs();
                } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
                    inputOpen = false;
                }
            }
        }
        // Activity counts when the link moved data or keys are still waiting to be sent.
        if (link.turn(out) > 0 || keys.size() > 0) lastActivity = systemClock().nowMs();
        // The loop ends once input is closed, the queue is empty, and quietMs have passed with no
        // activity. For example, with the default 500, piped commands finish half a second after
        // the last reply. Each pass sleeps 2 ms.
        if (!inputOpen && keys.size() == 0 &&
            systemClock().nowMs() - lastActivity >= static_cast<uint64_t>(quietMs))
            break;
        systemClock().sleepMs(2);
    }
    // The port is closed before the capture is stopped.
    ClosePort(port);
    cap.stop(terminal::localDate(), terminal::localTime());
    return kOk;
#else
    std::cerr << "orlicon-cli: this build has no serial port support (Qt SerialPort)\n";
    return kFailure;
#endif
}

}  // namespace orl::cli
