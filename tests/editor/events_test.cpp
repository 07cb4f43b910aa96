// The events list and the event parameters dialog: number forms, the filter, the rows, what the
// dialog shows, its edits and the edited marks they set, and the destination masks.
#include <gtest/gtest.h>

#include "core/app/text.h"
#include "core/device/variable_tables.h"
#include "core/editor/events.h"

using namespace orl;
using namespace orl::events;

namespace {

// Count of common events at the start of the catalogue; these are listed whatever the zone
// settings.
constexpr int kCommon = 2;

// An interval type whose IntervalCount is its number of values; a zone of that type lists count −
// 1 interval events after its own event, so counts 1, 3 and 4 give 0, 2 and 3 events.
ItemRecord intervalType(int values) {
    ItemRecord r;
    r.v[Item::IntervalCount] = values;
    return r;
}

// Two common events, then four zone blocks:
//   zone 1: own 2, interval events 3 4      (type 1, three values)
//   zone 2: own 5, block 6 7 with no values (type 0, one value), a control input with its own
//           "normal" event
//   zone 3: own 8, interval events 9 10 11  (type 2, four values)
//   zone 4: own 12, interval events 13 14, spare 15 (type 1); a fire zone with bit 5 set
Configuration layout() {
    Configuration c;
    c.intervalDefs = {intervalType(1), intervalType(3), intervalType(4)};
    c.events.resize(16);
    for (std::size_t i = 0; i < c.events.size(); ++i)
        c.events[i].name() = toCp1251("Событие ") + std::to_string(i);
    auto& g = c.general;
    // Zone modes decide whether a zone's own event is listed; of these four, only zone 2's 0x38
    // lets it through.
    const uint8_t own[4] = {2, 5, 8, 12}, type[4] = {1, 0, 2, 1}, mode[4] = {0x18, 0x38, 0x04, 0x25};
    for (int z = 0; z < 4; ++z) {
        g.zoneEventIndex[z] = own[z];
        // Each zone's interval block starts right after its own event.
        g.zoneFirstIntervalEvent[z] = static_cast<uint8_t>(own[z] + 1);
        g.zoneIntervalDef[z] = type[z];
        g.zoneMode[z] = mode[z];
    }
    return c;
}

// Either one telephone with a number and a nonzero format, or no telephones at all;
// DeviceDestinationMask gives device slots only to the former.
Destination dest(const char* name, bool withPhone = true) {
    Destination d;
    d.name = toCp1251(name);
    if (withPhone) {
        Phone p;
        p.phoneNumber = "123";
        p.formats = 0x10;
        d.phones.push_back(p);
    }
    return d;
}

}  // namespace

TEST(EventNumberForms, ThreeAndTwoDigits) {
    struct Case { int32_t n; const char* three; const char* two; } cases[] = {
        {0, "000", "00"}, {5, "005", "05"},     {9, "009", "09"},       {10, "010", "10"},
        {42, "042", "42"}, {99, "099", "99"},   {100, "100", "100"},    {123, "123", "123"},
        {999, "999", "999"}, {1234, "1234", "1234"}, {-5, "-5", "-5"},
    };
    // Numbers are zero-padded to three or two digits; longer numbers and negatives are printed as
    // they are.
    for (const auto& k : cases) {
        EXPECT_EQ(threeDigits(k.n), k.three) << k.n;
        EXPECT_EQ(twoDigits(k.n), k.two) << k.n;
    }
}

TEST(EventFilter, ListsWhatTheZoneSettingsUse) {
    const Configuration c = layout();
    // Per event: listed with the filter on, and the zone whose interval events hold it.
    struct Case { int i; bool listed; int zone; } cases[] = {
        {0, true, -1},  {1, true, -1},                    // common events
        {2, false, -1}, {3, true, 0},  {4, true, 0},      // zone 1
        {5, true, -1},  {6, false, -1}, {7, false, -1},   // zone 2: own "normal" event only
        {8, false, -1}, {9, true, 2},  {10, true, 2}, {11, true, 2},
        {12, false, -1}, {13, true, 3}, {14, true, 3}, {15, false, -1},  // fire: own not listed
    };
    // Interval events are listed and belong to their zone, while an own event depends on the zone
    // mode; zone 2's block lists nothing because its type has one value.
    for (const auto& k : cases) {
        EXPECT_EQ(passesFilter(c, kCommon, k.i), k.listed) << k.i;
        EXPECT_EQ(zoneOfEvent(c, k.i), k.zone) << k.i;
    }
    EXPECT_EQ(listedEvents(c, kCommon, true), (std::vector<int>{0, 1, 3, 4, 5, 9, 10, 11, 13, 14}));
    // With the filter off, every event is listed.
    EXPECT_EQ(listedEvents(c, kCommon, false).size(), c.events.size());
}

