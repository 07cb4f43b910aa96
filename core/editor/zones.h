// The zones' share of the event table, without widgets: the kind of a zone, the block of
// interval events each zone owns, inserting and removing the extra events an interval type
// needs, rebuilding a zone's events from its interval type, and building a new event table.
//
// Layout of the event table: the catalogue's common events first, then per zone its own event
// (zoneEventIndex) directly followed by its interval events (from zoneFirstIntervalEvent, one
// per value of the zone's interval type except value 0, at least 2 for zones 1-2 and 3 for
// zones 3-4).
//
// Every function here takes any model, including one whose indices point beyond the event
// table or whose interval type index lies beyond the interval type list: such slots are left
// alone, nothing is read or written out of range.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/model.h"
#include "core/catalogue/catalogue.h"
#include "core/editor/edit_marks.h"

namespace orl::zones {

constexpr int kZones = 4;
// The event table never grows beyond what the one-byte indices and counts can address.
constexpr int kMaxEvents = 255;

enum class ZoneKind { Control, Guard, Fire };

// The kind read from the zone flags: bit 0 set = fire; else bit 4 set = control input; else
// guard.
ZoneKind kindOf(uint8_t zoneMode);
inline ZoneKind kindOf(const Configuration& c, int zone) {
    return kindOf(c.general.zoneMode[zone]);
}
// The index of the kind's state names and codes in an interval description.
ZoneState stateOf(ZoneKind kind);
// The whole flag byte a kind change writes: 0x18, 0x04, 0x05.
uint8_t modeOf(ZoneKind kind);
// ": Пожарный", ": Контрольный", ": Охранный" (UTF-8).
std::string kindText(ZoneKind kind);

// Minimum number of interval events of a zone's block: 2 for zones 1-2 (0, 1), 3 for 3-4.
int minimumBlock(int zone);

// Number of values (0..8) of interval type `type`; 0 for a type index beyond the list.
int valueCount(const Configuration& c, int type);
// The values of the zone's current interval type.
int zoneValueCount(const Configuration& c, int zone);
// Number of interval events of the zone's block: max(values - 1, minimum).
int blockSize(const Configuration& c, int zone);
// Extra events the zone's current type needs beyond the minimum block: max(0, n - 1 - m).
int extraEvents(const Configuration& c, int zone);

// Deletes the extra events of the zone's current type at its first interval event; every zone
// whose first interval event lies after it has that index lowered by one per deletion, and its
// own event index too when that is not 0. Returns the number of events deleted.
int removeExtraEvents(Configuration& c, int zone);
// Inserts the extra events of the zone's current type as empty events directly after its first
// interval event; the first interval event of every later zone is raised by one per insertion,
// and its own event index too when that is not 0. Returns the number of events inserted.
int insertExtraEvents(Configuration& c, int zone);

// Empties the zone's reaction lists of both relays; names and codes every event of the zone's
// block from its interval type ("Шлейф<z+1>: <state name>", fields from the value's code) and
// fills the remaining slots up to the minimum with "Событие неопределено"; every event of the
// block carries the zone number in its group and zone fields.
void rebuildZoneEvents(Configuration& c, int zone);
// Names the zone's own event after value 0 of its interval type (control input state name and
// code) and puts the zone number in its group and zone fields. Nothing happens when the zone has
// no own event (index 0 unless the zone's block starts at 1), when the index is beyond the
// table, or when the type is beyond the list.
void renameOwnEvent(Configuration& c, int zone);

// True when the zone's own event index designates an event: not 0, or 0 directly in front of a
// block that starts at 1 (a catalogue without common events).
bool hasOwnEvent(const Configuration& c, int zone);

// Builds a new event table: the catalogue events by the append form of the common-event
// operation (Name1.. up to 29), then the 14 zone events; own events at N, N+3, N+6, N+10 and
// blocks from N+1, N+4, N+7, N+11; then for every zone the extra events of its interval type,
// its interval events and its own event.
void buildEventTable(Configuration& c, const Catalogue& catalogue);

// The common events after loading a file: every catalogue event missing ahead of the zone
// blocks is inserted there (insert form), and both indices of every zone are raised with it,
// so the zone indices keep pointing at their blocks. Returns the number of events inserted.
int completeCommonEvents(Configuration& c, const Catalogue& catalogue);

// ---------------------------------------------------------------------------------------------
// Editing a zone. Text arguments are cp1251 (as typed, converted by the page); texts returned
// for display are UTF-8 unless a comment says cp1251.

// "Шлейф 1: Охранный" (UTF-8): the zone tree's caption of a zone.
std::string zoneCaption(const Configuration& c, int zone);

// Fire zones exist only on zones 3 and 4 (indices 2, 3).
bool kindAllowed(int zone, ZoneKind kind);

// The kinds the zone's context menu offers, in menu order.
std::vector<ZoneKind> kindMenu(int zone);

// The question asked before a zone's relay and event settings go back to their defaults, or
// an empty text when the user has edited neither (then nothing is asked):
// "Следующие параметры будут установленны по умолчанию:" and a line per edited part.
std::string resetQuestion(const EditMarks& marks, int zone);

// Asked with the reset question; true = go on (OK), false = leave everything as it is.
using ConfirmReset = std::function<bool(const std::string& question)>;

// A kind change: asks (only when the zone's relay or event settings were edited), then
// removes the extra events of the old interval type, clears latch and re-arm, gives the zone the
// kind's interval type and delays, takes the zone out of every common-zone mask, writes the
// kind's flag byte, inserts the new type's extra events and rebuilds the zone's events (which
// empties its relay lists). Accepting clears the zone's two edited marks. False when nothing
// changed (refused, a fire zone on zones 1-2, or a zone outside 0..3).
bool changeKind(Configuration& c, EditMarks& marks, int zone, ZoneKind kind,
                const ConfirmReset& confirm);

// An interval type change, with the same question; false when nothing changed (refused, or a
// type index outside the list).
bool changeIntervalType(Configuration& c, EditMarks& marks, int zone, int type,
                        const ConfirmReset& confirm);

// "Загрузить интервалы по умолчанию": removes every zone's extra events, reloads the interval
// types from the catalogue, gives the zones the types 2, 2, 5, 5 and rebuilds every zone's own
// event and interval events (relay lists of the zones are emptied with them).
void loadDefaultIntervals(Configuration& c, const Catalogue& catalogue);

// The interval types the interval menu offers a zone: the types usable by the zone's kind
// (flag bit 0 fire, 1 guard, 2 control input) whose zone group fits (bit 5: every zone; else
// bit 4 set: zones 3-4, clear: zones 1-2).
std::vector<int> intervalMenu(const Configuration& c, int zone);
// The type was built from the device's own interval data when it was read (flag bit 6).
bool typeFromDevice(const Configuration& c, int type);

// The interval label: "Интервалы: <type name>", or "Ощибка: интервал не определён" for a type
// index beyond the list (UTF-8).
std::string intervalLabel(const Configuration& c, int zone);

// One row of the interval list: the value's state name for the zone's kind (cp1251) and its
// range "start,end".
struct IntervalRow {
    std::string name;
    std::string range;
};
// The rows of the zone's interval type (none for a type beyond the list). The range column is
// left empty unless the model's show-values mark is set.
std::vector<IntervalRow> intervalRows(const Configuration& c, int zone);

// Sets or clears zone flag bit `bit` (0..7) of a zone.
void setZoneFlag(Configuration& c, int zone, int bit, bool on);
// "Добавить отдельное событие "Норма"" (bit 5 of a control input): the same, and the event
// pages are told to rebuild.
void setSeparateNormEvent(Configuration& c, int zone, bool on);
// Common-zone mask bit `bit` of a zone (bit 3 - k = zone k+1; the zone's own bit switches its
// exit delay on).
void setCommonMaskBit(Configuration& c, int zone, int bit, bool on);
int ownMaskBit(int zone);

// Reaction time: 50 ms steps, shown as "<50 × n> мс.".
std::string reactionTimeText(uint8_t stored);
// A typed reaction time: a leading number below 1550 ms becomes n / 50 (0 counts as 50);
// anything else keeps the stored value.
uint8_t applyReactionText(std::string_view cp1251, uint8_t stored);
// Keys the reaction time box lets through: digits and Backspace.
bool reactionKeyAllowed(char32_t key);

// Entry and exit delays in seconds: a leading number 1..255 is stored, anything else keeps
// the stored value. Shown as "1 секунда", "30 секунд", ...
uint8_t applyDelayText(std::string_view cp1251, uint8_t stored);
std::string delayText(uint8_t seconds);

// Latch ("Защёлкнуть") and re-arm ("Перевзятие") codes: 0 = none, 255 = "до снятия" (latch
// only), otherwise bits 0-5 = count - 1, bit 6 set, bit 7 = minutes (clear = seconds).
enum class TimeCode { Latch, Rearm };
// "нет" / "отключено", "до снятия", " на 2 мин" (latch) or "30 сек" (re-arm).
std::string timeCodeText(uint8_t code, TimeCode which);
// A typed or chosen text: "нет" (latch) / "откл" (re-arm) gives 0, "сн" (latch) gives 255;
// else the first run of digits is the count (0 gives 0, above 62 counts as 62) in seconds when
// the text holds a Cyrillic or Latin "с"/"c", else in minutes. A text without digits keeps the
// stored code.
uint8_t applyTimeCodeText(std::string_view cp1251, uint8_t stored, TimeCode which);
uint8_t& latchCode(Configuration& c, int zone);
uint8_t& rearmCode(Configuration& c, int zone);

// The preset entries of the page's boxes (UTF-8).
const std::vector<std::string>& delayPresets();      // guard entry and exit delays
const std::vector<std::string>& fireDelayPresets();  // fire reset and re-request times
const std::vector<std::string>& reactionPresets();
const std::vector<std::string>& latchPresets();
const std::vector<std::string>& rearmPresets();

}  // namespace orl::zones
