// The event table as the events page and the event parameters dialog show and edit it, without
// widgets: the number forms, the filter of the list, the rows, what the dialog shows for an
// event, and the dialog's edits with the edited marks they set.
//
// Every function takes any model: an event index beyond the table, a zone index beyond the
// table or an interval type beyond the list is handled without reading or writing out of range.
// Display texts returned here are UTF-8; the model keeps cp1251.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/model.h"
#include "core/editor/edit_marks.h"

namespace orl::events {

// What the events and reports pages keep about their views (not stored in the settings file).
// Whether the list is filtered is the model's `eventFilter`, switched on by every new
// configuration.
struct ViewState {
    // The events list / the reports grid must be rebuilt when next shown.
    bool eventsStale = true;
    bool reportsStale = true;
    void setAllStale() { eventsStale = reportsStale = true; }
    // The model's rebuild mark, set by whatever replaces or rebuilds the event table (a new
    // configuration, loading, reading, the zones page): both views rebuild, the mark is taken.
    void takeRebuildMark(Configuration& c) {
        if (!c.eventsNeedRebuild) return;
        setAllStale();
        c.eventsNeedRebuild = false;
    }
};

// --- number forms --------------------------------------------------------------------------
// "005", "042", "123"; a number of four digits or more as it is.
std::string threeDigits(int32_t n);
// "05", "42"; a number of three digits or more as it is.
std::string twoDigits(int32_t n);
// "Есть" / "Нет".
const char* yesNo(bool yes);

// --- filter --------------------------------------------------------------------------------
// Whether event `i` is one the current zone settings use: one of the `commonCount` catalogue
// events ahead of the zone blocks; the own event of a control input that reports its normal state
// as an event of its own (zone flags bits 4 and 5 set, bit 0 clear); or one of a zone's interval
// events (its first interval event and the next values - 2 after it).
bool passesFilter(const Configuration& c, int commonCount, int i);
// The indices the list shows, in table order: every event with the filter off.
std::vector<int> listedEvents(const Configuration& c, int commonCount, bool filter);
// The first zone (0..3) whose interval events (as the filter counts them) hold event `i`, or -1.
int zoneOfEvent(const Configuration& c, int i);

// --- the list --------------------------------------------------------------------------------
struct Column {
    const char* caption;
    int width;  // pixels; 0 = the list's default
};
// "N", "Событие", "Код", "Раздел", "Зона", "Восст", "Речь", "Sms", "Привязка".
const std::array<Column, 9>& listColumns();
enum ListColumn { ColIndex, ColName, ColCode, ColGroup, ColZone, ColRestore, ColVoice, ColSms,
                  ColDestinations };
// The nine cells of event `i` (empty for an index beyond the table).
std::array<std::string, 9> rowCells(const Configuration& c, int i);
// The caption of the filter item of the context menu.
const char* filterActionCaption(bool filter);

// --- the event parameters dialog ---------------------------------------------------------------
// "нет", "1" ... "16".
const std::vector<std::string>& voiceItems();

// What the dialog shows for event `event`. An entry of -1 means the stored value has no item
// (it stays as it is until the user chooses one).
struct DialogContent {
    std::string caption;                 // "Параметры события: <name>"
    std::string code, group, zone;       // plain decimal
    int restoreItem = 1;                 // 0 "Есть", 1 "Нет"
    int voiceNewItem = 0, voiceRestoreItem = 0;
    std::vector<std::string> smsNewItems, smsRestoreItems;  // "Нет" and the rendered strings
    int smsNewItem = 0, smsRestoreItem = 0;
    std::vector<std::string> destinationNames;
    std::vector<bool> destinationTicked;
};
// Filling the dialog reads the model only: it is not an edit.
DialogContent dialogContent(const Configuration& c, int event);

// The dialog's edits. Each one first marks the event's zone as edited (its interval events) or
// the general events mark, then changes the model. An index beyond the table or an item without
// a meaning changes and marks nothing and returns false.
void markEdited(const Configuration& c, EditMarks& marks, int event);

enum class NumberField { Code, Group, Zone };
// The field's text with every non-digit replaced by "0" (what the cell shows).
std::string digitText(std::string_view text);
// Stores the number of the field's text; the column cell shows digitText(text).
bool setNumber(Configuration& c, EditMarks& marks, int event, NumberField field,
               std::string_view text);
// Item 0 ("Есть") sets the restore bit, item 1 clears it; the other bits stay.
bool setRestoreItem(Configuration& c, EditMarks& marks, int event, int item);
// Voice item 0..16 for the new event (`restore` false) or the restore.
bool setVoiceItem(Configuration& c, EditMarks& marks, int event, bool restore, int item);
// SMS item 0 (none) .. number of SMS strings.
bool setSmsItem(Configuration& c, EditMarks& marks, int event, bool restore, int item);
// Destination `dest` (0..7, list position) receives the event or not. The reports grid must be
// rebuilt afterwards.
bool setDestination(Configuration& c, EditMarks& marks, int event, int dest, bool on);

// --- destination masks (bit 7 - i = destination i of the list) -----------------------------
bool reportsTo(const EventRecord& e, int dest);
// Changes only the destination's bit; the bits above the mask's byte stay. true = it changed.
bool setReportsTo(EventRecord& e, int dest, bool on);

}  // namespace orl::events
