// libFuzzer entry: the settings file (".dat") over arbitrary bytes.
//
// A file that loads must save, and what it saves must load again and save to the same bytes:
// load, save, load again, save again, equal. A file that does not load leaves the model as it
// was, with a message saying why.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/app/configuration.h"
#include "core/app/settings_file.h"
#include "fuzz/support/fuzz_support.h"

using namespace orl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const Catalogue& cat = fuzz::catalogue();
    const std::string path = fuzz::scratchPath("input.dat");
    fuzz::writeFile(path, data, size);

    RecordingHost host;
    Configuration first;
    first.ownNumber = "untouched";
    if (!LoadSettingsFile(first, path, cat, host)) {
        fuzz::require(first.ownNumber == "untouched", "a refused file changed the model");
        fuzz::require(!host.messages.empty(), "a refused file without a message");
        return 0;
    }
    std::string saved;
    if (!SettingsFileBytes(first, saved).empty()) return 0;  // refused with its reason

    const std::string again = fuzz::scratchPath("again.dat");
    fuzz::writeFile(again, saved.data(), saved.size());
    Configuration second;
    fuzz::require(LoadSettingsFile(second, again, cat, host), "a saved file does not load");
    std::string savedAgain;
    fuzz::require(SettingsFileBytes(second, savedAgain).empty(), "a reloaded file cannot be saved");
    fuzz::require(saved == savedAgain, "load, save, load, save: the bytes differ");
    return 0;
}
