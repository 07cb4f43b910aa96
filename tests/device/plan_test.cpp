// The programming plan: write queue, placement of the tables, the write-in-progress bracket.
#include <gtest/gtest.h>

#include <map>

#include "core/device/programming_plan.h"
#include "tests/device/plan_fixture.h"

namespace orl {
namespace {

using namespace testing_image;
using Bytes = std::vector<uint8_t>;

TEST(PlanQueue, MergeWritesJoinsTouchingBlocksInAddressOrder) {
    WriteQueue q;
    AddressTable t;
    QueueWrite(q, t, 0, 20, {7});
    QueueWrite(q, t, 0, 12, {3, 4, 5});
    QueueWrite(q, t, 0, 10, {1, 2});
    QueueWrite(q, t, 0, 30, {8, 9});
    QueueWrite(q, t, 0, 31, {6});  // overlaps the block before: not joined
    EXPECT_EQ(q.writeTop, 32u);
    EXPECT_EQ(q.writeTotal, 9u);
    MergeWrites(q);
    const std::vector<PlannedWrite> expected = {
        {10, {1, 2, 3, 4, 5}}, {20, {7}}, {30, {8, 9}}, {31, {6}}};
    EXPECT_EQ(q.writes, expected);
    ClearWrites(q);
    EXPECT_TRUE(q.writes.empty());
}

TEST(PlanQueue, QueueWriteUsesOrSetsTheTableEntry) {
    WriteQueue q;
    AddressTable t;
    t.set(3, 0x250);
    QueueWrite(q, t, 4, 0, {1, 2});       // entry 3 gives the address
    QueueWrite(q, t, 18, 0x400, {1});     // entry 17 is set
    QueueWrite(q, t, 0, 0x500, {1});      // no table: nothing set
    EXPECT_EQ(q.writes[0].address, 0x250u);
    EXPECT_EQ(t.entry(17), 0x400);
    EXPECT_EQ(q.writeTop, 0x501u);
}

struct PlanFixture : ::testing::Test {
    Configuration model = MakeModel();
    AddressTable table = DeviceLayout();
    RecordingHost host;
    ProgrammingMoment moment{2024, 3, 7, 9, 5};
    ProgrammingPlan plan() {
        return PlanProgramming(model, table, kTableAddress, moment, {}, host);
    }
};

TEST_F(PlanFixture, WritesAreBracketedByTheWriteInProgressByte) {
    auto p = plan();
    ASSERT_TRUE(p.ok) << (host.messages.empty() ? "" : host.messages[0].text);
    ASSERT_GE(p.writes.size(), 4u);
    EXPECT_EQ(p.writes.front(), (PlannedWrite{kTableAddress - 1, {1}}));
    EXPECT_EQ(p.writes.back(), (PlannedWrite{kTableAddress - 1, {0}}));
    const auto& tableWrite = p.writes[p.writes.size() - 2];
    EXPECT_EQ(tableWrite.address, kTableAddress);
    EXPECT_EQ(tableWrite.bytes, Bytes(p.addressTable.bytes.begin(), p.addressTable.bytes.end()));
    uint32_t total = 0;
    for (std::size_t i = 1; i < p.writes.size(); ++i) total += p.writes[i].bytes.size();
    EXPECT_EQ(p.writeTotal, total);
    EXPECT_EQ(p.programmedStamp, "07.03.2024 09:05");
    // The tables between the brackets are sorted and none touches the next.
    for (std::size_t i = 2; i + 2 < p.writes.size(); ++i)
        EXPECT_LT(p.writes[i - 1].address + p.writes[i - 1].bytes.size(), p.writes[i].address);
}

TEST_F(PlanFixture, TablesBackToBackGoOutAsOneWrite) {
    auto p = plan();
    ASSERT_TRUE(p.ok);
    // DeviceLayout puts every device table back to back from 0x100 and the placed tables
    // follow directly; only the two capacity bytes behind the voice table (read, never
    // written) split the area into two writes.
    ASSERT_EQ(p.writes.size(), 5u);
    const uint32_t voiceEnd = table.entry(Entry::Voice) + TableSize::VoiceWritten;
    EXPECT_EQ(p.writes[1].address, 0x100u);
    EXPECT_EQ(p.writes[1].address + p.writes[1].bytes.size(), voiceEnd);
    EXPECT_EQ(p.writes[2].address, voiceEnd + 2);
    EXPECT_EQ(p.writes[2].address + p.writes[2].bytes.size(), p.addressTable.entry(Entry::AreaEnd));
}

TEST_F(PlanFixture, PlacedTablesFollowEachOtherBehindTheDeviceTables) {
    auto p = plan();
    ASSERT_TRUE(p.ok);
    const AddressTable& t = p.addressTable;
    // The commands table is the last device table; placement starts at its real end.
    const uint32_t deviceEnd = table.entry(Entry::Commands) + BuildCommandsTable(model).size();
    // Placed tables in their fixed order, without gaps.
    EXPECT_EQ(t.entry(Entry::Events), deviceEnd);
    auto events = BuildEventsTable(model);
    EXPECT_EQ(events.size(), 9 * model.events.size() + 1);
    EXPECT_EQ(t.entry(Entry::IntervalDefs), t.entry(Entry::Events) + events.size());
    EXPECT_EQ(t.entry(Entry::Relays),
              t.entry(Entry::IntervalDefs) + BuildIntervalTable(model).size());
    EXPECT_EQ(t.entry(Entry::RelayPatterns), t.entry(Entry::Relays) +
                                                 BuildRelayBlock(model, 0).size() +
                                                 BuildRelayBlock(model, 1).size());
    EXPECT_EQ(t.entry(Entry::Destinations),
              t.entry(Entry::RelayPatterns) + BuildRelayPatterns(model).size());
    EXPECT_EQ(t.entry(Entry::SmsTexts),
              t.entry(Entry::Destinations) + BuildDestinationsTable(model).size());
    EXPECT_EQ(t.entry(Entry::TimeEntries), t.entry(Entry::SmsTexts) + BuildSmsTable(model).size());
    // Entry 40 is the end of the text block behind the time table.
    ProgrammingTime when{2024, 3, 7, 9, 5};
    SilentHost silent;
    auto block = BuildTextBlock(model, when, silent);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(t.entry(Entry::AreaEnd),
              t.entry(Entry::TimeEntries) + BuildTimeTable(model).size() + block->size());
    // Device-placed entries and the unused ones are kept.
    for (int e : {0, 1, 2, 3, 6, 7, 8, 15, 18, 20, 25, 34, 37, 42}) EXPECT_EQ(t.entry(e), table.entry(e)) << e;
}

TEST_F(PlanFixture, PlacementStartsBehindTheHighestDeviceTable) {
    table.set(Entry::Keys, 0x3000);  // the keys table lies far behind the others
    auto p = plan();
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.addressTable.entry(Entry::Events), 0x3000 + TableSize::Keys);
}

TEST_F(PlanFixture, ModelIsProgrammedIntoTheDeviceImage) {
    model.general.gsmFlags = 0x10;
    model.deviceAddress = "1234";
    auto p = plan();
    ASSERT_TRUE(p.ok);
    Eeprom eeprom;
    eeprom.apply(p.writes);
    EXPECT_EQ(eeprom.bytes[kTableAddress - 1], 0);
    AddressTable t = eeprom.table(kTableAddress);
    EXPECT_EQ(t, p.addressTable);
    const uint16_t general = t.entry(Entry::General);
    EXPECT_EQ(eeprom.bytes[general + 2], 0x30);
    EXPECT_EQ(eeprom.bytes[general + 5], 0x34);
    EXPECT_EQ(eeprom.bytes[general + 6], 0x12);
    EXPECT_EQ(eeprom.bytes[t.entry(Entry::Events) + 9 * model.events.size()], 0xFF);
}

TEST_F(PlanFixture, TableBeyondTheMemoryIsRefusedBeforeAnyWrite) {
    table.set(Entry::Keys, 0x8000 - TableSize::Keys + 1);
    auto p = plan();
    EXPECT_FALSE(p.ok);
    EXPECT_TRUE(p.writes.empty());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], (Message{MessageKind::Error, "Ошибка", "Переполнение памяти"}));

    host.messages.clear();
    table.set(Entry::Keys, 0x8000 - TableSize::Keys);  // ends exactly at 0x8000: still too
    p = plan();                                        // full for the placed tables behind it
    EXPECT_FALSE(p.ok);
    EXPECT_TRUE(host.has("Переполнение памяти"));
}

