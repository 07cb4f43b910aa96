// orlicon-cli read / program / restart: the programming tab's buttons on the command line.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>

#include "cli/common.h"
#include "core/app/configuration.h"
#include "core/app/settings_file.h"
#include "core/catalogue/catalogue.h"
#include "core/device/device_ops.h"

#ifdef ORLICON_HAVE_PORT
#include <QCoreApplication>

#include "port/serial_port.h"
#endif

namespace orl::cli {

namespace {

// --port, --baud, --password, --trace, --verify.
struct LineOptions {
    DeviceSession session;
    std::string trace;
};

// Consumes the line options from `args`, so the caller's checks of `args.rest` see only what is
// left; a missing or malformed `--port` throws UsageError. The port name is upper-cased before the
// COM test, so "com3" becomes "COM3" and takes index 2.
LineOptions takeLineOptions(Args& args) {
    LineOptions o;
    std::string port, baud, password;
    if (!takeOption(args, "--port", port)) throw UsageError("--port PORT is required");
    std::string upper = port;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // Only COM1 to COM8 pass, giving indexes 0 to 7: "COM9" fails the digit range and "COM10"
    // fails the length of 4. Any other name must start with '/' to be taken as a device path.
    if (upper.size() == 4 && upper.compare(0, 3, "COM") == 0 && upper[3] >= '1' && upper[3] <= '8')
        o.session.port.index = upper[3] - '1';
    else if (!port.empty() && port[0] == '/')
        o.session.port.device = port;
    else
        throw UsageError("PORT is COM1..COM8 or a device path, not '" + port + "'");

    if (takeOption(args, "--baud", baud)) o.session.port.baudRate = parseBaud(baud);
    if (takeOption(args, "--password", password)) {
        // An empty value passes both tests and is stored as an empty password; "1234567" fails the
        // length and "12a" fails the digit test.
        if (password.size() > 6 ||
            !std::all_of(password.begin(), password.end(),
                         [](unsigned char c) { return c >= '0' && c <= '9'; }))
            throw UsageError("--password takes at most 6 digits");
        o.session.password = password;
    }
    // The trace path is checked while the options are parsed, before any catalogue is loaded or
    // line opened.
    if (takeOption(args, "--trace", o.trace)) checkOutput(o.trace);
    o.session.verify = takeFlag(args, "--verify");
    return o;
}

#ifdef ORLICON_HAVE_PORT
// The serial port, wrapped in a byte trace when asked for one.
struct Line {
    std::unique_ptr<QCoreApplication> app;
    SerialPort serial;
    std::ofstream traceFile;
    std::unique_ptr<TracePort> trace;
    // With a trace, every byte goes through the TracePort that wraps `serial`. Members are
    // destroyed in reverse order, so `trace` goes before the stream it writes to, and `app`
    // outlives the port.
    Port& port() { return trace ? static_cast<Port&>(*trace) : serial; }
};

std::unique_ptr<Line> openLine(const LineOptions& o) {
    auto line = std::make_unique<Line>();
    // A QCoreApplication is made only when none exists yet. Its argc and argv are static because
    // Qt keeps references to them for the application's whole life.
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "orlicon-cli";
        static char* argv[] = {name, nullptr};
        line->app = std::make_unique<QCoreApplication>(argc, argv);
    }
    if (!o.trace.empty()) {
        line->traceFile.open(o.trace);
        if (!line->traceFile) throw std::runtime_error("cannot write the trace file " + o.trace);
        line->trace = std::make_unique<TracePort>(line->serial, line->traceFile);
    }
    return line;
}
#endif

// Throws when the check fails; the host has already been told why. It is marked unused because
// only the port build calls it.
[[maybe_unused]] Catalogue checkedCatalogue(const Args& args, Host& host) {
    Catalogue catalogue(args.catalogue);
    if (!catalogue.check(host)) throw std::runtime_error("the catalogue " + args.catalogue + " is broken");
    return catalogue;
}

[[maybe_unused]] int noPort() {
    std::cerr << "orlicon-cli: this build has no serial port support (Qt SerialPort)\n";
    return kFailure;
}

}  // namespace

// The output path is checked before the catalogue is loaded or the line opened. The model starts
// as a new configuration, the device's values are read into it, and then it is saved.
int cmdRead(Args& args) {
    LineOptions o = takeLineOptions(args);
    std::string out;
    if (!takeOption(args, "-o", out)) throw UsageError("read needs -o OUT.dat");
    if (!args.rest.empty()) throw UsageError("unexpected argument '" + args.rest[0] + "'");
    checkOutput(out);
#ifdef ORLICON_HAVE_PORT
    StderrHost host;
    Catalogue catalogue = checkedCatalogue(args, host);
    Configuration model;
    NewConfiguration(model, catalogue);
    auto line = openLine(o);
    if (!ReadButton(line->port(), model, catalogue, o.session, host)) return kFailure;
    return SaveSettingsFile(model, out, host) ? kOk : kFailure;
#else
    return noPort();
#endif
}

int cmdProgram(Args& args) {
    LineOptions o = takeLineOptions(args);
    if (args.rest.size() != 1) throw UsageError("program needs one settings file IN.dat");
#ifdef ORLICON_HAVE_PORT
    StderrHost host;
    Catalogue catalogue = checkedCatalogue(args, host);
    Configuration model;
    NewConfiguration(model, catalogue);
    // The settings file is loaded before the line opens, so a bad file fails without touching the
    // port.
    if (!LoadSettingsFile(model, args.rest[0], catalogue, host)) return kFailure;
    auto line = openLine(o);
    return ProgramButton(line->port(), model, o.session, host) ? kOk : kFailure;
#else
    return noPort();
#endif
}

int cmdRestart(Args& args) {
    LineOptions o = takeLineOptions(args);
    if (!args.rest.empty()) throw UsageError("unexpected argument '" + args.rest[0] + "'");
#ifdef ORLICON_HAVE_PORT
    StderrHost host;
    auto line = openLine(o);
    // Restarting needs no catalogue, only the line options.
    return RestartButton(line->port(), o.session, host) ? kOk : kFailure;
#else
    return noPort();
#endif
}

}  // namespace orl::cli
