// orlicon-cli restart
#include "cli/common.h"

namespace orl::cli {

int cmdRestart(Args&) {
    std::cerr << "orlicon-cli: 'restart' is not available in this build\n";
    return kFailure;
}

}  // namespace orl::cli
