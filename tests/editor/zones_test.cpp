// Zone event blocks: kinds, extra events, rebuilding, common-event completion, bad indices.
#include <cstring>

#include <gtest/gtest.h>

#include "core/app/configuration.h"
#include "core/app/text.h"
#include "core/editor/zones.h"
#include "tests/app/fixture_catalogue.h"

namespace orl {
namespace {

using namespace zones;
using test::ScratchDir;

std::string u(const std::string& cp1251) { return toUtf8(cp1251); }

class ZonesTest : public ::testing::Test {
protected:
    ScratchDir dir;
    Catalogue cat = test::writeFixtureCatalogue(dir);
    Configuration c;
    void SetUp() override { NewConfiguration(c, cat); }

    // Every event carries a distinct marker in integer 17 so moves are visible.
    void tagEvents() {
        for (std::size_t i = 0; i < c.events.size(); ++i) c.events[i].v[17] = 1000 + int(i);
    }
    // The own event directly precedes each block and the blocks follow one another.
    void expectContiguousLayout() {
        int next = c.general.zoneEventIndex[0];
        for (int z = 0; z < kZones; ++z) {
            EXPECT_EQ(c.general.zoneEventIndex[z], next) << "zone " << z;
            EXPECT_EQ(c.general.zoneFirstIntervalEvent[z], next + 1) << "zone " << z;
            next += 1 + blockSize(c, z);
        }
        EXPECT_EQ(static_cast<int>(c.events.size()), next);
    }
    void changeType(int zone, int type) {
        removeExtraEvents(c, zone);
        c.general.zoneIntervalDef[zone] = static_cast<uint8_t>(type);
        insertExtraEvents(c, zone);
        rebuildZoneEvents(c, zone);
    }
};

TEST(ZoneKind, FromModeBits) {
    struct Case { uint8_t mode; ZoneKind kind; } cases[] = {
        {0x18, ZoneKind::Control}, {0x10, ZoneKind::Control}, {0x04, ZoneKind::Guard},
        {0x00, ZoneKind::Guard},   {0x05, ZoneKind::Fire},    {0x11, ZoneKind::Fire},
        {0xEE, ZoneKind::Guard},
    };
    for (const auto& k : cases) EXPECT_EQ(kindOf(k.mode), k.kind) << int(k.mode);
    EXPECT_EQ(modeOf(ZoneKind::Control), 0x18);
    EXPECT_EQ(modeOf(ZoneKind::Guard), 0x04);
    EXPECT_EQ(modeOf(ZoneKind::Fire), 0x05);
    EXPECT_EQ(stateOf(ZoneKind::Guard), StateGuard);
    EXPECT_EQ(kindText(ZoneKind::Fire), ": Пожарный");
    EXPECT_EQ(minimumBlock(0), 2);
    EXPECT_EQ(minimumBlock(1), 2);
    EXPECT_EQ(minimumBlock(2), 3);
    EXPECT_EQ(minimumBlock(3), 3);
}

TEST_F(ZonesTest, InsertAndRemoveKeepLaterZonesInPlace) {
    tagEvents();
    const auto before = c.events;
    const GeneralBlock g0 = c.general;

    // Zone 2 to the six-value type: 5 interval events, 3 of them extra.
    EXPECT_EQ(removeExtraEvents(c, 1), 0);
    c.general.zoneIntervalDef[1] = 3;
    EXPECT_EQ(extraEvents(c, 1), 3);
    EXPECT_EQ(insertExtraEvents(c, 1), 3);
    ASSERT_EQ(c.events.size(), before.size() + 3);
    // Zone 1 untouched, zones 3 and 4 moved by three, own indices with them.
    EXPECT_EQ(c.general.zoneEventIndex[0], g0.zoneEventIndex[0]);
    EXPECT_EQ(c.general.zoneFirstIntervalEvent[1], g0.zoneFirstIntervalEvent[1]);
    for (int z = 2; z < 4; ++z) {
        EXPECT_EQ(c.general.zoneEventIndex[z], g0.zoneEventIndex[z] + 3);
        EXPECT_EQ(c.general.zoneFirstIntervalEvent[z], g0.zoneFirstIntervalEvent[z] + 3);
        EXPECT_EQ(c.events[c.general.zoneEventIndex[z]].v[17],
                  before[g0.zoneEventIndex[z]].v[17]);
    }
    // The new events stand directly after the block's first event.
    const int first = c.general.zoneFirstIntervalEvent[1];
    EXPECT_EQ(c.events[first].v[17], before[first].v[17]);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(c.events[first + k], EventRecord{});
    EXPECT_EQ(c.events[first + 4].v[17], before[first + 1].v[17]);
    expectContiguousLayout();

    // Removing them again (at the block's first event) restores the indices and the events of
    // the other zones; rebuilding renames the block.
    EXPECT_EQ(removeExtraEvents(c, 1), 3);
    c.general.zoneIntervalDef[1] = 2;
    EXPECT_EQ(std::memcmp(&c.general, &g0, sizeof g0), 0);
    ASSERT_EQ(c.events.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (i < g0.zoneFirstIntervalEvent[1] || i >= g0.zoneEventIndex[2]) {
            EXPECT_EQ(c.events[i], before[i]) << i;
        }
    }
    rebuildZoneEvents(c, 1);
    EXPECT_EQ(u(c.events[first].name()), "Шлейф2: Тревога");
    EXPECT_EQ(u(c.events[first + 1].name()), "Шлейф2: Обрыв");
}

TEST_F(ZonesTest, ChangingTypesInAnyOrderKeepsTheLayout) {
    const int types[][4] = {{3, 3, 3, 3}, {1, 4, 0, 5}, {3, 0, 3, 0}, {2, 2, 5, 5}};
    for (const auto& set : types) {
        for (int z = 0; z < kZones; ++z) changeType(z, set[z]);
        expectContiguousLayout();
    }
    Configuration fresh;
    NewConfiguration(fresh, cat);
    // Back on the default types the zone blocks are those of a new table (own events are only
    // renamed when the defaults are reloaded).
    for (int z = 0; z < kZones; ++z) renameOwnEvent(c, z);
    EXPECT_EQ(c.events, fresh.events);
}

TEST_F(ZonesTest, RebuildNamesCodesAndClearsOnlyThisZonesRelays) {
    for (auto& relay : c.relayEvents)
        for (auto& list : relay) list.resize(2);
    c.general.zoneMode[0] = 0x04;  // guard: the guard names of type 5 are set, the others default
    changeType(0, 5);
    const int first = c.general.zoneFirstIntervalEvent[0];
    EXPECT_EQ(u(c.events[first].name()), "Шлейф1: Тревога");
    EXPECT_EQ(u(c.events[first + 1].name()), "Шлейф1: Интервал 2");
    EXPECT_EQ(c.events[first + 1].eventCode(), 0);
    EXPECT_EQ(c.events[first + 1].smsTextA(), 16);  // the interval default code
    EXPECT_EQ(c.events[first + 2].group(), 1);
    EXPECT_TRUE(c.relayEvents[0][0].empty());
    EXPECT_TRUE(c.relayEvents[1][0].empty());
    for (int r = 0; r < 2; ++r)
        for (int g = 1; g < 5; ++g) EXPECT_EQ(c.relayEvents[r][g].size(), 2u);
    expectContiguousLayout();
}

TEST_F(ZonesTest, OneValueTypeLeavesOnlyUndefinedEvents) {
    changeType(0, 4);
    changeType(3, 4);
    for (int z : {0, 3}) {
        const int first = c.general.zoneFirstIntervalEvent[z];
        for (int k = 0; k < minimumBlock(z); ++k) {
            const EventRecord& e = c.events[first + k];
            EXPECT_EQ(u(e.name()), "Событие неопределено");
            EXPECT_EQ(e.eventCode(), 0);
            EXPECT_EQ(e.qualifier(), 0);
            EXPECT_EQ(e.zone(), z + 1);
        }
    }
    expectContiguousLayout();
}

TEST_F(ZonesTest, TimeEntriesFollowTheirEvents) {
    ItemRecord late, early;
    late.v[Item::TimeEvent] = c.general.zoneFirstIntervalEvent[3];
    early.v[Item::TimeEvent] = 1;
    c.timeEntries = {late, early};
    changeType(0, 3);
    EXPECT_EQ(c.timeEntries[0].v[Item::TimeEvent], c.general.zoneFirstIntervalEvent[3]);
    EXPECT_EQ(c.timeEntries[1].v[Item::TimeEvent], 1);
    // An entry of a removed extra event goes with it.
    ItemRecord extra;
    extra.v[Item::TimeEvent] = c.general.zoneFirstIntervalEvent[0] + 2;
    c.timeEntries.push_back(extra);
    changeType(0, 2);
    ASSERT_EQ(c.timeEntries.size(), 2u);
    EXPECT_EQ(c.timeEntries[0].v[Item::TimeEvent], c.general.zoneFirstIntervalEvent[3]);
}

TEST_F(ZonesTest, IndicesBeyondTheTableOrTheTypeListAreHarmless) {
    const auto before = c.events;
    // A type index beyond the list: no values, the block keeps its minimum size.
    c.general.zoneIntervalDef[1] = 200;
    EXPECT_EQ(valueCount(c, 200), 0);
    EXPECT_EQ(extraEvents(c, 1), 0);
    EXPECT_EQ(insertExtraEvents(c, 1), 0);
    rebuildZoneEvents(c, 1);
    renameOwnEvent(c, 1);
    EXPECT_EQ(u(c.events[c.general.zoneFirstIntervalEvent[1]].name()), "Событие неопределено");

    // A block beyond the table: nothing is inserted, removed or written.
    c.general.zoneIntervalDef[2] = 3;
    c.general.zoneFirstIntervalEvent[2] = 250;
    c.general.zoneEventIndex[2] = 249;
    const auto events = c.events;
    EXPECT_EQ(insertExtraEvents(c, 2), 0);
    EXPECT_EQ(removeExtraEvents(c, 2), 0);
    rebuildZoneEvents(c, 2);
    renameOwnEvent(c, 2);
    EXPECT_EQ(c.events, events);

    // A block running past the end is written only up to the end.
    c.general.zoneFirstIntervalEvent[3] = static_cast<uint8_t>(c.events.size() - 1);
    c.general.zoneIntervalDef[3] = 3;
    EXPECT_EQ(removeExtraEvents(c, 3), 1);
    rebuildZoneEvents(c, 3);

    // A negative interval count in a broken definition counts as no values.
    c.intervalDefs[3].v[Item::IntervalCount] = -5;
    EXPECT_EQ(valueCount(c, 3), 0);
    c.intervalDefs[3].v[Item::IntervalCount] = 1000;
    EXPECT_EQ(valueCount(c, 3), 8);

    // Zones outside 0..3 are ignored.
    EXPECT_EQ(insertExtraEvents(c, 4), 0);
    EXPECT_EQ(removeExtraEvents(c, -1), 0);
    rebuildZoneEvents(c, 7);
    renameOwnEvent(c, -2);
}

TEST_F(ZonesTest, TheTableNeverOutgrowsItsIndices) {
    c.events.resize(kMaxEvents - 1);
    c.general.zoneIntervalDef[0] = 3;
    EXPECT_EQ(insertExtraEvents(c, 0), 1);
    EXPECT_EQ(static_cast<int>(c.events.size()), kMaxEvents);
    EXPECT_EQ(insertExtraEvents(c, 0), 0);
}

TEST_F(ZonesTest, CommonEventsMissingFromATableAreInsertedAheadOfTheZones) {
    // A table written with a catalogue of one common event.
    ScratchDir other;
    Configuration old;
    NewConfiguration(old, test::writeFixtureCatalogue(other, 1));
    ASSERT_EQ(old.general.zoneEventIndex[0], 1);
    ItemRecord zoneTime;
    zoneTime.v[Item::TimeEvent] = old.general.zoneFirstIntervalEvent[2];
    old.timeEntries = {zoneTime};
    const auto zoneEvents = std::vector<EventRecord>(old.events.begin() + 1, old.events.end());

    EXPECT_EQ(completeCommonEvents(old, cat), 2);
    ASSERT_EQ(old.events.size(), 3u + 14u);
    EXPECT_EQ(u(old.events[1].name()), "Тест 1");
    EXPECT_EQ(u(old.events[2].name()), "Тест 2");
    EXPECT_EQ(std::vector<EventRecord>(old.events.begin() + 3, old.events.end()), zoneEvents);
    Configuration fresh;
    NewConfiguration(fresh, cat);
    for (int z = 0; z < kZones; ++z) {
        EXPECT_EQ(old.general.zoneEventIndex[z], fresh.general.zoneEventIndex[z]);
        EXPECT_EQ(old.general.zoneFirstIntervalEvent[z], fresh.general.zoneFirstIntervalEvent[z]);
    }
    EXPECT_EQ(old.timeEntries[0].v[Item::TimeEvent], fresh.general.zoneFirstIntervalEvent[2]);
    // Nothing more to do the second time.
    EXPECT_EQ(completeCommonEvents(old, cat), 0);

    // Without common events at all (zone 1's own event at 0).
    ScratchDir none;
    Configuration bare;
    NewConfiguration(bare, test::writeFixtureCatalogue(none, 0));
    EXPECT_EQ(completeCommonEvents(bare, cat), 3);
    EXPECT_EQ(bare.general.zoneEventIndex[0], 3);
    EXPECT_EQ(bare.general.zoneFirstIntervalEvent[0], 4);
    EXPECT_EQ(bare.events, fresh.events);
}

TEST_F(ZonesTest, CompletionOfABrokenTableStaysInBounds) {
    for (int z = 0; z < kZones; ++z) {
        c.general.zoneEventIndex[z] = 255;
        c.general.zoneFirstIntervalEvent[z] = 255;
    }
    c.events.resize(1);
    EXPECT_EQ(completeCommonEvents(c, cat), 2);  // the table holds one event: two are missing
    EXPECT_EQ(c.events.size(), 3u);
    c.events.clear();
    EXPECT_EQ(completeCommonEvents(c, cat), 3);
}

}  // namespace
}  // namespace orl
