/*
 * Tests the destination editing rules: default names and numbering of destinations and their
 * telephones, the limit of eight destinations, and deleting and moving destinations while every
 * event's destination mask stays in step. They also cover the drag-and-drop rules and the mappings
 * between stored codes and list entries for delivery limit, delivery mode, confirmation wait and
 * message formats. Most tests build a fresh Configuration, often through withDestinations, and
 * call the orl::dest functions on it directly.
 */
#include <gtest/gtest.h>

#include "core/app/text.h"
#include "core/editor/destinations.h"

using namespace orl;
using namespace orl::dest;

namespace {

// Stored names go through toUtf8, so the expected values below can be written as UTF-8 literals.
std::string utf(const std::string& cp) { return toUtf8(cp); }

// A configuration with `n` destinations of default names and three events whose masks are
// given.
Configuration withDestinations(int n, std::vector<uint8_t> masks = {}) {
    Configuration c;
    // Each destination is made from the configuration as it stands before it is appended, so the
    // defaults come out numbered Адресат1 to Адресатn in order.
    for (int i = 0; i < n; ++i) appendDestination(c, newDestination(c));
    for (uint8_t m : masks) {
        EventRecord e;
        // The low byte of extra() is the event's destination mask: bit 7 belongs to the first
        // destination and bit 0 to the eighth.
        e.extra() = m;
        c.events.push_back(e);
    }
    // Cleared so a test can tell whether its own call set the flag.
    c.destinationsChanged = false;
    return c;
}

}  // namespace

TEST(Destinations, FirstAdditionGetsDefaults) {
    Configuration c;
    Destination d = newDestination(c);
    EXPECT_EQ(utf(d.name), "Адресат1");
    EXPECT_EQ(d.flags, 0x88);
    EXPECT_EQ(d.deliveryLimit, 1);
    EXPECT_EQ(d.confirmWait, 30);
    // appendDestination returns the new position, and the stored destination then holds exactly
    // one default telephone.
    EXPECT_EQ(appendDestination(c, d), 0);
    ASSERT_EQ(c.destinations[0].phones.size(), 1u);
    const Phone& p = c.destinations[0].phones[0];
    EXPECT_EQ(utf(p.name), "Телефон 1");
    EXPECT_EQ(p.number, 1);
    EXPECT_EQ(p.options, 0xF0);
    EXPECT_EQ(p.formats, 0);
    EXPECT_TRUE(c.destinationsChanged);
}

TEST(Destinations, NameNumberingAfterRename) {
    Configuration c = withDestinations(3);
    // A child index of -1 renames the destination itself, and renaming drops its number to 0.
    renameFromTree(c, 2, -1, "Guard");
    EXPECT_EQ(c.destinations[2].number, 0);
    // The next default number is one above the largest number left, not the count: 1 and 2 remain,
    // so it is 3 again.
    EXPECT_EQ(utf(newDestination(c).name), "Адресат3");
    renameFromTree(c, 0, -1, "Boss");
    EXPECT_EQ(utf(newDestination(c).name), "Адресат3");  // the largest left is still 2
}

TEST(Destinations, NinthIsRefused) {
    Configuration c = withDestinations(8);
    RecordingHost host;
    // With eight destinations there is no room: checkRoom posts one error, and appendDestination
    // returns -1 without growing the list; with seven there is room and no message follows.
    EXPECT_FALSE(checkRoom(c, host));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], (Message{MessageKind::Error, "Ошибка", kTooManyDestinations}));
    EXPECT_EQ(appendDestination(c, newDestination(c)), -1);
    EXPECT_EQ(c.destinations.size(), 8u);
    Configuration seven = withDestinations(7);
    EXPECT_TRUE(checkRoom(seven, host));
    EXPECT_EQ(host.messages.size(), 1u);
}

