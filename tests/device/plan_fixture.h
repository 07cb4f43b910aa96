// Shared pieces of the memory image tests: a small catalogue on disk, a hand-built model that
// is consistent with it, a device address table, and a 32 KB EEPROM the planned writes go into.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <random>
#include <string>
#include <vector>

#include "core/editor/zones.h"
#include "core/app/model.h"
#include "core/app/text.h"
#include "core/catalogue/catalogue.h"
#include "core/device/memory_map.h"
#include "core/device/programming_plan.h"
#include "core/device/variable_tables.h"

namespace orl::testing_image {

// Converts UTF-8 literals to cp1251 through toCp1251, so tests can be written in readable text.
inline std::string cp(const char* utf8) { return toCp1251(utf8); }

constexpr int kCommonEvents = 5;
inline const char* kCommonNames[kCommonEvents] = {"Тест 1", "Тест 2", "Взятие", "Снятие",
                                                  "Авария питания"};

// A catalogue with the common events only, in a temporary folder removed at the end.
class TempCatalogue {
public:
    // The process id and a static counter give each catalogue its own folder, so catalogues within
    // one run or across parallel runs never share a file. The file is opened in binary so the CRLF
    // ends go out as written. Each event line carries the same parameter string that MakeModel
    // applies to its common events.
    TempCatalogue() {
        static int serial = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("orlicon-map-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        std::filesystem::create_directories(dir_);
        std::ofstream f(dir_ / "VovOduv.ini", std::ios::binary);
        f << "[defEvent]\r\n";
        for (int i = 0; i < kCommonEvents; ++i)
            f << "Name" << i + 1 << "=" << cp(kCommonNames[i]) << "\r\nEvent" << i + 1
              << "=0, 1" << i << "0,00,000, 0,0, 0,0, 0\r\n";
        f << "[$CRC]\r\n$CRC=1\r\n";
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~TempCatalogue() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string path() const { return (dir_ / "VovOduv.ini").string(); }

private:
    std::filesystem::path dir_;
};

// Lays out the zone events of `c` behind its common events, as the zones tab does.
inline void layOutZoneEvents(Configuration& c, int common) {
    // Everything behind the common events is dropped and rebuilt, so a second call lays the zones
    // out afresh. Each zone gets its own event, then one event per interval after the first, named
    // from the interval description for the state of its mode. Placeholders follow until zones 1
    // and 2 have two such events and zones 3 and 4 have three. With an interval count of 4, no
    // placeholder is added.
    c.events.resize(common);
    for (int z = 0; z < 4; ++z) {
        const std::string zone = cp("Шлейф") + std::to_string(z + 1);
        // The indices are stored as bytes, so they hold only while the event list stays below 256
        // entries.
        c.general.zoneEventIndex[z] = static_cast<uint8_t>(c.events.size());
        EventRecord own;
        own.name() = zone + cp(": Норма");
        own.group() = z + 1;
        own.zone() = z + 1;
        c.events.push_back(own);
        c.general.zoneFirstIntervalEvent[z] = static_cast<uint8_t>(c.events.size());
        const int def = c.general.zoneIntervalDef[z];
        const int count = c.intervalDefs[def].v[Item::IntervalCount];
        int added = 0;
        for (int k = 1; k < count; ++k, ++added) {
            EventRecord e;
            e.name() = zone + ": " +
                       c.intervalDescriptions[def].pairs[k][zones::stateOf(zones::kindOf(c.general.zoneMode[z]))].name;
            e.group() = z + 1;
            e.zone() = z + 1;
            c.events.push_back(e);
        }
        for (; added < (z < 2 ? 2 : 3); ++added) {
            EventRecord e;
            e.name() = cp("Событие неопределено");
            c.events.push_back(e);
        }
    }
}

// A model like a new configuration built from the catalogue above.
inline Configuration MakeModel() {
    // Interval values d*20+i keep the seven definitions apart. The common events are built from
    // the same parameter strings as the catalogue file, so model and catalogue agree.
    Configuration c;
    const int counts[7] = {1, 3, 3, 4, 4, 4, 5};
    for (int d = 0; d < 7; ++d) {
        ItemRecord def;
        def.v[Item::IntervalCount] = counts[d];
        for (int i = 0; i < 2 * counts[d]; ++i) def.v[Item::IntervalFirstValue + i] = d * 20 + i;
        c.intervalDefs.push_back(def);
        IntervalDescription desc;
        desc.flags = d == 0 ? 0x27 : 0x05;
        desc.name = "Desc " + std::to_string(d);
        for (int v = 0; v < 8; ++v)
            for (int s = 0; s < 3; ++s) {
                desc.pairs[v][s].name = "I" + std::to_string(v) + "S" + std::to_string(s);
                desc.pairs[v][s].param = kDefaultIntervalParams;
            }
        c.intervalDescriptions.push_back(desc);
    }
    for (int i = 0; i < 7; ++i) {
        ItemRecord p;
        p.v[Item::PatternCount] = 1 + i % 3;
        for (int s = 0; s < p.v[Item::PatternCount]; ++s) p.v[Item::PatternFirstStep + s] = 3 + i + s;
        p.text = RelayPatternName(i);
        c.relayReactions.push_back(p);
    }
    for (int i = 0; i < kCommonEvents; ++i) {
        EventRecord e;
        applyParameterString(e, "0, 1" + std::to_string(i) + "0,00,000, 0,0, 0,0, 0");
        e.name() = cp(kCommonNames[i]);
        c.events.push_back(e);
    }
    layOutZoneEvents(c, kCommonEvents);
    const char* texts[] = {"Alarm", "Norma", "Test"};
    for (int j = 0; j < 3; ++j) {
        ItemRecord r;
        r.text = texts[j];
        r.v[Item::SmsIdentifier] = 1 + j;
        c.smsProfileTexts.push_back(r);
        // One record is pushed into all three lists with only its identifier changed, giving
        // identifiers 1 to 3, 20 to 22 and 80 to 82 under the same texts.
        r.v[Item::SmsIdentifier] = 20 + j;
        c.smsStrings.push_back(r);
        r.v[Item::SmsIdentifier] = 80 + j;
        c.smsSubstrings.push_back(r);
    }
    c.commandCount = 5;
    c.commands.resize(5);
    c.specialCommandCount = 6;
    c.specialCommands.resize(6);
    UserRecord engineer;
    // Slot 32 with attributes 0x80 is what the memory map tests expect at attribute index 31 and
    // as the first parsed user.
    engineer.slot() = 32;
    engineer.attributes() = 0x80;
    c.users.push_back(engineer);
    return c;
}

// Where the device keeps its own tables: back to back from 0x0100, the commands table last
// with room to grow. The address table itself lies at 0x0040.
constexpr uint16_t kTableAddress = 0x0040;
inline AddressTable DeviceLayout() {
    AddressTable t;
    // Each entry starts at 0x7000 plus its index, so entries not set below keep distinct values
    // that a test can check were left alone.
    for (int e = 0; e < kAddressTableEntries; ++e) t.set(e, static_cast<uint16_t>(0x7000 + e));
    t.set(Entry::Identification, 0x00F0);
    const std::pair<int, std::size_t> tables[] = {
        {Entry::SimPin, TableSize::SimPin},
        {Entry::General, TableSize::General},
        {Entry::Voice, TableSize::VoiceRead},
        {Entry::VoiceRepeat, TableSize::VoiceRepeat},
        {Entry::UserAttributes, TableSize::UserAttributes},
        {Entry::ZoneModes, TableSize::ZoneModes},
        {Entry::CommonZoneMasks, TableSize::CommonZoneMasks},
        {Entry::ZoneEventIndices, TableSize::ZoneEventIndices},
        {Entry::ZoneReactionTimes, TableSize::ZoneReactionTimes},
        {Entry::ZoneDelays, TableSize::ZoneDelays},
        {Entry::UserPasswords, TableSize::UserPasswords},
        {Entry::Names, TableSize::Names},
        {Entry::DestinationOptions, TableSize::DestinationOptions},
        {Entry::DeliveryLimits, TableSize::DeliveryLimits},
        {Entry::TestPeriods, TableSize::TestPeriods},
        {Entry::ZoneFirstIntervalEvents, TableSize::ZoneFirstIntervalEvents},
        {Entry::Keys, TableSize::Keys},
        {Entry::Reserved, TableSize::Reserved},
        {Entry::RemotePhoneModes, TableSize::RemotePhoneModes},
        {Entry::LatchRearm, TableSize::LatchRearm},
        {Entry::Commands, 300},
    };
    // Tables follow each other from 0x0100 in the listed order, with 300 bytes for the commands
    // table, and the area end lands just behind it.
    uint16_t at = 0x0100;
    for (auto [e, size] : tables) {
        t.set(e, at);
        at = static_cast<uint16_t>(at + size);
    }
    t.set(Entry::AreaEnd, at);
    return t;
}

// The device's EEPROM.
struct Eeprom {
    // It starts as all 0xFF, so bytes that no write touched stay recognizable.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kEepromSize, 0xFF);
    // at() makes a write outside the memory throw std::out_of_range instead of going past the
    // vector.
    void apply(const std::vector<PlannedWrite>& writes) {
        for (const auto& w : writes)
            for (std::size_t i = 0; i < w.bytes.size(); ++i) bytes.at(w.address + i) = w.bytes[i];
    }
    void put(const AddressTable& t, uint16_t at) {
        std::copy(t.bytes.begin(), t.bytes.end(), bytes.begin() + at);
    }
    AddressTable table(uint16_t at) const { return AddressTable::fromBytes(bytes.data() + at); }
    // Returns the configuration area, from the SIM PIN entry up to the area end.
    std::vector<uint8_t> area(const AddressTable& t) const {
        return {bytes.begin() + t.entry(Entry::SimPin), bytes.begin() + t.entry(Entry::AreaEnd)};
    }
};

}  // namespace orl::testing_image
