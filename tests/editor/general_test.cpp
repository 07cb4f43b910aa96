/*
 * Tests the general settings page: how typed periods, byte durations, phone numbers, the PIN and
 * the device address are read, and the rules that tie GSM and line flag bits together and that
 * enable controls through enabledStates. Each test calls orl::general functions on a fresh
 * Configuration or on plain values and checks the stored bytes.
 */
#include <gtest/gtest.h>

#include "core/app/text.h"
#include "core/editor/general.h"

using namespace orl;
using namespace orl::general;

TEST(GeneralPage, PeriodTyping) {
    struct Case { const char* typed; uint8_t stored; uint8_t expected; };
    const Case cases[] = {
        {"2 ч", 10, 130},         // hours by the Russian letter
        {"2 x", 10, 130},         // ... or by the Latin key that carries it
        {"2 Ч", 10, 130},         // upper case counts too
        {"нет", 130, 0},
        {"НЕТ", 30, 0},
        {"127", 10, 127},         // the largest count, minutes
        {"200", 10, 10},          // out of range keeps the stored value
        {"200", 0x85, 0x85},      // ... with its unit
        {"abc", 30, 30},          // unreadable
        {"", 30, 30},
        {"ч", 5, 0x85},           // no number: the stored count, now in hours
        {"  15 минут", 0, 15},    // blanks before the number
        {"99999999999999999999", 7, 7},  // too large to read keeps the old value
    };
    // A period byte keeps the count in its low seven bits and sets bit 7 for hours, so 2 hours is
    // 0x80 + 2 = 130; a count over 127 or unreadable text keeps the stored byte.
    for (const auto& c : cases)
        EXPECT_EQ(applyPeriodText(toCp1251(c.typed), c.stored), c.expected) << c.typed;
    EXPECT_EQ(periodText(applyPeriodText(toCp1251("2 ч"), 0)), "2 часа");
}

TEST(GeneralPage, MinutesAndSecondsTyping) {
    // Values 0 to 254 are taken and 255 is refused; text after the number is ignored, and
    // durationText picks the word form for the count.
    EXPECT_EQ(applyByteText("254", 8), 254);
    EXPECT_EQ(applyByteText("255", 8), 8);
    EXPECT_EQ(applyByteText("", 8), 8);
    EXPECT_EQ(applyByteText("0", 8), 0);
    EXPECT_EQ(durationText(applyByteText(toCp1251("8 секунда"), 2), Unit::Seconds), "8 секунд");
}

TEST(GeneralPage, PhoneNumbers) {
    std::string field = "123";
    // General phone numbers hold up to 14 characters; a longer or badly formed number is refused
    // and the field is emptied.
    EXPECT_TRUE(storePhoneNumber(field, "+79991234567#*"));  // 14 characters
    EXPECT_EQ(field, "+79991234567#*");
    EXPECT_FALSE(storePhoneNumber(field, "+799912345670#*"));  // 15 characters
    EXPECT_EQ(field, "");
    field = "1";
    EXPECT_FALSE(storePhoneNumber(field, "12a4"));  // a Latin letter other than p, t
    EXPECT_EQ(field, "");
    // Cyrillic п and т, given in the stored encoding, are accepted.
    EXPECT_TRUE(storePhoneNumber(field, toCp1251("8п495т")));

    EXPECT_TRUE(phoneKeyAllowed('5', 13));
    EXPECT_TRUE(phoneKeyAllowed('+', 14));
    EXPECT_FALSE(phoneKeyAllowed('5', 15));
    EXPECT_TRUE(phoneKeyAllowed(8, 15));  // Backspace always
    EXPECT_FALSE(phoneKeyAllowed('a', 0));
    EXPECT_FALSE(phoneKeyAllowed('p', 0));
}

TEST(GeneralPage, PinAndAddress) {
    // A PIN shorter than four characters is dropped when the field is left.
    EXPECT_EQ(simPinOnExit("123"), "");
    EXPECT_EQ(simPinOnExit("1234"), "1234");
    EXPECT_EQ(simPinOnExit(""), "");
    // Blank positions of the address mask become 0.
    EXPECT_EQ(deviceAddressFromMask("12 4"), "1204");
    EXPECT_EQ(deviceAddressFromMask("    "), "0000");
}

