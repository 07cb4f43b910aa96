// Time-scheduled events: text forms, the next-entry query, the tree grouping and editing.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/app/text.h"
#include "core/editor/general.h"
#include "core/editor/time_events.h"

using namespace orl;
using namespace orl::timed;

namespace {

// Builds a time entry from a day, hour, minute and event number; all other fields stay as a
// default record has them.
ItemRecord entry(int day, int hour, int minute, int event) {
    ItemRecord r;
    r.v[Item::TimeDay] = day;
    r.v[Item::TimeHour] = hour;
    r.v[Item::TimeMinute] = minute;
    r.v[Item::TimeEvent] = event;
    return r;
}

// Builds a configuration whose n events are named by their index, so captions can be checked by
// number.
Configuration withEvents(int n) {
    Configuration c;
    for (int i = 0; i < n; ++i) {
        EventRecord e;
        e.name() = toCp1251("Событие ") + std::to_string(i);
        c.events.push_back(e);
    }
    return c;
}

}  // namespace

TEST(TimeEvents, TimeText) {
    struct Case { int day, hour, minute; const char* text; };
    const Case cases[] = {
        {0, 0, 0, "00:00:00"},
        {0, 7, 30, "07:30:00"},
        {5, 7, 30, "05 07:30:00"},
        {31, 23, 59, "31 23:59:00"},
    };
    // Day 0 shows only the time, while days 1 to 31 put two digits in front, so day 5 at 7:30
    // gives 05 07:30:00.
    for (const auto& k : cases) EXPECT_EQ(timeText(entry(k.day, k.hour, k.minute, 1)), k.text);
    const auto days = dayChoices();
    // Index 0 is the daily choice and index d is day d of the month, 32 choices in all.
    ASSERT_EQ(days.size(), 32u);
    EXPECT_EQ(days[0], "Ежедневно");
    EXPECT_EQ(days[5], "5 числа в");
}

TEST(TimeEvents, NextEntryQueryKeepsListOrder) {
    Configuration c = withEvents(5);
    c.timeEntries = {entry(0, 1, 0, 2), entry(0, 2, 0, 1), entry(0, 3, 0, 2), entry(0, 4, 0, 2)};
    std::size_t pos = 0;
    std::vector<std::size_t> found;
    while (auto i = nextEntry(c, 2, pos)) found.push_back(*i);
    EXPECT_EQ(found, (std::vector<std::size_t>{0, 2, 3}));
    EXPECT_EQ(pos, 4u);
    // entryOf counts only entries of the given event: the second entry of event 2 is list entry 2,
    // and event 4 has none.
    EXPECT_EQ(entryOf(c, 2, 1), 2u);  // the second time of event 2
    EXPECT_EQ(entryOf(c, 1, 0), 1u);
    EXPECT_FALSE(entryOf(c, 1, 1));
    EXPECT_FALSE(entryOf(c, 4, 0));
}

TEST(TimeEvents, TreeOfAFreshConfigurationHoldsTheTwoTests) {
    Configuration c = withEvents(5);
    // Events 1 and 2 always have nodes, even when they have no entries.
    const auto nodes = buildTree(c);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].event, 1);
    EXPECT_EQ(nodes[0].caption, "Событие 1");
    EXPECT_EQ(nodes[1].event, 2);
    EXPECT_TRUE(nodes[0].entries.empty());
}

TEST(TimeEvents, TreeGroupsByEventInEventOrder) {
    Configuration c = withEvents(5);
    c.timeEntries = {entry(0, 1, 0, 4), entry(0, 2, 0, 9), entry(0, 3, 0, 0), entry(0, 4, 0, 4),
                     entry(0, 5, 0, 1)};
    const auto nodes = buildTree(c);
    ASSERT_EQ(nodes.size(), 5u);
    struct Want { int event; bool defined; std::vector<std::size_t> entries; };
    // Nodes for events 1 and 2 come first, then the other events in ascending order; entries keep
    // list order, and event 9 is beyond the five events, so it is undefined.
    const Want want[] = {{1, true, {4}}, {2, true, {}}, {0, true, {2}}, {4, true, {0, 3}},
                         {9, false, {1}}};
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i].event, want[i].event) << i;
        EXPECT_EQ(nodes[i].defined, want[i].defined) << i;
        EXPECT_EQ(nodes[i].entries, want[i].entries) << i;
    }
    EXPECT_EQ(nodes[4].caption, "Ошибка: событие не определено");
}

