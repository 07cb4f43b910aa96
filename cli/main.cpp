// orlicon-cli: the headless front end of the configurator.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>

#include "cli/common.h"
#include "cli/device_line.h"
#include "core/app/data_folder.h"
#include "core/app/files.h"
#include "core/app/text.h"
#include "core/catalogue/catalogue.h"

namespace orl::cli {

// Writes one stderr line per message, formatted by MessageLine.
void StderrHost::report(const Message& m) { std::cerr << MessageLine(m) << "\n"; }

// Only the first occurrence is taken, and both the name and its value are removed. The value is
// taken as it stands, so "--port --baud" makes "--baud" the port. A repeated option stays in rest.
bool takeOption(Args& args, const std::string& name, std::string& value) {
    for (std::size_t i = 0; i < args.rest.size(); ++i) {
        if (args.rest[i] == name) {
            if (i + 1 >= args.rest.size()) throw UsageError("option " + name + " needs a value");
            value = args.rest[i + 1];
            args.rest.erase(args.rest.begin() + i, args.rest.begin() + i + 2);
            return true;
        }
    }
    return false;
}

// ParseDecimal is bounded by max, and min is checked afterwards. With min 1, "0" parses but is
// refused; with max 8, "9" fails in ParseDecimal. The result fits in a long because it is at most
// max.
long parseNumber(const std::string& option, const std::string& text, long min, long max) {
    std::uint64_t value = 0;
    if (!ParseDecimal(text, static_cast<std::uint64_t>(max), value) ||
        value < static_cast<std::uint64_t>(min))
        throw UsageError(option + " takes a number from " + std::to_string(min) + " to " +
                         std::to_string(max) + ", not '" + text + "'");
    return static_cast<long>(value);
}

// When the option is absent, the fallback is returned without a range check. This lets voice play
// and record use 0, below the minimum of 1, to mean no limit.
long takeNumber(Args& args, const std::string& name, long min, long max, long fallback) {
    std::string text;
    if (!takeOption(args, name, text)) return fallback;
    return parseNumber(name, text, min, max);
}

// Throws std::runtime_error rather than UsageError, so main exits with 1, not 2.
void checkOutput(const std::string& path) {
    if (const std::string problem = OutputPathProblem(path); !problem.empty())
        throw std::runtime_error("cannot write " + path + ": " + problem);
}

// Parsing is capped at 115200, then the value must be one of the listed speeds: 9600 passes, while
// 14400 parses but is refused.
int parseBaud(const std::string& text) {
    static constexpr std::uint64_t kSpeeds[] = {2400, 4800, 9600, 19200, 28800, 38400, 57600, 115200};
    std::uint64_t b = 0;
    if (!ParseDecimal(text, 115200, b) ||
        std::find(std::begin(kSpeeds), std::end(kSpeeds), b) == std::end(kSpeeds))
        throw UsageError("--baud takes 2400, 4800, 9600, 19200, 28800, 38400, 57600 or 115200, not '" +
                         text + "'");
    return static_cast<int>(b);
}

// Removes only the first occurrence; a repeated flag remains in rest.
bool takeFlag(Args& args, const std::string& name) {
    for (std::size_t i = 0; i < args.rest.size(); ++i) {
        if (args.rest[i] == name) {
            args.rest.erase(args.rest.begin() + i);
            return true;
        }
    }
    return false;
}

}  // namespace orl::cli

