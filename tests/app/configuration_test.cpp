// The default configuration and the window caption.
#include <cstring>

#include <gtest/gtest.h>

#include "core/app/configuration.h"
#include "core/app/text.h"
#include "fixture_catalogue.h"

namespace orl {
namespace {

using test::ScratchDir;

// Stored names go through toUtf8 before comparing, so the expectations can be written as the UTF-8
// literals of this source.
std::string u(const std::string& cp1251) { return toUtf8(cp1251); }

// Each test gets a fresh scratch folder holding the fixture catalogue. dir is declared before cat,
// so it is constructed first and exists when writeFixtureCatalogue writes into it.
class NewConfigurationTest : public ::testing::Test {
protected:
    ScratchDir dir;
    Catalogue cat = test::writeFixtureCatalogue(dir);
};

TEST_F(NewConfigurationTest, DefaultsOfEveryStep) {
    Configuration c;
    // Leftovers of an edited model must not survive.
    c.fileName = "old.dat";
    c.programmedStamp = "01.01.2020";
    c.ownNumber = "123";
    c.simPin = "1111";
    c.general.zoneMode[2] = 0x05;
    c.general.gsmFlags = 0xFF;
    c.destinations.resize(3);
    c.relayEvents[1][4].resize(2);
    c.timeEntries.resize(4);
    c.users.resize(5);
    c.voiceCapacity = 1000;
    c.relayParamsChanged[2] = true;
    c.eventParamsChanged[1] = true;
    // Both flags are set false here, so the true values checked after NewConfiguration can only
    // come from it.
    c.zonesNeedRebuild = false;
    c.eventFilter = false;
    c.addressTableAddress = 0x1234;
    c.addressTable.emplace();
    (*c.addressTable)[0] = 7;

    NewConfiguration(c, cat);

    const GeneralBlock& g = c.general;
    EXPECT_EQ(c.fileName, "default");
    EXPECT_EQ(c.programmedStamp, "");
    EXPECT_EQ(c.voiceCapacity, -1);
    EXPECT_TRUE(c.zonesNeedRebuild && c.eventsNeedRebuild && c.destinationsNeedRebuild);
    EXPECT_TRUE(c.showDestinationDialog);
    EXPECT_TRUE(c.eventFilter);
    // Only entries 1 and 2 were set above, yet every one of the five entries of both arrays must
    // read false.
    for (int z = 0; z < 5; ++z) {
        EXPECT_FALSE(c.relayParamsChanged[z]);
        EXPECT_FALSE(c.eventParamsChanged[z]);
    }
    EXPECT_EQ(c.simPin, "");
    EXPECT_EQ(c.spareCode, "24681357");
    EXPECT_EQ(c.deviceAddress, "0000");
    EXPECT_EQ(g.testPeriod1, 0);
    EXPECT_EQ(g.testPeriod2, 0);
    EXPECT_EQ(g.lineCheckPeriod, 30);
    EXPECT_EQ(g.priorityDialTime, 8);
    EXPECT_EQ(g.lineDialDelay, 2);
    EXPECT_EQ(g.lineFlags, 0);
    EXPECT_EQ(g.gsmFlags, 0);
    EXPECT_EQ(g.operatorProfile, 0);
    EXPECT_EQ(c.ownNumber, "");
    for (const auto& p : c.remotePhones) EXPECT_EQ(p, "");
    EXPECT_EQ(c.cusdForwardNumber, "");
    // Zones 1 and 2 share one row of defaults and zones 3 and 4 another. For example, zone 3
    // expects reaction 8, entry and exit delay 8 and interval set 5, which is the four-value set
    // of the fixture.
    const uint8_t reaction[4] = {1, 1, 8, 8}, entry[4] = {15, 15, 8, 8},
                  exit[4] = {30, 30, 8, 8}, interval[4] = {2, 2, 5, 5};
    for (int z = 0; z < 4; ++z) {
        EXPECT_EQ(g.zoneMode[z], 0x18);
        EXPECT_EQ(g.zoneCommonMask[z], 0);
        EXPECT_EQ(g.zoneReactionTime[z], reaction[z]);
        EXPECT_EQ(g.zoneEntryDelay[z], entry[z]);
        EXPECT_EQ(g.zoneExitDelay[z], exit[z]);
        EXPECT_EQ(g.zoneIntervalDef[z], interval[z]);
    }
    EXPECT_EQ(g.voiceMessageCount, 0);
    // Each of the 16 voice slots starts empty, with a numbered name and a repeat value of ten
    // times its number, so index 15 expects "Сообщение 16" and 160.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(g.voiceLengthHigh[i], 0);
        EXPECT_EQ(g.voiceLengthLow[i], 0);
        EXPECT_EQ(u(c.voiceMessageNames[i]), "Сообщение " + std::to_string(i + 1));
        EXPECT_EQ(g.voiceRepeatTable[i], 10 * (i + 1));
    }
    // The five users set above collapse to one default user in slot 32, with no key and an empty
    // password.
    ASSERT_EQ(c.users.size(), 1u);
    EXPECT_EQ(c.users[0].slot(), 32);
    EXPECT_EQ(c.users[0].attributes(), 0x80);
    EXPECT_EQ(c.users[0].hasKey(), 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(c.users[0].keyByte(i), 0);
    EXPECT_EQ(c.users[0].password(), "");
    EXPECT_TRUE(c.timeEntries.empty());
    for (auto m : c.remotePhoneModes) EXPECT_EQ(m, 0x80);
    for (auto m : c.zoneLatchRearm) EXPECT_EQ(m, 0);
    EXPECT_EQ(c.relayWorkLimit[0], 0);
    EXPECT_EQ(c.relayWorkLimit[1], 0);
    EXPECT_EQ(c.indicationFlags, 0xFF);
    EXPECT_TRUE(c.destinations.empty());
    EXPECT_EQ(g.nextDestinationNumber, 1);
    EXPECT_EQ(g.relayType[0], 0);
    EXPECT_EQ(g.relayType[1], 0);
    for (const auto& relay : c.relayEvents)
        for (const auto& list : relay) EXPECT_TRUE(list.empty());

    // Catalogue-driven parts.
    EXPECT_EQ(c.intervalDefs.size(), 6u);  // the built-in set and five of the fixture
    EXPECT_EQ(c.intervalDescriptions.size(), 6u);
    EXPECT_EQ(c.relayReactions.size(), 7u);
    ASSERT_EQ(c.operatorProfiles.size(), 1u);  // "Другой" only
    // These counts follow the fixture's three [Command] entries, two [Control] entries and two
    // SmsString lines.
    EXPECT_EQ(c.commandCount, 3);
    EXPECT_EQ(c.specialCommandCount, 2);
    EXPECT_EQ(c.commands.size(), 3u);
    EXPECT_EQ(c.specialCommands.size(), 2u);
    EXPECT_EQ(c.smsStrings.size(), 2u);

    // The device's address table is link bookkeeping and stays.
    EXPECT_EQ(c.addressTableAddress, 0x1234);
    ASSERT_TRUE(c.addressTable.has_value());
    EXPECT_EQ((*c.addressTable)[0], 7);
}

// The event list holds the catalogue's common events first, then one block per zone: the zone's
// own event, followed by one interval event for each further value of its interval set.
TEST_F(NewConfigurationTest, EventTableLayout) {
    Configuration c;
    NewConfiguration(c, cat);
    const GeneralBlock& g = c.general;
    const int n = 3;
    // Types 2, 2, 5, 5 have 3, 3, 4, 4 values: blocks of 2, 2, 3, 3 without extra events.
    ASSERT_EQ(c.events.size(), static_cast<std::size_t>(n + 14));
    // Worked layout with n = 3: zone 1 takes 3..5, zone 2 takes 6..8, zone 3 takes 9..12 and zone
    // 4 takes 13..16, so the list ends at 17 = n + 14.
    const int own[4] = {n, n + 3, n + 6, n + 10};
    for (int z = 0; z < 4; ++z) {
        EXPECT_EQ(g.zoneEventIndex[z], own[z]) << z;
        EXPECT_EQ(g.zoneFirstIntervalEvent[z], own[z] + 1) << z;
    }
    EXPECT_EQ(u(c.events[0].name()), "Перезапуск");
    EXPECT_EQ(c.events[0].eventCode(), 305);
    // The second fixture line ends in 128 and comes back as extra(). The third starts with 64 and
    // comes back as qualifier() 0x40.
    EXPECT_EQ(c.events[1].extra(), 128);
    EXPECT_EQ(c.events[2].qualifier(), 0x40);

    // Zone 1: own event after value 0, interval events after values 1 and 2.
    EXPECT_EQ(u(c.events[3].name()), "Шлейф1: Норма");
    EXPECT_EQ(u(c.events[4].name()), "Шлейф1: Тревога");
    // The values 64, 150 and 15 all come from the Val2_Code line of the set "Три".
    EXPECT_EQ(c.events[4].qualifier(), 64);
    EXPECT_EQ(c.events[4].eventCode(), 150);
    EXPECT_EQ(c.events[4].smsTextA(), 15);
    EXPECT_EQ(u(c.events[5].name()), "Шлейф1: Обрыв");
    EXPECT_EQ(c.events[5].eventCode(), 380);
    EXPECT_EQ(u(c.events[7].name()), "Шлейф2: Тревога");
    // Zones 3 and 4 are control inputs on type 5, whose names are for guard zones only:
    // the control-input names are the catalogue's default "Интервал <k>".
    EXPECT_EQ(u(c.events[10].name()), "Шлейф3: Интервал 1");
    EXPECT_EQ(u(c.events[12].name()), "Шлейф3: Интервал 3");
    EXPECT_EQ(u(c.events[16].name()), "Шлейф4: Интервал 3");
    // Every entry from a zone's own event up to the next zone's own event (up to n + 14 for zone
    // 4) must carry that zone's number as both group and zone.
    for (int z = 0; z < 4; ++z)
        for (int i = own[z]; i < (z < 3 ? own[z + 1] : n + 14); ++i) {
            EXPECT_EQ(c.events[i].group(), z + 1) << i;
            EXPECT_EQ(c.events[i].zone(), z + 1) << i;
        }
}

// With no common events, the blocks start at index 0. Zone 4's own event then lands at 0 + 3 + 3 +
// 4 = 10, and the list holds only the 14 zone entries.
TEST_F(NewConfigurationTest, CatalogueWithoutEventsStartsTheZonesAtZero) {
    ScratchDir other;
    Catalogue empty = test::writeFixtureCatalogue(other, 0);
    Configuration c;
    NewConfiguration(c, empty);
    ASSERT_EQ(c.events.size(), 14u);
    EXPECT_EQ(c.general.zoneEventIndex[0], 0);
    EXPECT_EQ(c.general.zoneFirstIntervalEvent[0], 1);
    EXPECT_EQ(u(c.events[0].name()), "Шлейф1: Норма");
    EXPECT_EQ(c.general.zoneEventIndex[3], 10);
}

TEST_F(NewConfigurationTest, TypesWithMoreValuesGrowTheBlocks) {
    // The shipped layout with a catalogue whose zone 1 type has more values than the minimum:
    // rebuild the fixture so that type 2 has six values by swapping the sets.
    ScratchDir other;
    std::string text = test::fixtureCatalogueText();
    // Each cut runs from a set's header up to the next header. Sets 2 and 3 sit next to each other
    // in the fixture text.
    std::string three = text.substr(text.find("[IntervalDef2]"),
                                    text.find("[IntervalDef3]") - text.find("[IntervalDef2]"));
    std::string six = text.substr(text.find("[IntervalDef3]"),
                                  text.find("[IntervalDef4]") - text.find("[IntervalDef3]"));
    std::string swapped = text;
    // A single replace covers both adjacent sections. It writes the six values under
    // [IntervalDef2] and the three under [IntervalDef3], keeping the headers in order.
    swapped.replace(swapped.find(three), three.size() + six.size(),
                    "[IntervalDef2]" + six.substr(std::strlen("[IntervalDef3]")) +
                        "[IntervalDef3]" + three.substr(std::strlen("[IntervalDef2]")));
    // This is the same CP1251 and CRLF conversion that writeFixtureCatalogue applies, repeated
    // because the edited text is written here directly.
    std::string crlf;
    for (char ch : toCp1251(swapped)) {
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    Catalogue cat2(other.write("VovOduv.ini", crlf));
    cat2.refreshChecksum();

    Configuration c;
    NewConfiguration(c, cat2);
    // Zones 1 and 2 have 5 interval events each (3 extra), zones 3 and 4 three.
    ASSERT_EQ(c.events.size(), 3u + 14u + 6u);
    // Zones 1 and 2 take six entries each (3..8 and 9..14), and zones 3 and 4 take four each
    // (15..18 and 19..22), giving 23 entries.
    const int own[4] = {3, 9, 15, 19};
    for (int z = 0; z < 4; ++z) {
        EXPECT_EQ(c.general.zoneEventIndex[z], own[z]) << z;
        EXPECT_EQ(c.general.zoneFirstIntervalEvent[z], own[z] + 1) << z;
    }
    // The six-value set names no values, so names fall back to "Интервал <k>". Zone 2's own event
    // at 9 shows k = 0, and zone 1's interval events run from k = 1 to 5.
    EXPECT_EQ(u(c.events[4].name()), "Шлейф1: Интервал 1");
    EXPECT_EQ(u(c.events[8].name()), "Шлейф1: Интервал 5");
    EXPECT_EQ(u(c.events[9].name()), "Шлейф2: Интервал 0");
}

// BuildCaption shows only the part of fileName after the last '/' or '\\'. It adds " ( stamp )"
// only when programmedStamp is set and returns CP1251 input as UTF-8. A fresh Configuration shows
// "default".
TEST(Caption, FileNameAndStamp) {
    Configuration c;
    EXPECT_EQ(BuildCaption(c), "Орликон v3.1 - default");
    c.fileName = "/home/user/Settings/object.dat";
    EXPECT_EQ(BuildCaption(c), "Орликон v3.1 - object.dat");
    c.fileName = "C:\\Orlicon\\Settings\\obj.dat";
    EXPECT_EQ(BuildCaption(c), "Орликон v3.1 - obj.dat");
    c.fileName = "Read";
    c.programmedStamp = "12.03.2024 10:15";
    EXPECT_EQ(BuildCaption(c), "Орликон v3.1 - Read ( 12.03.2024 10:15 )");
    c.fileName = toCp1251("/tmp/Объект.dat");
    c.programmedStamp = toCp1251("вчера");
    EXPECT_EQ(BuildCaption(c), "Орликон v3.1 - Объект.dat ( вчера )");
}

}  // namespace
}  // namespace orl
