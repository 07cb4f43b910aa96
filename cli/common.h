// Shared pieces of the orlicon-cli commands.
#pragma once

#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/app/messages.h"

namespace orl::cli {

// Exit codes.
constexpr int kOk = 0;
constexpr int kFailure = 1;
constexpr int kUsage = 2;

// Thrown for a usage error; main prints the message and the usage text, exit 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Prints every message to stderr as "caption: text" (UTF-8); progress is not shown.
class StderrHost : public Host {
public:
    void report(const Message& m) override;
};

// Arguments after the command name, with the common option --catalogue FILE taken out.
struct Args {
    std::vector<std::string> rest;
    std::string catalogue;  // path of VovOduv.ini (default: beside the executable)
};

// Takes "--name VALUE" out of args.rest; returns true when found. Throws UsageError when the
// value is missing.
bool takeOption(Args& args, const std::string& name, std::string& value);
// Takes the flag "--name" out of args.rest.
bool takeFlag(Args& args, const std::string& name);

// The whole text must be a decimal number within [min, max]; else UsageError naming the option
// ("115200x", "", "+5", "-1", " 7" and "1e3" are refused). The one number parser of the CLI.
long parseNumber(const std::string& option, const std::string& text, long min, long max);
// Takes "--name N" when given; `fallback` otherwise.
long takeNumber(Args& args, const std::string& name, long min, long max, long fallback);
// Refuses (std::runtime_error, exit 1) an output path that names something other than a
// regular file (a directory, FIFO or device node): writing would replace it or never end.
void checkOutput(const std::string& path);
// The value of --baud: one of the line speeds of the programming tab.
int parseBaud(const std::string& text);

using Command = int (*)(Args& args);

int cmdCrc(Args& args);
int cmdNew(Args& args);
int cmdShow(Args& args);
int cmdSms(Args& args);
int cmdRead(Args& args);
int cmdProgram(Args& args);
int cmdRestart(Args& args);
int cmdExport(Args& args);
int cmdImport(Args& args);
int cmdDiff(Args& args);
int cmdFirmware(Args& args);  // cmd_firmware.cpp: firmware, flash
int cmdFlash(Args& args);
int cmdTerminal(Args& args);  // cmd_terminal.cpp

}  // namespace orl::cli