TEST(Destinations, PhonesNumbering) {
    Configuration c = withDestinations(1);
    // addPhone returns the new telephone's position, and the default destination already holds
    // one, so the first one added lands at 1.
    EXPECT_EQ(addPhone(c, 0), 1);
    EXPECT_EQ(addPhone(c, 0), 2);
    EXPECT_EQ(utf(c.destinations[0].phones[2].name), "Телефон 3");
    EXPECT_TRUE(deletePhone(c, 0, 2));
    // Deleting the third telephone and adding again reuses Телефон 3, because numbering follows
    // the largest number left (2).
    EXPECT_EQ(addPhone(c, 0), 2);
    EXPECT_EQ(utf(c.destinations[0].phones[2].name), "Телефон 3");
    renameFromTree(c, 0, 2, "x");
    EXPECT_EQ(utf(c.destinations[0].phones[2].name), "x");
    EXPECT_EQ(c.destinations[0].phones[2].number, 0);
    // A destination may lose all its telephones.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(deletePhone(c, 0, 0));
    EXPECT_TRUE(c.destinations[0].phones.empty());
    EXPECT_FALSE(deletePhone(c, 0, 0));
    EXPECT_EQ(addPhone(c, 5), -1);
}

TEST(Destinations, MaskAfterDelete) {
    struct Case { uint8_t mask; int d; uint8_t expected; };
    const Case cases[] = {
        {0b1011'0000, 1, 0b1110'0000},  // second of four: third and fourth move up
        {0b0100'0000, 1, 0b0000'0000},  // only the deleted one
        {0b1111'1111, 0, 0b1111'1110},  // first: all move up, last place cleared
        {0b0000'0001, 7, 0b0000'0000},  // the eighth
        {0b1000'0001, 7, 0b1000'0000},
        {0b0111'1111, 0, 0b1111'1110},
    };
    // Deleting position d drops bit 7-d, shifts the lower bits up by one and clears bit 0; for
    // 1011'0000 with d = 1, bit 6 (a zero) goes and bits 5 and 4 become 6 and 5, giving 1110'0000.
    for (const auto& c : cases) EXPECT_EQ(maskWithout(c.mask, c.d), c.expected) << int(c.mask);
}

