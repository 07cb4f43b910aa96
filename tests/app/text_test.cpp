/*
 * Checks the text helpers the application uses: conversion between UTF-8 and cp1251 with ? for
 * what cp1251 cannot hold, lower-casing in cp1251, Russian wording of durations with the right
 * plural form, decoding of one-byte period codes, and validation of telephone numbers against a
 * length limit.
 */
#include <gtest/gtest.h>

#include "core/app/text.h"

using namespace orl;

TEST(Text, Cp1251RoundTrip) {
    const std::string utf8 = "Орликон v3.1 – ёЁ №";
    const std::string cp = toCp1251(utf8);
    // Each of the 19 characters, Cyrillic and the dash included, becomes one cp1251 byte.
    EXPECT_EQ(cp.size(), 19u);
    EXPECT_EQ(static_cast<unsigned char>(cp[0]), 0xCE);  // О
    EXPECT_EQ(toUtf8(cp), utf8);
    // Each character cp1251 lacks becomes one ?, and so does a UTF-8 sequence cut short.
    EXPECT_EQ(toCp1251("日本"), "??");
    EXPECT_EQ(toCp1251(std::string("a\xC3", 2)), "a?");  // cut sequence
}

TEST(Text, LowerCase) {
    EXPECT_EQ(toUtf8(lowerCp1251(toCp1251("AbЧЁя"))), "abчёя");
}

TEST(Text, DurationWording) {
    struct Case { long n; Unit u; const char* text; };
    // Russian plural forms: 1 and 21 take the singular; 2 to 4 and 104 take the second form; 5 to
    // 20, 11, 100 and 112 take the genitive plural. Zero gives нет.
    const Case cases[] = {
        {0, Unit::Minutes, "нет"},      {1, Unit::Minutes, "1 минута"},
        {2, Unit::Minutes, "2 минуты"}, {5, Unit::Minutes, "5 минут"},
        {11, Unit::Seconds, "11 секунд"}, {21, Unit::Seconds, "21 секунда"},
        {112, Unit::Hours, "112 часов"}, {104, Unit::Hours, "104 часа"},
        {3, Unit::Intervals, "3 интервала"}, {100, Unit::Intervals, "100 интервалов"},
        {8, Unit::Seconds, "8 секунд"},
    };
    for (const auto& c : cases) EXPECT_EQ(durationText(c.n, c.u), c.text) << c.n;
}

TEST(Text, PeriodCode) {
    // As these cases show, the high bit selects hours over minutes and the low seven bits are the
    // count: 130 is 0x82, so 2 hours. A zero count gives нет in either unit.
    EXPECT_EQ(periodText(0x81), "1 час");
    EXPECT_EQ(periodText(0x01), "1 минута");
    EXPECT_EQ(periodText(0x00), "нет");
    EXPECT_EQ(periodText(0x80), "нет");
    EXPECT_EQ(periodText(130), "2 часа");
}

TEST(Text, TelephoneNumberRule) {
    struct Case { const char* utf8; std::size_t limit; bool ok; };
    // The limit is exclusive: with 15, fourteen characters pass and fifteen fail. Empty is
    // refused. Digits, +, p, t, #, * and ? pass, as do the Cyrillic п, т and г in either case. д,
    // a Latin x and a space are refused.
    const Case cases[] = {
        {"", 15, false},
        {"+79001234567", 15, true},
        {"12345678901234", 15, true},   // 14 characters
        {"123456789012345", 15, false}, // 15 characters
        {"1234567890", 11, true},
        {"12345678901", 11, false},
        {"8p123t#*?", 15, true},
        {"8П123Т", 15, true},           // upper case counts by its lower-case form
        {"8г123", 15, true},            // both Cyrillic dial-tone marks are accepted
        {"8Г12Тt", 15, true},
        {"8д123", 15, false},
        {"8x123", 15, false},
        {"12 34", 15, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidPhoneNumber(toCp1251(c.utf8), c.limit), c.ok) << c.utf8;
}
