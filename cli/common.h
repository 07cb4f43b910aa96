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
