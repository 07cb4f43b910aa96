// libFuzzer entry: the reading conversion over arbitrary device data.
//
// Input: 86 bytes of address table, then the configuration area. The area is taken as it is,
// whatever length the table announces; the conversion must never read outside it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/app/messages.h"
#include "core/app/model.h"
#include "core/catalogue/catalogue.h"
#include "core/device/memory_map.h"
#include "core/device/reading.h"

namespace {

// A small catalogue (three common events) written once into a temporary folder.
const std::string& cataloguePath() {
    static const std::string path = [] {
        auto dir = std::filesystem::temp_directory_path() /
                   ("orlicon-fuzz-reading-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        auto file = dir / "VovOduv.ini";
        std::ofstream f(file, std::ios::binary);
        f << "[defEvent]\r\nName1=Test1\r\nName2=Test2\r\nName3=Arm\r\n[$CRC]\r\n$CRC=1\r\n";
        return file.string();
    }();
    return path;
}

orl::Configuration baseModel() {
    orl::Configuration c;
    for (int d = 0; d < 7; ++d) {
        orl::ItemRecord def;
        def.v[orl::Item::IntervalCount] = 1 + d % 4;
        for (int i = 0; i < 8; ++i) def.v[orl::Item::IntervalFirstValue + i] = d * 10 + i;
        c.intervalDefs.push_back(def);
        c.intervalDescriptions.emplace_back();
    }
    c.commands.resize(4);
    c.specialCommands.resize(6);
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < orl::kAddressTableBytes) return 0;
    static const orl::Catalogue catalogue(cataloguePath());
    orl::AddressTable table = orl::AddressTable::fromBytes(data);
    std::vector<uint8_t> area(data + orl::kAddressTableBytes, data + size);
    orl::Configuration model = baseModel();
    orl::SilentHost host;
    orl::ConvertReading(model, table, 0x40, area, catalogue, host);
    return 0;
}
