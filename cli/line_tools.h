// Shared by orlicon-cli flash and terminal: the port option, Ctrl-C.
#pragma once

#include <signal.h>

#include <atomic>
#include <memory>
#include <string>

#include "cli/common.h"
#include "core/device/port.h"
#include "core/tools/firmware_loader.h"

#ifdef ORLICON_HAVE_PORT
#include <QCoreApplication>
#endif

namespace orl::cli {

// --port PORT: COM1..COM8 or a device path.
inline PortChoice takePort(Args& args) {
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

inline std::atomic<bool> interrupted{false};
inline loader::FirmwareLoader* running = nullptr;  // the loader to cancel at Ctrl-C

inline void onInterrupt(int) {
    interrupted.store(true);
    if (running) running->cancel();
}

// Ctrl-C (and SIGTERM) set `interrupted` and cancel the running loader.
inline void catchInterrupt() {
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

#ifdef ORLICON_HAVE_PORT
// Qt's application object for the serial port, unless there is one.
inline std::unique_ptr<QCoreApplication> qtApp() {
    if (QCoreApplication::instance()) return nullptr;
    static int argc = 1;
    static char name[] = "orlicon-cli";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QCoreApplication>(argc, argv);
}

#endif

}  // namespace orl::cli
