// Time-scheduled events without widgets: the entries of the time entry list grouped by event,
// their text forms, and adding, changing and removing them.
//
// Entries name an event by its position in the event table (from 0). Events 1 and 2 are the
// two test events.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/app/model.h"

namespace orl::timed {

// The device keeps the event of an entry in 7 bits: only events 0..127 can be scheduled.
constexpr int kMaxScheduledEvent = 127;
constexpr int kTestEvent1 = 1;
constexpr int kTestEvent2 = 2;

// "%.2d " (day, when not every day) followed by "%.2d:%.2d:00".
std::string timeText(const ItemRecord& entry);
// The choices of the day box: "Ежедневно", then "1 числа в" … "31 числа в" (UTF-8).
std::vector<std::string> dayChoices();

// Query for the next entry of `event`: from `position` on, finds the next entry naming it,
// moves `position` past it and returns its index in the list.
std::optional<std::size_t> nextEntry(const Configuration& c, int event, std::size_t& position);
// Index in the list of the `nth` (from 0) entry of `event`.
std::optional<std::size_t> entryOf(const Configuration& c, int event, std::size_t nth);

// One event node of the tree.
struct EventNode {
    int event = 0;               // position in the event table
    bool defined = true;         // false: the position lies beyond the event table
    std::string caption;         // UTF-8: the event's name, or "Ошибка: событие не определено"
    std::vector<std::size_t> entries;  // indices into timeEntries, in list order
};
// Nodes of events 1 and 2, then of every other event that has entries, in event order
// (positions beyond the event table last, as undefined nodes).
std::vector<EventNode> buildTree(const Configuration& c);

// Appends an entry "00:00:00" every day for `event`; returns its index, or nothing when the
// event is not in the table or cannot be scheduled.
std::optional<std::size_t> addEntry(Configuration& c, int event);
void removeEntry(Configuration& c, std::size_t index);
// Removes every entry of `event`, from the end of the list towards its start.
void clearEvent(Configuration& c, int event);
void setDay(Configuration& c, std::size_t index, int day);                 // 0..31
void setTime(Configuration& c, std::size_t index, int hour, int minute);  // 0..23, 0..59

// Events the chooser of "Добавить событие" offers: every event of the table that can be
// scheduled and has no node yet.
std::vector<int> eventsWithoutNode(const Configuration& c);

}  // namespace orl::timed