TEST(EventFilter, OwnEventNeedsAControlInputWithItsOwnNormalEvent) {
    struct Case { uint8_t mode; bool listed; } cases[] = {
        {0x38, true}, {0x30, true}, {0x18, false}, {0x28, false}, {0x31, false}, {0x24, false},
    };
    // Only modes 0x38 and 0x30 let zone 2's own event 5 through.
    for (const auto& k : cases) {
        Configuration c = layout();
        c.general.zoneMode[1] = k.mode;
        EXPECT_EQ(passesFilter(c, kCommon, 5), k.listed) << int(k.mode);
    }
}

TEST(EventFilter, EveryCatalogueEventWhateverTheZones) {
    Configuration c = layout();
    for (int z = 0; z < 4; ++z) c.general.zoneIntervalDef[z] = 0;  // no interval events at all
    // Type 0 has one value, so no zone lists interval events; only the common events and zone 2's
    // own event remain.
    EXPECT_EQ(listedEvents(c, kCommon, true), (std::vector<int>{0, 1, 5}));
    // More catalogue events than the table holds: all of them, nothing beyond.
    EXPECT_EQ(listedEvents(c, 40, true).size(), c.events.size());
}

TEST(EventFilter, IndicesAndTypesBeyondTheListsAreHarmless) {
    Configuration c = layout();
    c.general.zoneIntervalDef[0] = 200;          // no such interval type
    c.general.zoneFirstIntervalEvent[2] = 250;   // block beyond the table
    c.intervalDefs[2].v[Item::IntervalCount] = 99;  // counts are taken as at most 8
    c.general.zoneFirstIntervalEvent[3] = 14;
    // Zone 1's unknown type and zone 3's out-of-range block list nothing, so the count of 99 for
    // type 2 never comes into play; zone 4 now starts at 14, and its two interval events are 14
    // and 15.
    const auto listed = listedEvents(c, kCommon, true);
    EXPECT_EQ(listed, (std::vector<int>{0, 1, 5, 14, 15}));
    // Event 3 no longer lies in any zone, and a negative index belongs to none.
    EXPECT_EQ(zoneOfEvent(c, 3), -1);
    EXPECT_EQ(zoneOfEvent(c, -1), -1);
    // The index cell of a row beyond the table is empty.
    EXPECT_EQ(rowCells(c, 16)[ColIndex], "");
}

TEST(EventList, RowCells) {
    Configuration c = layout();
    EventRecord& e = c.events[3];
    e.eventCode() = 7;
    e.group() = 3;
    e.zone() = 42;
    e.qualifier() = 0x40;
    e.nibbleHigh() = 2;
    e.smsTextB() = 1;
    e.extra() = 0x01;
    // Code, group and zone are zero-padded to 3, 2 and 3 digits; setting only 0x40 in the
    // qualifier, the restore-side voice and SMS values and one mask bit is enough for Есть in each
    // of the last four columns, even with no destinations configured.
    const auto cells = rowCells(c, 3);
    const std::array<std::string, 9> expected = {"3", "Событие 3", "007", "03", "042",
                                                 "Есть", "Есть", "Есть", "Есть"};
    EXPECT_EQ(cells, expected);
    // Event 4 has none of these set, so each of those columns shows Нет.
    const auto empty = rowCells(c, 4);
    EXPECT_EQ(empty[ColRestore], "Нет");
    EXPECT_EQ(empty[ColVoice], "Нет");
    EXPECT_EQ(empty[ColSms], "Нет");
    EXPECT_EQ(empty[ColDestinations], "Нет");
    EXPECT_STREQ(filterActionCaption(true), "Показывать все события");
    EXPECT_STREQ(filterActionCaption(false), "Показывать отфильтрованные события");
    EXPECT_STREQ(listColumns()[ColDestinations].caption, "Привязка");
    EXPECT_EQ(listColumns()[ColName].width, 220);
}

