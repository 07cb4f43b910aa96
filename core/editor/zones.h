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
#include <string>

#include "core/app/model.h"
#include "core/catalogue/catalogue.h"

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

}  // namespace orl::zones