namespace {

// One verb: its name, what runs it and its usage lines (shown by "VERB --help", by a usage
// error of the verb, and all together by --help). A verb is added with one entry here.
struct Entry {
    const char* name;
    orl::cli::Command run;
    // When usage is null, verbUsage prints a generic "orlicon-cli NAME ..." line.
    const char* usage = nullptr;
};

// main matches names against this table, and usageText prints the entries in this order.
const Entry kCommands[] = {
    {"crc", orl::cli::cmdCrc,
     "  orlicon-cli crc [--check] FILE        print the checksum of FILE (decimal); --check: exit 0\n"
     "                                        when the stored $CRC matches, else the message, exit 1\n"
     "  orlicon-cli crc --update FILE         store the checksum of FILE in [$CRC] and print it\n"},
    {"new", orl::cli::cmdNew,
     "  orlicon-cli new -o OUT.dat            write the default configuration\n"},
    {"show", orl::cli::cmdShow,
     "  orlicon-cli show FILE.dat             readable dump of a settings file (UTF-8)\n"},
    {"sms", orl::cli::cmdSms,
     "  orlicon-cli sms compile TEMPLATE [--raw]  hex bytes of the device form (--raw: compiled)\n"
     "  orlicon-cli sms decode HEX [--raw]        template of device bytes\n"
     "  orlicon-cli sms render TEMPLATE [--restore]  display text of a template\n"},
    {"read", orl::cli::cmdRead,
     "  orlicon-cli read    --port PORT [--baud N] [--password DIGITS] [--trace FILE] -o OUT.dat\n"
     "                                        read the device's configuration into OUT.dat\n"},
    {"program", orl::cli::cmdProgram,
     "  orlicon-cli program --port PORT [--baud N] [--password DIGITS] [--trace FILE] [--verify] IN.dat\n"
     "                                        write IN.dat into the device; after any trouble on\n"
     "                                        the line every written range is read back and put\n"
     "                                        right, --verify does so always\n"},
    {"restart", orl::cli::cmdRestart,
     "  orlicon-cli restart --port PORT [--baud N] [--password DIGITS]\n"
     "                                        restart the device\n"},
    {"export", orl::cli::cmdExport,
     "  orlicon-cli export FILE.dat [-o OUT.json]   the configuration as JSON (UTF-8)\n"
     "  orlicon-cli export --complete FILE.dat ...  also the integers that are 0 and have no name\n"},
    {"import", orl::cli::cmdImport,
     "  orlicon-cli import IN.json -o OUT.dat  check a JSON configuration, write it as\n"
     "                                         a settings file; missing keys keep the defaults\n"},
    {"diff", orl::cli::cmdDiff,
     "  orlicon-cli diff A B                  every differing field (A and B: .dat or .json);\n"
     "                                        exit 0 equal, 1 different, 2 error\n"},
    {"users", orl::cli::cmdUsers,
     "  orlicon-cli users --port PORT [--baud N] [--password DIGITS] FILE.dat\n"
     "                                        replace the users of FILE.dat by those in the device\n"},
    {"key", orl::cli::cmdKey,
     "  orlicon-cli key   --port PORT [--baud N] --user SLOT [--timeout S] FILE.dat\n"
     "                                        read a touch-memory key into the user with place SLOT\n"},
    {"voice", orl::cli::cmdVoice,
     "  orlicon-cli voice list   --port PORT [--baud N] [FILE.dat]\n"
     "  orlicon-cli voice play   --port PORT [--baud N] --message N [--seconds S]\n"
     "  orlicon-cli voice record --port PORT [--baud N] --message N [--name TEXT] [--seconds S] FILE.dat\n"
     "  orlicon-cli voice delete --port PORT [--baud N] (--last | --all) FILE.dat\n"
     "                                        play/record stop at Enter, Ctrl-C or after S seconds\n"},
    {"firmware", orl::cli::cmdFirmware,
     "  orlicon-cli firmware FILE.hwr|FILE.hex   check a firmware file and print what it holds;\n"
     "                                        exit 1 with the reason when it must not be loaded\n"},
    {"flash", orl::cli::cmdFlash,
     "  orlicon-cli flash --port PORT [--remote --pin PIN --phone NUMBER] [--trace FILE] FILE.hwr|FILE.hex\n"
     "                                        load the firmware (the line at 115200)\n"},
    {"terminal", orl::cli::cmdTerminal,
     "  orlicon-cli terminal --port PORT [--baud N] [--at] [--capture FILE.cap [--append]] [--quiet MS]\n"
     "                                        standard input to the line, the line to standard output\n"},
};

// Appended both to the full usage text and to the usage of a single verb.
const char* kCommonText =
    "\ncommon option: --catalogue FILE (default: VovOduv.ini of the program's data folder)\n"
    "PORT: COM1..COM8 or a device path. Default baud 115200, default password empty.\n"
    "exit codes: 0 success; 1 failure; 2 usage error\n";

std::string verbUsage(const Entry& e) {
    return e.usage ? std::string(e.usage) : "  orlicon-cli " + std::string(e.name) + " ...\n";
}

// Lists every verb's usage in table order, followed by the --help and --version lines and the
// common text.
std::string usageText() {
    std::string text = "usage:\n";
    for (const auto& e : kCommands) text += verbUsage(e);
    text += "  orlicon-cli VERB --help               the usage of one verb\n";
    text += "  orlicon-cli --version                 the program's version\n";
    return text + kCommonText;
}

// The catalogue of the data folder: beside the program, or the user's copy when the program's
// folder cannot be written (an installed package).
std::string defaultCatalogue() {
    // When no data folder can be chosen, the error is printed and the default catalogue path is
    // used anyway; the verb still runs and meets any problem when it checks the catalogue.
    orl::DataFolder data = orl::ChooseDataFolder(orl::ExecutableFolder(), orl::XdgDataFolder());
    if (data.folder.empty()) {
        std::cerr << "orlicon-cli: " << data.error << "\n";
        return orl::defaultCataloguePath();
    }
    return data.catalogue;
}

}  // namespace

