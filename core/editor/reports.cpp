/*
 * Builds the reports grid from the event table and the destination list. It toggles destination
 * bits through events::reportsTo and events::setReportsTo, and marks each changed event through
 * events::markEdited. The number of destination columns is the destination count capped at
 * kMaxDestinations. Every function checks an event index against the table before using it.
 */
#include "core/editor/reports.h"

#include <algorithm>

#include "core/app/text.h"

namespace orl::reports {

namespace {
bool validEvent(const Configuration& c, int i) {
    return i >= 0 && i < static_cast<int>(c.events.size());
}
}  // namespace

int destinationColumns(const Configuration& c) {
    return std::min(static_cast<int>(c.destinations.size()), kMaxDestinations);
}

std::vector<events::Column> columns(const Configuration& c) {
    // The captions are static, so the c_str pointers stored in the columns stay valid after the
    // function returns. There are as many as the cap on destination columns.
    static const std::string numbers[kMaxDestinations] = {"1", "2", "3", "4", "5", "6", "7", "8"};
    std::vector<events::Column> out{{"N", kIndexWidth}, {"Событие", kNameWidth}};
    for (int d = 0; d < destinationColumns(c); ++d)
        out.push_back({numbers[d].c_str(), kDestinationWidth});
    return out;
}

std::vector<std::string> rowCells(const Configuration& c, int i) {
    std::vector<std::string> cells;
    if (!validEvent(c, i)) return cells;
    const EventRecord& e = c.events[i];
    cells.push_back(std::to_string(i));
    cells.push_back(toUtf8(e.name()));
    for (int d = 0; d < destinationColumns(c); ++d)
        cells.push_back(events::reportsTo(e, d) ? "+" : "");
    return cells;
}

int toggleDestinationForAll(Configuration& c, EditMarks& marks, const std::vector<int>& listed,
                            int dest) {
    if (dest < 0 || dest >= destinationColumns(c)) return 0;
    // A first pass fixes one direction for all listed events: any set bit means clear, none means
    // set. Example: listed events with bits 1, 0, 0 all end at 0, and 1 is returned.
    bool any = false;
    for (int i : listed)
        if (validEvent(c, i) && events::reportsTo(c.events[i], dest)) any = true;
    int changed = 0;
    for (int i : listed) {
        if (!validEvent(c, i)) continue;
        // An event is marked and counted only when setReportsTo returns true. Events already in
        // the target state are left unmarked.
        if (events::setReportsTo(c.events[i], dest, !any)) {
            events::markEdited(c, marks, i);
            ++changed;
        }
    }
    return changed;
}

bool toggleCell(Configuration& c, EditMarks& marks, int event, int column) {
    if (!validEvent(c, event) || column < 0) return false;
    EventRecord& e = c.events[event];
    // The value before the click decides the result: any path that leaves extra() unchanged
    // returns false without marking the event.
    const int32_t before = e.extra();
    if (column >= kFirstDestinationColumn) {
        const int dest = column - kFirstDestinationColumn;
        if (dest >= destinationColumns(c)) return false;
        events::setReportsTo(e, dest, !events::reportsTo(e, dest));
    } else if (e.extra() != 0) {
        // This sets the whole value to 0, so bits beyond the shown destination columns are cleared
        // as well.
        e.extra() = 0;
    } else {
        for (int d = 0; d < destinationColumns(c); ++d) events::setReportsTo(e, d, true);
    }
    if (e.extra() == before) return false;
    events::markEdited(c, marks, event);
    return true;
}

}  // namespace orl::reports