TEST_F(PlanFixture, OverlongSmsTextIsRefusedNamingIt) {
    model.smsStrings[1].text = std::string(150, 'a') + std::string(60, 'b');
    auto p = plan();
    EXPECT_FALSE(p.ok);
    EXPECT_TRUE(p.writes.empty());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].caption, "Ошибка");
    EXPECT_NE(host.messages[0].text.find("Строка SMS 2"), std::string::npos)
        << host.messages[0].text;
    EXPECT_NE(host.messages[0].text.find("210"), std::string::npos);
}

// What the device would take for its own codes is refused before any write, naming it; the
// typographic characters with a plain look-alike are written as that.
TEST_F(PlanFixture, SmsTextTheDeviceCannotCarryIsRefusedNamingIt) {
    struct Case {
        const char* text;   // UTF-8
        const char* named;  // part of the message; "" = programmed
    };
    const Case cases[] = {
        {"a™b", "\"™\" (код 153)"},
        {"%c[256]", "%c[256]"},
        {"%c[0000000000000000000255]", "%c[0000000000000000000255]"},
        {"«a» “b” — c…", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        host.messages.clear();
        model.smsStrings[1].text = cp(c.text);
        auto p = plan();
        EXPECT_EQ(p.ok, *c.named == 0);
        if (*c.named == 0) continue;
        EXPECT_TRUE(p.writes.empty());
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_NE(host.messages[0].text.find(c.named), std::string::npos) << host.messages[0].text;
        EXPECT_NE(host.messages[0].text.find("Строка SMS 2"), std::string::npos);
    }
}

TEST_F(PlanFixture, TwoCharacterCommandPasswordIsPadded) {
    model.commands[0].text = "12";
    model.commands[0].v[Item::CommandMask] = 0x81;
    auto p = plan();
    ASSERT_TRUE(p.ok);
    Eeprom eeprom;
    eeprom.apply(p.writes);
    const uint16_t at = p.addressTable.entry(Entry::Commands);
    EXPECT_EQ(Bytes(eeprom.bytes.begin() + at, eeprom.bytes.begin() + at + 7),
              (Bytes{1, 0x81, '1', '2', 0xFF, 0xFF, 0}));
}

// A device whose address table is broken must not be written: its tables would land before
// the configuration area (a reading then stops at "адрес при операции чтения отрицательный"),
// over the address table, or on each other.
TEST_F(PlanFixture, BrokenDeviceAddressTableIsRefusedBeforeAnyWrite) {
    const AddressTable good = DeviceLayout();
    const uint16_t lowArea = kTableAddress - 20;  // an area starting ahead of the table
    const struct {
        const char* what;
        int entry;
        uint16_t address;
        uint16_t areaStart;  // 0: the layout's
    } cases[] = {
        {"table before the configuration area", Entry::ZoneReactionTimes,
         static_cast<uint16_t>(good.entry(Entry::SimPin) - 4), 0},
        {"table over the address table", Entry::General, kTableAddress + 10, lowArea},
        {"table over the write-in-progress byte", Entry::ZoneModes, kTableAddress - 2, lowArea},
        {"table over the identification", Entry::ZoneModes,
         static_cast<uint16_t>(good.entry(Entry::Identification) - 1), lowArea},
        {"two tables on each other", Entry::ZoneDelays, good.entry(Entry::General), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        table = good;
        table.set(c.entry, c.address);
        if (c.areaStart) table.set(Entry::SimPin, c.areaStart);
        host.messages.clear();
        auto p = plan();
        EXPECT_FALSE(p.ok);
        EXPECT_TRUE(p.writes.empty());
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text, ImageText::BrokenAddressTable);
    }
}

TEST_F(PlanFixture, AddressTableAtZeroIsRefused) {
    auto p = PlanProgramming(model, table, 0, moment, {}, host);
    EXPECT_FALSE(p.ok);
    EXPECT_TRUE(p.writes.empty());
}

}  // namespace
}  // namespace orl
