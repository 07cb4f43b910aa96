// The simulated КЕДР's configuration EEPROM (0x8000 bytes) with its factory layout, optionally
// kept in a file: every write goes to the file at once, so a killed simulator loses nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kedr {

constexpr std::size_t kEepromSize = 0x8000;

// Where the firmware keeps its own things. The address table's address is fixed by the
// firmware; the tables it points to may move (programming rewrites it).
namespace layout {
constexpr uint16_t kIdentification = 0x0008;      // device type, firmware version
constexpr uint16_t kWriteInProgress = 0x000F;     // the byte just before the address table
constexpr uint16_t kAddressTable = 0x0010;        // 43 little-endian entries (86 bytes)
constexpr uint16_t kConfigurationStart = 0x0080;  // E[1]: the first device-placed table
constexpr std::size_t kCommandsRoom = 1024;       // room left for the commands table (entry 25)
constexpr std::size_t kUnusedEntrySize = 8;       // entries the configurator never touches
constexpr uint16_t kDefaultVoiceCapacity = 4800;  // 50 ms units: four minutes of speech
}  // namespace layout

struct FactorySettings {
    uint8_t type = 0x11;
    uint8_t version = 9;
    uint16_t voiceCapacity = layout::kDefaultVoiceCapacity;
};

class Eeprom {
public:
    Eeprom();  // erased: every byte 0xFF, no file
    ~Eeprom();
    Eeprom(const Eeprom&) = delete;
    Eeprom& operator=(const Eeprom&) = delete;

    // Replaces the contents by the factory layout (written to the file when one is attached).
    void resetToFactory(const FactorySettings& settings);

    // Attaches a file: loads it when it exists (it must hold exactly 0x8000 bytes), else
    // creates it with the factory layout. false with `error` set when the file cannot be used;
    // the contents are then unchanged and no file is attached.
    bool attach(const std::string& path, const FactorySettings& settings, bool& created,
                std::string& error);
    bool hasFile() const { return fd_ >= 0; }

    // Reads n bytes; false (nothing copied) when the range leaves the EEPROM.
    bool read(uint32_t address, std::size_t n, uint8_t* out) const;
    // Writes n bytes; false (nothing written) when the range leaves the EEPROM. A failed write
    // to the attached file is reported through `fileError` (the memory is changed anyway).
    bool write(uint32_t address, const uint8_t* bytes, std::size_t n);
    const std::string& fileError() const { return fileError_; }

    uint8_t at(uint32_t address) const { return bytes_[address % kEepromSize]; }
    const uint8_t* data() const { return bytes_.data(); }

    uint16_t addressTableAddress() const { return layout::kAddressTable; }
    // Entry e (0..42) of the address table as it stands in the EEPROM now.
    uint16_t entry(int e) const;

    // Sets the identification bytes at E[0] (type, version).
    void setIdentification(uint8_t type, uint8_t version);

private:
    void persist(uint32_t address, std::size_t n);

    std::array<uint8_t, kEepromSize> bytes_;
    int fd_ = -1;
    std::string fileError_;
};

}  // namespace kedr
