// Transfer benchmark: a full configuration programmed into kedr-sim and read back through the
// real serial port (a pty), with the time each flow takes against the time its bytes need on
// the line (10 bits a byte at the baud rate, both directions).
//
//   bench_transfer [--baud N] [--rounds N (default 7)] [--reply-delay MS (default 0)]
//                  [--no-uart-time] [--each] [--trace FILE] [--sim-option ARG]...
//
// Each round programs the configuration and reads it back; for each flow the round with the
// median ratio (elapsed / wire time) is printed with the lowest and highest ratios, and the
// last line tells whether both medians are within the target. --each also prints every round.
// The median keeps one round that the machine stalled (another load, a virtual machine's host)
// from deciding the figures; the min and max show how steady the rounds were.
//
// The simulator paces its answers at the baud rate; the requests are held for their line time
// by the counting port (see CountingPort; --no-uart-time: not held, as a bare pty behaves).
//
// The simulator is taken from $ORLICON_BIN_DIR or from beside this program, the catalogue
// VovOduv.ini from the same place.
#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/device/device_ops.h"
#include "port/serial_port.h"
#include "tests/link/sim_support.h"

using namespace orl;

namespace {

// Counts the bytes that go out and come in; everything else goes through. A pty takes any
// number of bytes at once, where a UART needs 10 bits a byte: with `uartMs` set (ms a byte), a
// write returns only when its bytes would have left a real line, as SerialPort::write does on
// one.
class CountingPort : public Port {
public:
    explicit CountingPort(Port& inner) : inner_(inner) {}
    double uartMs = 0;
    bool open(const std::string& name, OpenFailure& why, std::string& detail) override {
        return inner_.open(name, why, detail);
    }
    bool isOpen() const override { return inner_.isOpen(); }
    void close() override { inner_.close(); }
    bool readLineState() override { return inner_.readLineState(); }
    bool setLine(const LineSettings& line) override { return inner_.setLine(line); }
    void setTimeouts(const PortTimeouts& t) override { inner_.setTimeouts(t); }
    void purge(unsigned flags) override { inner_.purge(flags); }
    std::size_t write(const uint8_t* data, std::size_t n) override {
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::duration<double, std::milli>(uartMs * double(n));
        const std::size_t w = inner_.write(data, n);
        std::this_thread::sleep_until(until);
        sent += w;
        ++writes;
        return w;
    }
    std::size_t read(uint8_t* data, std::size_t n) override {
        const std::size_t r = inner_.read(data, n);
        received += r;
        return r;
    }
    bool ctsOn() override { return inner_.ctsOn(); }
    void waitForInput(uint32_t ms) override { inner_.waitForInput(ms); }
    std::size_t pendingInput() override { return inner_.pendingInput(); }
    Clock& clock() override { return inner_.clock(); }

    void reset() { sent = received = writes = 0; }
    std::size_t sent = 0, received = 0, writes = 0;

private:
    Port& inner_;
};

// One flow (programming or reading) in one round.
struct Figures {
    double elapsedMs = 0;
    double wireMs = 0;
    std::size_t bytes = 0;
    std::size_t frames = 0;
    double ratio() const { return wireMs > 0 ? elapsedMs / wireMs : 0; }
};

// The median round by ratio (of an even count, the upper of the two middle ones), so that the
// figures printed are those of one real round; and the lowest and highest ratios.
struct Summary {
    Figures median;
    double minRatio = 0, maxRatio = 0;
};

Summary summarise(std::vector<Figures> rounds) {
    std::sort(rounds.begin(), rounds.end(),
              [](const Figures& a, const Figures& b) { return a.ratio() < b.ratio(); });
    return {rounds[rounds.size() / 2], rounds.front().ratio(), rounds.back().ratio()};
}

constexpr double kTargetRatio = 1.10;

// Watches, while the rounds run, how late this machine wakes a thread that sleeps 5 ms at a
// time: on a quiet machine well under 0.1 ms. A stall of the whole machine (another load, a
// virtual machine's host) delays the flows too; this tells the reader which rounds' outliers
// were the machine's.
class StallWatch {
public:
    StallWatch() : thread_([this] { run(); }) {}
    ~StallWatch() { stop(); }
    void stop() {
        if (!thread_.joinable()) return;
        stop_ = true;
        thread_.join();
    }
    int stalls = 0;          // wake-ups more than kStallMs late
    double longestMs = 0;    // the latest wake-up
    static constexpr double kStallMs = 2.0;

private:
    void run() {
        while (!stop_) {
            const auto t0 = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const double late = std::chrono::duration<double, std::milli>(
                                    std::chrono::steady_clock::now() - t0).count() - 5.0;
            if (late > kStallMs) ++stalls;
            longestMs = std::max(longestMs, late);
        }
    }
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

double loadAverage() {
    double load = -1;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = -1;
        std::fclose(f);
    }
    return load;
}

void print(const char* what, const Summary& s) {
    const Figures& f = s.median;
    std::printf("%-12s %8.1f ms elapsed  %8.1f ms on the wire (%zu bytes, %zu frames)  "
                "ratio %.3f (min %.3f, max %.3f)\n",
                what, f.elapsedMs, f.wireMs, f.bytes, f.frames, f.ratio(), s.minRatio, s.maxRatio);
}

}  // namespace

