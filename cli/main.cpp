// orlicon-cli: the headless front end of the configurator.
#include <cstring>
#include <iostream>
#include <string>

#include "cli/common.h"
#include "core/app/text.h"
#include "core/catalogue/catalogue.h"

namespace orl::cli {

void StderrHost::report(const Message& m) {
    // Messages may carry \r\n line breaks meant for a message box.
    std::string text;
    for (char ch : m.text)
        if (ch != '\r') text += ch;
    if (m.caption.empty()) std::cerr << text << "\n";
    else std::cerr << m.caption << ": " << text << "\n";
}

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

const char* kUsageText =
    "usage:\n"
    "  orlicon-cli crc [--check] FILE        print the checksum of FILE (decimal); --check: exit 0\n"
    "                                        when the stored $CRC matches, else the message, exit 1\n"
    "  orlicon-cli crc --update FILE         store the checksum of FILE in [$CRC] and print it\n"
    "  orlicon-cli new -o OUT.dat            write the default configuration\n"
    "  orlicon-cli show FILE.dat             readable dump of a settings file (UTF-8)\n"
    "  orlicon-cli sms compile TEMPLATE [--raw]  hex bytes of the device form (--raw: compiled)\n"
    "  orlicon-cli sms decode HEX [--raw]        template of device bytes\n"
    "  orlicon-cli sms render TEMPLATE [--restore]\n"
    "  orlicon-cli read    --port PORT [--baud N] [--password DIGITS] [--trace FILE] -o OUT.dat\n"
    "  orlicon-cli program --port PORT [--baud N] [--password DIGITS] [--trace FILE] [--verify] IN.dat\n"
    "  orlicon-cli restart --port PORT [--baud N] [--password DIGITS]\n"
    "  orlicon-cli firmware FILE.hwr|FILE.hex   check a firmware file and print what it holds\n"
    "  orlicon-cli flash --port PORT [--remote --pin PIN --phone NUMBER] [--trace FILE] FILE.hwr|FILE.hex\n"
    "  orlicon-cli terminal --port PORT [--baud N] [--at] [--capture FILE.cap [--append]] [--quiet MS]\n"
    "common option: --catalogue FILE (default: VovOduv.ini beside the executable)\n"
    "PORT: COM1..COM8 or a device path. Default baud 115200, default password empty.\n"
    "exit codes: 0 success; 1 failure; 2 usage error\n";

struct Entry {
    const char* name;
    orl::cli::Command run;
};

const Entry kCommands[] = {
    {"crc", orl::cli::cmdCrc},         {"new", orl::cli::cmdNew},
    {"show", orl::cli::cmdShow},       {"sms", orl::cli::cmdSms},
    {"read", orl::cli::cmdRead},       {"program", orl::cli::cmdProgram},
    {"restart", orl::cli::cmdRestart},
    {"firmware", orl::cli::cmdFirmware},
    {"flash", orl::cli::cmdFlash},
    {"terminal", orl::cli::cmdTerminal},
};

}  // namespace

int main(int argc, char** argv) {
    using namespace orl::cli;
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        std::cerr << kUsageText;
        return argc < 2 ? kUsage : kOk;
    }
    Args args;
    for (int i = 2; i < argc; ++i) args.rest.emplace_back(argv[i]);
    try {
        if (!takeOption(args, "--catalogue", args.catalogue))
            args.catalogue = orl::defaultCataloguePath();
        for (const auto& e : kCommands)
            if (e.name == std::string(argv[1])) return e.run(args);
        throw UsageError(std::string("unknown command '") + argv[1] + "'");
    } catch (const UsageError& e) {
        std::cerr << "orlicon-cli: " << e.what() << "\n" << kUsageText;
        return kUsage;
    } catch (const std::exception& e) {
        std::cerr << "orlicon-cli: " << e.what() << "\n";
        return kFailure;
    }
}
