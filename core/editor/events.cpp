/*
 * Turns the event table into what the events page and the event parameters dialog show, and
 * applies the dialog's edits back to the model. The filter helpers decide which indices the list
 * shows. rowCells and dialogContent read an event into UTF-8 display strings and item indices.
 * Each setter first checks the index and item, then calls markEdited, then writes one field of the
 * record. Destination i of the list is bit 7 - i of the record's extra() value, and the dialog's
 * ticks and setDestination both go through reportsTo/setReportsTo.
 */
#include "core/editor/events.h"

#include <algorithm>

#include "core/app/text.h"
#include "core/editor/zones.h"
#include "core/sms/template.h"

namespace orl::events {

namespace {

// Bounds check that comes first in every reader and setter below, so an index outside the table
// reads and writes nothing.
bool validEvent(const Configuration& c, int i) {
    return i >= 0 && i < static_cast<int>(c.events.size());
}

// The zone's interval events as the list counts them: from its first interval event, one per
// value of its interval type except the first.
bool inIntervalEvents(const Configuration& c, int zone, int i) {
    // The zone counts values - 1 interval events starting at `first`: with first 30 and 4 values
    // it owns 30..32. With fewer than 2 values the range is empty.
    const int first = c.general.zoneFirstIntervalEvent[zone];
    const int values = zones::zoneValueCount(c, zone);
    return i >= first && i <= first + values - 2;
}

// A control input that reports its normal state as an event of its own.
bool ownEventListed(const Configuration& c, int zone, int i) {
    const uint8_t mode = c.general.zoneMode[zone];
    // Bits 4 and 5 set with bit 0 clear, for example mode 0x30; mode 0x31 fails on bit 0. The
    // zone's own event index must also equal `i`.
    return (mode & 0x10) && !(mode & 0x01) && (mode & 0x20) && c.general.zoneEventIndex[zone] == i;
}

// Only non-negative numbers are padded: padded(5, 3) gives "005", padded(-5, 3) gives "-5", and
// padded(1234, 3) keeps "1234".
std::string padded(int32_t n, int width) {
    std::string s = std::to_string(n);
    if (n >= 0 && static_cast<int>(s.size()) < width)
        s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
    return s;
}

// Returns a reference into the record so that setNumber writes through it. A value outside the
// enum falls back to the code field.
int32_t& numberOf(EventRecord& e, NumberField f) {
    switch (f) {
        case NumberField::Code: return e.eventCode();
        case NumberField::Group: return e.group();
        case NumberField::Zone: return e.zone();
    }
    return e.eventCode();
}

// The same widths as the row's twoDigits/threeDigits forms: the group has 2 digits, the code and
// zone have 3.
std::size_t widthOf(NumberField f) { return f == NumberField::Group ? 2 : 3; }

}  // namespace

std::string threeDigits(int32_t n) { return padded(n, 3); }
std::string twoDigits(int32_t n) { return padded(n, 2); }
const char* yesNo(bool yes) { return yes ? "Есть" : "Нет"; }

// The common catalogue events always pass. After them come the zones' own events and then the
// interval ranges.
bool passesFilter(const Configuration& c, int commonCount, int i) {
    if (i < commonCount) return true;
    for (int z = 0; z < zones::kZones; ++z)
        if (ownEventListed(c, z, i)) return true;
    return zoneOfEvent(c, i) >= 0;
}

std::vector<int> listedEvents(const Configuration& c, int commonCount, bool filter) {
    std::vector<int> out;
    for (int i = 0; i < static_cast<int>(c.events.size()); ++i)
        if (!filter || passesFilter(c, commonCount, i)) out.push_back(i);
    return out;
}

// When interval ranges overlap, the lowest zone wins.
int zoneOfEvent(const Configuration& c, int i) {
    for (int z = 0; z < zones::kZones; ++z)
        if (inIntervalEvents(c, z, i)) return z;
    return -1;
}

const std::array<Column, 9>& listColumns() {
    static const std::array<Column, 9> columns = {{{"N", 21},
                                                   {"Событие", 220},
                                                   {"Код", 35},
                                                   {"Раздел", 0},
                                                   {"Зона", 40},
                                                   {"Восст", 42},
                                                   {"Речь", 40},
                                                   {"Sms", 38},
                                                   {"Привязка", 156}}};
    return columns;
}

// Every cell stays empty for an index outside the table.
std::array<std::string, 9> rowCells(const Configuration& c, int i) {
    std::array<std::string, 9> cells;
    if (!validEvent(c, i)) return cells;
    const EventRecord& e = c.events[i];
    cells[ColIndex] = std::to_string(i);
    cells[ColName] = toUtf8(e.name());
    cells[ColCode] = threeDigits(e.eventCode());
    cells[ColGroup] = twoDigits(e.group());
    cells[ColZone] = threeDigits(e.zone());
    cells[ColRestore] = yesNo(e.qualifier() & kEventHasRestore);
    // Voice shows "Есть" when either the new or the restore message is set, and SMS likewise for
    // either text. Destinations shows "Есть" when any bit of extra() is set.
    cells[ColVoice] = yesNo(e.nibbleHigh() != 0 || e.nibbleLow() != 0);
    cells[ColSms] = yesNo(e.smsTextA() != 0 || e.smsTextB() != 0);
    cells[ColDestinations] = yesNo(e.extra() != 0);
    return cells;
}

const char* filterActionCaption(bool filter) {
    return filter ? "Показывать все события" : "Показывать отфильтрованные события";
}

const std::vector<std::string>& voiceItems() {
    static const std::vector<std::string> items = [] {
        std::vector<std::string> v{"нет"};
        for (int k = 1; k <= kVoiceMessages; ++k) v.push_back(std::to_string(k));
        return v;
    }();
    return items;
}

DialogContent dialogContent(const Configuration& c, int event) {
    DialogContent d;
    if (!validEvent(c, event)) return d;
    const EventRecord& e = c.events[event];
    d.caption = "Параметры события: " + toUtf8(e.name());
    d.code = std::to_string(e.eventCode());
    d.group = std::to_string(e.group());
    d.zone = std::to_string(e.zone());
    // Item 0 ("Есть") when the restore bit is set, otherwise item 1.
    d.restoreItem = (e.qualifier() & kEventHasRestore) ? 0 : 1;
    // Item k is voice message k and item 0 is "нет", so a stored value outside 0..kVoiceMessages
    // has no item and gives -1.
    auto voice = [](int32_t v) { return v >= 0 && v <= kVoiceMessages ? int(v) : -1; };
    d.voiceNewItem = voice(e.nibbleLow());
    d.voiceRestoreItem = voice(e.nibbleHigh());

    // Entry 0 of both lists is "Нет", so stored value k selects SMS string k - 1. Each string is
    // rendered once with argument 0 for the new event and once with 1 for the restore.
    const TemplateContext ctx = TemplateContext::of(c);
    d.smsNewItems.push_back("Нет");
    d.smsRestoreItems.push_back("Нет");
    for (const auto& s : c.smsStrings) {
        d.smsNewItems.push_back(toUtf8(RenderTemplate(s.text, 0, ctx)));
        d.smsRestoreItems.push_back(toUtf8(RenderTemplate(s.text, 1, ctx)));
    }
    const int strings = static_cast<int>(c.smsStrings.size());
    auto sms = [strings](int32_t v) { return v >= 0 && v <= strings ? int(v) : -1; };
    d.smsNewItem = sms(e.smsTextA());
    d.smsRestoreItem = sms(e.smsTextB());

    // The names and the ticks are parallel by position. Positions at or beyond kMaxDestinations
    // show unticked because reportsTo refuses them.
    for (std::size_t i = 0; i < c.destinations.size(); ++i) {
        d.destinationNames.push_back(toUtf8(c.destinations[i].name));
        d.destinationTicked.push_back(reportsTo(e, static_cast<int>(i)));
    }
    return d;
}

// Interval events of a zone set that zone's mark. Every other event, including a control input's
// own event, sets the general events mark.
void markEdited(const Configuration& c, EditMarks& marks, int event) {
    const int z = zoneOfEvent(c, event);
    if (z >= 0) marks.zoneEventsEdited[z] = true;
    else marks.eventsEdited = true;
}

// Each byte outside '0'..'9' becomes '0' and the length is kept, so "1a3" becomes "103". Each byte
// of a multi-byte character becomes a '0' of its own.
std::string digitText(std::string_view text) {
    std::string out(text);
    for (char& ch : out)
        if (ch < '0' || ch > '9') ch = '0';
    return out;
}

bool setNumber(Configuration& c, EditMarks& marks, int event, NumberField field,
               std::string_view text) {
    if (!validEvent(c, event)) return false;
    // The mark is set before the write. An invalid index has already returned without marking.
    markEdited(c, marks, event);
    // The field holds at most its own number of digits; more is cut off.
    const std::string digits = digitText(text.substr(0, std::min(text.size(), widthOf(field))));
    int32_t value = 0;
    for (char ch : digits) value = value * 10 + (ch - '0');
    numberOf(c.events[event], field) = value;
    return true;
}

bool setRestoreItem(Configuration& c, EditMarks& marks, int event, int item) {
    if (!validEvent(c, event) || item < 0 || item > 1) return false;
    markEdited(c, marks, event);
    int32_t& q = c.events[event].qualifier();
    // Setting and then clearing only when item is 1 changes the restore bit alone and keeps every
    // other qualifier bit.
    q |= kEventHasRestore;
    if (item != 0) q &= ~kEventHasRestore;
    return true;
}

bool setVoiceItem(Configuration& c, EditMarks& marks, int event, bool restore, int item) {
    if (!validEvent(c, event) || item < 0 || item > kVoiceMessages) return false;
    markEdited(c, marks, event);
    EventRecord& e = c.events[event];
    (restore ? e.nibbleHigh() : e.nibbleLow()) = item;
    return true;
}

bool setSmsItem(Configuration& c, EditMarks& marks, int event, bool restore, int item) {
    // Items run from 0 (none) to the number of SMS strings inclusive, matching the dialog's lists.
    if (!validEvent(c, event) || item < 0 || item > static_cast<int>(c.smsStrings.size()))
        return false;
    markEdited(c, marks, event);
    EventRecord& e = c.events[event];
    (restore ? e.smsTextB() : e.smsTextA()) = item;
    return true;
}

bool setDestination(Configuration& c, EditMarks& marks, int event, int dest, bool on) {
    // Returns true even when the bit already had the requested state.
    if (!validEvent(c, event) || dest < 0 || dest >= kMaxDestinations) return false;
    markEdited(c, marks, event);
    setReportsTo(c.events[event], dest, on);
    return true;
}

bool reportsTo(const EventRecord& e, int dest) {
    if (dest < 0 || dest >= kMaxDestinations) return false;
    // Destination 0 is bit 7 (0x80) and destination 7 is bit 0.
    return (e.extra() >> (7 - dest)) & 1;
}

bool setReportsTo(EventRecord& e, int dest, bool on) {
    if (dest < 0 || dest >= kMaxDestinations) return false;
    const int32_t bit = 1 << (7 - dest);
    const int32_t before = e.extra();
    e.extra() = on ? (before | bit) : (before & ~bit);
    // Compares against the value before the change, so setting a bit that is already set reports
    // false.
    return e.extra() != before;
}

}  // namespace orl::events