int main(int argc, char** argv) {
    int baud = 115200;
    int rounds = 7;
    bool uartTime = true;
    bool each = false;
    // The device's own think time is not the configurator's: by default the simulator answers
    // as soon as a request is in (its default of 2 ms alone adds 2 ms to every frame).
    std::string replyDelay = "0";
    std::string traceFile;
    std::vector<std::string> simOptions;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--baud") baud = std::atoi(value().c_str());
        else if (a == "--rounds") rounds = std::max(1, std::atoi(value().c_str()));
        else if (a == "--reply-delay") replyDelay = value();
        else if (a == "--sim-option") simOptions.push_back(value());
        else if (a == "--no-uart-time") uartTime = false;
        else if (a == "--each") each = true;
        else if (a == "--trace") traceFile = value();
        else {
            std::fprintf(stderr, "usage: bench_transfer [--baud N] [--rounds N] [--reply-delay MS] "
                                 "[--no-uart-time] [--each] [--trace FILE] [--sim-option ARG]...\n");
            return 2;
        }
    }

    QCoreApplication app(argc, argv);
    e2e::TempDir dir;
    if (!dir.ok()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    Catalogue catalogue(e2e::binDir() + "/VovOduv.ini");
    std::vector<std::string> args{"--eeprom", dir.file("eeprom.bin"), "--baud", std::to_string(baud)};
    args.insert(args.end(), {"--reply-delay", replyDelay});
    args.insert(args.end(), simOptions.begin(), simOptions.end());
    e2e::SimProcess sim;
    if (!sim.start(args)) {
        std::fprintf(stderr, "%s\n", sim.error().c_str());
        return 1;
    }

    SerialPort serial;
    std::ofstream traceOut;
    std::unique_ptr<TracePort> trace;
    if (!traceFile.empty()) {
        traceOut.open(traceFile);
        trace = std::make_unique<TracePort>(serial, traceOut);
    }
    CountingPort port(trace ? static_cast<Port&>(*trace) : serial);
    class Host : public SilentHost {
    public:
        void report(const Message& m) override {
            if (m.kind != MessageKind::Info) std::fprintf(stderr, "%s: %s\n", m.caption.c_str(), m.text.c_str());
        }
    } host;
    DeviceSession session;
    session.port.device = sim.path();
    session.port.baudRate = baud;

    const double byteMs = 10.0 * 1000.0 / baud;
    if (uartTime) port.uartMs = byteMs;
    auto measure = [&](auto&& flow, std::vector<Figures>& all) {
        port.reset();
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = flow();
        const auto t1 = std::chrono::steady_clock::now();
        Figures f;
        f.elapsedMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
        f.bytes = port.sent + port.received;
        f.wireMs = double(f.bytes) * byteMs;
        f.frames = port.writes;
        all.push_back(f);
        return ok;
    };

    StallWatch watch;
    std::vector<Figures> programming, reading;
    Configuration written = e2e::FullModel(catalogue);
    for (int r = 0; r < rounds; ++r) {
        if (!measure([&] { return ProgramButton(port, written, session, host); }, programming)) {
            std::fprintf(stderr, "programming failed\n");
            return 1;
        }
        Configuration back;
        NewConfiguration(back, catalogue);
        if (!measure([&] { return ReadButton(port, back, catalogue, session, host); }, reading)) {
            std::fprintf(stderr, "reading failed\n");
            return 1;
        }
    }
    watch.stop();
    std::printf("kedr-sim at %d baud, reply delay %s ms, %d rounds (median round shown), "
                "requests %s",
                baud, replyDelay.c_str(), rounds,
                uartTime ? "held for their line time" : "not held (bare pty)");
    for (const auto& o : simOptions) std::printf(" %s", o.c_str());
    std::printf("\n");
    std::printf("machine: load average %.2f; during the rounds %d wake-ups more than %.0f ms "
                "late, the latest %.1f ms late\n",
                loadAverage(), watch.stalls, StallWatch::kStallMs, watch.longestMs);
    if (each) {
        for (int r = 0; r < rounds; ++r)
            std::printf("  round %d: programming %.1f ms ratio %.3f, reading %.1f ms ratio %.3f\n",
                        r + 1, programming[r].elapsedMs, programming[r].ratio(),
                        reading[r].elapsedMs, reading[r].ratio());
    }
    const Summary p = summarise(programming);
    const Summary r = summarise(reading);
    print("programming", p);
    print("reading", r);
    const bool met = p.median.ratio() <= kTargetRatio && r.median.ratio() <= kTargetRatio;
    std::printf("target %.2f (median ratio of programming and of reading): %s\n", kTargetRatio,
                met ? "met" : "not met");
    return 0;
}
