// The voice messages and indication pages without widgets: the message list, which buttons a
// state allows, the durations as shown, the recorder's progress scale and level byte, and the
// eight indication flags.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/app/model.h"

namespace orl::voice {

// Messages the page can add: "Добавить" refuses the 16th.
constexpr int kMaxAddedMessages = 15;
// Length units of the device: 50 ms.
constexpr int kUnitMs = 50;
// The recorder's scale when the room left cannot be worked out.
constexpr long kFallbackScale = 80;

// The row shown before the table was read: "Нажмите "Считать"" (UTF-8).
extern const char* const kReadFirstRow;

// Length of message s (1-based) in 50 ms units: high × 256 + low.
long lengthUnits(const Configuration& c, int s);
// Seconds with two decimals and the letter "c": high 0, low 100 -> "5.00c".
std::string durationText(long units);

struct Row {
    std::string name;      // cp1251, as in the model
    std::string duration;  // UTF-8
};
// The rows of the list; empty when the table has not been read (voiceCapacity -1) — the page
// then shows kReadFirstRow alone. The count is bounded by the 16 places.
std::vector<Row> rows(const Configuration& c);
bool tableRead(const Configuration& c);
int messageCount(const Configuration& c);

// Which of the page's buttons may be pressed. "Считать" always may.
struct Buttons {
    bool add = false;        // "Добавить"
    bool deleteAll = false;  // "Удалить все"
    bool deleteLast = false; // "Удалить"
    bool replace = false;    // "Заменить"
    bool play = false;       // "Проиграть"
    bool operator==(const Buttons&) const = default;
};
// `selected` is the selected message, 1-based, 0 = none; a selection without its row counts as
// none.
Buttons buttons(const Configuration& c, int selected);

// The message number "Добавить" records, or 0 when no message can be added.
int nextNewMessage(const Configuration& c);
// The recorder's name field for a new message: "Сообщение N" (cp1251).
std::string defaultName(int number);

// The recorder's progress maximum: voiceCapacity − (the lengths of the first `count` messages +
// 4 × count), or 80 when that is negative.
long recordingScale(const Configuration& c, int count);
// The level byte of a recording poll from the shown position: 0x80 above 0, 0xC0 above a
// quarter, 0xE0 above a half, 0xF0 above three quarters of the scale (integer quarters); the
// previous byte when the position is 0 or less.
uint8_t levelByte(long position, long scale, uint8_t previous);

// --- Indication -------------------------------------------------------------------------------
struct IndicationBox {
    int bit;
    const char* caption;  // UTF-8
    bool sound;           // group "Звуковые события", else "Идикация на выводе ТМ инд."
};
// The eight boxes in page order.
extern const IndicationBox kIndicationBoxes[8];
extern const char* const kIndicationGroup;
extern const char* const kSoundGroup;
bool indicationBit(const Configuration& c, int bit);
void setIndicationBit(Configuration& c, int bit, bool on);

}  // namespace orl::voice