TEST(Destinations, DeleteUpdatesEveryEvent) {
    Configuration c = withDestinations(4, {0b1011'0000, 0b0100'0000, 0});
    c.events[0].extra() |= 0x100;  // bits above the mask are not the mask's business
    ASSERT_TRUE(deleteDestination(c, 1));
    EXPECT_EQ(c.destinations.size(), 3u);
    EXPECT_EQ(utf(c.destinations[1].name), "Адресат3");
    // Event 0 gets the shifted mask from the first case above with 0x100 untouched; event 1
    // pointed only at the deleted destination and ends with none.
    EXPECT_EQ(c.events[0].extra(), 0x100 | 0b1110'0000);
    EXPECT_EQ(c.events[1].extra(), 0);
    EXPECT_TRUE(c.destinationsChanged);

    // Deleting everything clears the low byte of each mask but keeps the higher bits.
    deleteAllDestinations(c);
    EXPECT_TRUE(c.destinations.empty());
    EXPECT_EQ(c.events[0].extra(), 0x100);
    EXPECT_FALSE(deleteDestination(c, 0));
}

TEST(Destinations, MoveCarriesMaskBits) {
    // maskMoved carries the bit at position from to position to and shifts the bits in between by
    // one; for 1010'0000 moved from 2 to 0 the order becomes 2, 0, 1, so the bits read 1, 1, 0.
    EXPECT_EQ(maskMoved(0b1000'0000, 0, 3), 0b0001'0000);
    EXPECT_EQ(maskMoved(0b0001'0000, 3, 0), 0b1000'0000);
    EXPECT_EQ(maskMoved(0b1010'0000, 2, 0), 0b1100'0000);
    EXPECT_EQ(maskMoved(0b1010'0000, 1, 1), 0b1010'0000);

    Configuration c = withDestinations(3, {0b1000'0000, 0b0110'0000});
    // Moving the first destination to the end gives the order 1, 2, 0: event 0's bit goes to
    // position 2 (0010'0000), and event 1's bits for positions 1 and 2 move to 0 and 1.
    ASSERT_TRUE(moveDestination(c, 0, 2));
    EXPECT_EQ(utf(c.destinations[0].name), "Адресат2");
    EXPECT_EQ(utf(c.destinations[2].name), "Адресат1");
    EXPECT_EQ(c.events[0].extra(), 0b0010'0000);
    EXPECT_EQ(c.events[1].extra(), 0b1100'0000);
    EXPECT_FALSE(moveDestination(c, 0, 3));

    addPhone(c, 1);
    // Destination 1 now holds Телефон 1 and Телефон 2, and moving the second to the front puts
    // Телефон 2 first.
    ASSERT_TRUE(movePhone(c, 1, 1, 0));
    EXPECT_EQ(utf(c.destinations[1].phones[0].name), "Телефон 2");
}

TEST(Destinations, DropRules) {
    // In these refs the second member picks the destination, and the first is -1 for the
    // destination itself or else a telephone's position; none is default-constructed and stands
    // for empty space.
    const NodeRef dest0{-1, 0}, dest1{-1, 1}, phone00{0, 0}, phone01{1, 0}, phone10{0, 1}, none{};
    EXPECT_TRUE(dropAllowed(dest0, dest1));
    EXPECT_FALSE(dropAllowed(dest0, phone10));      // destination onto a telephone
    EXPECT_FALSE(dropAllowed(dest0, none));         // empty space
    EXPECT_TRUE(dropAllowed(phone00, phone01));
    EXPECT_FALSE(dropAllowed(phone00, phone10));    // another destination's telephone
    EXPECT_FALSE(dropAllowed(phone00, dest0));      // a telephone onto a destination
    EXPECT_FALSE(dropAllowed(none, dest0));
    // finalPosition is where an item dropped in front of target ends up: moving down removes it
    // from above, so the target's position drops by one, while moving up keeps it.
    EXPECT_EQ(finalPosition(0, 2), 1);  // in front of the third: ends second
    EXPECT_EQ(finalPosition(2, 0), 0);
    EXPECT_EQ(finalPosition(0, 3), 2);  // end of a level of three
}

TEST(Destinations, DeliveryLimitMapping) {
    struct Case { int32_t code; int entry; };
    // Codes map to entries by ranges: 1 is entry 0, 0 and 2–3 entry 1, 4–5 entry 2, 6–8 entry 3,
    // 9–31 entry 4, 32–61 entry 5, 62–91 entry 6, and 92 and above entry 7; negative codes fall
    // into entry 1.
    const Case cases[] = {{1, 0}, {0, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}, {8, 3},
                          {9, 4}, {31, 4}, {32, 5}, {61, 5}, {62, 6}, {91, 6}, {92, 7},
                          {181, 7}, {255, 7}, {-5, 1}};
    for (const auto& c : cases) EXPECT_EQ(deliveryLimitEntry(c.code), c.entry) << c.code;
    // Code 0 shows as entry 1, whose stored code is 3, so choosing that entry again turns 0 into
    // 3.
    EXPECT_EQ(deliveryLimitCode(deliveryLimitEntry(0)), 3);
    EXPECT_EQ(deliveryLimitCaptions()[deliveryLimitEntry(0)], "16 минут");
    EXPECT_EQ(deliveryLimitCode(7), 181);
}

TEST(Destinations, DeliveryMode) {
    // Entry 0 has neither bit 0 nor bit 6, entry 1 has bit 6 and entry 2 has bit 0.
    EXPECT_EQ(deliveryModeEntry(0x88), 0);
    EXPECT_EQ(deliveryModeEntry(0x40), 1);
    EXPECT_EQ(deliveryModeEntry(0x41), 2);  // both bits: bit 0 wins
    int32_t flags = 0xC9;
    // Only bits 0 and 6 differ between the modes; 0xC9 has both set, and entry 0 clears them to
    // give 0x88.
    setDeliveryMode(flags, 0);
    EXPECT_EQ(flags, 0x88);
    setDeliveryMode(flags, 1);
    EXPECT_EQ(flags, 0xC8);
    setDeliveryMode(flags, 2);
    EXPECT_EQ(flags, 0x89);
}

TEST(Destinations, ConfirmationWait) {
    // The stored value is half the typed seconds, rounded down: 75 stores 37, shown as 74 сек.; 0
    // is raised to 1, 255 gives 127, and 256 or an empty text keeps the old value.
    EXPECT_EQ(applyConfirmWaitText("75", 30), 37);
    EXPECT_EQ(confirmWaitText(37), "74 сек.");
    EXPECT_EQ(applyConfirmWaitText("0", 30), 1);
    EXPECT_EQ(applyConfirmWaitText("255", 30), 127);
    EXPECT_EQ(applyConfirmWaitText("256", 30), 30);
    EXPECT_EQ(applyConfirmWaitText("", 30), 30);
    // Text after the number, such as the unit the field shows, is ignored.
    EXPECT_EQ(applyConfirmWaitText(toCp1251("60 сек."), 1), 30);
    EXPECT_EQ(confirmWaitText(30), "60 сек.");
}

TEST(Destinations, FormatMapping) {
    EXPECT_EQ(gsmFormatEntry(2), -1);
    // A code with no list entry still gets a text; the ?\? escapes keep the literal from forming a
    // trigraph.
    EXPECT_EQ(gsmFormatText(2), "Талвис (?\?\?)");
    EXPECT_EQ(gsmFormatEntry(4), 3);
    EXPECT_EQ(gsmFormatText(4), "Sms - текст");
    EXPECT_EQ(gsmFormatEntry(12), -1);
    // Every entry from 0 to 8 round-trips through its code.
    for (int e = 0; e < 9; ++e) EXPECT_EQ(gsmFormatEntry(gsmFormatCode(e)), e);
    EXPECT_EQ(lineFormatText(7), "неподдерживаемый тип");
    EXPECT_EQ(lineFormatEntry(4), 4);
    Phone p;
    p.formats = 0x2F;
    // The GSM format sits in the high nibble and the line format in the low one: entry 3 is code
    // 4, so 0x2F becomes 0x4F, and line entry 2 then sets the low nibble to 2.
    setGsmFormatEntry(p, 3);
    EXPECT_EQ(p.formats, 0x4F);
    setLineFormatEntry(p, 2);
    EXPECT_EQ(p.formats, 0x42);
    setLineFormatEntry(p, 9);  // no such entry: unchanged
    EXPECT_EQ(p.formats, 0x42);
}

TEST(Destinations, TelephoneDisabledRule) {
    Phone p;
    p.options = 0xD0;
    // Bit 5 (0x20) of options marks a telephone forced off; with no usable format the bit is set
    // and the call returns true.
    EXPECT_TRUE(applyPhoneDisabledRule(p, false));  // both formats "Отсутствует"
    EXPECT_EQ(p.options, 0xF0);

    p.options = 0xD0;
    p.phoneNumber = "123";
    setGsmFormatEntry(p, 3);  // "Sms - текст"
    // An SMS format together with a number keeps the telephone usable, so options stay 0xD0.
    EXPECT_FALSE(applyPhoneDisabledRule(p, false));
    EXPECT_FALSE(applyPhoneDisabledRule(p, true));  // the line going off changes nothing
    EXPECT_EQ(p.options, 0xD0);
    p.phoneNumber.clear();
    EXPECT_TRUE(applyPhoneDisabledRule(p, false));  // no number: forced off
    EXPECT_EQ(p.options & 0x20, 0x20);

    Phone line;
    line.options = 0;
    line.linePrefix = "9";
    setLineFormatEntry(line, 1);
    // A line-only telephone with a prefix is forced off only when the second argument says the
    // line is switched off.
    EXPECT_FALSE(phoneForcedOff(line, false));
    EXPECT_TRUE(phoneForcedOff(line, true));  // the only channel is the switched-off line

    Configuration c = withDestinations(2);
    for (auto& d : c.destinations) d.phones[0].options = 0;
    // The default telephones come out forced off; checking destination 1 shows that the pass
    // covers more than the first.
    reevaluateAllPhones(c);
    EXPECT_EQ(c.destinations[1].phones[0].options, 0x20);
}

TEST(Destinations, PhoneFieldsAndVoiceRepeat) {
    std::string f = "1";
    // Destination telephone numbers hold at most 10 characters; a longer one is refused and the
    // field is emptied.
    EXPECT_TRUE(storePhoneNumber(f, "1234567890"));
    EXPECT_FALSE(storePhoneNumber(f, "12345678901"));  // 11 characters
    EXPECT_EQ(f, "");
    EXPECT_TRUE(phoneKeyAllowed(U'п', 3));
    EXPECT_TRUE(phoneKeyAllowed('T', 3));
    EXPECT_FALSE(phoneKeyAllowed('x', 3));

    Configuration c;
    // The default repeat table has 80 at entry 7, shown as index: value.
    EXPECT_EQ(voiceRepeatItems(c)[7], "7: 80");
    // Values 0–255 are stored; 256 or a non-number is refused, and the entry keeps 255.
    EXPECT_TRUE(applyVoiceRepeatText(c, 2, "255"));
    EXPECT_EQ(c.general.voiceRepeatTable[2], 255);
    EXPECT_FALSE(applyVoiceRepeatText(c, 2, "256"));
    EXPECT_FALSE(applyVoiceRepeatText(c, 2, "q"));
    EXPECT_EQ(voiceRepeatItems(c)[2], "2: 255");
}
