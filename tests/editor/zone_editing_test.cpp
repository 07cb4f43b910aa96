// Editing a zone: kind and interval type changes with the reset question, the interval menu,
// the default intervals, and the typed values of the zone boxes.
#include <cstring>

#include <gtest/gtest.h>

#include "core/app/configuration.h"
#include "core/app/text.h"
#include "core/editor/relays.h"
#include "core/editor/zones.h"
#include "tests/app/fixture_catalogue.h"

namespace orl {
namespace {

using namespace zones;
using test::ScratchDir;

// The editor works in cp1251. u turns its results into UTF-8 for comparison with the literals, and
// cp turns typed UTF-8 into cp1251 input.
std::string u(const std::string& cp1251) { return toUtf8(cp1251); }
std::string cp(const std::string& utf8) { return toCp1251(utf8); }

// Answers the reset question and remembers what it was asked.
struct Answer {
    // ok is what the question answers; asked counts the calls and question keeps the last text.
    bool ok = true;
    int asked = 0;
    std::string question;
    // The callback captures this, so it reads and writes the fields of whichever Answer object
    // sits at that address when it is called.
    ConfirmReset fn() {
        return [this](const std::string& q) {
            ++asked;
            question = q;
            return ok;
        };
    }
};

// Members are initialised in declaration order, so dir exists before cat writes the fixture
// catalogue into it. SetUp then fills c from that catalogue, leaving marks empty and answer set to
// accept.
class ZoneEditing : public ::testing::Test {
protected:
    ScratchDir dir;
    Catalogue cat = test::writeFixtureCatalogue(dir);
    Configuration c;
    EditMarks marks;
    Answer answer;
    void SetUp() override { NewConfiguration(c, cat); }