TEST(EventDialog, ContentOfAnEvent) {
    Configuration c = layout();
    ItemRecord sub1, sub2, s1, s2;
    sub1.text = toCp1251("Тревога");
    sub2.text = toCp1251("Норма");
    c.smsSubstrings = {sub1, sub2};
    s1.text = toCp1251("Шлейф %r[1] %(insEvZone)");
    s2.text = "Test";
    c.smsStrings = {s1, s2};
    c.destinations = {dest("Охрана"), dest("Дом", false), dest("Дача")};
    EventRecord& e = c.events[9];
    e.name() = toCp1251("Шлейф3: Обрыв");
    e.eventCode() = 131;
    e.group() = 3;
    e.zone() = 7;
    e.qualifier() = 0x41;
    e.nibbleLow() = 16;
    e.nibbleHigh() = 0;
    e.smsTextA() = 1;
    e.smsTextB() = 2;
    e.extra() = 0xA0;

    const DialogContent d = dialogContent(c, 9);
    EXPECT_EQ(d.caption, "Параметры события: Шлейф3: Обрыв");
    EXPECT_EQ(d.code, "131");
    EXPECT_EQ(d.group, "3");
    EXPECT_EQ(d.zone, "7");
    // Restore item 0 goes with the 0x40 bit of qualifier 0x41 being set.
    EXPECT_EQ(d.restoreItem, 0);
    EXPECT_EQ(d.voiceNewItem, 16);
    EXPECT_EQ(d.voiceRestoreItem, 0);
    // Both SMS lists start with Нет; %r[1] becomes Тревога in the new-event list and Норма in the
    // restore list, and %(insEvZone) is shown as zzz.
    EXPECT_EQ(d.smsNewItems, (std::vector<std::string>{"Нет", "Шлейф Тревога zzz", "Test"}));
    EXPECT_EQ(d.smsRestoreItems, (std::vector<std::string>{"Нет", "Шлейф Норма zzz", "Test"}));
    EXPECT_EQ(d.smsNewItem, 1);
    EXPECT_EQ(d.smsRestoreItem, 2);
    EXPECT_EQ(d.destinationNames, (std::vector<std::string>{"Охрана", "Дом", "Дача"}));
    // Mask 0xA0 has bits 7 and 5, the first and third list positions; Дом has no telephone but
    // still keeps its place in the list.
    EXPECT_EQ(d.destinationTicked, (std::vector<bool>{true, false, true}));
    // Voice items are нет followed by 1 to 16, so a stored voice value is its own item index.
    EXPECT_EQ(voiceItems().size(), 17u);
    EXPECT_EQ(voiceItems().front(), "нет");
    EXPECT_EQ(voiceItems().back(), "16");
}

TEST(EventDialog, StoredValuesWithoutAnItemSelectNothing) {
    Configuration c = layout();
    EventRecord& e = c.events[0];
    e.nibbleLow() = 17;
    e.nibbleHigh() = -1;
    e.smsTextA() = 3;  // no SMS strings at all
    e.smsTextB() = -2;
    const DialogContent d = dialogContent(c, 0);
    // Stored values with no matching item give -1, meaning no selection.
    EXPECT_EQ(d.voiceNewItem, -1);
    EXPECT_EQ(d.voiceRestoreItem, -1);
    EXPECT_EQ(d.smsNewItem, -1);
    EXPECT_EQ(d.smsRestoreItem, -1);
    EXPECT_EQ(d.smsNewItems, std::vector<std::string>{"Нет"});
    // An event beyond the table shows an empty dialog.
    EXPECT_EQ(dialogContent(c, 16).caption, "");
}

TEST(EventDialog, FillingIsNotAnEditAndChoosingWhatIsShownKeepsTheEvent) {
    // What the dialog shows, chosen again item by item, gives the same event: the shown items
    // and the edits agree on every field.
    struct Case { int32_t qualifier, code, group, zone, voiceNew, voiceRestore, smsA, smsB, mask; };
    const Case cases[] = {
        {0x00, 0, 0, 0, 0, 0, 0, 0, 0x00},
        {0x47, 999, 99, 999, 16, 1, 2, 1, 0xA0},
        {0x40, 5, 7, 42, 3, 16, 0, 2, 0xE0},
    };
    for (const auto& k : cases) {
        Configuration c = layout();
        c.destinations = {dest("A"), dest("B"), dest("C")};
        c.smsStrings.resize(2);
        EventRecord& e = c.events[9];
        e.qualifier() = k.qualifier;
        e.eventCode() = k.code;
        e.group() = k.group;
        e.zone() = k.zone;
        e.nibbleLow() = k.voiceNew;
        e.nibbleHigh() = k.voiceRestore;
        e.smsTextA() = k.smsA;
        e.smsTextB() = k.smsB;
        e.extra() = k.mask;
        const EventRecord before = e;
        EditMarks marks;
        const DialogContent d = dialogContent(c, 9);
        // Building the dialog content sets no mark.
        EXPECT_FALSE(marks.zoneEventsEdited[2]);
        // Writing each shown value back through its setter must leave the event equal to its saved
        // copy.
        setNumber(c, marks, 9, NumberField::Code, d.code);
        setNumber(c, marks, 9, NumberField::Group, d.group);
        setNumber(c, marks, 9, NumberField::Zone, d.zone);
        setRestoreItem(c, marks, 9, d.restoreItem);
        setVoiceItem(c, marks, 9, false, d.voiceNewItem);
        setVoiceItem(c, marks, 9, true, d.voiceRestoreItem);
        setSmsItem(c, marks, 9, false, d.smsNewItem);
        setSmsItem(c, marks, 9, true, d.smsRestoreItem);
        for (std::size_t i = 0; i < d.destinationTicked.size(); ++i)
            setDestination(c, marks, 9, int(i), d.destinationTicked[i]);
        EXPECT_EQ(c.events[9], before) << k.code;
    }
}

