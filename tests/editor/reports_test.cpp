// The reports grid: columns, cells, header clicks over the listed events and cell double clicks.
#include <gtest/gtest.h>

#include "core/app/text.h"
#include "core/editor/events.h"
#include "core/editor/reports.h"

using namespace orl;
using namespace orl::reports;

namespace {

// `n` destinations and events with the given masks; event 2 is the first interval event of
// zone 1 (a type of two values), every other event belongs to no zone.
Configuration grid(int n, std::vector<int32_t> masks) {
    Configuration c;
    c.destinations.resize(static_cast<std::size_t>(n));
    ItemRecord two;
    two.v[Item::IntervalCount] = 2;
    c.intervalDefs = {two};
    for (int32_t m : masks) {
        EventRecord e;
        e.name() = toCp1251("Событие");
        e.extra() = m;
        c.events.push_back(e);
    }
    const uint8_t first[4] = {2, 200, 200, 200};
    for (int z = 0; z < 4; ++z) c.general.zoneFirstIntervalEvent[z] = first[z];
    c.general.zoneEventIndex[0] = 1;
    c.general.zoneIntervalDef[0] = 0;
    return c;
}

std::vector<int32_t> masksOf(const Configuration& c) {
    std::vector<int32_t> out;
    for (const auto& e : c.events) out.push_back(e.extra());
    return out;
}

}  // namespace

TEST(ReportsGrid, ColumnsFollowTheDestinations) {
    const auto three = columns(grid(3, {}));
    ASSERT_EQ(three.size(), 5u);
    const char* captions[] = {"N", "Событие", "1", "2", "3"};
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(three[i].caption, captions[i]);
    EXPECT_EQ(three[1].width, 220);
    EXPECT_EQ(three[4].width, 21);
    EXPECT_EQ(columns(grid(0, {})).size(), 2u);
    EXPECT_EQ(columns(grid(12, {})).size(), 10u);  // at most eight destinations have a bit
}

TEST(ReportsGrid, RowCells) {
    const Configuration c = grid(3, {0xA0, 0x1F});
    EXPECT_EQ(rowCells(c, 0), (std::vector<std::string>{"0", "Событие", "+", "", "+"}));
    EXPECT_EQ(rowCells(c, 1), (std::vector<std::string>{"1", "Событие", "", "", ""}));
    EXPECT_TRUE(rowCells(c, 2).empty());
}

TEST(ReportsGrid, HeaderClickTicksOrUnticksEveryListedEvent) {
    struct Case {
        std::vector<int32_t> before;
        std::vector<int> listed;
        int dest;
        std::vector<int32_t> after;
    } cases[] = {
        // Nobody reports to destination 2: everybody listed does afterwards.
        {{0x80, 0x00, 0x20}, {0, 1, 2}, 1, {0xC0, 0x40, 0x60}},
        // Somebody does: nobody does afterwards.
        {{0xC0, 0x00, 0x20}, {0, 1, 2}, 1, {0x80, 0x00, 0x20}},
        // Events the filter hides stay as they are.
        {{0x00, 0x00, 0x00}, {0, 2}, 0, {0x80, 0x00, 0x80}},
        {{0x00, 0x80, 0x80}, {0, 2}, 0, {0x00, 0x80, 0x00}},
        // A destination that has no column changes nothing.
        {{0x00, 0x00, 0x00}, {0, 1, 2}, 3, {0x00, 0x00, 0x00}},
        // Listed indices beyond the table are skipped.
        {{0x00, 0x00, 0x00}, {0, 7}, 2, {0x20, 0x00, 0x00}},
    };
    for (const auto& k : cases) {
        Configuration c = grid(3, k.before);
        EditMarks marks;
        toggleDestinationForAll(c, marks, k.listed, k.dest);
        EXPECT_EQ(masksOf(c), k.after) << "dest " << k.dest;
    }
    // Clicking again and again unticks and ticks the whole column.
    Configuration c = grid(3, {0x00, 0x40, 0x00});
    EditMarks marks;
    toggleDestinationForAll(c, marks, {0, 1, 2}, 1);
    EXPECT_EQ(masksOf(c), (std::vector<int32_t>{0x00, 0x00, 0x00}));
    toggleDestinationForAll(c, marks, {0, 1, 2}, 1);
    EXPECT_EQ(masksOf(c), (std::vector<int32_t>{0x40, 0x40, 0x40}));
}

TEST(ReportsGrid, CellDoubleClick) {
    struct Case { int32_t before; int column; int32_t after; bool changed; } cases[] = {
        {0x00, 2, 0x80, true},   {0x80, 2, 0x00, true},  {0x00, 4, 0x20, true},
        {0x00, 5, 0x00, false},  // no fourth destination
        {0x00, -1, 0x00, false}, // right of the last column
        {0x00, 1, 0xE0, true},   // "Событие" of an event without destinations: all of them
        {0xE0, 1, 0x00, true},   // ... and again: none
        {0x01, 0, 0x00, true},   // a bit without a destination counts as non-empty
        {0x40, 0, 0x00, true},
    };
    for (const auto& k : cases) {
        Configuration c = grid(3, {k.before});
        EditMarks marks;
        EXPECT_EQ(toggleCell(c, marks, 0, k.column), k.changed) << k.before << " " << k.column;
        EXPECT_EQ(c.events[0].extra(), k.after) << k.before << " " << k.column;
        EXPECT_EQ(marks.eventsEdited, k.changed);
    }
    Configuration none = grid(0, {0x00});
    EditMarks marks;
    EXPECT_FALSE(toggleCell(none, marks, 0, 1));  // no destinations to tick
    EXPECT_FALSE(toggleCell(none, marks, 1, 1));  // no such event
    EXPECT_FALSE(marks.eventsEdited);
}

TEST(ReportsGrid, ChangesMarkTheChangedEventsLikeTheDialog) {
    Configuration c = grid(2, {0x00, 0x00, 0x00});
    EditMarks marks;
    toggleCell(c, marks, 2, 2);  // the zone's interval event
    EXPECT_TRUE(marks.zoneEventsEdited[0]);
    EXPECT_FALSE(marks.eventsEdited);

    EditMarks header;
    c.events[0].extra() = 0x40;
    toggleDestinationForAll(c, header, {0, 1}, 1);  // only event 0 changes
    EXPECT_TRUE(header.eventsEdited);
    EXPECT_FALSE(header.zoneEventsEdited[0]);
}
