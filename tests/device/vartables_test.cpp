// Variable-length device tables: byte layouts and build -> parse round trips.
#include <gtest/gtest.h>
#include <zlib.h>

#include "core/app/text.h"
#include "core/catalogue/catalogue.h"
#include "core/device/variable_tables.h"

using namespace orl;

namespace {

using Bytes = std::vector<uint8_t>;
// Every table in these tests is placed at this address: Area::view passes it as the base of the
// view, and each Parse or Read call is given it as the table's start. For example, ParseTimeTable
// on a 13-byte table returns kBase + 13.
constexpr uint16_t kBase = 0x0200;

// The model keeps its texts in CP1251. Literals are converted here on the way in and compared
// through toUtf8 on the way out.
std::string cp(const char* utf8) { return toCp1251(utf8); }

// A configuration area that holds `table` at kBase, optionally followed by more bytes.
struct Area {
    // The Area owns the bytes, and view() builds the AreaView from a pointer into them. A call
    // such as Area(t).view() is usable only because the temporary Area lives until the end of that
    // full expression.
    Bytes bytes;
    explicit Area(Bytes b) : bytes(std::move(b)) {}
    AreaView view() const { return AreaView(bytes.data(), bytes.size(), kBase); }
};

// Values come in pairs, and the count is values.size() / 2. So {0, 5, 6, 4} gives count 2, and in
// the built table this becomes {2, 0, 5, 6, 4}. A flag of 1 sets bit 7 of that count byte: 0x82
// for definition 3.
ItemRecord intervalDef(int flag, std::vector<int> values) {
    ItemRecord r;
    r.v[Item::IntervalFlag] = flag;
    r.v[Item::IntervalCount] = static_cast<int>(values.size() / 2);
    for (std::size_t i = 0; i < values.size(); ++i) r.v[Item::IntervalFirstValue + i] = values[i];
    return r;
}

// Eight distinct interval definitions (0..5 standard, 6 and 7 custom) with descriptions.
Configuration withIntervals(int defs = 8) {
    // Definition i has the pairs (i*10, 5) and (i*10+6, 4), so no two definitions are equal. Only
    // i == 3 carries the flag. A smaller `defs`, such as 3 or 6, leaves gaps that the interval
    // tests rely on.
    Configuration c;
    for (int i = 0; i < defs; ++i) {
        c.intervalDefs.push_back(intervalDef(i == 3, {i * 10, 5, i * 10 + 6, 4}));
        IntervalDescription d;
        d.name = "desc" + std::to_string(i);
        d.flags = 0x23;
        for (int n = 0; n < 8; ++n)
            for (int s = 0; s < 3; ++s) d.pairs[n][s].name = cp("Интервал ") + std::to_string(n);
        c.intervalDescriptions.push_back(d);
    }
    return c;
}

// The defaults 0x12 and 0xF3 reappear as the last two bytes, offsets 15 and 16, of a phone's
// 17-byte record in the destinations table.
Phone phone(const std::string& number, int formats = 0x12, int options = 0xF3) {
    Phone p;
    p.phoneNumber = number;
    p.formats = formats;
    p.options = options;
    return p;
}

// Phones are numbered from 1 in list order and are given a matching "Телефон k" name.
Destination destination(std::vector<Phone> phones) {
    Destination d;
    d.phones = std::move(phones);
    for (std::size_t k = 0; k < d.phones.size(); ++k) {
        d.phones[k].number = static_cast<int>(k + 1);
        d.phones[k].name = cp("Телефон ") + std::to_string(k + 1);
    }
    return d;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Events

TEST(VarTablesEvents, RecordLayoutAndTableSize) {
    Configuration c;
    EventRecord e;
    e.qualifier() = 0x40;
    e.eventCode() = 123;
    e.group() = 0xAB;
    e.zone() = 0xCDE;
    e.nibbleHigh() = 3;
    e.nibbleLow() = 5;
    e.smsTextA() = 2;
    e.extra() = 0x80;
    e.smsTextB() = 0;
    c.events = {e, EventRecord{}, e};

    // Each event takes 9 bytes, and 0xFF closes the table. The default EventRecord in the middle
    // is written like any other record, so the table holds 3 records.
    const Bytes table = BuildEventsTable(c);
    ASSERT_EQ(table.size(), 9u * 3 + 1);
    EXPECT_EQ(table.back(), 0xFF);
    const Bytes first(table.begin(), table.begin() + 9);
    // The decimal digits of event code 123 fill the first three nibbles after the qualifier. Group
    // 0xAB and zone 0xCDE follow nibble by nibble, then the 3 and 5 nibble pair. smsTextA 2 is
    // written as identifier 21, because SMS strings start at 20.
    EXPECT_EQ(first, (Bytes{0x40, 0x12, 0x3A, 0xBC, 0xDE, 0x35, 21, 0x80, 0x00}));

    Area area(table);
    for (int i = 0; i < 3; ++i) {
        EventRecord back = ReadEventRecord(area.view(), kBase, i);
        // The name is not stored in the 9 bytes, so the original's name is copied in before
        // comparing.
        back.name() = c.events[i].name();
        EXPECT_EQ(back, c.events[i]) << i;
    }
    EXPECT_THROW(ReadEventRecord(area.view(), kBase, 3), ImageError);  // 0xFF and nothing more
    EXPECT_EQ(BuildEventsTable(Configuration{}), Bytes{0xFF});
}

TEST(VarTablesEvents, SmsIdentifierBelowTheStringsReadsAsNone) {
    // Bytes 6 and 8 hold SMS identifiers 5 and 19. Both are below the first string identifier, 20,
    // so they decode as no text.
    const uint8_t rec[9] = {0, 0, 0, 0, 0, 0, 5, 0, 19};
    EventRecord e = DecodeEventRecord(rec);
    EXPECT_EQ(e.smsTextA(), 0);
    EXPECT_EQ(e.smsTextB(), 0);
}

TEST(VarTablesEvents, DestinationMaskFollowsTheDeviceDestinationSlots) {
    // '+' = a destination with phones, '-' = one without (not in the device's table).
    struct Case { const char* destinations; uint8_t model, device; };
    // Bit 7 - i of the mask belongs to model destination i. Destinations without phones are not in
    // the device table, so the later ones move up a bit. In "-++", 0xE0 becomes 0xC0. In "+-+",
    // bit 0 names the eighth model destination, which has no slot once one is skipped, so it is
    // dropped.
    const Case cases[] = {
        {"", 0xA5, 0xA5},          // no destinations: the mask goes out as it is
        {"+++", 0xE1, 0xE1},       // every destination in the device: unchanged
        {"-++", 0xE0, 0xC0},       // the second and third take slots 0 and 1
        {"-++", 0x80, 0x00},       // the first one is not in the device
        {"+-+", 0x20, 0x40},
        {"+-+", 0x01, 0x00},       // beyond the list, after a skipped one: dropped
        {"+++++++-+", 0x03, 0x02}, // the ninth one would take slot 7, but has no bit
    };
    for (const auto& cs : cases) {
        Configuration c;
        for (const char* d = cs.destinations; *d; ++d)
            c.destinations.push_back(*d == '+' ? destination({phone("1")}) : Destination{});
        EventRecord e;
        e.extra() = cs.model;
        c.events = {e};
        const Bytes table = BuildEventsTable(c);
        // vt::event::Extra is the mask's offset inside the first, and here only, record.
        EXPECT_EQ(table[vt::event::Extra], cs.device)
            << cs.destinations << " " << int(cs.model);
    }
}

// ---------------------------------------------------------------------------------------------
// Interval definitions

TEST(VarTablesIntervals, StandardSixAlwaysWrittenSharedCustomWrittenOnce) {
    Configuration c = withIntervals();
    const uint8_t zones[4] = {6, 7, 6, 2};
    std::copy(zones, zones + 4, c.general.zoneIntervalDef);

    // The zone bytes are 0-based definition indexes in the model and 1-based numbers in the table.
    // Standard definitions 0..5 are always written. After them come the custom ones the zones use,
    // each written once in order of first use, so index 6 is number 7 for both zones that use it.
    const Bytes t = BuildIntervalTable(c);
    // zone numbers: custom 6 -> 7, custom 7 -> 8, shared 6 -> 7 again, standard 2 -> 3
    EXPECT_EQ(Bytes(t.begin(), t.begin() + 4), (Bytes{7, 8, 7, 3}));
    // 4 + 8 definitions of 1 + 4 bytes + end byte: definition 6 is not repeated
    ASSERT_EQ(t.size(), 4u + 8 * 5 + 1);
    EXPECT_EQ(t.back(), 0xFF);
    // definition 3 carries the flag; definition 6 follows the standard ones
    EXPECT_EQ(t[4 + 3 * 5], 0x82);
    EXPECT_EQ(Bytes(t.begin() + 4 + 6 * 5, t.begin() + 4 + 7 * 5), (Bytes{2, 60, 5, 66, 4}));
    EXPECT_EQ(Bytes(t.begin() + 4 + 7 * 5, t.begin() + 4 + 8 * 5), (Bytes{2, 70, 5, 76, 4}));

    // Same definitions in the model: nothing appended, zones as before.
    Configuration same = withIntervals();
    // Each device definition is looked up in the model. When all are found, nothing is appended,
    // and the zones map back to the model's own indexes.
    ParseIntervalTable(Area(t).view(), kBase, same);
    EXPECT_EQ(same.intervalDefs.size(), 8u);
    EXPECT_EQ(Bytes(same.general.zoneIntervalDef, same.general.zoneIntervalDef + 4),
              (Bytes{6, 7, 6, 2}));
}

TEST(VarTablesIntervals, UnknownDefinitionsAreAppendedWithNewDescriptions) {
    Configuration c = withIntervals();
    c.intervalDefs[7] = intervalDef(1, {1, 2, 3, 4, 5, 6});  // three values, flag set
    const uint8_t zones[4] = {7, 0, 7, 6};
    std::copy(zones, zones + 4, c.general.zoneIntervalDef);
    // Custom definitions are written in zone order, so model 7 becomes device number 7 and model 6
    // becomes number 8.
    const Bytes t = BuildIntervalTable(c);

    Configuration fresh = withIntervals(6);
    // The six-definition model lacks both custom entries, so they are appended in device order:
    // model 7 first (new index 6), then model 6 (index 7). The zones become {6, 0, 6, 7}.
    ParseIntervalTable(Area(t).view(), kBase, fresh);
    ASSERT_EQ(fresh.intervalDefs.size(), 8u);
    ASSERT_EQ(fresh.intervalDescriptions.size(), 8u);
    EXPECT_EQ(Bytes(fresh.general.zoneIntervalDef, fresh.general.zoneIntervalDef + 4),
              (Bytes{6, 0, 6, 7}));
    EXPECT_EQ(fresh.intervalDefs[6], c.intervalDefs[7]);
    EXPECT_EQ(fresh.intervalDefs[7], c.intervalDefs[6]);

    // Appended definitions get generated descriptions. Flags are 70, plus 16 when the definition's
    // flag is set. Pair 0 is named "норма", and the others are named by their position.
    const auto& d = fresh.intervalDescriptions[6];
    EXPECT_EQ(d.flags, 70 + 16);
    EXPECT_EQ(toUtf8(d.name), "2 интервала");
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(toUtf8(d.pairs[0][s].name), "норма");
        EXPECT_EQ(toUtf8(d.pairs[3][s].name), "Интервал 3");
        EXPECT_EQ(d.pairs[1][s].param, kDefaultIntervalParams);
    }
    EXPECT_EQ(fresh.intervalDescriptions[7].flags, 70);
}

TEST(VarTablesIntervals, DefinitionFoundElsewhereRemapsItsZonesOnce) {
    // The model holds the device's definitions 6 and 7 in swapped places.
    Configuration device = withIntervals();
    const uint8_t zones[4] = {6, 7, 7, 6};
    std::copy(zones, zones + 4, device.general.zoneIntervalDef);
    // Zones {6, 7, 7, 6} write definition 6 as number 7 and definition 7 as number 8.
    const Bytes t = BuildIntervalTable(device);

    Configuration model = withIntervals();
    std::swap(model.intervalDefs[6], model.intervalDefs[7]);
    // Device 7 is found at model 7 and device 8 at model 6. The result {7, 6, 6, 7} shows that
    // each zone is remapped once from its device number. If the remap ran zone by zone in place, 6
    // → 7 followed by 7 → 6 would undo it.
    ParseIntervalTable(Area(t).view(), kBase, model);
    EXPECT_EQ(model.intervalDefs.size(), 8u);
    // device definition 6 is model entry 7 and vice versa; no zone is moved twice
    EXPECT_EQ(Bytes(model.general.zoneIntervalDef, model.general.zoneIntervalDef + 4),
              (Bytes{7, 6, 6, 7}));
}

TEST(VarTablesIntervals, ZoneWithoutDefinitionIsRefused) {
    // Only definitions 0..2 exist, so zone 2 naming index 5 cannot be written.
    Configuration c = withIntervals(3);
    c.general.zoneIntervalDef[2] = 5;
    EXPECT_THROW(BuildIntervalTable(c), TableError);
}

TEST(VarTablesIntervals, ImpossibleTablesAreImageErrors) {
    Configuration c = withIntervals();
    // count 9: more values than a definition can hold
    EXPECT_THROW(ParseIntervalTable(Area({1, 1, 1, 1, 9}).view(), kBase, c), ImageError);
    // no end byte before the end of the area
    EXPECT_THROW(ParseIntervalTable(Area({1, 1, 1, 1, 1, 0, 1}).view(), kBase, c), ImageError);
    // a zone number that names nothing becomes "Шлейф отключен"
    Configuration d = withIntervals();
    // Zone number 200 names no definition, and number 0 is used for "off". Both read as index 0,
    // as do the two zones holding number 1.
    ParseIntervalTable(Area({200, 0, 1, 1, 0xFF}).view(), kBase, d);
    EXPECT_EQ(d.general.zoneIntervalDef[0], 0);
    EXPECT_EQ(d.general.zoneIntervalDef[1], 0);  // number 0
}

// ---------------------------------------------------------------------------------------------
// Relays

TEST(VarTablesRelays, EventKeyMapping) {
    struct Case { int key, code, group, readKey; };
    // Keys below 20 pass through as codes, and keys 20..39 lose 4 (29 → 25). Keys 40..45 map to
    // the listed codes. On the way back the group decides: code 0 reads as key 40 in group 4 but
    // as key 0 in group 0.
    const Case cases[] = {
        {20, 16, 4, 20}, {29, 25, 0, 29}, {39, 35, 4, 39}, {40, 0, 4, 40}, {41, 8, 4, 41},
        {42, 9, 4, 42},  {43, 1, 4, 43},  {44, 10, 4, 44}, {45, 11, 4, 45},
        {0, 0, 0, 0},    {7, 7, 3, 7},    {3, 3, 4, 3},    {12, 12, 1, 12},
        {40, 0, 0, 0},   // a zone group reads code 0 as its interval 0
    };
    for (const auto& k : cases) {
        EXPECT_EQ(RelayDeviceCode(k.key), k.code) << k.key;
        EXPECT_EQ(RelayEventKey(k.code, k.group), k.readKey) << k.key;
    }
}

TEST(VarTablesRelays, EmptyRelaysArePadded) {
    Configuration c;
    c.general.relayType[0] = 0;  // normally open: header bit 7
    c.general.relayType[1] = 1;
    // The four zone groups come first, each a length byte 2 and one filler pair (0x78, 1). The
    // common group follows, always 12 bytes, so six pairs padded with fillers. That gives 4 * 3 +
    // 13 = 25 bytes.
    const Bytes empty = {2, 0x78, 1, 2, 0x78, 1, 2, 0x78, 1, 2, 0x78, 1, 12,
                         0x78, 1, 0x78, 1, 0x78, 1, 0x78, 1, 0x78, 1, 0x78, 1};
    // The header is the block length after itself, 25, with bit 7 set for relay type 0.
    Bytes r1{0x80 | 25};
    r1.insert(r1.end(), empty.begin(), empty.end());
    Bytes r2{25};
    r2.insert(r2.end(), empty.begin(), empty.end());
    EXPECT_EQ(BuildRelayBlock(c, 0), r1);
    EXPECT_EQ(BuildRelayBlock(c, 1), r2);
}

TEST(VarTablesRelays, PairsAndRoundTrip) {
    Configuration c;
    c.general.relayType[0] = 1;
    // Relay 0 has two common events and two in zone group 1. Relay 1 has one event in zone group 0
    // and one in the common group.
    c.relayEvents[0][4] = {{0, 41, 0xC3, 5}, {0, 20, 0x01, 9}};
    c.relayEvents[0][1] = {{0, 2, 0x42, 1}, {0, 29, 0x80, 0}};
    c.relayEvents[1][0] = {{0, 0, 0, 1}};
    c.relayEvents[1][4] = {{0, 45, 0x07, 3}};

    const Bytes r1 = BuildRelayBlock(c, 0);
    // group 4 starts after the header and the zone groups (3 + 5 + 3 + 3 bytes)
    const Bytes common(r1.begin() + 1 + 14, r1.end());
    // Key 41 becomes code 8 and key 20 becomes code 16. The first byte of each pair holds the code
    // shifted by 3 above the low bits of the third field, as 16 << 3 | 1 shows. Four filler pairs
    // fill the common group up to 12 bytes.
    EXPECT_EQ(common, (Bytes{12, 0x43, 0xC5, 16 << 3 | 1, 0x09, 0x78, 1, 0x78, 1, 0x78, 1, 0x78, 1}));
    EXPECT_EQ(r1[0], r1.size() - 1);

    Configuration back;
    back.general.relayType[0] = 0;
    // The parse sets relay type 0 back to 1, because bit 7 of block 0's header is clear.
    ParseRelayTables(Area(BuildRelayTables(c)).view(), kBase, back);
    EXPECT_EQ(back.relayEvents, c.relayEvents);
    EXPECT_EQ(back.general.relayType[0], 1);
    EXPECT_EQ(back.general.relayType[1], 0);
}

TEST(VarTablesRelays, TooManyOrUnrepresentableEventsAreRefused) {
    Configuration c;
    // Forty events in zone groups alone are 4 + 80 = 84 bytes, before the 13-byte common group.
    for (int g = 0; g < 4; ++g)
        for (int k = 20; k < 30; ++k) c.relayEvents[0][g].push_back({0, k, 0, 1});
    EXPECT_THROW(BuildRelayBlock(c, 0), TableError);  // 4 x 21 bytes of zone groups alone
    c.relayEvents[0][2].resize(2);
    c.relayEvents[0][3].resize(1);  // 4 + 2 x (10 + 10 + 2 + 1) + 13 = 63 bytes: still fits
    EXPECT_EQ(BuildRelayBlock(c, 0).size(), 64u);
    Configuration d;
    // Key 50 is not remapped and stays code 50, above the 5-bit maximum of 31. Only the block
    // being built checks its own relay's events, so relay 0's block still builds.
    d.relayEvents[1][4] = {{0, 50, 0, 1}};  // device code 50 does not fit 5 bits
    EXPECT_THROW(BuildRelayBlock(d, 1), TableError);
    EXPECT_NO_THROW(BuildRelayBlock(d, 0));
}

TEST(VarTablesRelays, ZoneDrivenBlocks) {
    Configuration c;
    // A zone-driven block replaces the common events with fillers. The header is 0x40 | 25, and
    // the fire zone's group holds {0x40, 0x05} in place of its filler.
    c.general.zoneMode[2] = 0x05;  // fire zone 3 on relay 1
    c.general.zoneMode[3] = 0x15;  // fire zone 4 on relay 2
    c.relayEvents[0][4] = {{0, 41, 0, 1}};
    c.relayEvents[1][4] = {{0, 41, 0, 1}};
    const Bytes tail = {12, 0x78, 1, 0x78, 1, 0x78, 1, 0x78, 1, 0x78, 1, 0x78, 1};
    Bytes r1 = {0x59, 2, 0x78, 1, 2, 0x78, 1, 2, 0x40, 0x05, 2, 0x78, 1};
    r1.insert(r1.end(), tail.begin(), tail.end());
    Bytes r2 = {0x59, 2, 0x78, 1, 2, 0x78, 1, 2, 0x78, 1, 2, 0x40, 0x05};
    r2.insert(r2.end(), tail.begin(), tail.end());
    EXPECT_EQ(BuildRelayBlock(c, 0), r1);
    EXPECT_EQ(BuildRelayBlock(c, 1), r2);
    EXPECT_EQ(r1.size(), 26u);

    // Only relay 1 driven: relay 2 is read from behind the fixed block, relay 1 stays empty.
    Configuration one;
    one.general.zoneMode[2] = 0x05;
    one.relayEvents[1][2] = {{0, 22, 0x81, 4}};
    const Bytes both = BuildRelayTables(one);
    Configuration back;
    // The reader is told which zone drives relay 1. It skips that fixed block and takes relay 2's
    // events from after it, leaving relay 1's common list empty.
    back.general.zoneMode[2] = 0x05;
    ParseRelayTables(Area(both).view(), kBase, back);
    EXPECT_TRUE(back.relayEvents[0][4].empty());
    EXPECT_EQ(back.relayEvents[1], one.relayEvents[1]);
}

// ---------------------------------------------------------------------------------------------
// Relay patterns

TEST(VarTablesPatterns, LastStepMarkedAndNamesByPosition) {
    Configuration c;
    auto pattern = [](std::vector<int> steps) {
        ItemRecord r;
        r.v[Item::PatternCount] = static_cast<int>(steps.size());
        for (std::size_t i = 0; i < steps.size(); ++i) r.v[Item::PatternFirstStep + i] = steps[i];
        return r;
    };
    // Pattern 6 is replaced by a single step, so patterns 0..5 take 18 bytes and pattern 6 starts
    // at t[18].
    for (int i = 0; i < 8; ++i) c.relayReactions.push_back(pattern({140, 2, 7 + i}));
    c.relayReactions[6] = pattern({0x19});
    const Bytes t = BuildRelayPatterns(c);
    // Bit 6 marks the last step of each pattern. 7 | 0x40 ends pattern 0, and the lone 0x19 step
    // of pattern 6 is also its last.
    EXPECT_EQ(Bytes(t.begin(), t.begin() + 3), (Bytes{140, 2, 7 | 0x40}));
    EXPECT_EQ(t[18], 0x19 | 0x40);
    EXPECT_EQ(t.back(), 0xFF);

    Configuration back;
    ParseRelayPatterns(Area(t).view(), kBase, back);
    ASSERT_EQ(back.relayReactions.size(), 8u);
    // Texts are generated from position alone, and the eighth becomes "Тип 7". So each text is
    // cleared before the records are compared.
    const char* names[] = {"Вкл. непрерывно", "Меандр 1", "Меандр 2", "Меандр 3",
                           "Меандр 4",        "Меандр 5", "Выкл",     "Тип 7"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(toUtf8(back.relayReactions[i].text), names[i]);
        back.relayReactions[i].text.clear();
        EXPECT_EQ(back.relayReactions[i], c.relayReactions[i]) << i;
    }
}

TEST(VarTablesPatterns, StepsThatWouldBreakTheTable) {
    Configuration c;
    ItemRecord empty;                 // no steps: keeps its place as one "off" step
    ItemRecord longOn;                // last step "on, 6.3 s" would be 0xFF, the end byte
    longOn.v[Item::PatternCount] = 2;
    longOn.v[Item::PatternFirstStep] = 0x40 | 3;  // bit 6 is never part of a step
    longOn.v[Item::PatternFirstStep + 1] = 0xBF;
    c.relayReactions = {empty, longOn};
    // The empty pattern becomes one marked off step, 0x40. The stray bit 6 of 0x43 is dropped to
    // give 0x03. 0xBF | 0x40 would equal the 0xFF end byte, so it is written as 0xFE.
    EXPECT_EQ(BuildRelayPatterns(c), (Bytes{0x40, 0x03, 0xFE, 0xFF}));

    Configuration back;
    // seventeen steps cannot be a pattern of the model
    Bytes tooLong(17, 0x01);
    // The mark arrives only after seventeen unmarked steps, which the reader refuses.
    tooLong.push_back(0x41);
    EXPECT_THROW(ParseRelayPatterns(Area(tooLong).view(), kBase, back), ImageError);
}

// ---------------------------------------------------------------------------------------------
// Destinations

TEST(VarTablesDestinations, DestinationsWithoutPhonesAreSkipped) {
    Configuration c;
    c.destinations = {destination({}), destination({phone("*100#"), phone("89001234567", 0x34, 0x05)}),
                      destination({}), destination({phone("t12p3")})};
    c.destinations[1].phones[1].gsmPrefix = "8";
    c.destinations[1].phones[1].linePrefix = "9p";
    // Two written destinations give 2 header bytes each, plus 17 bytes per phone, plus the {0, 0}
    // end. Header byte 2 is the phone count.
    const Bytes t = BuildDestinationsTable(c);
    ASSERT_EQ(t.size(), 2 + 2 * 17 + 2 + 17 + 2u);
    EXPECT_EQ(Bytes(t.begin(), t.begin() + 9),
              (Bytes{4, 2, 0xD1, 0xAA, 0xF0, 0, 0, 0, 0}));
    EXPECT_EQ(t[2 + 15], 0x12);
    EXPECT_EQ(t[2 + 16], 0xF3);
    EXPECT_EQ(Bytes(t.end() - 2, t.end()), (Bytes{0, 0}));

    Configuration back;
    // Read destinations are numbered and named by their position among the written ones, so model
    // destination 3 comes back as "Адресат2", number 2.
    ParseDestinationsTable(Area(t).view(), kBase, back);
    ASSERT_EQ(back.destinations.size(), 2u);
    EXPECT_EQ(toUtf8(back.destinations[0].name), "Адресат1");
    EXPECT_EQ(toUtf8(back.destinations[1].name), "Адресат2");
    EXPECT_EQ(back.destinations[1].number, 2);
    const Phone& p = back.destinations[0].phones[1];
    // only ten characters fit the five bytes
    EXPECT_EQ(p.phoneNumber, "8900123456");
    EXPECT_EQ(p.gsmPrefix, "8");
    EXPECT_EQ(p.linePrefix, "9p");
    EXPECT_EQ(p.formats, 0x34);
    EXPECT_EQ(p.options, 0x05);
    EXPECT_EQ(toUtf8(p.name), "Телефон 2");
    EXPECT_EQ(back.destinations[1].phones[0].phoneNumber, "t12p3");
    // DestinationIsWritten holds exactly for destinations with phones, the same rule the event
    // mask follows.
    EXPECT_FALSE(DestinationIsWritten(c, 0));
    EXPECT_TRUE(DestinationIsWritten(c, 3));
}

TEST(VarTablesDestinations, EmptyTableAndAtMostEight) {
    Configuration none;
    none.destinations = {destination({})};
    // A table with nothing written is only the two end bytes.
    EXPECT_EQ(BuildDestinationsTable(none), (Bytes{0, 0}));

    // Nine records in the device (no end): only eight are read.
    Bytes t;
    for (int d = 0; d < 9; ++d) {
        t.insert(t.end(), {4, 1});
        t.insert(t.end(), 17, 0x11);
    }
    Configuration back;
    // No end is needed here: reading stops after eight records, even though a ninth follows.
    ParseDestinationsTable(Area(t).view(), kBase, back);
    EXPECT_EQ(back.destinations.size(), 8u);
}

// ---------------------------------------------------------------------------------------------
// SMS texts

TEST(VarTablesSms, EntriesIdentifiersMarkAndYa) {
    Configuration c;
    ItemRecord profile;
    profile.text = cp("Т%(insCmd)");
    ItemRecord ya;
    ya.text = cp("яz");
    ItemRecord latin;
    latin.text = "abc";
    c.smsProfileTexts = {profile};
    c.smsStrings = {latin, ya};
    c.smsSubstrings = {latin};

    const Bytes t = BuildSmsTable(c);
    // Identifiers start at 1 for profiles, 20 for strings and 80 for substrings. Each text ends in
    // 0xFF, and three more 0xFF close the table. In CP1251 "я" is 0xFF itself, so it is written as
    // the escape 0x8A 0x88 0xFE.
    const Bytes expected = {1,  0x8A, 0xD2, 139, 0xFF,           // profile 1
                            20, 'a',  'b',  'c', 0xFF,           // string 1
                            21, 0x8A, 0x88, 0xFE, 'z', 0xFF,     // string 2: "я" escaped
                            80, 'a',  'b',  'c', 0xFF,           // substring 1
                            0xFF, 0xFF, 0xFF};
    EXPECT_EQ(t, expected);

    Configuration back;
    ParseSmsTable(Area(t).view(), kBase, back);
    ASSERT_EQ(back.smsProfileTexts.size(), 1u);
    ASSERT_EQ(back.smsStrings.size(), 2u);
    ASSERT_EQ(back.smsSubstrings.size(), 1u);
    EXPECT_EQ(back.smsProfileTexts[0].text, profile.text);
    EXPECT_EQ(back.smsProfileTexts[0].v[Item::SmsIdentifier], 1);
    EXPECT_EQ(back.smsStrings[1].text, ya.text);
    EXPECT_EQ(back.smsStrings[1].v[Item::SmsIdentifier], 21);
    EXPECT_EQ(back.smsSubstrings[0].v[Item::SmsIdentifier], 80);
    // written again, the same bytes
    EXPECT_EQ(BuildSmsTable(back), t);
}

TEST(VarTablesSms, ReadingFindsEntriesByIdentifierInAnyOrder) {
    // Position in the table means nothing: 21 is placed in slot 1 and 20 in slot 0. The second
    // entry with 20 is ignored.
    const Bytes t = {21, 'b', 0xFF, 1, 'p', 0xFF, 20, 'a', 0xFF, 20, 'x', 0xFF, 0xFF, 0xFF, 0xFF};
    Configuration back;
    ParseSmsTable(Area(t).view(), kBase, back);
    ASSERT_EQ(back.smsStrings.size(), 2u);
    EXPECT_EQ(back.smsStrings[0].text, "a");  // the first entry with an identifier wins
    EXPECT_EQ(back.smsStrings[1].text, "b");
    EXPECT_EQ(back.smsProfileTexts[0].text, "p");
}

TEST(VarTablesSms, TooLongTemplatesAndTooManyEntriesAreRefused) {
    Configuration c;
    ItemRecord r;
    r.text = std::string(200, 'a');
    c.smsStrings = {r};
    EXPECT_THROW(BuildSmsTable(c), TableError);
    Configuration many;
    // Twenty profile texts are more than the table accepts, even though all of them are empty.
    many.smsProfileTexts.resize(20);
    EXPECT_THROW(BuildSmsTable(many), TableError);
}

// ---------------------------------------------------------------------------------------------
// Commands

TEST(VarTablesCommands, ShortPasswordIsPaddedAndReadsBack) {
    Configuration c;
    c.commands.resize(3);
    c.commands[0].v[Item::CommandMask] = 0xA0;
    c.commands[0].text = "12";
    c.commands[1].text = "123456";
    const Bytes t = BuildCommandsTable(c);
    // Each entry is its 1-based number, its mask, the password padded with 0xFF to at least four
    // characters, and 0. A lone 0 ends the table, so "123456" is kept whole.
    EXPECT_EQ(t, (Bytes{1, 0xA0, '1', '2', 0xFF, 0xFF, 0,
                        2, 0, '1', '2', '3', '4', '5', '6', 0,
                        3, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0,
                        0}));

    Configuration back;
    back.commands.resize(4);
    back.commands[3].text = "old";
    back.commands[3].v[Item::CommandMask] = 7;
    // The 0xFF padding is stripped on reading. Model entries past the table's end are cleared,
    // both text and mask.
    ParseCommandsTable(Area(t).view(), kBase, back);
    EXPECT_EQ(back.commands[0].text, "12");
    EXPECT_EQ(back.commands[0].v[Item::CommandMask], 0xA0);
    EXPECT_EQ(back.commands[1].text, "123456");
    EXPECT_EQ(back.commands[2].text, "");
    // behind the end of the table: cleared
    EXPECT_EQ(back.commands[3].text, "");
    EXPECT_EQ(back.commands[3].v[Item::CommandMask], 0);
}

// ---------------------------------------------------------------------------------------------
// Time-scheduled events

TEST(VarTablesTime, TestEventsAreMarked) {
    Configuration c;
    auto entry = [](int day, int hour, int minute, int event) {
        ItemRecord r;
        r.v[Item::TimeDay] = day;
        r.v[Item::TimeHour] = hour;
        r.v[Item::TimeMinute] = minute;
        r.v[Item::TimeEvent] = event;
        return r;
    };
    c.timeEntries = {entry(0, 12, 30, 1), entry(31, 23, 59, 2), entry(5, 0, 0, 7)};
    const Bytes t = BuildTimeTable(c);
    // Events 1 and 2 go out with bit 7 set, while event 7 is written as is. Reading clears the bit
    // again.
    EXPECT_EQ(t, (Bytes{0, 12, 30, 0x81, 31, 23, 59, 0x82, 5, 0, 0, 7, 0xFF}));
    Configuration back;
    // The return value is the address after the table's end byte.
    EXPECT_EQ(ParseTimeTable(Area(t).view(), kBase, back), kBase + t.size());
    EXPECT_EQ(back.timeEntries, c.timeEntries);
}

TEST(VarTablesTime, EntriesTheDeviceCannotKeepAreRefused) {
    // Event in 7 bits, day 0..31, hour 0..23, minute 0..59 (a day byte of 255 ends the table).
    struct Case { int day, hour, minute, event; bool ok; };
    // The event leaves 7 bits, so 128 and -1 fail. A day of 255 would read as the end of the
    // table, and days above 31 fail as well.
    const Case cases[] = {
        {31, 23, 59, 127, true}, {0, 0, 0, 0, true},
        {0, 0, 0, 128, false},   {0, 0, 0, -1, false}, {255, 0, 0, 3, false},
        {32, 0, 0, 3, false},    {0, 24, 0, 3, false}, {0, 0, 60, 3, false},
    };
    for (const auto& k : cases) {
        Configuration c;
        ItemRecord r;
        r.v[Item::TimeDay] = k.day;
        r.v[Item::TimeHour] = k.hour;
        r.v[Item::TimeMinute] = k.minute;
        r.v[Item::TimeEvent] = k.event;
        c.timeEntries = {r};
        if (k.ok) EXPECT_NO_THROW(BuildTimeTable(c)) << k.event;
        else EXPECT_THROW(BuildTimeTable(c), TableError) << k.day << " " << k.event;
    }
}