TEST(EventDialog, EveryEditMarksTheEventsZoneOrTheGeneralMark) {
    using Edit = bool (*)(Configuration&, EditMarks&, int);
    const std::pair<const char*, Edit> edits[] = {
        {"code", [](Configuration& c, EditMarks& m, int i) {
             return setNumber(c, m, i, NumberField::Code, "12");
         }},
        {"restore", [](Configuration& c, EditMarks& m, int i) { return setRestoreItem(c, m, i, 0); }},
        {"voice", [](Configuration& c, EditMarks& m, int i) { return setVoiceItem(c, m, i, true, 3); }},
        {"sms", [](Configuration& c, EditMarks& m, int i) { return setSmsItem(c, m, i, false, 0); }},
        {"destination",
         [](Configuration& c, EditMarks& m, int i) { return setDestination(c, m, i, 2, true); }},
    };
    // Event -> the zone mark it sets (-1: the general mark).
    const std::pair<int, int> events[] = {{0, -1}, {2, -1}, {4, 0}, {5, -1}, {7, -1},
                                          {11, 2}, {13, 3}, {15, -1}};
    // Only events inside a zone's listed interval block mark that zone; common events, own events,
    // zone 2's valueless block and zone 4's spare event set the general mark instead.
    for (const auto& [what, edit] : edits) {
        for (const auto& [event, zone] : events) {
            Configuration c = layout();
            EditMarks marks;
            ASSERT_TRUE(edit(c, marks, event)) << what << " " << event;
            EXPECT_EQ(marks.eventsEdited, zone < 0) << what << " " << event;
            for (int z = 0; z < 4; ++z)
                EXPECT_EQ(marks.zoneEventsEdited[z], z == zone) << what << " " << event;
        }
        // Beyond the table: nothing changes, nothing is marked.
        Configuration c = layout();
        EditMarks marks;
        EXPECT_FALSE(edit(c, marks, 16)) << what;
        EXPECT_FALSE(edit(c, marks, -1)) << what;
        EXPECT_FALSE(marks.eventsEdited);
    }
}

TEST(EventDialog, NumberFields) {
    struct Case { NumberField field; const char* text; int32_t value; } cases[] = {
        {NumberField::Code, "123", 123}, {NumberField::Code, "7", 7},
        {NumberField::Code, "1 2", 102},  // a blank position of the mask reads as 0
        {NumberField::Code, "", 0},      {NumberField::Code, "99999", 999},
        {NumberField::Group, "42", 42},  {NumberField::Group, "123", 12},
        {NumberField::Group, "a", 0},    {NumberField::Zone, "0x9", 9},
    };
    // Code reads its first three characters and group its first two, each non-digit counting as 0:
    // "99999" gives 999, group "123" gives 12, and zone "0x9" reads as 009, that is 9.
    for (const auto& k : cases) {
        Configuration c = layout();
        EditMarks marks;
        ASSERT_TRUE(setNumber(c, marks, 0, k.field, k.text));
        const EventRecord& e = c.events[0];
        const int32_t got = k.field == NumberField::Code    ? e.eventCode()
                            : k.field == NumberField::Group ? e.group()
                                                            : e.zone();
        EXPECT_EQ(got, k.value) << k.text;
    }
    // digitText shows the substitution itself: blanks and other non-digits become 0.
    EXPECT_EQ(digitText("1 2"), "102");
    EXPECT_EQ(digitText("abc"), "000");
}

