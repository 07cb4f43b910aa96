// orlicon-cli read
#include "cli/common.h"

namespace orl::cli {

int cmdRead(Args&) {
    std::cerr << "orlicon-cli: 'read' is not available in this build\n";
    return kFailure;
}

}  // namespace orl::cli
