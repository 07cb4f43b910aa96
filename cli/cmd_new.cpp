// orlicon-cli new
#include "cli/common.h"

namespace orl::cli {

int cmdNew(Args&) {
    std::cerr << "orlicon-cli: 'new' is not available in this build\n";
    return kFailure;
}

}  // namespace orl::cli
