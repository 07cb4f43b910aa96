// The voice messages and indication pages' rules: rows and durations, the buttons each state
// allows, the recorder's scale and level byte, and the indication bits.
#include <gtest/gtest.h>

#include "core/app/model.h"
#include "core/app/text.h"
#include "core/editor/voice.h"

using namespace orl;

namespace {

// Builds a table of messages from (high, low) length byte pairs, each named with the default name
// for its 1-based number; the message count becomes the number of pairs given, and capacity
// defaults to 4800.
Configuration withMessages(std::initializer_list<std::pair<int, int>> lengths, int capacity = 4800) {
    Configuration c;
    c.voiceCapacity = capacity;
    int i = 0;
    for (auto [high, low] : lengths) {
        c.general.voiceLengthHigh[i] = static_cast<uint8_t>(high);
        c.general.voiceLengthLow[i] = static_cast<uint8_t>(low);
        c.voiceMessageNames[i] = voice::defaultName(i + 1);
        ++i;
    }
    c.general.voiceMessageCount = static_cast<uint8_t>(i);
    return c;
}

}  // namespace

// A length is high * 256 + low units of 1/20 s, shown with two decimals and a trailing "c". For
// example, 2 * 256 + 7 = 519 units gives 519 / 20 = 25.95.
TEST(VoicePage, DurationsInSecondsWithTwoDecimals) {
    const std::pair<long, const char*> cases[] = {
        {0, "0.00c"}, {1, "0.05c"}, {100, "5.00c"}, {3, "0.15c"},
        {20, "1.00c"}, {255 * 256 + 255, "3276.75c"},  // no exponent form for long ones
        {2 * 256 + 7, "25.95c"},
    };
    for (auto [units, text] : cases) EXPECT_EQ(voice::durationText(units), text) << units;
    Configuration c = withMessages({{0, 100}});
    EXPECT_EQ(voice::lengthUnits(c, 1), 100);
    EXPECT_EQ(voice::rows(c)[0].duration, "5.00c");
}

TEST(VoicePage, UnreadTableShowsOnlyTheHintAndDisablesEverything) {
    // A default-constructed configuration has capacity -1, which tableRead treats as not yet read.
    Configuration c;  // a new configuration: capacity -1
    EXPECT_FALSE(voice::tableRead(c));
    EXPECT_TRUE(voice::rows(c).empty());
    EXPECT_EQ(voice::buttons(c, 0), voice::Buttons{});
    EXPECT_EQ(voice::buttons(c, 1), voice::Buttons{});
    EXPECT_EQ(std::string(voice::kReadFirstRow), "Нажмите \"Считать\"");
}

// Selections are 1-based over the three rows. The five button flags are compared as a whole;
// selection 0 and a selection past the last row give the same pattern.
TEST(VoicePage, ButtonsFollowTheSelection) {
    using B = voice::Buttons;
    const Configuration c = withMessages({{0, 20}, {0, 40}, {1, 0}});
    struct Case { int selected; B expected; };
    const Case cases[] = {
        {0, {true, true, false, false, false}},
        {2, {true, true, false, true, true}},
        {3, {true, true, true, true, true}},
        {4, {true, true, false, false, false}},  // no such row
    };
    for (const auto& k : cases) EXPECT_EQ(voice::buttons(c, k.selected), k.expected) << k.selected;
    const auto rows = voice::rows(c);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(toUtf8(rows[2].name), "Сообщение 3");
    // The third message is {1, 0}, so 256 units, and 256 / 20 = 12.80.
    EXPECT_EQ(rows[2].duration, "12.80c");
}

// nextNewMessage returns the next 1-based number, or 0 once 15 messages exist.
TEST(VoicePage, AddStopsAtFifteenMessages) {
    Configuration c = withMessages({});
    EXPECT_EQ(voice::nextNewMessage(c), 1);
    c.general.voiceMessageCount = 14;
    EXPECT_EQ(voice::nextNewMessage(c), 15);
    c.general.voiceMessageCount = 15;
    EXPECT_EQ(voice::nextNewMessage(c), 0);
    c.general.voiceMessageCount = 16;
    EXPECT_EQ(voice::nextNewMessage(c), 0);
    c.general.voiceMessageCount = 200;  // damaged: bounded by the 16 places
    // A count of 200 is clamped, so rows never reads past the 16 name and length slots.
    EXPECT_EQ(voice::rows(c).size(), 16u);
}

TEST(VoicePage, RecordingScaleAndLevel) {
    Configuration c = withMessages({{0, 100}, {1, 0}}, 1000);
    // The scale for a selection is the capacity minus the lengths of the messages before it, minus
    // 4 per message. For selection 2: 1000 - (100 + 256) - 2 * 4.
    EXPECT_EQ(voice::recordingScale(c, 2), 1000 - (100 + 256 + 8));
    EXPECT_EQ(voice::recordingScale(c, 1), 1000 - (100 + 4));
    EXPECT_EQ(voice::recordingScale(c, 0), 1000);
    c.voiceCapacity = -1;
    // With capacity -1 the scale is a fixed 80, whatever the messages.
    EXPECT_EQ(voice::recordingScale(c, 2), 80) << "unknown room";

    // A position of 0 or below returns the previous byte. Otherwise the level steps through 0x80,
    // 0xC0, 0xE0 and 0xF0 at each quarter of the scale. With scale 100 the quarter is 25, so 25
    // gives 0x80 and 26 gives 0xC0.
    struct Case { long position; long scale; uint8_t previous; uint8_t level; };
    const Case cases[] = {
        {0, 100, 0xE0, 0xE0},  // nothing yet: the previous byte
        {-3, 100, 0xC0, 0xC0},
        {1, 100, 0, 0x80},  {25, 100, 0, 0x80}, {26, 100, 0, 0xC0},
        {50, 100, 0, 0xC0}, {51, 100, 0, 0xE0}, {76, 100, 0, 0xF0},
        {10, 10, 0, 0xF0},  // quarters of 10 are 2: above 6
        {7, 10, 0, 0xF0},   {6, 10, 0, 0xE0},
    };
    for (const auto& k : cases)
        EXPECT_EQ(voice::levelByte(k.position, k.scale, k.previous), k.level)
            << k.position << "/" << k.scale;
}

// A new configuration has all eight indication bits set, and OR-ing every box's bit must give
// 0xFF, so no bit is left without a box.
TEST(IndicationPage, EachBoxOwnsOneBit) {
    Configuration c;
    ASSERT_EQ(c.indicationFlags, 0xFF);
    uint8_t seen = 0;
    for (const auto& box : voice::kIndicationBoxes) seen |= uint8_t(1u << box.bit);
    EXPECT_EQ(seen, 0xFF) << "the eight boxes cover the eight bits";

    voice::setIndicationBit(c, 7, false);  // "Озвучивать тревоги" unticked
    EXPECT_EQ(c.indicationFlags, 0x7F);
    EXPECT_FALSE(voice::indicationBit(c, 7));
    c.indicationFlags = 0;
    voice::setIndicationBit(c, 7, true);
    EXPECT_EQ(c.indicationFlags, 0x80) << "bit 7 alone";
    // Bit index 8 is outside the byte and leaves the flags unchanged.
    voice::setIndicationBit(c, 8, true);
    EXPECT_EQ(c.indicationFlags, 0x80);
}