TEST(EventDialog, ChoicesChangeOnlyTheirField) {
    Configuration c = layout();
    EditMarks marks;
    ItemRecord s;
    c.smsStrings = {s, s};
    EventRecord& e = c.events[0];
    e.qualifier() = 0x07;
    // Item 0 sets 0x40 in the qualifier and item 1 clears it, leaving the low bits alone; there is
    // no item 2.
    ASSERT_TRUE(setRestoreItem(c, marks, 0, 0));
    EXPECT_EQ(e.qualifier(), 0x47);
    ASSERT_TRUE(setRestoreItem(c, marks, 0, 1));
    EXPECT_EQ(e.qualifier(), 0x07);  // "Нет" clears only the restore bit
    EXPECT_FALSE(setRestoreItem(c, marks, 0, 2));

    // Voice items run from 0 to 16 on either side.
    ASSERT_TRUE(setVoiceItem(c, marks, 0, false, 16));
    ASSERT_TRUE(setVoiceItem(c, marks, 0, true, 1));
    EXPECT_EQ(e.nibbleLow(), 16);
    EXPECT_EQ(e.nibbleHigh(), 1);
    EXPECT_FALSE(setVoiceItem(c, marks, 0, false, 17));
    EXPECT_FALSE(setVoiceItem(c, marks, 0, false, -1));  // no selection keeps the value
    EXPECT_EQ(e.nibbleLow(), 16);

    // With two SMS strings the items run from 0 (Нет) to 2.
    ASSERT_TRUE(setSmsItem(c, marks, 0, false, 2));
    ASSERT_TRUE(setSmsItem(c, marks, 0, true, 1));
    EXPECT_EQ(e.smsTextA(), 2);
    EXPECT_EQ(e.smsTextB(), 1);
    EXPECT_FALSE(setSmsItem(c, marks, 0, false, 3));
    EXPECT_FALSE(setSmsItem(c, marks, 0, true, -1));
    EXPECT_EQ(e.smsTextB(), 1);
}

TEST(EventDialog, DestinationTicksChangeOneBit) {
    struct Case { int32_t before; int dest; bool on; int32_t after; } cases[] = {
        {0x00, 0, true, 0x80},   {0x80, 0, false, 0x00},  {0x00, 7, true, 0x01},
        {0xFF, 3, false, 0xEF},  {0x10, 3, true, 0x10},   {0x100, 0, true, 0x180},  // bits above stay
    };
    // Destination d owns bit 7 − d; setting a bit that is already set changes nothing, and bits
    // above the low byte stay.
    for (const auto& k : cases) {
        Configuration c = layout();
        EditMarks marks;
        c.events[0].extra() = k.before;
        ASSERT_TRUE(setDestination(c, marks, 0, k.dest, k.on));
        EXPECT_EQ(c.events[0].extra(), k.after) << k.before << " " << k.dest;
    }
    Configuration c = layout();
    EditMarks marks;
    // Positions outside 0–7 are refused and leave the mask as it was.
    EXPECT_FALSE(setDestination(c, marks, 0, 8, true));
    EXPECT_FALSE(setDestination(c, marks, 0, -1, true));
    EXPECT_EQ(c.events[0].extra(), 0);
    // Unticking the last destination leaves no destination: "Привязка" shows "Нет".
    c.events[0].extra() = 0x40;
    setDestination(c, marks, 0, 1, false);
    EXPECT_EQ(rowCells(c, 0)[ColDestinations], "Нет");
}

TEST(EventDialog, TicksCountListPositionsAndReachTheDeviceInItsNumbering) {
    // '+' a destination with phones, '-' one without: the device's table holds only those with
    // phones, so a destination behind one without phones takes an earlier device slot.
    struct Case { const char* destinations; int tick; uint8_t model; uint8_t device; } cases[] = {
        {"+++", 2, 0x20, 0x20},
        {"-++", 1, 0x40, 0x80},
        {"-++", 0, 0x80, 0x00},  // not in the device: it receives nothing there
        {"+-+", 2, 0x20, 0x40},
    };
    // The dialog's mask counts list positions, and DeviceDestinationMask renumbers it by skipping
    // destinations without telephones: in -++ position 1 is device slot 0, so 0x40 becomes 0x80,
    // and position 0 has no slot at all.
    for (const auto& k : cases) {
        Configuration c = layout();
        for (const char* d = k.destinations; *d; ++d) c.destinations.push_back(dest("A", *d == '+'));
        EditMarks marks;
        ASSERT_TRUE(setDestination(c, marks, 0, k.tick, true));
        EXPECT_EQ(c.events[0].extra(), k.model) << k.destinations << " " << k.tick;
        // The tick shows in the dialog even when the device gets no bit for it.
        EXPECT_TRUE(dialogContent(c, 0).destinationTicked[k.tick]);
        EXPECT_EQ(DeviceDestinationMask(c, static_cast<uint8_t>(c.events[0].extra())), k.device)
            << k.destinations << " " << k.tick;
    }
}
