#include "sim/eeprom.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/device/memory_map.h"

namespace kedr {

namespace {

namespace E = orl::Entry;
namespace S = orl::TableSize;

struct Placed {
    int entry;
    std::size_t size;
};

// The device-placed tables in the order the firmware lays them out from E[1] on. The entries
// the configurator never uses get small tables of their own, so that every entry points into
// the configuration area. The commands table comes last: its length depends on the catalogue,
// and programming places its own tables behind whatever end it reaches.
constexpr Placed kDeviceTables[] = {
    {E::SimPin, S::SimPin},
    {E::General, S::General},
    {E::Voice, S::VoiceRead},
    {E::VoiceRepeat, S::VoiceRepeat},
    {E::UserAttributes, S::UserAttributes},
    {E::ZoneModes, S::ZoneModes},
    {E::CommonZoneMasks, S::CommonZoneMasks},
    {E::ZoneEventIndices, S::ZoneEventIndices},
    {E::ZoneReactionTimes, S::ZoneReactionTimes},
    {E::ZoneDelays, S::ZoneDelays},
    {E::UserPasswords, S::UserPasswords},
    {E::Names, S::Names},
    {E::DestinationOptions, S::DestinationOptions},
    {E::DeliveryLimits, S::DeliveryLimits},
    {E::TestPeriods, S::TestPeriods},
    {E::ZoneFirstIntervalEvents, S::ZoneFirstIntervalEvents},
    {E::Keys, S::Keys},
    {E::Reserved, S::Reserved},
    {E::RemotePhoneModes, S::RemotePhoneModes},
    {E::LatchRearm, S::LatchRearm},
    {2, layout::kUnusedEntrySize},
    {6, layout::kUnusedEntrySize},
    {7, layout::kUnusedEntrySize},
    {8, layout::kUnusedEntrySize},
    {15, layout::kUnusedEntrySize},
    {18, layout::kUnusedEntrySize},
    {20, layout::kUnusedEntrySize},
    {21, layout::kUnusedEntrySize},
    {22, layout::kUnusedEntrySize},
    {23, layout::kUnusedEntrySize},
    {35, layout::kUnusedEntrySize},
    {36, layout::kUnusedEntrySize},
    {37, layout::kUnusedEntrySize},
    {E::Commands, layout::kCommandsRoom},
};

// Factory contents of the device-placed tables (tables not listed are zero).
std::vector<uint8_t> factoryTable(int entry, std::size_t size, const FactorySettings& s) {
    std::vector<uint8_t> t(size, 0);
    switch (entry) {
    case E::General:
        t[10] = 10;
        t[16] = 0xFF;
        t[17] = 30;
        t[18] = 64;
        t[19] = 128;
        t[20] = 0;
        t[21] = 30;
        t[22] = 30;
        t[23] = 31;
        t[24] = 0x40;
        t[25] = 0xFF;
        break;
    case E::Voice:  // 16 empty messages (length + 1 in the first byte), then the capacity
        for (int i = 0; i < 16; ++i) t[2 * i] = 1;
        t[32] = static_cast<uint8_t>(s.voiceCapacity >> 8);
        t[33] = static_cast<uint8_t>(s.voiceCapacity & 0xFF);
        break;
    case E::VoiceRepeat:
        for (int i = 0; i < 16; ++i) t[i] = static_cast<uint8_t>(10 * (i + 1));
        break;
    case E::UserAttributes:  // no users; slot 32 is the master user
        for (int i = 0; i < 31; ++i) t[i] = 0x40;
        t[31] = 0x80;
        break;
    case E::ZoneModes:
        for (auto& b : t) b = 0xA4;  // mode 0 in the device's coding
        break;
    case E::UserPasswords:
        for (auto& b : t) b = 0xFF;
        break;
    case E::DestinationOptions:
        for (std::size_t i = 0; i + 1 < size; i += 2) {
            t[i] = 0x89;
            t[i + 1] = 30;
        }
        break;
    case E::DeliveryLimits:
        for (auto& b : t) b = 1;
        break;
    case E::Commands:  // an empty list; the rest of the room stays erased
        for (auto& b : t) b = 0xFF;
        t[0] = 0;
        break;
    default:
        break;
    }
    return t;
}

// The tables programming places, in their empty factory form, in programming's order.
struct Variable {
    int entry;  // -1: no entry of its own (relay 2)
    std::vector<uint8_t> bytes;
};

std::vector<Variable> factoryVariableTables() {
    // A relay block: relay type 1 (bit 7 clear); four zone groups of one empty pair each and
    // the group of other events with six empty pairs.
    std::vector<uint8_t> relay;
    relay.push_back(0);  // header, filled below
    for (int g = 0; g < 4; ++g) relay.insert(relay.end(), {2, 0x78, 0x01});
    relay.push_back(12);
    for (int p = 0; p < 6; ++p) relay.insert(relay.end(), {0x78, 0x01});
    relay[0] = static_cast<uint8_t>(relay.size() - 1);

    // Interval definitions: every zone uses definition 1; six one-interval definitions.
    std::vector<uint8_t> intervals = {1, 1, 1, 1};
    for (int d = 0; d < 6; ++d) intervals.insert(intervals.end(), {1, 0, 0});
    intervals.push_back(0xFF);

    return {
        {E::Events, {0xFF}},
        {E::IntervalDefs, intervals},
        {E::Relays, relay},
        {-1, relay},
        {E::RelayPatterns, {0xFF}},
        {E::Destinations, {0, 0}},
        {E::SmsTexts, {0xFF, 0xFF, 0xFF}},
        // No time-scheduled events; then the lead byte of the text block with no block behind.
        {E::TimeEntries, {0xFF, 0x01, 0xFF}},
    };
}

void setEntry(std::array<uint8_t, kEepromSize>& m, int e, uint16_t value) {
    m[layout::kAddressTable + 2 * e] = static_cast<uint8_t>(value & 0xFF);
    m[layout::kAddressTable + 2 * e + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

Eeprom::Eeprom() { bytes_.fill(0xFF); }

Eeprom::~Eeprom() {
    if (fd_ >= 0) ::close(fd_);
}

void Eeprom::resetToFactory(const FactorySettings& s) {
    bytes_.fill(0xFF);
    for (int e = 0; e < orl::kAddressTableBytes / 2; ++e) setEntry(bytes_, e, 0);

    setEntry(bytes_, E::Identification, layout::kIdentification);
    bytes_[layout::kIdentification] = s.type;
    bytes_[layout::kIdentification + 1] = s.version;
    bytes_[layout::kWriteInProgress] = 0;

    uint32_t at = layout::kConfigurationStart;
    for (const auto& p : kDeviceTables) {
        setEntry(bytes_, p.entry, static_cast<uint16_t>(at));
        const auto t = factoryTable(p.entry, p.size, s);
        std::memcpy(bytes_.data() + at, t.data(), t.size());
        at += static_cast<uint32_t>(p.size);
    }
    for (const auto& v : factoryVariableTables()) {
        if (v.entry >= 0) setEntry(bytes_, v.entry, static_cast<uint16_t>(at));
        std::memcpy(bytes_.data() + at, v.bytes.data(), v.bytes.size());
        at += static_cast<uint32_t>(v.bytes.size());
    }
    setEntry(bytes_, E::AreaEnd, static_cast<uint16_t>(at));
    persist(0, kEepromSize);
}

bool Eeprom::attach(const std::string& path, const FactorySettings& settings, bool& created,
                    std::string& error) {
    created = false;
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            error = "cannot create " + path + ": " + std::strerror(errno);
            return false;
        }
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
        fileError_.clear();
        resetToFactory(settings);
        if (!fileError_.empty()) {
            error = fileError_;
            ::close(fd_);
            fd_ = -1;
            ::unlink(path.c_str());
            return false;
        }
        created = true;
        return true;
    }
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size != static_cast<off_t>(kEepromSize)) {
        error = path + " is not an EEPROM image (it must hold exactly " +
                std::to_string(kEepromSize) + " bytes); it was left untouched";
        ::close(fd);
        return false;
    }
    std::array<uint8_t, kEepromSize> loaded{};
    std::size_t got = 0;
    while (got < kEepromSize) {
        const ssize_t r = ::pread(fd, loaded.data() + got, kEepromSize - got, static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            error = "cannot read " + path + (r < 0 ? std::string(": ") + std::strerror(errno) : "");
            ::close(fd);
            return false;
        }
        got += static_cast<std::size_t>(r);
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    bytes_ = loaded;
    fileError_.clear();
    return true;
}

bool Eeprom::read(uint32_t address, std::size_t n, uint8_t* out) const {
    if (address > kEepromSize || n > kEepromSize - address) return false;
    std::memcpy(out, bytes_.data() + address, n);
    return true;
}

bool Eeprom::write(uint32_t address, const uint8_t* src, std::size_t n) {
    if (address > kEepromSize || n > kEepromSize - address) return false;
    std::memcpy(bytes_.data() + address, src, n);
    persist(address, n);
    return true;
}

uint16_t Eeprom::entry(int e) const {
    const uint32_t a = layout::kAddressTable + 2u * static_cast<uint32_t>(e);
    return static_cast<uint16_t>(bytes_[a] | (bytes_[a + 1] << 8));
}

void Eeprom::setIdentification(uint8_t type, uint8_t version) {
    const uint8_t id[2] = {type, version};
    const uint16_t at = entry(E::Identification);
    if (at <= kEepromSize - 2) write(at, id, 2);
}

void Eeprom::persist(uint32_t address, std::size_t n) {
    if (fd_ < 0 || n == 0) return;
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::pwrite(fd_, bytes_.data() + address + done, n - done,
                                   static_cast<off_t>(address + done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            fileError_ = std::string("cannot write the EEPROM file: ") +
                         (w < 0 ? std::strerror(errno) : "no room");
            return;
        }
        done += static_cast<std::size_t>(w);
    }
}

}  // namespace kedr
