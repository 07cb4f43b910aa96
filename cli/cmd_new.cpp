// orlicon-cli new -o OUT.dat
//
// Builds the default configuration from the catalogue and writes it as a settings file.
#include "cli/common.h"
#include "core/app/configuration.h"
#include "core/app/settings_file.h"
#include "core/catalogue/catalogue.h"

namespace orl::cli {

int cmdNew(Args& args) {
    std::string out;
    if (!takeOption(args, "-o", out)) throw UsageError("new: -o OUT.dat is missing");
    if (!args.rest.empty()) throw UsageError("new: unexpected argument " + args.rest[0]);
    checkOutput(out);

    StderrHost host;
    Catalogue catalogue(args.catalogue);
    if (!catalogue.check(host)) return kFailure;
    Configuration c;
    NewConfiguration(c, catalogue);
    return SaveSettingsFile(c, out, host) ? kOk : kFailure;
}

}  // namespace orl::cli
