#include "core/device/memory_map.h"

#include <algorithm>

#include "core/app/text.h"
#include "core/device/variable_tables.h"

namespace orl {
namespace {

constexpr uint8_t kUnknownNumber = 0xBC;  // "???": any number / a password the device hides

// Keeps the low eight bits, so 300 becomes 44.
uint8_t lo8(int32_t v) { return static_cast<uint8_t>(v & 0xFF); }

// Characters of a decoded nibble (0 reads "0" where a nibble 0 is a digit).
char nibbleChar(uint8_t n) {
    // The characters for nibbles 0xB and 0xC match the letters that PhoneNibble maps to them.
    static const char map[16] = {'0', '1', '2', '3', '4', '5', '6', '7',
                                 '8', '9', '0', 't', 'p', '*', '+', '#'};
    return map[n & 0xF];
}

std::vector<uint8_t> tableBytes(const AreaView& area, uint32_t address, std::size_t size) {
    return area.bytes(address, size);
}

// Position in `destinations` of the destination that occupies device slot `slot`: the device
// numbers destinations in the order of its destinations table, which holds only those with
// phones. -1 when the slot is empty.
int destinationInSlot(const Configuration& c, int slot) {
    // Suppose destinations are A (with phones), B (without) and C (with). Slot 0 is A (index 0),
    // slot 1 is C (index 2), and slot 2 is empty (-1). Counting stops at kMaxDestinations.
    int seen = 0;
    for (std::size_t i = 0; i < c.destinations.size(); ++i) {
        if (c.destinations[i].phones.empty()) continue;
        if (seen == slot) return static_cast<int>(i);
        if (++seen >= kMaxDestinations) break;
    }
    return -1;
}

}  // namespace

AreaRange ConfigurationArea(const AddressTable& table) {
    AreaRange r;
    uint32_t start = table.entry(Entry::SimPin);
    uint32_t end = table.entry(Entry::AreaEnd);
    // The area runs from the SIM PIN table up to the AreaEnd entry. An empty or inverted range, or
    // one past the EEPROM size, leaves ok false. For example, 0x0200..0x0600 gives a length of
    // 0x400.
    if (end <= start || end > kEepromSize) return r;
    r.ok = true;
    r.start = static_cast<uint16_t>(start);
    r.length = end - start;
    return r;
}

// ---------------------------------------------------------------------------------------------
Identification Identify(uint8_t type, uint8_t version) {
    // Types 0x10 and 0x11 are accepted only from firmware version 9. Type 0x20 is accepted at any
    // version. Types next to them ask for a newer configurator, and anything else is another
    // device.
    if (type == 0x10 || type == 0x11)
        return version >= 9 ? Identification::Accepted : Identification::FirmwareTooOld;
    if (type >= 0x12 && type <= 0x1F) return Identification::ConfiguratorTooOld;
    if (type == 0x20) return Identification::Accepted;
    if (type >= 0x21 && type <= 0x2F) return Identification::ConfiguratorTooOld;
    return Identification::OtherDevice;
}

std::string IdentificationMessage(Identification id) {
    switch (id) {
    case Identification::Accepted: return "";
    case Identification::FirmwareTooOld:
        return "Необходимо обновить версию программного обеспечения устройства.";
    case Identification::ConfiguratorTooOld:
        return "Необходимо обновить версию Орликона.\nCвяжитесь с производителем.";
    case Identification::OtherDevice:
        return "Данная версия конфигуратора не предназначенна для приборов данного типа "
               ".\nCвяжитесь с производителем.";
    }
    // Reached only for values outside the enum's named cases.
    return "";
}

bool CheckIdentification(uint8_t type, uint8_t version, Host& host) {
    Identification id = Identify(type, version);
    if (id == Identification::Accepted) return true;
    host.error(IdentificationMessage(id));
    return false;
}

// ---------------------------------------------------------------------------------------------
uint8_t PhoneNibble(unsigned char c) {
    // Digits 1–9 map to themselves. '0' maps to 0xA because nibble 0 ends a number. Single-byte
    // Cyrillic codes are accepted next to the Latin letters. Any other character yields 0.
    if (c >= '1' && c <= '9') return static_cast<uint8_t>(c - '0');
    switch (c) {
    case '0': return 0xA;
    case 't': case 'T':
    case 0xF2: case 0xD2:  // т Т
    case 0xE3: case 0xC3:  // г Г
        return 0xB;
    case 'p': case 'P':
    case 0xEF: case 0xCF:  // п П
        return 0xC;
    case '*': return 0xD;
    case '+': return 0xE;
    case '#': return 0xF;
    default: return 0;
    }
}

std::vector<uint8_t> EncodePhone(std::string_view number, std::size_t size) {
    // The unused tail stays zero, and a zero nibble marks the end when decoding.
    std::vector<uint8_t> out(size, 0);
    if (size == 0) return out;
    if (number.find('?') != std::string_view::npos) {
        out[0] = kUnknownNumber;
        return out;
    }
    // Each byte holds two marks, high nibble first, so at most 2 × size characters fit. For
    // example, "123" into two bytes gives 12 30.
    std::size_t n = std::min(number.size(), 2 * size);
    for (std::size_t i = 0; i < n; ++i) {
        uint8_t nib = PhoneNibble(static_cast<unsigned char>(number[i]));
        if (nib == 0) break;  // a character without a nibble ends the number
        out[i / 2] |= (i % 2 == 0) ? static_cast<uint8_t>(nib << 4) : nib;
    }
    // "Wait for the tone, then pause" as the first two marks packs to the byte that the device
    // reserves for "any number": written, the number would read back (and act) as "???".
    if (out[0] == kUnknownNumber)
        throw TableError("Номер " + toUtf8(number) +
                         " не может быть записан в устройство: начало номера (ожидание гудка и "
                         "пауза) устройство принимает за \"???\" (любой номер)");
    return out;
}

// Decoding stops at the first zero nibble, so 12 30 reads back as "123".
std::string DecodePhone(const uint8_t* bytes, std::size_t size) {
    std::string out;
    if (size == 0) return out;
    if (bytes[0] == kUnknownNumber) return "???";
    for (std::size_t i = 0; i < 2 * size; ++i) {
        uint8_t nib = (i % 2 == 0) ? (bytes[i / 2] >> 4) : (bytes[i / 2] & 0xF);
        if (nib == 0) break;
        out += nibbleChar(nib);
    }
    return out;
}

std::array<uint8_t, 3> EncodePassword(std::string_view password) {
    // Unused nibbles stay 0xF, which DecodePassword treats as the end. Unlike phone numbers, the
    // digit 0 is stored as nibble 0 here.
    std::array<uint8_t, 3> out{0xFF, 0xFF, 0xFF};
    if (password.find('?') != std::string_view::npos) {
        out[0] = kUnknownNumber;
        return out;
    }
    // At most six digits are taken, and the first non-digit stops the loop. For example, "1234"
    // gives 12 34 FF.
    for (std::size_t i = 0; i < password.size() && i < 6; ++i) {
        unsigned char c = static_cast<unsigned char>(password[i]);
        if (c < '0' || c > '9') break;
        uint8_t d = static_cast<uint8_t>(c - '0');
        if (i % 2 == 0)
            out[i / 2] = static_cast<uint8_t>((d << 4) | (out[i / 2] & 0x0F));
        else
            out[i / 2] = static_cast<uint8_t>((out[i / 2] & 0xF0) | d);
    }
    return out;
}

std::string DecodePassword(const uint8_t* bytes) {
    if (bytes[0] == kUnknownNumber) return "???";
    std::string out;
    for (int i = 0; i < 6; ++i) {
        uint8_t nib = (i % 2 == 0) ? (bytes[i / 2] >> 4) : (bytes[i / 2] & 0xF);
        // Both nibble 0 and nibble 0xA decode to '0'.
        if (nib > 0xA) break;  // 0xF ends it; the device never stores the others in a password
        out += nibbleChar(nib);
    }
    return out;
}

// Characters that are not digits, and missing characters, become 0. The pairs are stored in
// swapped order: "1234" gives {0x34, 0x12}, and "12" gives {0x00, 0x12}.
std::array<uint8_t, 2> EncodeDeviceAddress(std::string_view address) {
    uint8_t d[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < 4 && i < address.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(address[i]);
        d[i] = (c >= '0' && c <= '9') ? static_cast<uint8_t>(c - '0') : 0;
    }
    return {static_cast<uint8_t>((d[2] << 4) | d[3]), static_cast<uint8_t>((d[0] << 4) | d[1])};
}

// Reverses EncodeDeviceAddress, reading byte6 first: {0x34, 0x12} gives "1234". A short address
// reads back padded with zeros.
std::string DecodeDeviceAddress(uint8_t byte5, uint8_t byte6) {
    std::string out;
    out += nibbleChar(byte6 >> 4);
    out += nibbleChar(byte6 & 0xF);
    out += nibbleChar(byte5 >> 4);
    out += nibbleChar(byte5 & 0xF);
    return out;
}

uint8_t ZoneModeCoding(uint8_t mode) {
    // Both constants have bit 0 clear, so bit 0 decides the same constant twice and the coding is
    // its own inverse. For example, 1 becomes 0xC5, and 0xC5 becomes 1 again. Build and Parse
    // therefore both call this function.
    return static_cast<uint8_t>(mode ^ ((mode & 1) ? 0xC4 : 0xA4));
}

// ---------------------------------------------------------------------------------------------
std::vector<uint8_t> BuildSimPin(const Configuration& c) {
    std::vector<uint8_t> out(TableSize::SimPin, 0);
    // The PIN is stored only when it has exactly four characters; otherwise the table stays
    // zeroed.
    if (c.simPin.size() == 4)
        for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(c.simPin[i]);
    return out;
}

void ParseSimPin(const AreaView& area, uint32_t address, Configuration& c) {
    auto b = tableBytes(area, address, TableSize::SimPin);
    c.simPin.clear();
    // A zero first byte means no PIN, and reading stops at the first zero byte.
    if (b[0] == 0) return;
    for (uint8_t ch : b) {
        if (ch == 0) break;
        c.simPin += static_cast<char>(ch);
    }
}

// The general table (entry 3), byte by byte: the fields of the model it carries and the
// constants the device expects.
namespace general_table {
// Byte offsets inside the general table.
constexpr std::size_t LineFlags = 1, GsmFlags = 2, PriorityDialTime = 3, LineCheckPeriod = 4,
                      Address = 5 /* and 6 */, LineDialDelay = 7, VoiceMessageCount = 8,
                      IndicationFlags = 9, PhoneMasks = 11 /* 11..15: entries 0..4 */,
                      VgrHidden = 18, VgtHidden = 19, Vgr = 20, Vgt = 21,
                      SixthPhoneMask = 26, RelayWorkLimits = 27;
struct Constant {
    std::size_t at;
    uint8_t value;
};
// Fixed bytes written into every general table, whatever the model holds. The parser does not read
// them back.
constexpr Constant kConstants[] = {{0, 0},     {10, 10},  {16, 0xFF}, {17, 30},
                                   {22, 30},   {23, 31},  {24, 0x40}, {25, 0xFF}};
// Byte of the mask of phone parameter i (0..5).
constexpr std::size_t phoneMask(std::size_t i) { return i < 5 ? PhoneMasks + i : SixthPhoneMask; }
constexpr std::size_t kPhoneMasks = 6;
}  // namespace general_table

std::vector<uint8_t> BuildGeneralTable(const Configuration& c, const RemoteProgrammingValues& rp) {
    namespace f = general_table;
    const GeneralBlock& g = c.general;
    std::vector<uint8_t> out(TableSize::General, 0);
    for (const auto& k : f::kConstants) out[k.at] = k.value;
    out[f::LineFlags] = g.lineFlags;
    out[f::GsmFlags] = g.gsmFlags;
    // When TimeFromBalance is set, TimeFromOwnNumber is also written. The parser clears
    // TimeFromOwnNumber again, so the model never holds both after a read.
    if (g.gsmFlags & GsmFlag::TimeFromBalance) out[f::GsmFlags] |= GsmFlag::TimeFromOwnNumber;
    out[f::PriorityDialTime] = g.priorityDialTime;
    out[f::LineCheckPeriod] = g.lineCheckPeriod;
    auto addr = EncodeDeviceAddress(c.deviceAddress);
    out[f::Address] = addr[0];
    out[f::Address + 1] = addr[1];
    out[f::LineDialDelay] = g.lineDialDelay;
    out[f::VoiceMessageCount] = g.voiceMessageCount;
    out[f::IndicationFlags] = c.indicationFlags;
    // Masks for special commands the model does not have are written as 0.
    for (std::size_t i = 0; i < f::kPhoneMasks; ++i)
        out[f::phoneMask(i)] =
            i < c.specialCommands.size() ? lo8(c.specialCommands[i].v[Item::CommandMask]) : 0;
    out[f::VgrHidden] = rp.vgrHidden;
    out[f::VgtHidden] = rp.vgtHidden;
    out[f::Vgr] = rp.vgr;
    out[f::Vgt] = rp.vgt;
    // The two limits share one byte as nibbles, first in the high half, so each fits in 0..15.
    out[f::RelayWorkLimits] =
        static_cast<uint8_t>((c.relayWorkLimit[0] << 4) | (c.relayWorkLimit[1] & 0xF));
    return out;
}

void ParseGeneralTable(const AreaView& area, uint32_t address, Configuration& c,
                       RemoteProgrammingValues* rp) {
    namespace f = general_table;
    auto b = tableBytes(area, address, TableSize::General);
    GeneralBlock& g = c.general;
    g.lineFlags = b[f::LineFlags];
    g.gsmFlags = b[f::GsmFlags];
    if (g.gsmFlags & GsmFlag::TimeFromBalance)
        g.gsmFlags = static_cast<uint8_t>(g.gsmFlags & ~GsmFlag::TimeFromOwnNumber);
    g.priorityDialTime = b[f::PriorityDialTime];
    g.lineCheckPeriod = b[f::LineCheckPeriod];
    c.deviceAddress = DecodeDeviceAddress(b[f::Address], b[f::Address + 1]);
    g.lineDialDelay = b[f::LineDialDelay];
    g.voiceMessageCount = b[f::VoiceMessageCount];
    c.indicationFlags = b[f::IndicationFlags];
    for (std::size_t i = 0; i < f::kPhoneMasks && i < c.specialCommands.size(); ++i)
        c.specialCommands[i].v[Item::CommandMask] = b[f::phoneMask(i)];
    c.relayWorkLimit[0] = static_cast<uint8_t>(b[f::RelayWorkLimits] >> 4);
    c.relayWorkLimit[1] = static_cast<uint8_t>(b[f::RelayWorkLimits] & 0xF);
    // Only vgr and vgt are read back; the hidden values are not taken from the table.
    if (rp) {
        rp->vgr = b[f::Vgr];
        rp->vgt = b[f::Vgt];
    }
}

std::vector<uint8_t> BuildVoiceTable(const Configuration& c) {
    std::vector<uint8_t> out(TableSize::VoiceWritten, 0);
    for (int i = 0; i < kVoiceMessages; ++i) {
        // The high length byte is stored one more than the model value and parsed back minus one.
        // uint8_t wrap-around keeps 0xFF round-tripping through 0.
        out[2 * i] = static_cast<uint8_t>(c.general.voiceLengthHigh[i] + 1);
        out[2 * i + 1] = c.general.voiceLengthLow[i];
    }
    return out;
}

void ParseVoiceTable(const AreaView& area, uint32_t address, Configuration& c) {
    auto b = tableBytes(area, address, TableSize::VoiceWritten);
    for (int i = 0; i < kVoiceMessages; ++i) {
        c.general.voiceLengthHigh[i] = static_cast<uint8_t>(b[2 * i] - 1);
        c.general.voiceLengthLow[i] = b[2 * i + 1];
    }
}

// general10[8] is the voice message count byte at the same offset as in the general table. Bytes
// 32..33 of the voice block hold the capacity high byte first: 01 2C gives 300.
void ApplyFetchedVoice(Configuration& c, const uint8_t general10[10], const uint8_t voice34[34]) {
    c.general.voiceMessageCount = general10[8];
    for (int i = 0; i < kVoiceMessages; ++i) {
        c.general.voiceLengthHigh[i] = static_cast<uint8_t>(voice34[2 * i] - 1);
        c.general.voiceLengthLow[i] = voice34[2 * i + 1];
    }
    c.voiceCapacity = voice34[32] * 256 + voice34[33];
}

std::vector<uint8_t> BuildVoiceRepeatTable(const Configuration& c) {
    return std::vector<uint8_t>(std::begin(c.general.voiceRepeatTable),
                                std::end(c.general.voiceRepeatTable));
}

void ParseVoiceRepeatTable(const AreaView& area, uint32_t address, Configuration& c) {
    auto b = tableBytes(area, address, TableSize::VoiceRepeat);
    std::copy(b.begin(), b.end(), c.general.voiceRepeatTable);
}

std::vector<uint8_t> BuildUserAttributes(const Configuration& c) {
    // Every slot defaults to 0x40 and the last slot to 0x80, so slots without a user come out
    // marked as skipped by ParseUserAttributes.
    std::vector<uint8_t> out(TableSize::UserAttributes, 0x40);
    out[kUserSlots - 1] = 0x80;
    for (const auto& u : c.users)
        if (u.slot() >= 1 && u.slot() <= kUserSlots) out[u.slot() - 1] = lo8(u.attributes());
    return out;
}

void ParseUserAttributes(const AreaView& area, uint32_t address, Configuration& c) {
    auto b = tableBytes(area, address, TableSize::UserAttributes);
    c.users.clear();
    auto add = [&](int slot) {
        UserRecord u;
        u.slot() = slot;
        u.attributes() = b[slot - 1];
        u.password() = "???";
        c.users.push_back(u);
    };
    // The last slot always yields a user, whatever its byte. Any other slot yields a user only
    // when bit 0x40 is clear.
    add(kUserSlots);
    for (int s = 1; s < kUserSlots; ++s)
        if (!(b[s - 1] & 0x40)) add(s);
}

namespace {
// fourOf and intoFour copy the model's four-byte arrays, one byte per zone, to and from a table.
std::vector<uint8_t> fourOf(const uint8_t (&a)[4]) { return {a[0], a[1], a[2], a[3]}; }
void intoFour(const AreaView& area, uint32_t address, uint8_t (&a)[4]) {
    auto b = area.bytes(address, 4);
    std::copy(b.begin(), b.end(), a);
}
}  // namespace

std::vector<uint8_t> BuildZoneModes(const Configuration& c) {
    std::vector<uint8_t> out(TableSize::ZoneModes);
    for (int z = 0; z < 4; ++z) out[z] = ZoneModeCoding(c.general.zoneMode[z]);
    return out;
}
void ParseZoneModes(const AreaView& area, uint32_t address, Configuration& c) {
    auto b = tableBytes(area, address, TableSize::ZoneModes);
    for (int z = 0; z < 4; ++z) c.general.zoneMode[z] = ZoneModeCoding(b[z]);
}

std::vector<uint8_t> BuildCommonZoneMasks(const Configuration& c) {
    const auto& m = c.general.zoneCommonMask;
    // Two zone masks share each byte as nibbles: zones 0 and 2 go in the high halves.
    return {static_cast<uint8_t>((m[0] << 4) | (m[1] & 0xF)),
            static_cast<uint8_t>((m[2] << 4) | (m[3] & 0xF))};
}
void ParseCommonZoneMasks(const AreaView& area, uint32_t address, Configuration& c) {
    auto b = tableBytes(area, address, TableSize::CommonZoneMasks);
    auto& m = c.general.zoneCommonMask;
    m[0] = static_cast<uint8_t>(b[0] >> 4);
    m[1] = static_cast<uint8_t>(b[0] & 0xF);
    m[2] = static_cast<uint8_t>(b[1] >> 4);
    m[3] = static_cast<uint8_t>(b[1] & 0xF);
}

std::vector<uint8_t> BuildZoneEventIndices(const Configuration& c) {
    return fourOf(c.general.zoneEventIndex);
}
void ParseZoneEventIndices(const AreaView& area, uint32_t address, Configuration& c) {
    intoFour(area, address, c.general.zoneEventIndex);
}
std::vector<uint8_t> BuildZoneReactionTimes(const Configuration& c) {
    return fourOf(c.general.zoneReactionTime);
}
void ParseZoneReactionTimes(const AreaView& area, uint32_t address, Configuration& c) {
    intoFour(area, address, c.general.zoneReactionTime);
}
std::vector<uint8_t> BuildZoneDelays(const Configuration& c) {
    // Eight bytes: the four entry delays, then the four exit delays.
    auto out = fourOf(c.general.zoneEntryDelay);
    auto exit = fourOf(c.general.zoneExitDelay);
    out.insert(out.end(), exit.begin(), exit.end());
    return out;
}
void ParseZoneDelays(const AreaView& area, uint32_t address, Configuration& c) {
    auto b = tableBytes(area, address, TableSize::ZoneDelays);
    std::copy(b.begin(), b.begin() + 4, c.general.zoneEntryDelay);
    std::copy(b.begin() + 4, b.end(), c.general.zoneExitDelay);
}
std::vector<uint8_t> BuildZoneFirstIntervalEvents(const Configuration& c) {
    return fourOf(c.general.zoneFirstIntervalEvent);
}
void ParseZoneFirstIntervalEvents(const AreaView& area, uint32_t address, Configuration& c) {
    intoFour(area, address, c.general.zoneFirstIntervalEvent);
}

std::vector<uint8_t> BuildUserPasswords(const Configuration& c) {
    // Each slot takes three bytes at 3 × (slot − 1). Slots without a user stay 0xFF, so they read
    // back as an empty password.
    std::vector<uint8_t> out(TableSize::UserPasswords, 0xFF);
    for (const auto& u : c.users) {
        if (u.slot() < 1 || u.slot() > kUserSlots) continue;
        auto p = EncodePassword(u.password());
        std::copy(p.begin(), p.end(), out.begin() + 3 * (u.slot() - 1));
    }
    return out;
}

void ParseUserPasswords(const AreaView& area, uint32_t address, Configuration& c) {
    auto b = tableBytes(area, address, TableSize::UserPasswords);
    for (auto& u : c.users)
        if (u.slot() >= 1 && u.slot() <= kUserSlots)
            u.password() = DecodePassword(b.data() + 3 * (u.slot() - 1));
}

namespace {
// Names table layout: eight remote phones of 8 bytes each at 0..63, then own, SMS centre and
// outgoing balance numbers of 8 bytes, a 16-byte incoming balance field at 88, and the CUSD number
// at 104.
constexpr std::size_t kNamesOwn = 64, kNamesSmsCentre = 72, kNamesBalanceOut = 80,
                      kNamesBalanceIn = 88, kNamesBalanceInSize = 16, kNamesCusd = 104,
                      kNamesNumber = 8;
// The marker byte 103 lies inside the 16-byte incoming balance field (88..103). Its value
// therefore decides how the whole field is read.
constexpr std::size_t kPlainMarker = 103;
constexpr uint8_t kPlainForm = 15;
constexpr std::size_t kPlainMaxChars = 14;  // bytes 88..101, a zero byte at the latest at 102

void putPhone(std::vector<uint8_t>& out, std::size_t at, const std::string& number,
              std::size_t size) {
    auto b = EncodePhone(number, size);
    std::copy(b.begin(), b.end(), out.begin() + at);
}
}  // namespace

std::vector<uint8_t> BuildNamesTable(const Configuration& c) {
    std::vector<uint8_t> out(TableSize::Names, 0);
    for (std::size_t i = 0; i < 8; ++i)
        putPhone(out, i * kNamesNumber, c.remotePhones[i], kNamesNumber);
    putPhone(out, kNamesOwn, c.ownNumber, kNamesNumber);
    putPhone(out, kNamesSmsCentre, c.smsCentreNumber, kNamesNumber);
    putPhone(out, kNamesBalanceOut, c.balanceOutNumber, kNamesNumber);
    // A number that isValidPhoneNumber accepts is packed as a phone. Anything else is stored as up
    // to 14 raw characters.
    if (isValidPhoneNumber(c.balanceInNumber, 15)) {
        putPhone(out, kNamesBalanceIn, c.balanceInNumber, kNamesBalanceInSize);
    } else {
        // Plain form: the characters, a zero byte, and the marker.
        std::size_t n = 0;
        for (; n < c.balanceInNumber.size() && n < kPlainMaxChars; ++n) {
            if (c.balanceInNumber[n] == 0) break;
            out[kNamesBalanceIn + n] = static_cast<uint8_t>(c.balanceInNumber[n]);
        }
        // A zero byte always follows the characters, at byte 102 at the latest, so the parser's
        // zero-terminated loop stops there.
        out[kNamesBalanceIn + n] = 0;
        out[kPlainMarker] = kPlainForm;
    }
    putPhone(out, kNamesCusd, c.cusdForwardNumber, kNamesNumber);
    return out;
}

void ParseNamesTable(const AreaView& area, uint32_t address, Configuration& c) {
    auto b = tableBytes(area, address, TableSize::Names);
    for (std::size_t i = 0; i < 8; ++i)
        c.remotePhones[i] = DecodePhone(b.data() + i * kNamesNumber, kNamesNumber);
    c.ownNumber = DecodePhone(b.data() + kNamesOwn, kNamesNumber);
    c.smsCentreNumber = DecodePhone(b.data() + kNamesSmsCentre, kNamesNumber);
    c.balanceOutNumber = DecodePhone(b.data() + kNamesBalanceOut, kNamesNumber);
    // In plain form, characters are read until a zero byte or the marker.
    if (b[kPlainMarker] == kPlainForm) {
        c.balanceInNumber.clear();
        for (std::size_t i = kNamesBalanceIn; i < kPlainMarker && b[i] != 0; ++i)
            c.balanceInNumber += static_cast<char>(b[i]);
    } else {
        c.balanceInNumber = DecodePhone(b.data() + kNamesBalanceIn, kNamesBalanceInSize);
    }
    c.cusdForwardNumber = DecodePhone(b.data() + kNamesCusd, kNamesNumber);
}

std::vector<uint8_t> BuildDestinationOptions(const Configuration& c) {
    std::vector<uint8_t> out(TableSize::DestinationOptions);
    for (int s = 0; s < kMaxDestinations; ++s) {
        int d = destinationInSlot(c, s);
        // Empty slots get fixed defaults: 0x89 for the flags and 30 for the wait.
        out[2 * s] = d < 0 ? 0x89 : lo8(c.destinations[d].flags);
        out[2 * s + 1] = d < 0 ? 30 : lo8(c.destinations[d].confirmWait);
    }
    return out;
}

void ParseDestinationOptions(const AreaView& area, uint32_t address, Configuration& c) {
    auto b = tableBytes(area, address, TableSize::DestinationOptions);
    // Slot s is read straight into destinations[s], for s below both the list size and
    // kMaxDestinations.
    for (std::size_t s = 0; s < c.destinations.size() && s < kMaxDestinations; ++s) {
        c.destinations[s].flags = b[2 * s];
        c.destinations[s].confirmWait = b[2 * s + 1];
    }
}

std::vector<uint8_t> BuildDeliveryLimits(const Configuration& c) {
    std::vector<uint8_t> out(TableSize::DeliveryLimits);
    for (int s = 0; s < kMaxDestinations; ++s) {
        int d = destinationInSlot(c, s);
        // One byte per slot, with 1 for an empty slot.
        out[s] = d < 0 ? 1 : lo8(c.destinations[d].deliveryLimit);
    }
    return out;
}

void ParseDeliveryLimits(const AreaView& area, uint32_t address, Configuration& c) {
    auto b = tableBytes(area, address, TableSize::DeliveryLimits);
    for (std::size_t s = 0; s < c.destinations.size() && s < kMaxDestinations; ++s)
        c.destinations[s].deliveryLimit = b[s];
}

std::vector<uint8_t> BuildTestPeriods(const Configuration& c) {
    return {c.general.testPeriod1, c.general.testPeriod2};
}
void ParseTestPeriods(const AreaView& area, uint32_t address, Configuration& c) {
    auto b = tableBytes(area, address, TableSize::TestPeriods);
    c.general.testPeriod1 = b[0];
    c.general.testPeriod2 = b[1];
}

std::vector<uint8_t> BuildKeys(const Configuration& c) {
    std::vector<uint8_t> out(TableSize::Keys, 0);
    for (const auto& u : c.users) {
        // Users without a key leave their six bytes zero.
        if (u.slot() < 1 || u.slot() > kUserSlots || !u.hasKey()) continue;
        for (int i = 0; i < 6; ++i) out[6 * (u.slot() - 1) + i] = lo8(u.keyByte(i));
    }
    return out;
}

void ParseKeys(const AreaView& area, uint32_t address, Configuration& c) {
    auto b = tableBytes(area, address, TableSize::Keys);
    for (auto& u : c.users) {
        if (u.slot() < 1 || u.slot() > kUserSlots) continue;
        bool any = false;
        for (int i = 0; i < 6; ++i) {
            u.keyByte(i) = b[6 * (u.slot() - 1) + i];
            any = any || u.keyByte(i) != 0;
        }
        // hasKey is derived from whether any of the six stored bytes is non-zero.
        u.hasKey() = any ? 1 : 0;
    }
}

// The reserved table is written as all zeros and has no parser.
std::vector<uint8_t> BuildReservedTable() { return std::vector<uint8_t>(TableSize::Reserved, 0); }

std::vector<uint8_t> BuildRemotePhoneModes(const Configuration& c) {
    return {c.remotePhoneModes.begin(), c.remotePhoneModes.end()};
}
void ParseRemotePhoneModes(const AreaView& area, uint32_t address, Configuration& c) {
    auto b = tableBytes(area, address, TableSize::RemotePhoneModes);
    // Exactly TableSize::RemotePhoneModes bytes are copied, so the model's array must hold at
    // least that many. The same holds for the latch rearm table below.
    std::copy(b.begin(), b.end(), c.remotePhoneModes.begin());
}
std::vector<uint8_t> BuildLatchRearm(const Configuration& c) {
    return {c.zoneLatchRearm.begin(), c.zoneLatchRearm.end()};
}
void ParseLatchRearm(const AreaView& area, uint32_t address, Configuration& c) {
    auto b = tableBytes(area, address, TableSize::LatchRearm);
    std::copy(b.begin(), b.end(), c.zoneLatchRearm.begin());
}

}  // namespace orl
