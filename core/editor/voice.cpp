/*
 * Derives the voice-message page's state from the model: whether the message table was read, how
 * many messages count, each message's length and shown duration, which buttons are enabled, the
 * next number to record, and the recorder's progress scale and level byte. It also reads and
 * writes the indication flag byte through the boxes' bit numbers. Every function works from its
 * arguments alone; only setIndicationBit changes the model.
 */
#include "core/editor/voice.h"

#include <algorithm>
#include <cstdio>

#include "core/app/text.h"

namespace orl::voice {

const char* const kReadFirstRow = "Нажмите \"Считать\"";
const char* const kIndicationGroup = "Идикация на выводе ТМ инд.";
const char* const kSoundGroup = "Звуковые события";

// Page order is not bit order: the four display boxes use bits 3, 2, 1, 0 and the four sound boxes
// bits 6, 5, 7, 4, and indicationBit and setIndicationBit take these bit numbers.
const IndicationBox kIndicationBoxes[8] = {
    {3, "Индицировать события шлейфа1", false},
    {2, "Индицировать события шлейфа2", false},
    {1, "Индицировать события шлейфа3", false},
    {0, "Индицировать события шлейфа4", false},
    {6, "Озвучивать пожары", true},
    {5, "Озвучивать неисправности", true},
    {7, "Озвучивать тревоги", true},
    {4, "Озвучивать задержки взятия\\снятия", true},
};

bool tableRead(const Configuration& c) { return c.voiceCapacity != -1; }

int messageCount(const Configuration& c) {
    // The cap keeps the s - 1 indexing of the length and name arrays in range when the model's
    // count byte exceeds the number of places.
    return std::min<int>(c.general.voiceMessageCount, kVoiceMessages);
}

long lengthUnits(const Configuration& c, int s) {
    if (s < 1 || s > kVoiceMessages) return 0;
    // For example, high 1 and low 44 give 300 units, which is 15 seconds; an out-of-range s yields
    // 0 and shows as "0.00c".
    return c.general.voiceLengthHigh[s - 1] * 256L + c.general.voiceLengthLow[s - 1];
}

std::string durationText(long units) {
    // Whole hundredths: units × 50 ms = units × 5 hundredths of a second.
    const long hundredths = units * kUnitMs / 10;
    char buf[32];
    // Tracing it: 100 units give 500 hundredths and "5.00c"; 3 units give 15 hundredths and
    // "0.15c".
    std::snprintf(buf, sizeof buf, "%ld.%02ldc", hundredths / 100, hundredths % 100);
    return buf;
}

std::vector<Row> rows(const Configuration& c) {
    std::vector<Row> out;
    if (!tableRead(c)) return out;
    for (int s = 1; s <= messageCount(c); ++s)
        out.push_back({c.voiceMessageNames[s - 1], durationText(lengthUnits(c, s))});
    return out;
}

Buttons buttons(const Configuration& c, int selected) {
    Buttons b;
    if (!tableRead(c)) return b;
    // Add and Delete all are enabled as soon as the table is read, even with no messages; the
    // other three need a selected row.
    b.add = b.deleteAll = true;
    if (selected >= 1 && selected <= messageCount(c)) {
        b.replace = b.play = true;
        // With 3 messages, selecting 3 enables Delete, selecting 2 does not, and selecting 4
        // counts as no selection.
        b.deleteLast = selected == messageCount(c);
    }
    return b;
}

int nextNewMessage(const Configuration& c) {
    const int n = messageCount(c) + 1;
    // With 14 messages the next is 15; with 15 messages 16 exceeds the limit and the result is 0.
    return n <= kMaxAddedMessages ? n : 0;
}

std::string defaultName(int number) { return toCp1251("Сообщение ") + std::to_string(number); }

long recordingScale(const Configuration& c, int count) {
    count = std::clamp(count, 0, kVoiceMessages);
    // Each counted message costs its length plus 4 units; capacity 1000 with lengths 100 and 200
    // gives used 308 and room 692.
    long used = 4L * count;
    for (int s = 1; s <= count; ++s) used += lengthUnits(c, s);
    const long room = static_cast<long>(c.voiceCapacity) - used;
    // An unread table (capacity -1) with count 0 gives room -1 and so the fallback of 80.
    return room < 0 ? kFallbackScale : room;
}

uint8_t levelByte(long position, long scale, uint8_t previous) {
    if (position <= 0) return previous;
    const long quarter = scale / 4;
    uint8_t level = 0x80;
    if (position > quarter) level = 0xC0;
    if (position > quarter * 2) level = 0xE0;
    // With scale 80 the quarter is 20: position 20 gives 0x80, 30 gives 0xC0, 41 gives 0xE0 and 61
    // gives 0xF0, because each threshold must be strictly exceeded.
    if (position > quarter * 3) level = 0xF0;
    return level;
}

bool indicationBit(const Configuration& c, int bit) {
    // A bit outside 0..7 reads as false instead of shifting out of range.
    return bit >= 0 && bit < 8 && (c.indicationFlags >> bit) & 1;
}

void setIndicationBit(Configuration& c, int bit, bool on) {
    if (bit < 0 || bit >= 8) return;
    // The cast back to uint8_t is needed because the expression is computed as unsigned int.
    if (on) c.indicationFlags = static_cast<uint8_t>(c.indicationFlags | (1u << bit));
    else c.indicationFlags = static_cast<uint8_t>(c.indicationFlags & ~(1u << bit));
}

}  // namespace orl::voice
