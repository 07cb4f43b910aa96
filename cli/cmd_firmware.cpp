// orlicon-cli firmware and flash: the firmware file check and the loader.
#include <cstdio>
#include <fstream>
#include <memory>

#include "cli/common.h"
#include "cli/line_tools.h"
#include "core/tools/firmware_loader.h"

#ifdef ORLICON_HAVE_PORT
#include "port/serial_port.h"
#endif

namespace orl::cli {

namespace {

#ifdef ORLICON_HAVE_PORT
// Messages and the loader's progress on standard error.
class FlashHost : public StderrHost {
public:
    // A Ctrl-C that came before the run began is passed on here.
    void pump() override {
        // Runs on each pump call. running points at the loader only while programFile is in
        // progress, so an interrupt seen outside that window is left alone here and cancel reaches
        // only the engine that is actually working.
        if (interrupted.load() && running) running->cancel();
    }
    void progress(long position, long maximum) override {
        // Prints at every 256th block and once at the end. For example, with maximum 1000 it
        // prints at positions 0, 256, 512, 768 and 1000; position 0 prints because 0 % 256 is 0.
        if (position == maximum || position % 256 == 0)
            std::cerr << "Блоки: " << position << " из " << maximum << "\n";
    }
};
#endif

// Formats the value as uppercase hex padded to at least four digits, for example 26 gives "001A"
// and 0x12345 gives "12345".
std::string hex4(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", v);
    return buf;
}

}  // namespace

// Checks a firmware file without touching a port. On refusal it prints the caption and text, then
// the reason if one was given, and returns kFailure; on success it prints a summary of the loaded
// image.
int cmdFirmware(Args& args) {
    if (args.rest.size() != 1) throw UsageError("firmware needs one file FILE.hwr or FILE.hex");
    firmware::Image image;
    firmware::Refusal why;
    if (!firmware::LoadFirmware(args.rest[0], image, why)) {
        std::cerr << MessageLine(why.caption, why.text) << "\n";
        if (!why.reason.empty()) std::cerr << why.reason << "\n";
        return kFailure;
    }
    // lowest and highest are cast to unsigned for hex4, and crc is passed as it is. The range
    // shows the lowest and highest addresses that the loader recorded.
    std::cout << "format: " << image.format << "\n"
              << "bytes loaded: " << image.loaded << "\n"
              << "bytes skipped: " << image.skipped << "\n"
              << "pending blocks: " << image.pendingBlocks() << "\n"
              << "address range: 0x" << hex4(unsigned(image.lowest)) << "..0x"
              << hex4(unsigned(image.highest)) << "\n"
              << "image CRC: 0x" << hex4(image.crc) << "\n";
    return kOk;
}

// Every known option is taken out of args before the file count is checked, so whatever is left in
// rest must be exactly the one firmware file.
int cmdFlash(Args& args) {
    PortChoice choice = takePort(args);
    loader::Settings s;
    std::string trace;
    s.remote = takeFlag(args, "--remote");
    const bool pin = takeOption(args, "--pin", s.pin);
    const bool phone = takeOption(args, "--phone", s.phone);
    if (takeOption(args, "--trace", trace)) checkOutput(trace);
    // These checks enforce the option rules: --remote needs --phone; --pin and --phone are allowed
    // only with --remote; a pin is exactly four decimal digits; a phone is at most 20 characters.
    // All of them run before any port is opened.
    if (s.remote && !phone) throw UsageError("--remote needs --phone NUMBER");
    if (!s.remote && (pin || phone)) throw UsageError("--pin and --phone go with --remote");
    if (pin && (s.pin.size() != 4 || s.pin.find_first_not_of("0123456789") != std::string::npos))
        throw UsageError("--pin takes 4 digits");
    if (s.phone.size() > 20) throw UsageError("--phone takes at most 20 characters");
    if (args.rest.size() != 1) throw UsageError("flash needs one file FILE.hwr or FILE.hex");
#ifdef ORLICON_HAVE_PORT
    // Installed before the run so that a Ctrl-C sets interrupted, which FlashHost::pump then turns
    // into a cancel.
    catchInterrupt();
    auto app = qtApp();
    FlashHost host;
    SerialPort serial;
    std::ofstream traceFile;
    std::unique_ptr<TracePort> tracer;
    // The trace file and the tracer are declared before the engine, so they are destroyed after it
    // and outlive every call the loader makes through the tracing port.
    if (!trace.empty()) {
        traceFile.open(trace);
        if (!traceFile) throw std::runtime_error("cannot write the trace file " + trace);
        tracer = std::make_unique<TracePort>(serial, traceFile);
    }
    // The loader talks to the tracer when tracing is on, and to the serial port directly
    // otherwise.
    Port& port = tracer ? static_cast<Port&>(*tracer) : serial;
    // Only the first Display slot is filled. It prints each non-empty step name on its own line on
    // standard error.
    loader::FirmwareLoader engine(port, host,
                                  loader::Display{[](const std::string& step) {
                                                      if (!step.empty()) std::cerr << step << "\n";
                                                  },
                                                  nullptr, nullptr});
    // running is cleared right after programFile returns, so a later pump never reaches this
    // engine, which is a local that goes out of scope.
    running = &engine;
    const loader::Outcome o = engine.programFile(args.rest[0], choice, s);
    running = nullptr;
    // The bad frame count is printed whatever the outcome, including a successful one.
    if (engine.badFrames()) std::cerr << "Плохих кадров: " << engine.badFrames() << "\n";
    if (o == loader::Outcome::Cancelled) std::cerr << "orlicon-cli: cancelled\n";
    // Only Programmed counts as success. Cancelled and every other outcome give kFailure.
    return o == loader::Outcome::Programmed ? kOk : kFailure;
#else
    std::cerr << "orlicon-cli: this build has no serial port support (Qt SerialPort)\n";
    return kFailure;
#endif
}

}  // namespace orl::cli
