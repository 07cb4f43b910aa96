// A device memory for the fuzz entries: the simulator's factory EEPROM with patches from the
// input laid over it, so that most inputs describe a device that answers like a real one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/eeprom.h"

namespace orl::fuzz {

// The factory image of the simulated device (address table at 0x0010).
inline const std::vector<uint8_t>& factoryImage() {
    static const std::vector<uint8_t> image = [] {
        kedr::Eeprom e;
        e.resetToFactory(kedr::FactorySettings{});
        return std::vector<uint8_t>(e.data(), e.data() + kedr::kEepromSize);
    }();
    return image;
}

// Patches: address high, address low, length n, then n bytes; repeated to the end of the
// input. Addresses wrap into the memory; a patch is cut at its end.
inline void applyPatches(std::vector<uint8_t>& memory, const uint8_t* data, std::size_t size) {
    std::size_t i = 0;
    while (i + 3 <= size) {
        const std::size_t address = ((data[i] << 8) | data[i + 1]) % memory.size();
        std::size_t n = data[i + 2];
        i += 3;
        n = std::min({n, size - i, memory.size() - address});
        std::copy(data + i, data + i + n, memory.begin() + address);
        i += n;
    }
}

}  // namespace orl::fuzz