    // The zone's block is laid out for its type: the interval events carry the zone's names.
    void expectBlockOf(int zone) {
        // Checks the block against the zone's type and kind. A type with n values gives n - 1
        // named events, taken from pairs[1] to pairs[n - 1] in the kind's state column. The
        // remaining slots up to blockSize carry the undefined name.
        const int first = c.general.zoneFirstIntervalEvent[zone];
        const int n = zoneValueCount(c, zone);
        const ZoneState state = stateOf(kindOf(c, zone));
        const int type = c.general.zoneIntervalDef[zone];
        for (int k = 1; k <= blockSize(c, zone); ++k) {
            const std::string name = k < n ? "Шлейф" + std::to_string(zone + 1) + ": " +
                                                 u(c.intervalDescriptions[type].pairs[k][state].name)
                                           : "Событие неопределено";
            EXPECT_EQ(u(c.events[first + k - 1].name()), name) << "zone " << zone << " value " << k;
        }
        // Zone index 3 is the last zone, so no following own event index is checked for it.
        if (zone < 3) {
            EXPECT_EQ(c.general.zoneEventIndex[zone + 1], first + blockSize(c, zone));
        }
    }
};

// Fire is offered only on zone indices 2 and 3, and an index outside 0..3 gets an empty menu.
// changeKind to Fire on zones 0 and 1, and on out-of-range indices, must return false and leave
// the events and the general block unchanged.
TEST_F(ZoneEditing, KindMenuOffersFireOnlyOnZones3And4) {
    EXPECT_EQ(kindMenu(0), (std::vector{ZoneKind::Control, ZoneKind::Guard}));
    EXPECT_EQ(kindMenu(1), (std::vector{ZoneKind::Control, ZoneKind::Guard}));
    EXPECT_EQ(kindMenu(2), (std::vector{ZoneKind::Control, ZoneKind::Guard, ZoneKind::Fire}));
    EXPECT_EQ(kindMenu(3), (std::vector{ZoneKind::Control, ZoneKind::Guard, ZoneKind::Fire}));
    EXPECT_TRUE(kindMenu(4).empty());
    // The core refuses a fire zone 1 or 2 whoever asks.
    const auto before = c;
    for (int z : {0, 1, -1, 4}) EXPECT_FALSE(changeKind(c, marks, z, ZoneKind::Fire, answer.fn()));
    EXPECT_EQ(c.events, before.events);
    // memcmp checks every byte of the general block, not just the zone fields.
    EXPECT_EQ(std::memcmp(&c.general, &before.general, sizeof c.general), 0);
}

// Each case starts from a new table with the zone made a guard zone, delays 77 and 99, all masks
// 0x0F, and latch, rearm and relay entries set. Guard sets delays 15 and 30, fire sets 8 and 8,
// and control keeps 77 and 99. The interval type depends on zone and kind: guard on zone 1 gives
// type 1, on zone 3 gives type 4.
TEST_F(ZoneEditing, KindChangeSetsTypeDelaysFlagsAndMasks) {
    struct Case {
        int zone;
        ZoneKind kind;
        uint8_t mode, type, entry, exit;
    } cases[] = {
        {1, ZoneKind::Guard, 0x04, 1, 15, 30},   {3, ZoneKind::Guard, 0x04, 4, 15, 30},
        {2, ZoneKind::Fire, 0x05, 3, 8, 8},      {0, ZoneKind::Control, 0x18, 2, 77, 99},
        {2, ZoneKind::Control, 0x18, 5, 77, 99},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.zone);
        NewConfiguration(c, cat);
        auto& g = c.general;
        // Every zone starts in guard mode, so the guard cases show that choosing the current kind
        // still resets the zone.
        g.zoneMode[k.zone] = 0x04;
        g.zoneEntryDelay[k.zone] = 77;
        g.zoneExitDelay[k.zone] = 99;
        for (auto& m : g.zoneCommonMask) m = 0x0F;
        latchCode(c, k.zone) = 0xC1;
        rearmCode(c, k.zone) = 0x5D;
        // The next zone, (zone + 1) % 4, holds a latch code and a relay list that must survive the
        // change.
        latchCode(c, (k.zone + 1) % 4) = 0x42;
        c.relayEvents[0][k.zone].resize(2);
        c.relayEvents[1][(k.zone + 1) % 4].resize(1);
        // Cleared so the later check proves that changeKind itself sets the rebuild flag.
        c.eventsNeedRebuild = false;

        ASSERT_TRUE(changeKind(c, marks, k.zone, k.kind, answer.fn()));
        EXPECT_EQ(answer.asked, 0);  // nothing edited: no question
        EXPECT_EQ(g.zoneMode[k.zone], k.mode);
        EXPECT_EQ(g.zoneIntervalDef[k.zone], k.type);
        EXPECT_EQ(g.zoneEntryDelay[k.zone], k.entry);
        EXPECT_EQ(g.zoneExitDelay[k.zone], k.exit);
        EXPECT_EQ(latchCode(c, k.zone), 0);
        EXPECT_EQ(rearmCode(c, k.zone), 0);
        EXPECT_EQ(latchCode(c, (k.zone + 1) % 4), 0x42);
        // The zone leaves every mask (its own included, which held its exit delay switch).
        for (int z = 0; z < kZones; ++z)
            EXPECT_EQ(g.zoneCommonMask[z], z == k.zone ? 0 : (0x0F & ~(1 << (3 - k.zone))));
        EXPECT_TRUE(c.relayEvents[0][k.zone].empty());
        EXPECT_EQ(c.relayEvents[1][(k.zone + 1) % 4].size(), 1u);
        EXPECT_TRUE(c.eventsNeedRebuild);
        expectBlockOf(k.zone);
        // The caption is "Шлейф ", the 1-based zone number and kindText of the new kind.
        EXPECT_EQ(zoneCaption(c, k.zone),
                  "Шлейф " + std::to_string(k.zone + 1) + kindText(k.kind));
    }
}

// Marks on zone index 2 (named Шлейф3) make both changeKind and changeIntervalType ask once. The
// question lists the relay line before the events line. A refusal leaves events, relay lists, the
// general block and the marks unchanged.
TEST_F(ZoneEditing, EditedZonesAskAndCancelKeepsEverything) {
    struct Case {
        bool relay, events;
        const char* question;
    } cases[] = {
        {true, false, "Следующие параметры будут установленны по умолчанию:\n   Шлейф3: параметры реле"},
        {false, true, "Следующие параметры будут установленны по умолчанию:\n   Шлейф3: параметры событий"},
        {true, true, "Следующие параметры будут установленны по умолчанию:\n   Шлейф3: параметры реле"
                     "\n   Шлейф3: параметры событий"},
    };
    for (const auto& k : cases) {
        NewConfiguration(c, cat);
        marks.clear();
        marks.zoneRelayEdited[2] = k.relay;
        marks.zoneEventsEdited[2] = k.events;
        marks.zoneRelayEdited[1] = true;  // another zone's marks are not asked about
        c.relayEvents[0][2].resize(3);
        const Configuration before = c;

        for (bool kindChange : {true, false}) {
            // A fresh Answer per attempt makes asked count exactly this one call.
            answer = Answer{};
            answer.ok = false;
            const bool changed = kindChange ? changeKind(c, marks, 2, ZoneKind::Fire, answer.fn())
                                            : changeIntervalType(c, marks, 2, 3, answer.fn());
            EXPECT_FALSE(changed);
            EXPECT_EQ(answer.asked, 1);
            EXPECT_EQ(answer.question, k.question);
            EXPECT_EQ(c.events, before.events);
            EXPECT_EQ(c.relayEvents, before.relayEvents);
            EXPECT_EQ(std::memcmp(&c.general, &before.general, sizeof c.general), 0);
            EXPECT_EQ(marks.zoneRelayEdited[2], k.relay);
            EXPECT_EQ(marks.zoneEventsEdited[2], k.events);
        }

        // Accepting applies the change, clears only zone 2's marks and empties its relay list. The
        // next change then goes ahead without asking, so asked stays 1.
        answer = Answer{};
        EXPECT_TRUE(changeKind(c, marks, 2, ZoneKind::Fire, answer.fn()));
        EXPECT_EQ(answer.asked, 1);
        EXPECT_FALSE(marks.zoneRelayEdited[2] || marks.zoneEventsEdited[2]);
        EXPECT_TRUE(marks.zoneRelayEdited[1]);
        EXPECT_TRUE(c.relayEvents[0][2].empty());
        // Accepted once, the next change goes ahead without a question.
        EXPECT_TRUE(changeIntervalType(c, marks, 2, 0, answer.fn()));
        EXPECT_EQ(answer.asked, 1);
    }
    // Without a way to ask, an edited zone is left alone.
    marks.zoneEventsEdited[0] = true;
    // Zone 0 keeps mode 0x18, the control mode of a new table.
    EXPECT_FALSE(changeKind(c, marks, 0, ZoneKind::Guard, nullptr));
    EXPECT_EQ(c.general.zoneMode[0], 0x18);
}

TEST_F(ZoneEditing, RelayEntriesAddedOnTheRelaysPageMakeTheZoneAsk) {
    // The fourth argument selects the zone group, so this entry marks zone index 3 alone.
    relays::toggleEntry(c, marks, 1, 3, 22);
    EXPECT_FALSE(resetQuestion(marks, 3).empty());
    EXPECT_TRUE(resetQuestion(marks, 2).empty());
    relays::toggleEntry(c, marks, 0, relays::kCommonGroup, 40);  // common events: no zone
    // Zone 3 is left out because the first toggle already marked it. An entry in the common group
    // marks none of the others.
    for (int z = 0; z < 3; ++z) EXPECT_TRUE(resetQuestion(marks, z).empty());
}

TEST_F(ZoneEditing, IntervalChangeRebuildsTheBlockAndKeepsOtherZones) {
    // Zone 4's events are copied by value, so each check sees that they moved intact, whatever
    // their new index.
    const auto zone4 = std::vector<EventRecord>(c.events.begin() + c.general.zoneEventIndex[3],
                                                c.events.end());
    // 3 -> 6 values on zone 2: three extra events; back to one value: only undefined events.
    for (int type : {3, 4, 1, 2}) {
        SCOPED_TRACE(type);
        ASSERT_TRUE(changeIntervalType(c, marks, 1, type, answer.fn()));
        EXPECT_EQ(c.general.zoneIntervalDef[1], type);
        expectBlockOf(1);
        EXPECT_EQ(std::vector<EventRecord>(c.events.begin() + c.general.zoneEventIndex[3],
                                           c.events.end()),
                  zone4);
    }
    // A type index beyond the list is refused and changes nothing.
    const auto events = c.events;
    // The valid indices are 0 to size - 1. Both the index equal to the size and -1 are refused.
    EXPECT_FALSE(changeIntervalType(c, marks, 1, int(c.intervalDefs.size()), answer.fn()));
    EXPECT_FALSE(changeIntervalType(c, marks, 1, -1, answer.fn()));
    EXPECT_EQ(c.events, events);
}

// All zones are switched to type 3 and a relay list, a description name and an event name are
// altered. loadDefaultIntervals must restore the definitions, descriptions, events, types and own
// indices of a new table. It empties the zone relay lists but keeps the common group at index
// kZones.
TEST_F(ZoneEditing, DefaultIntervalsRestoreTheNewTable) {
    Configuration fresh;
    NewConfiguration(fresh, cat);
    for (int z = 0; z < kZones; ++z) ASSERT_TRUE(changeIntervalType(c, marks, z, 3, answer.fn()));
    c.relayEvents[1][2].resize(1);
    c.relayEvents[1][kZones].resize(1);
    c.intervalDescriptions[1].name = "x";  // the list comes back from the catalogue
    c.events[c.general.zoneEventIndex[1]].name() = "x";
    loadDefaultIntervals(c, cat);
    EXPECT_EQ(c.intervalDefs, fresh.intervalDefs);
    EXPECT_EQ(c.intervalDescriptions, fresh.intervalDescriptions);
    EXPECT_EQ(c.events, fresh.events);
    for (int z = 0; z < kZones; ++z) {
        EXPECT_EQ(c.general.zoneIntervalDef[z], fresh.general.zoneIntervalDef[z]);
        EXPECT_EQ(c.general.zoneEventIndex[z], fresh.general.zoneEventIndex[z]);
    }
    EXPECT_TRUE(c.relayEvents[1][2].empty());
    EXPECT_EQ(c.relayEvents[1][kZones].size(), 1u);  // the common events stay
}

TEST(IntervalMenu, FiltersByKindAndZoneGroup) {
    Configuration c;
    // flags: bit 0 fire, 1 guard, 2 control input, 4 zones 3-4, 5 every zone, 6 from the device
    const int flags[] = {0x27, 0x02, 0x12, 0x22, 0x04, 0x15, 0x41, 0x00};
    for (int f : flags) {
        ItemRecord def;
        def.v[Item::IntervalCount] = 1;
        IntervalDescription d;
        d.flags = f;
        c.intervalDefs.push_back(def);
        c.intervalDescriptions.push_back(d);
    }
    struct Case {
        int zone;
        uint8_t mode;
        std::vector<int> types;
    } cases[] = {
        {0, 0x04, {0, 1, 3}},  {3, 0x04, {0, 2, 3}}, {1, 0x18, {0, 4}},
        {2, 0x18, {0, 5}},     {2, 0x05, {0, 5}},    {0, 0x05, {0, 6}},
    };
    for (const auto& k : cases) {
        c.general.zoneMode[k.zone] = k.mode;
        EXPECT_EQ(intervalMenu(c, k.zone), k.types) << k.zone << " " << int(k.mode);
    }
    // Only bit 6 marks a type from the device. Index 99 is past the list and returns false.
    EXPECT_TRUE(typeFromDevice(c, 6));
    EXPECT_FALSE(typeFromDevice(c, 0));
    EXPECT_FALSE(typeFromDevice(c, 99));
}

TEST_F(ZoneEditing, IntervalLabelAndRows) {
    // Zone 0 uses type 2 in a new table, which is why intervalDefs[2] drives its rows below.
    c.general.zoneMode[0] = 0x04;
    EXPECT_EQ(intervalLabel(c, 0), "Интервалы: Три");
    auto rows = intervalRows(c, 0);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(u(rows[1].name), "Тревога");
    EXPECT_EQ(rows[1].range, "61,120");
    EXPECT_EQ(rows[2].range, "121,255");
    // Hiding the values blanks the range column but keeps the rows.
    c.showIntervalValues = false;
    EXPECT_EQ(intervalRows(c, 0)[2].range, "");

    // A type index beyond the list, and broken definitions: no rows beyond what is there.
    c.general.zoneIntervalDef[1] = 200;
    EXPECT_EQ(intervalLabel(c, 1), "Ощибка: интервал не определён");
    EXPECT_TRUE(intervalRows(c, 1).empty());
    c.intervalDefs[2].v[Item::IntervalCount] = 0;
    EXPECT_TRUE(intervalRows(c, 0).empty());
    c.intervalDefs[2].v[Item::IntervalCount] = 40;
    // An interval count of 40 is capped at eight rows.
    EXPECT_EQ(intervalRows(c, 0).size(), 8u);
    c.intervalDescriptions.pop_back();  // descriptions shorter than the definitions
    // The last definition now has no description, so it counts as undefined.
    c.general.zoneIntervalDef[1] = static_cast<uint8_t>(c.intervalDefs.size() - 1);
    EXPECT_EQ(intervalLabel(c, 1), "Ощибка: интервал не определён");
    EXPECT_TRUE(intervalRows(c, 1).empty());
}

TEST(ZoneBoxes, ReactionTime) {
    struct Case {
        const char* typed;
        uint8_t stored, result;
    } cases[] = {
        {"30", 8, 0},  {"0", 8, 1},     {"1600", 8, 8},  {"1550", 8, 8}, {"1549", 8, 30},
        {"750", 1, 15}, {"99 мс.", 1, 1}, {"", 5, 5},     {"мс", 5, 5},   {"100", 1, 2},
    };
    // One stored unit is 50 ms: "750" gives 750 / 50 = 15 and "99 мс." truncates to 1. Text with
    // no digits keeps the stored value.
    for (const auto& k : cases)
        EXPECT_EQ(applyReactionText(cp(k.typed), k.stored), k.result) << k.typed;
    EXPECT_EQ(reactionTimeText(0), "0 мс.");
    EXPECT_EQ(reactionTimeText(1), "50 мс.");
    // Each preset converts to a value that shows as the same preset text.
    for (const auto& preset : reactionPresets())
        EXPECT_EQ(reactionTimeText(applyReactionText(cp(preset), 3)), preset);
    EXPECT_TRUE(reactionKeyAllowed('7'));
    // Digits and character code 8 are accepted; '-' and letters are refused.
    EXPECT_TRUE(reactionKeyAllowed(8));
    EXPECT_FALSE(reactionKeyAllowed('-'));
    EXPECT_FALSE(reactionKeyAllowed(U'м'));
}

TEST(ZoneBoxes, Delays) {
    struct Case {
        const char* typed;
        uint8_t result;
    } cases[] = {{"45", 45}, {"0", 9}, {"256", 9}, {"255 секунд", 255}, {"сек", 9}, {" 7", 7}};
    // Delays are whole seconds from 1 to 255. Zero, 256 or text with no number keep the stored 9,
    // while leading spaces and trailing words are accepted.
    for (const auto& k : cases) EXPECT_EQ(applyDelayText(cp(k.typed), 9), k.result) << k.typed;
    EXPECT_EQ(delayText(1), "1 секунда");
    EXPECT_EQ(delayText(22), "22 секунды");
    for (const auto& preset : delayPresets()) EXPECT_EQ(delayText(applyDelayText(cp(preset), 9)), preset);
    for (const auto& preset : fireDelayPresets())
        EXPECT_EQ(delayText(applyDelayText(cp(preset), 9)), preset);
}

TEST(ZoneBoxes, LatchAndRearmCodes) {
    const char* latin30 = "через 30 c\xd0\xb5\xd0\xba";  // Latin c, Cyrillic е and к
    struct Case {
        std::string typed;
        TimeCode which;
        uint8_t stored, code;
        const char* shown;
    } cases[] = {
        {"на 2 мин", TimeCode::Latch, 0, 0xC1, " на 2 мин"},
        {latin30, TimeCode::Rearm, 0, 0x5D, "30 сек"},
        {"через 30 сек", TimeCode::Rearm, 0, 0x5D, "30 сек"},
        {"нет", TimeCode::Latch, 0xC1, 0, "нет"},
        {"до снятия", TimeCode::Latch, 0, 255, "до снятия"},
        {"отключено", TimeCode::Rearm, 0x5D, 0, "отключено"},
        {"на 0 мин", TimeCode::Latch, 0xC1, 0, "нет"},
        {"100 сек", TimeCode::Latch, 0, 0x7D, " на 62 сек"},
        {"62 мин", TimeCode::Rearm, 0, 0xFD, "62 мин"},
        {"1 c", TimeCode::Rearm, 0, 0x40, "1 сек"},
        {"мин", TimeCode::Latch, 0xC1, 0xC1, " на 2 мин"},  // no count: the stored code stays
        {"5", TimeCode::Latch, 0, 0xC4, " на 5 мин"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.typed);
        const uint8_t code = applyTimeCodeText(cp(k.typed), k.stored, k.which);
        EXPECT_EQ(code, k.code);
        EXPECT_EQ(timeCodeText(code, k.which), k.shown);
    }
    // Every preset reads back as itself.
    for (const auto& p : latchPresets()) {
        // Each preset goes to a code and back through its displayed text, starting from stored 7,
        // and must give the same code.
        const uint8_t code = applyTimeCodeText(cp(p), 7, TimeCode::Latch);
        EXPECT_EQ(applyTimeCodeText(cp(timeCodeText(code, TimeCode::Latch)), 7, TimeCode::Latch), code)
            << p;
    }
    for (const auto& p : rearmPresets()) {
        const uint8_t code = applyTimeCodeText(cp(p), 7, TimeCode::Rearm);
        EXPECT_EQ(applyTimeCodeText(cp(timeCodeText(code, TimeCode::Rearm)), 7, TimeCode::Rearm), code)
            << p;
    }
    // A stored code from the device with every count bit set shows 64, not 0.
    EXPECT_EQ(timeCodeText(0x7F, TimeCode::Rearm), "64 сек");
}

TEST_F(ZoneEditing, FlagAndMaskBoxes) {
    setZoneFlag(c, 2, 6, true);
    setZoneFlag(c, 2, 3, false);
    // Bit 6 adds 0x40 and clearing bit 3 removes 0x08 from the control mode 0x18, giving 0x50.
    EXPECT_EQ(c.general.zoneMode[2], 0x18 - 0x08 + 0x40);
    setZoneFlag(c, 2, 8, true);  // no such bit
    setZoneFlag(c, 5, 1, true);  // no such zone
    EXPECT_EQ(c.general.zoneMode[2], 0x50);
    c.eventsNeedRebuild = false;
    // The separate norm event sets bit 5, so 0x18 becomes 0x38, and the zone's events must be
    // rebuilt.
    setSeparateNormEvent(c, 0, true);
    EXPECT_EQ(c.general.zoneMode[0], 0x38);
    EXPECT_TRUE(c.eventsNeedRebuild);
    // Of these three requests only two bits end up set in zone 1's mask, giving 0x0C.
    setCommonMaskBit(c, 1, ownMaskBit(1), true);
    setCommonMaskBit(c, 1, 3, true);
    setCommonMaskBit(c, 1, 4, true);
    EXPECT_EQ(c.general.zoneCommonMask[1], 0x0C);
}

}  // namespace
}  // namespace orl
