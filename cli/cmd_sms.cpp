// orlicon-cli sms
#include "cli/common.h"

namespace orl::cli {

int cmdSms(Args&) {
    std::cerr << "orlicon-cli: 'sms' is not available in this build\n";
    return kFailure;
}

}  // namespace orl::cli
