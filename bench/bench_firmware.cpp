// Firmware loading benchmark: a full firmware (every block from 512 to 0x7FFF pending) loaded
// into kedr-sim --bootloader through the real serial port (a pty) at 115200 baud, without any
// per-block delay, against the time its bytes need on the line.
//
//   bench_firmware [--rounds N (default 3)] [--sim-option ARG]...
//
// Wire time: 10 bits a byte at 115200. The line is full duplex, so the wire time of a round is
// that of the busier direction (the blocks going out); the time of both directions added is
// printed as well. The ratio elapsed / wire time of the median round is the figure; the target
// is 1.05 or less.
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/tools/firmware_loader.h"
#include "port/serial_port.h"
#include "tests/link/sim_support.h"
#include "tests/support/firmware_fixture.h"

using namespace orl;

namespace {
constexpr double kTargetRatio = 1.05;
constexpr int kBaud = 115200;

double lineMs(uint64_t bytes) { return double(bytes) * 10.0 * 1000.0 / kBaud; }

struct Round {
    double elapsedMs = 0;
    uint64_t out = 0, in = 0;
    long sent = 0, pending = 0;
    double ratio() const { return elapsedMs / lineMs(std::max(out, in)); }
};
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rounds = 3;
    std::vector<std::string> simOptions;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--sim-option" && i + 1 < argc) {
            simOptions.push_back(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: bench_firmware [--rounds N] [--sim-option ARG]...\n");
            return 2;
        }
    }
    test::TempDir dir;
    const std::string file =
        dir.write("full.hex", test::hexText(520, test::programBytes(firmware::kImageSize - 520, 99)));
    firmware::Image image;
    RecordingHost host;
    if (!firmware::LoadFirmware(file, image, host)) {
        std::fprintf(stderr, "the firmware file was refused\n");
        return 1;
    }
    std::vector<std::string> args{"--bootloader", "--erase-ms", "0", "--baud", std::to_string(kBaud)};
    args.insert(args.end(), simOptions.begin(), simOptions.end());
    e2e::SimProcess sim;
    if (!sim.start(args)) {
        std::fprintf(stderr, "%s\n", sim.error().c_str());
        return 1;
    }
    std::vector<Round> done;
    for (int r = 0; r < rounds; ++r) {
        SerialPort port;
        RecordingHost h;
        loader::FirmwareLoader engine(port, h);
        PortChoice choice;
        choice.device = sim.path();
        if (OpenPort(port, choice, h) != kPortOpen) {
            std::fprintf(stderr, "the line does not open\n");
            return 1;
        }
        const auto t0 = std::chrono::steady_clock::now();
        const auto o = engine.transfer(image, {});
        const auto t1 = std::chrono::steady_clock::now();
        ClosePort(port);
        if (o != loader::Outcome::Programmed) {
            std::fprintf(stderr, "round %d failed: %s\n", r + 1,
                         h.messages.empty() ? "?" : h.messages.back().text.c_str());
            return 1;
        }
        Round d;
        d.elapsedMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
        d.out = engine.bytesWritten();
        d.in = engine.bytesRead();
        d.sent = engine.blocksSent();
        d.pending = long(image.pendingBlocks());
        std::printf("round %d: %.1f ms elapsed; out %llu bytes (%.1f ms on the wire), in %llu bytes "
                    "(%.1f ms); %ld blocks sent for %ld; ratio %.3f (both directions added: %.3f)\n",
                    r + 1, d.elapsedMs, (unsigned long long)d.out, lineMs(d.out),
                    (unsigned long long)d.in, lineMs(d.in), d.sent, d.pending, d.ratio(),
                    d.elapsedMs / lineMs(d.out + d.in));
        done.push_back(d);
    }
    std::sort(done.begin(), done.end(), [](const Round& a, const Round& b) { return a.ratio() < b.ratio(); });
    const Round& median = done[done.size() / 2];
    double load = 0;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = 0;
        std::fclose(f);
    }
    std::printf("full firmware at %d baud, %d rounds, load average %.2f: median ratio %.3f "
                "(min %.3f, max %.3f); target %.2f: %s\n",
                kBaud, rounds, load, median.ratio(), done.front().ratio(), done.back().ratio(),
                kTargetRatio, median.ratio() <= kTargetRatio ? "met" : "NOT met");
    return 0;
}