TEST(GeneralPage, LineSwitchedOnClearsEmulation) {
    Configuration c;
    setLineFlag(c, 3, true);
    setGsmFlag(c, 7, true);
    setGsmFlag(c, 6, true);
    setGsmFlag(c, 1, true);
    // GSM bits 7, 6 and 1 are set, and line bit 3 enables the emulation controls.
    EXPECT_EQ(c.general.gsmFlags, 0xC2);
    EXPECT_TRUE(enabledStates(c).emulation);
    EXPECT_FALSE(enabledStates(c).lineOptions);
    // Clearing line bit 3 also clears GSM bits 7 and 6.
    setLineFlag(c, 3, false);
    EXPECT_EQ(c.general.lineFlags, 0);
    EXPECT_EQ(c.general.gsmFlags, 0x02);  // only the emulation bits go
    EXPECT_FALSE(enabledStates(c).emulation);
    // Other line bits leave the GSM flags alone.
    setGsmFlag(c, 7, true);
    setLineFlag(c, 6, false);
    EXPECT_EQ(c.general.gsmFlags, 0x82);
}

TEST(GeneralPage, TimeSourcesExcludeEachOther) {
    Configuration c;
    setGsmFlag(c, 5, true);
    setGsmFlag(c, 4, true);
    // Bits 5 and 4 exclude each other: setting one clears the other.
    EXPECT_EQ(c.general.gsmFlags, 0x10);
    setGsmFlag(c, 5, true);
    EXPECT_EQ(c.general.gsmFlags, 0x20);
    setGsmFlag(c, 5, false);
    EXPECT_EQ(c.general.gsmFlags, 0);
}

TEST(GeneralPage, TimeSourceNeedsItsNumbers) {
    Configuration c;
    EXPECT_FALSE(enabledStates(c).timeFromOwn);
    c.ownNumber = "123";
    c.balanceOutNumber = "100";
    // The own-number source is enabled with the own and outgoing balance numbers set; the balance
    // source also needs the incoming balance number.
    EXPECT_TRUE(enabledStates(c).timeFromOwn);
    EXPECT_FALSE(enabledStates(c).timeFromBalance);
    c.balanceInNumber = "x";
    EXPECT_TRUE(enabledStates(c).timeFromBalance);

    c.general.gsmFlags = 0x20;
    c.ownNumber.clear();
    // Bit 5 is cleared once the own number is gone, and bit 4 once the incoming balance number is
    // cleared.
    dropUnusableTimeSources(c);
    EXPECT_EQ(c.general.gsmFlags, 0);
    c.general.gsmFlags = 0x10;
    dropUnusableTimeSources(c);
    EXPECT_EQ(c.general.gsmFlags, 0x10);  // both balance numbers still there
    c.balanceInNumber.clear();
    dropUnusableTimeSources(c);
    EXPECT_EQ(c.general.gsmFlags, 0);
}

TEST(GeneralPage, TestDeliveryBoxesFollowPeriodsAndSchedule) {
    Configuration c;
    c.general.gsmFlags = 0x03;
    auto e = enabledStates(c);
    // The no-pickup boxes for tests 1 and 2 are disabled without a period or a schedule entry, but
    // their bits 0 and 1 stay set.
    EXPECT_FALSE(e.test1NoPickup);
    EXPECT_FALSE(e.test2NoPickup);
    EXPECT_EQ(c.general.gsmFlags, 0x03);  // disabled, bits kept
    c.general.testPeriod1 = 0x80;          // hours bit alone is no period
    EXPECT_FALSE(enabledStates(c).test1NoPickup);
    c.general.testPeriod1 = 0x81;
    EXPECT_TRUE(enabledStates(c).test1NoPickup);
    ItemRecord entry;
    entry.v[Item::TimeEvent] = 2;
    c.timeEntries.push_back(entry);
    // A time entry whose TimeEvent is 2 enables the second box.
    EXPECT_TRUE(enabledStates(c).test2NoPickup);
    EXPECT_TRUE(hasTimeEntryFor(c, 2));
    EXPECT_FALSE(hasTimeEntryFor(c, 3));
}

TEST(GeneralPage, LineDialDelayFollows425Hz) {
    Configuration c;
    EXPECT_FALSE(enabledStates(c).lineDialDelay);
    setLineFlag(c, 6, true);
    // Line bit 6 enables the dial delay.
    EXPECT_TRUE(enabledStates(c).lineDialDelay);
}