TEST(TimeEvents, TestEventsBeyondAShortTableAreUndefined) {
    Configuration c = withEvents(2);
    const auto nodes = buildTree(c);
    EXPECT_TRUE(nodes[0].defined);
    EXPECT_FALSE(nodes[1].defined);
    // With only two events, event 2 is beyond the table, so its node is undefined and adding to it
    // is refused.
    EXPECT_FALSE(addEntry(c, 2));  // nothing is added to an undefined node
    EXPECT_TRUE(c.timeEntries.empty());
}

TEST(TimeEvents, EditingAndTheTestCheckBoxes) {
    Configuration c = withEvents(5);
    EXPECT_FALSE(general::enabledStates(c).test1NoPickup);
    const auto i = addEntry(c, 1);
    ASSERT_TRUE(i);
    EXPECT_EQ(timeText(c.timeEntries[*i]), "00:00:00");
    // The first test's no-pickup box is enabled only while event 1 has a time entry.
    EXPECT_TRUE(general::enabledStates(c).test1NoPickup);
    EXPECT_FALSE(general::enabledStates(c).test2NoPickup);
    setDay(c, *i, 5);
    setTime(c, *i, 7, 30);
    EXPECT_EQ(timeText(c.timeEntries[*i]), "05 07:30:00");
    setDay(c, *i, 0);
    EXPECT_EQ(timeText(c.timeEntries[*i]), "07:30:00");
    // Day 32, hour 24 and minute 60 are out of range and leave the entry as it was.
    setDay(c, *i, 32);
    setTime(c, *i, 24, 0);
    setTime(c, *i, 0, 60);
    EXPECT_EQ(timeText(c.timeEntries[*i]), "07:30:00");  // out of range changes nothing
    removeEntry(c, *i);
    EXPECT_FALSE(general::enabledStates(c).test1NoPickup);
    // An index past the list is ignored.
    removeEntry(c, 7);  // no such entry
}

TEST(TimeEvents, ClearRemovesOnlyThatEvent) {
    Configuration c = withEvents(5);
    c.timeEntries = {entry(0, 1, 0, 1), entry(0, 2, 0, 3), entry(0, 3, 0, 1), entry(0, 4, 0, 1)};
    clearEvent(c, 1);
    ASSERT_EQ(c.timeEntries.size(), 1u);
    EXPECT_EQ(c.timeEntries[0].v[Item::TimeEvent], 3);
    // Nodes for events 1, 2 and 3 remain after event 1 is cleared.
    EXPECT_EQ(buildTree(c).size(), 3u);
    clearEvent(c, 3);
    // Clearing event 3 drops its node, but events 1 and 2 keep theirs.
    EXPECT_EQ(buildTree(c).size(), 2u);  // an event above 2 without entries leaves the tree
}

TEST(TimeEvents, ChooserOffersSchedulableEventsWithoutNode) {
    Configuration c = withEvents(200);
    c.timeEntries = {entry(0, 0, 0, 3)};
    const auto offered = eventsWithoutNode(c);
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(offered.front(), 0);
    // Only events 0 to kMaxScheduledEvent are offered, minus the ones that already have a node,
    // here 1, 2 and 3.
    EXPECT_EQ(offered.back(), kMaxScheduledEvent);  // the device keeps 7 bits of the event
    for (int e : {1, 2, 3}) EXPECT_EQ(std::count(offered.begin(), offered.end(), e), 0) << e;
    // The same 7-bit limit refuses event 128 even though the table holds 200 events.
    EXPECT_FALSE(addEntry(c, 128));
    EXPECT_TRUE(addEntry(c, 127));
}
