// libFuzzer entry: the time-scheduled events table and the compressed text block behind it, as
// a reading finds them in the configuration area, and the inflated content on its own.
//
// The first input byte chooses the mode: even = the bytes are the configuration area from
// entry 39 on; odd = the bytes are the uncompressed content of a text block.
#include <cstddef>
#include <cstdint>

#include "core/device/variable_tables.h"

namespace {

orl::Configuration baseModel() {
    orl::Configuration c;
    for (int d = 0; d < 3; ++d) {
        orl::Destination dest;
        dest.phones.resize(static_cast<std::size_t>(d + 1));
        c.destinations.push_back(dest);
    }
    c.intervalDefs.resize(6);
    c.intervalDescriptions.resize(6);
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    orl::Configuration c = baseModel();
    const uint8_t* body = data + 1;
    const std::size_t length = size - 1;
    if (data[0] & 1) {
        orl::ApplyTextBlockContent(body, length, c);
        return 0;
    }
    orl::SilentHost host;
    const orl::AreaView area(body, length, 0x1000);
    try {
        orl::ParseTimeTableAndTextBlocks(area, 0x1000, c, host);
    } catch (const orl::ImageError&) {
        // the time table itself ran out of the area: the reading fails, which is fine
    }
    return 0;
}
