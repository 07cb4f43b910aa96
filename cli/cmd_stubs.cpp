// Commands not built yet. Each moves to a file of its own when it is written.
#include "cli/common.h"

namespace orl::cli {

static int notYet(const char* name) {
    std::cerr << "orlicon-cli: '" << name << "' is not available in this build\n";
    return kFailure;
}

int cmdCrc(Args&) { return notYet("crc"); }
int cmdNew(Args&) { return notYet("new"); }
int cmdShow(Args&) { return notYet("show"); }
int cmdSms(Args&) { return notYet("sms"); }
int cmdRead(Args&) { return notYet("read"); }
int cmdProgram(Args&) { return notYet("program"); }
int cmdRestart(Args&) { return notYet("restart"); }

}  // namespace orl::cli
