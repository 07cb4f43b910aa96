// The device's address table and configuration memory map: entry numbers and sizes, the
// identification rule, the codings shared by the tables (phone numbers, passwords, device
// address, zone modes) and the byte layout of every table the device places itself.
//
// Pure functions over bytes: nothing here touches a port. Reads of device data go through
// AreaView (core/device/image_bytes.h) and throw ImageError when a table leaves the
// configuration area.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/messages.h"
#include "core/app/model.h"
#include "core/device/image_bytes.h"

namespace orl {

// ---------------------------------------------------------------------------------------------
// Address table entries (the 43 little-endian addresses at the address table's own address).
namespace Entry {
constexpr int Identification = 0;
constexpr int SimPin = 1;  // also the start of the configuration area
constexpr int General = 3;
constexpr int Voice = 4;
constexpr int VoiceRepeat = 5;
constexpr int UserAttributes = 9;
constexpr int ZoneModes = 10;
constexpr int CommonZoneMasks = 11;
constexpr int ZoneEventIndices = 12;
constexpr int ZoneReactionTimes = 13;
constexpr int ZoneDelays = 14;
constexpr int Destinations = 16;
constexpr int Events = 17;
constexpr int UserPasswords = 19;
constexpr int Names = 24;
constexpr int Commands = 25;
constexpr int SmsTexts = 26;
constexpr int DestinationOptions = 27;
constexpr int DeliveryLimits = 28;
constexpr int TestPeriods = 29;
constexpr int ZoneFirstIntervalEvents = 30;
constexpr int IntervalDefs = 31;
constexpr int Relays = 32;  // relay 1; relay 2 follows it directly
constexpr int RelayPatterns = 33;
constexpr int Keys = 34;
constexpr int Reserved = 38;
constexpr int TimeEntries = 39;  // followed directly by the text block
constexpr int AreaEnd = 40;      // first address behind the last table
constexpr int RemotePhoneModes = 41;
constexpr int LatchRearm = 42;
}  // namespace Entry

// Fixed sizes of the device-placed tables (bytes).
namespace TableSize {
constexpr std::size_t Identification = 2;
constexpr std::size_t SimPin = 4;
constexpr std::size_t General = 28;
constexpr std::size_t VoiceWritten = 32;
constexpr std::size_t VoiceRead = 34;  // the 16 pairs and the voice capacity
constexpr std::size_t VoiceRepeat = 16;
constexpr std::size_t UserAttributes = 32;
constexpr std::size_t ZoneModes = 4;
constexpr std::size_t CommonZoneMasks = 2;
constexpr std::size_t ZoneEventIndices = 4;
constexpr std::size_t ZoneReactionTimes = 4;
constexpr std::size_t ZoneDelays = 8;
constexpr std::size_t UserPasswords = 96;
constexpr std::size_t Names = 112;
constexpr std::size_t DestinationOptions = 16;
constexpr std::size_t DeliveryLimits = 8;
constexpr std::size_t TestPeriods = 2;
constexpr std::size_t ZoneFirstIntervalEvents = 4;
constexpr std::size_t Keys = 192;
constexpr std::size_t Reserved = 21;
constexpr std::size_t RemotePhoneModes = 8;
constexpr std::size_t LatchRearm = 8;
}  // namespace TableSize

constexpr int kUserSlots = 32;
constexpr uint32_t kEepromSize = 0x8000;

// The messages of the memory image.
namespace ImageText {
constexpr const char* NegativeAddress = "адрес при операции чтения отрицательный";
constexpr const char* NegativeAddressCaption = "Неисправимая ошибка";
constexpr const char* MemoryOverflow = "Переполнение памяти";
// The device's address table puts a table before the configuration area, over the address
// table itself or over another table: programming would leave the device unreadable.
constexpr const char* BrokenAddressTable =
    "Таблица адресации устройства повреждена: таблицы настроек лежат вне своей области или "
    "одна на другой";
}  // namespace ImageText

// The 86 bytes of the address table with entry access (entry e at bytes 2e, 2e+1, low first).
struct AddressTable {
    std::array<uint8_t, kAddressTableBytes> bytes{};

