// orlicon-cli program
#include "cli/common.h"

namespace orl::cli {

int cmdProgram(Args&) {
    std::cerr << "orlicon-cli: 'program' is not available in this build\n";
    return kFailure;
}

}  // namespace orl::cli
