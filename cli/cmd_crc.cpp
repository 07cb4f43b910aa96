// orlicon-cli crc
#include "cli/common.h"

namespace orl::cli {

int cmdCrc(Args&) {
    std::cerr << "orlicon-cli: 'crc' is not available in this build\n";
    return kFailure;
}

}  // namespace orl::cli