    uint16_t entry(int e) const {
        return static_cast<uint16_t>(bytes[2 * e] | (bytes[2 * e + 1] << 8));
    }
    void set(int e, uint16_t value) {
        bytes[2 * e] = static_cast<uint8_t>(value & 0xFF);
        bytes[2 * e + 1] = static_cast<uint8_t>(value >> 8);
    }
    static AddressTable fromBytes(const uint8_t* p) {
        AddressTable t;
        for (int i = 0; i < kAddressTableBytes; ++i) t.bytes[i] = p[i];
        return t;
    }
    bool operator==(const AddressTable&) const = default;
};

// The configuration area E[1] .. E[40] (exclusive). `ok` is false when the table gives no
// usable area (end not behind start, or beyond the EEPROM).
struct AreaRange {
    bool ok = false;
    uint16_t start = 0;
    std::size_t length = 0;
};
AreaRange ConfigurationArea(const AddressTable& table);

// ---------------------------------------------------------------------------------------------
// Identification: device type T and firmware version V (the 2 bytes at E[0]).
enum class Identification { Accepted, FirmwareTooOld, ConfiguratorTooOld, OtherDevice };
Identification Identify(uint8_t type, uint8_t version);
// The refusal text (UTF-8) of a refused identification; "" for Accepted.
std::string IdentificationMessage(Identification id);
// Applies the rule; a refusal is reported (caption "Ошибка", error icon). true = accepted.
bool CheckIdentification(uint8_t type, uint8_t version, Host& host);

// ---------------------------------------------------------------------------------------------
// Codings.

// Phone number coding: nibble of one cp1251 character, 0 when it has none. Upper and lower
// case are one: "t", "т" and "г" give 0xB, "p" and "п" give 0xC.
uint8_t PhoneNibble(unsigned char c);
// `number` (cp1251) packed into `size` bytes; a number containing "?" is 0xBC then zeros.
std::vector<uint8_t> EncodePhone(std::string_view number, std::size_t size);
// Back to text: stops at the first 0 nibble or after 2 * size characters; 0xBC first = "???".
std::string DecodePhone(const uint8_t* bytes, std::size_t size);

// Password coding (BCD, nibbles without a digit 0xF). Only decimal digits are packed (at most
// six; the first other character ends the password); a password containing "?" keeps the
// device's mark 0xBC, FF, FF.
std::array<uint8_t, 3> EncodePassword(std::string_view password);
// Stops at the first nibble that is not a digit (0xF ends it); 0 and 0xA read "0"; 0xBC = "???".
std::string DecodePassword(const uint8_t* bytes);

// Device address: the four digits d1 d2 d3 d4 -> {byte 5, byte 6} = {d3d4, d1d2}.
std::array<uint8_t, 2> EncodeDeviceAddress(std::string_view address);
std::string DecodeDeviceAddress(uint8_t byte5, uint8_t byte6);

// Zone mode coding: XOR 0xC4 when bit 0 is set, else 0xA4; the same both ways.
uint8_t ZoneModeCoding(uint8_t mode);

// ---------------------------------------------------------------------------------------------
// Values of the group "Удалённое программирование" of the programming tab (general table bytes
// 18-21); they are not part of the model.
struct RemoteProgrammingValues {
    uint8_t vgrHidden = 64;   // byte 18, the hidden VGR field
    uint8_t vgtHidden = 128;  // byte 19, the hidden VGT field
    uint8_t vgr = 0;          // byte 20, the VGR field
    uint8_t vgt = 30;         // byte 21, the VGT field
    bool operator==(const RemoteProgrammingValues&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Device-placed tables: build from the model / parse into the model. Each parse reads only its
// table's bytes from `area` at `address` (ImageError when they are not all inside).

std::vector<uint8_t> BuildSimPin(const Configuration& c);
void ParseSimPin(const AreaView& area, uint32_t address, Configuration& c);

// gsmFlags gets bit 5 whenever bit 4 is set.
std::vector<uint8_t> BuildGeneralTable(const Configuration& c, const RemoteProgrammingValues& rp);
// Clears gsmFlags bit 5 when bit 4 is set; specialCommands entries 0-5 must exist to take their
// masks (missing entries are left out). Bytes 20 and 21 go to `rp` (vgr, vgt) when given.
void ParseGeneralTable(const AreaView& area, uint32_t address, Configuration& c,
                       RemoteProgrammingValues* rp = nullptr);

// 32 bytes: (voiceLengthHigh + 1, voiceLengthLow) per message.
std::vector<uint8_t> BuildVoiceTable(const Configuration& c);
// The 16 pairs back (first byte - 1, second byte).
void ParseVoiceTable(const AreaView& area, uint32_t address, Configuration& c);
// Programming's fetch when voiceMessageCount is 0: the first 10 bytes of the general table
// (byte 8 = count) and the 34 bytes of the voice table (pairs and voiceCapacity).
void ApplyFetchedVoice(Configuration& c, const uint8_t general10[10], const uint8_t voice34[34]);

std::vector<uint8_t> BuildVoiceRepeatTable(const Configuration& c);
void ParseVoiceRepeatTable(const AreaView& area, uint32_t address, Configuration& c);

std::vector<uint8_t> BuildUserAttributes(const Configuration& c);
// Rebuilds `users`: slot 32 first, then slots 1-31 with bit 6 clear; passwords "???".
void ParseUserAttributes(const AreaView& area, uint32_t address, Configuration& c);

std::vector<uint8_t> BuildZoneModes(const Configuration& c);
void ParseZoneModes(const AreaView& area, uint32_t address, Configuration& c);
std::vector<uint8_t> BuildCommonZoneMasks(const Configuration& c);
void ParseCommonZoneMasks(const AreaView& area, uint32_t address, Configuration& c);
std::vector<uint8_t> BuildZoneEventIndices(const Configuration& c);
void ParseZoneEventIndices(const AreaView& area, uint32_t address, Configuration& c);
std::vector<uint8_t> BuildZoneReactionTimes(const Configuration& c);
void ParseZoneReactionTimes(const AreaView& area, uint32_t address, Configuration& c);
std::vector<uint8_t> BuildZoneDelays(const Configuration& c);
void ParseZoneDelays(const AreaView& area, uint32_t address, Configuration& c);
std::vector<uint8_t> BuildZoneFirstIntervalEvents(const Configuration& c);
void ParseZoneFirstIntervalEvents(const AreaView& area, uint32_t address, Configuration& c);

std::vector<uint8_t> BuildUserPasswords(const Configuration& c);
void ParseUserPasswords(const AreaView& area, uint32_t address, Configuration& c);

std::vector<uint8_t> BuildNamesTable(const Configuration& c);
void ParseNamesTable(const AreaView& area, uint32_t address, Configuration& c);

// Per destination slot 0-7; empty slots (0x89, 30) and delivery limit 1.
std::vector<uint8_t> BuildDestinationOptions(const Configuration& c);
void ParseDestinationOptions(const AreaView& area, uint32_t address, Configuration& c);
std::vector<uint8_t> BuildDeliveryLimits(const Configuration& c);
void ParseDeliveryLimits(const AreaView& area, uint32_t address, Configuration& c);

std::vector<uint8_t> BuildTestPeriods(const Configuration& c);
void ParseTestPeriods(const AreaView& area, uint32_t address, Configuration& c);

std::vector<uint8_t> BuildKeys(const Configuration& c);
void ParseKeys(const AreaView& area, uint32_t address, Configuration& c);

std::vector<uint8_t> BuildReservedTable();  // 21 zero bytes, never read

std::vector<uint8_t> BuildRemotePhoneModes(const Configuration& c);
void ParseRemotePhoneModes(const AreaView& area, uint32_t address, Configuration& c);
std::vector<uint8_t> BuildLatchRearm(const Configuration& c);
void ParseLatchRearm(const AreaView& area, uint32_t address, Configuration& c);

}  // namespace orl
