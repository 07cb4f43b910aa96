// orlicon-cli firmware / flash / terminal: the firmware loader and the modem terminal.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <fstream>
#include <memory>

#include "cli/common.h"
#include "core/tools/firmware_loader.h"
#include "core/tools/terminal.h"

#ifdef ORLICON_HAVE_PORT
#include <QCoreApplication>

#include "port/serial_port.h"
#endif

namespace orl::cli {

namespace {

// A decimal number, all of it: "115200x", "", "+5" and "-1" are refused.
bool strictNumber(const std::string& text, long max, long& out) {
    if (text.empty() || text.size() > 9) return false;
    long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v > max) return false;
    out = v;
    return true;
}

// --port PORT: COM1..COM8 or a device path.
PortChoice takePort(Args& args) {
    std::string port;
    if (!takeOption(args, "--port", port)) throw UsageError("--port PORT is required");
    PortChoice c;
    if (port.size() == 4 && (port[0] == 'C' || port[0] == 'c') && (port[1] == 'O' || port[1] == 'o') &&
        (port[2] == 'M' || port[2] == 'm') && port[3] >= '1' && port[3] <= '8')
        c.index = port[3] - '1';
    else if (!port.empty() && port[0] == '/')
        c.device = port;
    else
        throw UsageError("PORT is COM1..COM8 or a device path, not '" + port + "'");
    return c;
}

std::atomic<bool> interrupted{false};
loader::FirmwareLoader* running = nullptr;

void onInterrupt(int) {
    interrupted.store(true);
    if (running) running->cancel();
}

void catchInterrupt() {
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

#ifdef ORLICON_HAVE_PORT
std::unique_ptr<QCoreApplication> qtApp() {
    if (QCoreApplication::instance()) return nullptr;
    static int argc = 1;
    static char name[] = "orlicon-cli";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QCoreApplication>(argc, argv);
}

// Messages and the loader's progress on standard error.
class FlashHost : public StderrHost {
public:
    // A Ctrl-C that came before the run began is passed on here.
    void pump() override {
        if (interrupted.load() && running) running->cancel();
    }
    void progress(long position, long maximum) override {
        if (position == maximum || position % 256 == 0)
            std::cerr << "Блоки: " << position << " из " << maximum << "\n";
    }
};
#endif

std::string hex4(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", v);
    return buf;
}

}  // namespace

int cmdFirmware(Args& args) {
    if (args.rest.size() != 1) throw UsageError("firmware needs one file FILE.hwr or FILE.hex");
    firmware::Image image;
    firmware::Refusal why;
    if (!firmware::LoadFirmware(args.rest[0], image, why)) {
        std::cerr << why.caption << ": " << why.text << "\n";
        return kFailure;
    }
    std::cout << "format: " << image.format << "\n"
              << "bytes loaded: " << image.loaded << "\n"
              << "bytes skipped: " << image.skipped << "\n"
              << "pending blocks: " << image.pendingBlocks() << "\n"
              << "address range: 0x" << hex4(unsigned(image.lowest)) << "..0x"
              << hex4(unsigned(image.highest)) << "\n"
              << "image CRC: 0x" << hex4(image.crc) << "\n";
    return kOk;
}

int cmdFlash(Args& args) {
    PortChoice choice = takePort(args);
    loader::Settings s;
    std::string trace;
    s.remote = takeFlag(args, "--remote");
    const bool pin = takeOption(args, "--pin", s.pin);
    const bool phone = takeOption(args, "--phone", s.phone);
    takeOption(args, "--trace", trace);
    if (s.remote && !phone) throw UsageError("--remote needs --phone NUMBER");
    if (!s.remote && (pin || phone)) throw UsageError("--pin and --phone go with --remote");
    if (pin && (s.pin.size() != 4 || s.pin.find_first_not_of("0123456789") != std::string::npos))
        throw UsageError("--pin takes 4 digits");
    if (s.phone.size() > 20) throw UsageError("--phone takes at most 20 characters");
    if (args.rest.size() != 1) throw UsageError("flash needs one file FILE.hwr or FILE.hex");
#ifdef ORLICON_HAVE_PORT
    catchInterrupt();
    auto app = qtApp();
    FlashHost host;
    SerialPort serial;
    std::ofstream traceFile;
    std::unique_ptr<TracePort> tracer;
    if (!trace.empty()) {
        traceFile.open(trace);
        if (!traceFile) throw std::runtime_error("cannot write the trace file " + trace);
        tracer = std::make_unique<TracePort>(serial, traceFile);
    }
    Port& port = tracer ? static_cast<Port&>(*tracer) : serial;
    loader::FirmwareLoader engine(port, host,
                                  loader::Display{[](const std::string& step) {
                                                      if (!step.empty()) std::cerr << step << "\n";
                                                  },
                                                  nullptr, nullptr});
    running = &engine;
    const loader::Outcome o = engine.programFile(args.rest[0], choice, s);
    running = nullptr;
    if (engine.badFrames()) std::cerr << "Плохих кадров: " << engine.badFrames() << "\n";
    if (o == loader::Outcome::Cancelled) std::cerr << "orlicon-cli: cancelled\n";
    return o == loader::Outcome::Programmed ? kOk : kFailure;
#else
    std::cerr << "orlicon-cli: this build has no serial port support (Qt SerialPort)\n";
    return kFailure;
#endif
}

int cmdTerminal(Args& args) {
    PortChoice choice = takePort(args);
    std::string baud, capture, quiet;
    long quietMs = 500;
    if (takeOption(args, "--baud", baud)) {
        long b = 0;
        constexpr long kSpeeds[] = {2400, 4800, 9600, 19200, 28800, 38400, 57600, 115200};
        if (!strictNumber(baud, 115200, b) ||
            std::find(std::begin(kSpeeds), std::end(kSpeeds), b) == std::end(kSpeeds))
            throw UsageError("--baud takes 2400, 4800, 9600, 19200, 28800, 38400, 57600 or 115200, not '" +
                             baud + "'");
        choice.baudRate = static_cast<int>(b);
    }
    if (takeOption(args, "--quiet", quiet) && !strictNumber(quiet, 3600000, quietMs))
        throw UsageError("--quiet takes milliseconds, not '" + quiet + "'");
    const bool at = takeFlag(args, "--at");
    const bool haveCapture = takeOption(args, "--capture", capture);
    const bool append = takeFlag(args, "--append");
    if (append && !haveCapture) throw UsageError("--append goes with --capture FILE");
    if (!args.rest.empty()) throw UsageError("unexpected argument '" + args.rest[0] + "'");
#ifdef ORLICON_HAVE_PORT
    catchInterrupt();
    std::setlocale(LC_TIME, "");
    auto app = qtApp();
    StderrHost host;
    SerialPort port;
    terminal::Capture cap;
    if (OpenPort(port, choice, host) != kPortOpen) return kFailure;
    if (haveCapture && !cap.start(capture, append ? terminal::Capture::Mode::Append
                                                  : terminal::Capture::Mode::Replace,
                                  terminal::localDate(), terminal::localTime())) {
        ClosePort(port);
        std::cerr << "orlicon-cli: cannot write the capture file " << capture << "\n";
        return kFailure;
    }
    port.setTimeouts(kTerminalTimeouts);
    ::signal(SIGPIPE, SIG_IGN);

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
    if (at) {
        const auto f = terminal::modemModeFrame();
        keys.pushSome(f.data(), f.size());
    }
    terminal::Link link(port, keys);
    bool inputOpen = true;
    uint64_t lastActivity = systemClock().nowMs();
    while (!interrupted.load() && !out.broken) {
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
        if (link.turn(out) > 0 || keys.size() > 0) lastActivity = systemClock().nowMs();
        if (!inputOpen && keys.size() == 0 &&
            systemClock().nowMs() - lastActivity >= static_cast<uint64_t>(quietMs))
            break;
        systemClock().sleepMs(2);
    }
    ClosePort(port);
    cap.stop(terminal::localDate(), terminal::localTime());
    return kOk;
#else
    std::cerr << "orlicon-cli: this build has no serial port support (Qt SerialPort)\n";
    return kFailure;
#endif
}

}  // namespace orl::cli
