// orlicon-cli show
#include "cli/common.h"

namespace orl::cli {

int cmdShow(Args&) {
    std::cerr << "orlicon-cli: 'show' is not available in this build\n";
    return kFailure;
}

}  // namespace orl::cli