// Handles the no-argument, --help and --version cases, finds the verb, and handles a per-verb
// --help. It then removes --catalogue and runs the verb, turning UsageError into exit 2 and any
// other std::exception into exit 1.
int main(int argc, char** argv) {
    using namespace orl::cli;
    const std::string first = argc > 1 ? argv[1] : "";
    // Without a verb, the full usage goes to stderr and the exit code is 2, unlike --help, which
    // writes to stdout and exits with 0.
    if (argc < 2) {
        std::cerr << usageText();
        return kUsage;
    }
    if (first == "--help" || first == "-h") {
        std::cout << "orlicon-cli: the configurator of the KEDR alarm communicator without a "
                     "window\n\n"
                  << usageText();
        return kOk;
    }
    if (first == "--version") {
        std::cout << "orlicon-cli " ORLICON_VERSION "\n";
        return kOk;
    }
    const Entry* verb = nullptr;
    // The scan does not stop at a match; because the names differ, at most one entry matches.
    for (const auto& e : kCommands)
        if (e.name == first) verb = &e;
    if (!verb) {
        std::cerr << "orlicon-cli: unknown command '" << first << "'\n" << usageText();
        return kUsage;
    }
    Args args;
    for (int i = 2; i < argc; ++i) args.rest.emplace_back(argv[i]);
    // A --help or -h anywhere after the verb wins, even when it stands as an option value: "voice
    // record --name -h" prints the usage.
    for (const auto& a : args.rest)
        if (a == "--help" || a == "-h") {
            std::cout << "usage:\n" << verbUsage(*verb) << kCommonText;
            return kOk;
        }
    try {
        // --catalogue is removed before the verb runs, so no verb sees it; the default is looked
        // up only when the option is absent.
        if (!takeOption(args, "--catalogue", args.catalogue)) args.catalogue = defaultCatalogue();
        return verb->run(args);
    } catch (const UsageError& e) {
        std::cerr << "orlicon-cli: " << e.what() << "\nusage:\n" << verbUsage(*verb);
        return kUsage;
    } catch (const std::exception& e) {
        std::cerr << "orlicon-cli: " << e.what() << "\n";
        return kFailure;
    }
}
