// Relay rules: fire-zone take-over, event names and keys, the check lists both ways, entries
// added and removed, the work-time limit codes and the switching patterns.
#include <gtest/gtest.h>

#include "core/app/configuration.h"
#include "core/app/text.h"
#include "core/editor/relays.h"
#include "core/editor/zones.h"
#include "tests/app/fixture_catalogue.h"

namespace orl {
namespace {

using namespace relays;
using test::ScratchDir;

class Relays : public ::testing::Test {
protected:
    // The scratch directory is declared before the catalogue, so it already exists when the
    // initializer writes the fixture catalogue into it; members are built in declaration order.
    ScratchDir dir;
    Catalogue cat = test::writeFixtureCatalogue(dir);
    Configuration c;
    EditMarks marks;
    // Every fixture test starts from the configuration that NewConfiguration builds from that
    // catalogue.
    void SetUp() override { NewConfiguration(c, cat); }
    // Returns the keys of one relay's group in list order, so tests can check the order after
    // ticking and unticking.
    std::vector<int> keys(int relay, int group) {
        std::vector<int> k;
        for (const auto& e : c.relayEvents[relay][group]) k.push_back(e.key);
        return k;
    }
};

// Bit 0 of a zone mode makes the zone a fire zone, and bit 4 picks its relay: 0x05 has bit 4 clear
// and takes relay index 0, 0x15 has it set and takes index 1, and 0x18 lacks bit 0 and takes none.
TEST(RelayTakeOver, FireZonesTakeTheRelayTheirBit4Names) {
    struct Case {
        uint8_t modes[4];
        bool relay1, relay2;
    } cases[] = {
        {{0x18, 0x18, 0x18, 0x18}, false, false},
        {{0x18, 0x18, 0x05, 0x18}, true, false},
        {{0x18, 0x18, 0x18, 0x15}, false, true},
        {{0x18, 0x18, 0x05, 0x15}, true, true},
        {{0x04, 0x10, 0x14, 0x0E}, false, false},  // no bit 0: no fire zone
        {{0x11, 0x18, 0x18, 0x18}, false, true},   // any zone with bit 0 counts (a read file)
    };
    for (const auto& k : cases) {
        // Each case gets a fresh configuration, so modes from an earlier case do not carry over.
        Configuration c;
        std::copy(std::begin(k.modes), std::end(k.modes), c.general.zoneMode);
        EXPECT_EQ(takenByFireZone(c, 0), k.relay1) << int(k.modes[2]);
        EXPECT_EQ(takenByFireZone(c, 1), k.relay2) << int(k.modes[3]);
    }
    // Index 2 is beyond the two relays and is never taken.
    EXPECT_FALSE(takenByFireZone(Configuration{}, 2));
}

TEST_F(Relays, AFireZoneMadeOnTheZonesPageTakesRelay1) {
    EditMarks m;
    // Making zone index 2 a fire zone through the zones page must take relay index 0 only; the
    // caption numbers the zone from one.
    ASSERT_TRUE(zones::changeKind(c, m, 2, zones::ZoneKind::Fire, nullptr));
    EXPECT_TRUE(takenByFireZone(c, 0));
    EXPECT_FALSE(takenByFireZone(c, 1));
    EXPECT_EQ(groupCaption(c, 2), "Шлейф3: Пожарный");
    EXPECT_EQ(groupCaption(c, kCommonGroup), "Общие");
}

TEST_F(Relays, EventNames) {
    // Zone mode 0x04 has an interval type of three values, so keys 0 to 2 name intervals and key 3
    // does not.
    c.general.zoneMode[0] = 0x04;
    struct Case {
        int group, key;
        const char* name;
    } cases[] = {
        {0, 0, "Норма"},  {0, 1, "Тревога"}, {0, 2, "Обрыв"},
        {0, 3, "ошибка: неверный тип"},      // beyond the zone's three values
        {kCommonGroup, 1, "ошибка: неверный тип"},
        {1, 20, "принуждение"},              {1, 27, "котрольный вход не в норме"},
        {1, 29, "перевзятие"},               {kCommonGroup, 40, "ручной запуск"},
        {kCommonGroup, 45, "Touch memory (Отжатие)"},
        {0, 30, "ошибка: неверный тип"},     {0, 39, "ошибка: неверный тип"},
        {0, 46, "ошибка: неверный тип"},     {0, -1, "ошибка: неверный тип"},
    };
    // Keys 20 to 29 are guard events in a zone group and 40 to 45 are common events; keys 30 to
    // 39, keys above 45, negative keys and interval keys in the common group all give the error
    // text.
    for (const auto& k : cases) EXPECT_EQ(eventName(c, k.group, k.key), k.name) << k.key;
}

TEST_F(Relays, CheckListItemsAndKeysMapBothWays) {
    struct Case {
        CheckList list;
        int item, key;
    } cases[] = {
        {CheckList::Common, 0, 40},  {CheckList::Common, 5, 45},  {CheckList::Common, 6, 20},
        {CheckList::Common, 15, 29}, {CheckList::Guard, 0, 20},   {CheckList::Guard, 9, 29},
        {CheckList::Intervals, 0, 0}, {CheckList::Intervals, 2, 2},
    };
    for (const auto& k : cases) {
        // The common list holds keys 40 to 45 at items 0 to 5 and then the guard keys from item 6,
        // so item 15 is key 29; the guard list holds 20 to 29, and interval item i is key i.
        EXPECT_EQ(keyOfItem(k.list, k.item, 16), k.key) << k.item;
        const int group = k.list == CheckList::Common ? kCommonGroup : 1;
        // Guard and interval keys are mapped back through zone group 1, and common keys through
        // the common group.
        const auto back = itemOfKey(group, k.key, 3);
        ASSERT_TRUE(back) << k.key;
        EXPECT_EQ(back->list, k.list);
        EXPECT_EQ(back->item, k.item);
    }
    // Every item of every list goes to a key and back to itself.
    for (int i = 0; i < int(commonItems().size()); ++i)
        EXPECT_EQ(itemOfKey(kCommonGroup, *keyOfItem(CheckList::Common, i, 16), 0)->item, i);
    // A last argument of 0 still finds guard and common keys.
    for (int i = 0; i < int(guardItems().size()); ++i)
        EXPECT_EQ(itemOfKey(0, *keyOfItem(CheckList::Guard, i, 10), 0)->item, i);
    // Keys that have no item in a list tick nothing (instead of a wrong item or one beyond it).
    EXPECT_FALSE(itemOfKey(kCommonGroup, 46, 3));
    // Interval keys have no item in the common group.
    EXPECT_FALSE(itemOfKey(kCommonGroup, 2, 3));
    // Common keys have no item in a zone group.
    EXPECT_FALSE(itemOfKey(0, 40, 3));
    EXPECT_FALSE(itemOfKey(0, 5, 3));  // an interval the zone's type does not have
    // Key 35 falls between the guard keys and the common keys.
    EXPECT_FALSE(itemOfKey(0, 35, 3));
    // The guard list has ten items, so item 10 is refused even when the count allows eleven.
    EXPECT_FALSE(keyOfItem(CheckList::Guard, 10, 11));
    // Item 3 is refused when the count passed is 3, so the count limits the items as well as the
    // list size does.
    EXPECT_FALSE(keyOfItem(CheckList::Common, 3, 3));
}

TEST_F(Relays, UntickAndTickMoveTheEntryToTheEnd) {
    // Relay index 1, zone group 0 gets keys 20, 1 and 29 in that order; the first entry then gets
    // a reaction and a priority, so the re-add below can show they are not restored.
    for (int key : {20, 1, 29}) toggleEntry(c, marks, 1, 0, key);
    c.relayEvents[1][0][0].reaction = 0xC3;
    c.relayEvents[1][0][0].priority = 7;
    EXPECT_TRUE(marks.zoneRelayEdited[0]);
    marks.clear();

    // Unticking removes the entry and reports the position it had, here 0.
    Toggle t = toggleEntry(c, marks, 1, 0, 20);
    EXPECT_FALSE(t.added);
    EXPECT_EQ(t.position, 0);
    EXPECT_EQ(keys(1, 0), (std::vector{1, 29}));
    EXPECT_TRUE(marks.zoneRelayEdited[0]);
    // Ticking again appends the entry at the end instead of putting it back at 0, and the new
    // entry has default fields, not the 0xC3 reaction and priority 7 set earlier.
    t = toggleEntry(c, marks, 1, 0, 20);
    EXPECT_TRUE(t.added);
    EXPECT_EQ(t.position, 2);
    EXPECT_EQ(keys(1, 0), (std::vector{1, 29, 20}));
    EXPECT_EQ(c.relayEvents[1][0][2], (RelayEventEntry{0, 20, 0, 1}));
    // Only that group changed.
    EXPECT_TRUE(c.relayEvents[0][0].empty());
    // The common group marks no zone.
    marks.clear();
    // An entry in the common group sets no zone mark.
    toggleEntry(c, marks, 0, kCommonGroup, 44);
    for (int z = 0; z < zones::kZones; ++z) EXPECT_FALSE(marks.zoneRelayEdited[z]);
    // Out of range: nothing.
    EXPECT_EQ(toggleEntry(c, marks, 2, 0, 20).position, -1);
    EXPECT_EQ(toggleEntry(c, marks, 0, 5, 20).position, -1);
}

TEST_F(Relays, AddMenuLeavesOutHeldKeysAndRearm) {
    // Interval key 1 and guard key 22 go into zone group 2, which marks that zone.
    addEntry(c, marks, 0, 2, 1);
    addEntry(c, marks, 0, 2, 22);
    EXPECT_TRUE(marks.zoneRelayEdited[2]);
    // Adding a key that the group already holds is refused with -1.
    EXPECT_EQ(addEntry(c, marks, 0, 2, 22), -1);  // held already
    AddMenu m = addMenu(c, 0, 2);
    // zone 3 has the four-value type 5: intervals 0..3
    EXPECT_EQ(m.intervalKeys, (std::vector{0, 2, 3}));
    EXPECT_TRUE(m.commonKeys.empty());
    // The guard keys 20 to 28 are offered without the held 22; the rearm key 29 is left out.
    EXPECT_EQ(m.eventKeys, (std::vector{20, 21, 23, 24, 25, 26, 27, 28}));

    addEntry(c, marks, 1, kCommonGroup, 43);
    m = addMenu(c, 1, kCommonGroup);
    EXPECT_TRUE(m.intervalKeys.empty());
    EXPECT_EQ(m.commonKeys, (std::vector{40, 41, 42, 44, 45}));
    // All nine guard keys from 20 to 28 stay on offer, because the common group holds none of
    // them.
    EXPECT_EQ(m.eventKeys.size(), 9u);
    for (int g = 0; g < kGroups; ++g)
        for (int k : addMenu(c, 0, g).eventKeys) EXPECT_NE(k, kRearmKey);
    // Key 29 comes only from the check lists.
    EXPECT_EQ(*keyOfItem(CheckList::Guard, 9, 10), kRearmKey);
}

TEST_F(Relays, ClearingGroupsAndRelays) {
    for (int g = 0; g < kGroups; ++g) {
        // Each group of relay index 0 holds key 20, and each group of relay index 1 holds key 21.
        addEntry(c, marks, 0, g, 20);
        addEntry(c, marks, 1, g, 21);
    }
    // Both relays get type 1, so the reset done by clearRelay shows.
    c.general.relayType[0] = c.general.relayType[1] = 1;
    // Removing index 0 of a group with one entry succeeds once; the second call finds the group
    // empty.
    EXPECT_TRUE(removeEntry(c, 0, 1, 0));
    EXPECT_FALSE(removeEntry(c, 0, 1, 0));
    clearGroup(c, 0, 2);
    EXPECT_TRUE(c.relayEvents[0][2].empty());
    // Clearing the relay empties all of its groups and sets its type to 0, which is menu item 1;
    // the other relay keeps its entries and its type.
    clearRelay(c, 0);
    EXPECT_EQ(c.general.relayType[0], 0);  // back to "Нормально разомкнутое"
    EXPECT_EQ(relayTypeItem(c.general.relayType[0]), 1);
    for (int g = 0; g < kGroups; ++g) {
        EXPECT_TRUE(c.relayEvents[0][g].empty());
        EXPECT_EQ(keys(1, g), (std::vector{21}));
    }
    EXPECT_EQ(c.general.relayType[1], 1);
}

TEST(RelaySettings, TypeAndWorkLimit) {
    // Type 1 is menu item 0, and any other type, such as 0 or 7, is item 1.
    EXPECT_EQ(relayTypeItem(1), 0);
    EXPECT_EQ(relayTypeItem(0), 1);
    EXPECT_EQ(relayTypeItem(7), 1);
    EXPECT_EQ(relayTypeOfItem(0), 1);
    EXPECT_EQ(relayTypeOfItem(1), 0);
    struct Case {
        const char* item;
        uint8_t code;
    } cases[] = {{"нет", 0},      {"3 минуты", 12}, {"5 минут", 10}, {"7 минут", 8},
                 {"9 минут", 6},  {"12 минут", 3},  {"14 минут", 1}};
    // Each menu item maps to its code and back: item 1, three minutes, is code 12, and item 6,
    // fourteen minutes, is code 1.
    for (int i = 0; i < int(std::size(cases)); ++i) {
        EXPECT_EQ(workLimitItems()[i], cases[i].item);
        EXPECT_EQ(workLimitCode(i), cases[i].code);
        EXPECT_EQ(workLimitItem(cases[i].code), i);
    }
    // A code that no item has gives no item.
    for (uint8_t code : {2, 7, 15, 255}) EXPECT_FALSE(workLimitItem(code)) << int(code);
    // An item outside 0 to 6 gives code 0, the code of the first item.
    EXPECT_EQ(workLimitCode(-1), 0);
    EXPECT_EQ(workLimitCode(7), 0);
}

TEST(RelaySettings, ReactionBits) {
    RelayEventEntry e{0, 20, 0xC0, 1};
    // The pattern goes into bits 0 to 2 and the bits above are kept, so 0xC0 with pattern 5
    // becomes 0xC5.
    setPattern(e, 5);
    EXPECT_EQ(e.reaction, 0xC5);
    setPattern(e, 99);
    EXPECT_EQ(e.reaction, 0xFF);
    EXPECT_EQ(patternOf(e), 7);
    // Clearing the cyclic and no-stop-check bits of 0xFF leaves 0x3F, so they are bits 7 and 6.
    setReactionBit(e, kCyclicBit, false);
    setReactionBit(e, kNoStopCheckBit, false);
    EXPECT_EQ(e.reaction, 0x3F);
}

// A catalogue with one reaction changed; the others take their defaults.
TEST(RelayPatterns, CatalogueTextToSteps) {
    ScratchDir dir;
    // Each Val line is a step count followed by step bytes: Val3 has no readable count, and Val4
    // asks for 40 steps but gives two.
    const std::string text = "[RelayReaction]\nName2=Тест\nVal2=3, 140, 2, 7\nVal3=x, 1a30\n"
                             "Val4=40, 129, 1\n";
    // The text is encoded as CP1251 before the catalogue reads it.
    Catalogue cat(dir.write("VovOduv.ini", toCp1251(text)));
    Configuration c;
    reloadPatterns(c, cat);
    // Seven reactions exist although the text sets only three; the rest keep their defaults.
    ASSERT_EQ(c.relayReactions.size(), 7u);
    EXPECT_EQ(patternNames(c)[0], "Вкл. непрерывно");
    EXPECT_EQ(patternNames(c)[1], "Тест");
    // The steps of reaction 2 are 140, 2 and 7: bit 7 is the on state and the rest counts hundreds
    // of milliseconds, so 140 is on for 1200 ms, 2 is off for 200 and 7 is off for 700.
    const auto steps = patternSteps(c, 1);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_TRUE(steps[0].on);
    EXPECT_EQ(steps[0].ms, 1200);
    EXPECT_FALSE(steps[1].on);
    EXPECT_EQ(steps[1].ms, 200);
    EXPECT_FALSE(steps[2].on);
    EXPECT_EQ(steps[2].ms, 700);
    EXPECT_TRUE(patternSteps(c, 2).empty());          // garbage: a count of 0
    // The step count is capped at 16.
    EXPECT_EQ(patternSteps(c, 3).size(), 16u);        // a count beyond the record
    // Index 7 is past the seven reactions and -1 is before them; neither gives any steps.
    EXPECT_TRUE(patternSteps(c, 7).empty());
    EXPECT_TRUE(patternSteps(c, -1).empty());
    // The default first reaction is a single on step of 2500 ms.
    EXPECT_EQ(patternSteps(c, 0).size(), 1u);
    EXPECT_EQ(patternSteps(c, 0)[0].ms, 2500);
}

TEST(RelayPatterns, Playback) {
    Configuration c;
    // Each call appends a record with the count and the step bytes, so the calls take pattern
    // indices in order.
    auto pattern = [&](std::vector<int> bytes) {
        ItemRecord r;
        r.v[Item::PatternCount] = int(bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i) r.v[Item::PatternFirstStep + i] = bytes[i];
        c.relayReactions.push_back(r);
    };
    pattern({140, 2, 7});   // 0
    pattern({0x85, 0, 3});  // 1: the 0-length step stops
    pattern({});            // 2: nothing
    // Calls start and then next until no step comes back or the tick limit is reached, and reports
    // whether the player still counts as playing.
    auto play = [&](int reaction, int ticks) {
        PatternPlayer p;
        std::vector<std::pair<bool, int>> seen;
        for (auto s = p.start(c, reaction); s && int(seen.size()) < ticks; s = p.next(c))
            seen.emplace_back(s->on, s->ms);
        return std::make_pair(seen, p.playing());
    };
    using Seen = std::vector<std::pair<bool, int>>;
    // Cyclic (bit 7): on 1.2 s, off 0.9 s, again and again.
    auto [cyclic, running] = play(0x80, 7);
    EXPECT_EQ(cyclic, (Seen{{true, 1200}, {false, 200}, {false, 700}, {true, 1200},
                            {false, 200}, {false, 700}, {true, 1200}}));
    EXPECT_TRUE(running);
    // Once: the three steps, then it stops.
    auto [once, stillRunning] = play(0x40, 10);
    EXPECT_EQ(once, (Seen{{true, 1200}, {false, 200}, {false, 700}}));
    EXPECT_FALSE(stillRunning);
    // A 0-length step is shown and ends the playback, cyclic or not.
    auto [zero, zeroRunning] = play(0x81, 10);
    EXPECT_EQ(zero, (Seen{{true, 500}, {false, 0}}));
    EXPECT_FALSE(zeroRunning);
    // No steps, or a pattern beyond the list (bits 0-2 = 5): nothing to play.
    EXPECT_TRUE(play(0x82, 10).first.empty());
    EXPECT_TRUE(play(0x85, 10).first.empty());
    // Bits 3-5 do not choose the pattern.
    EXPECT_EQ(play(0x08, 10).first, once);
}

}  // namespace
}  // namespace orl
