// The reports grid without widgets: which listed event goes to which destination, and the
// header and cell clicks that tick and untick them. The grid lists the same events as the
// events list (same filter) and edits only their destination masks, in list numbering
// (bit 7 - i = destination i); programming maps that numbering onto the device's.
//
// Every change marks the changed events as edited by the user, as the event parameters dialog
// does, so that a zone reset asks before it drops them. Display texts are UTF-8.
#pragma once

#include <string>
#include <vector>

#include "core/app/model.h"
#include "core/editor/edit_marks.h"
#include "core/editor/events.h"

namespace orl::reports {

// Columns 0 "N" and 1 "Событие", then one per destination.
constexpr int kFirstDestinationColumn = 2;
constexpr int kIndexWidth = 21, kNameWidth = 220, kDestinationWidth = 21;

// Captions: "N", "Событие", "1" ... "D" (D destinations, at most 8 shown).
std::vector<events::Column> columns(const Configuration& c);
int destinationColumns(const Configuration& c);
// The cells of event `i`: its index, its name and "+" or "" per destination.
std::vector<std::string> rowCells(const Configuration& c, int i);

// Header click on destination `dest`: when any of the `listed` events goes to it, none of them
// does afterwards; otherwise all of them do. Events not listed stay as they are. Returns the
// number of events whose mask changed.
int toggleDestinationForAll(Configuration& c, EditMarks& marks, const std::vector<int>& listed,
                            int dest);
// Double click on `column` of event `event`: a destination column toggles that destination; the
// "N" and "Событие" columns clear a non-empty mask, or tick every current destination of an
// empty one. A column of -1 (right of the last one) or an event beyond the table changes nothing.
// true = the mask changed.
bool toggleCell(Configuration& c, EditMarks& marks, int event, int column);

}  // namespace orl::reports
