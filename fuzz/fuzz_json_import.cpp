// libFuzzer entry: importing a configuration from arbitrary JSON text. Every input ends in a
// configuration that the settings file and the device take, or in a refusal with a reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "core/app/config_json.h"
#include "core/app/settings_file.h"
#include "core/catalogue/catalogue.h"

namespace {

const orl::Catalogue& catalogue() {
    static const orl::Catalogue cat = [] {
        auto dir = std::filesystem::temp_directory_path() /
                   ("orlicon-fuzz-json-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        auto file = dir / "VovOduv.ini";
        std::ofstream(file, std::ios::binary)
            << "[defEvent]\r\nName1=Test1\r\nName2=Test2\r\n[SmsString]\r\ns_1=Alarm\r\n";
        orl::Catalogue c(file.string());
        c.setReadOnly(true);
        return c;
    }();
    return cat;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orl::Configuration c;
    orl::JsonError error;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (orl::ImportJson(text, catalogue(), c, error)) {
        std::string bytes;
        if (!orl::SettingsFileBytes(c, bytes).empty()) std::abort();  // imported, not storable
        std::string json;
        if (!orl::ExportJson(c, json, error)) std::abort();
    } else if (error.reason.empty()) {
        std::abort();  // a refusal without a reason
    }
    return 0;
}
