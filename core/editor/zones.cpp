/*
 * Keeps the zone part of the event table consistent with the zone settings: event positions are
 * named by one-byte indices (each zone's own event and first interval event) and by time entries,
 * and every insertion or deletion of events goes through followTable so that these references move
 * with the table. A change of kind or interval type removes the old type's extra events, then
 * switchType stores the new type, inserts its extra events and rebuilds the block's names and
 * codes; extraEvents reads the current type, so that order matters. buildEventTable and
 * completeCommonEvents create or repair the whole layout from the catalogue. The remaining
 * functions convert zone settings such as reaction time, delays, and latch and re-arm codes
 * between stored bytes and the texts the page shows or the user types.
 */
#include "core/editor/zones.h"

#include <algorithm>

#include "core/app/text.h"
#include "core/editor/general.h"

namespace orl::zones {

namespace {

int eventCount(const Configuration& c) { return static_cast<int>(c.events.size()); }

// Clamping keeps a shifted index in a byte: an index pushed above 255 stays at 255 rather than
// wrapping around.
uint8_t clampByte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Index adjustments after `count` events were inserted at position `at` (count > 0) or deleted
// from position `at` on (count < 0). Indices inside a deleted range end at its start.
int shifted(int index, int at, int count) {
    // Inserting 2 events at 10 moves index 10 to 12 and leaves index 9 where it is.
    if (count > 0) return index >= at ? index + count : index;
    int deleted = -count;
    // Deleting 3 events from 10 (positions 10 to 12) takes index 13 to 10 and indices 11 and 12 to
    // 10, while 10 and 9 stay.
    if (index >= at + deleted) return index - deleted;
    if (index > at) return at;
    return index;
}

// Zone indices and time-scheduled entries that name event positions follow an insertion or a
// deletion. A time entry of a deleted event goes with it.
void followTable(Configuration& c, int at, int count) {
    auto& g = c.general;
    for (int z = 0; z < kZones; ++z) {
        // The first interval event always moves, while an own index of 0 is left at 0 below.
        g.zoneFirstIntervalEvent[z] = clampByte(shifted(g.zoneFirstIntervalEvent[z], at, count));
        if (g.zoneEventIndex[z] != 0)
            g.zoneEventIndex[z] = clampByte(shifted(g.zoneEventIndex[z], at, count));
    }
    auto& entries = c.timeEntries;
    // Time entries naming a deleted event are erased before the shift; shifting first would
    // redirect them to the start of the deleted range.
    if (count < 0) {
        int deleted = -count;
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const ItemRecord& r) {
                                         int e = r.v[Item::TimeEvent];
                                         return e >= at && e < at + deleted;
                                     }),
                      entries.end());
    }
    // An entry naming event 13 after events 10 to 12 were deleted now names event 10.
    for (auto& r : entries) r.v[Item::TimeEvent] = shifted(r.v[Item::TimeEvent], at, count);
}

const IntervalPair* pairOf(const Configuration& c, int type, int value, ZoneState state) {
    // Null for a type beyond the description list or a value outside 0..7, so callers can fall
    // back to a default event; `state` selects the pair for the zone's kind.
    if (type < 0 || type >= static_cast<int>(c.intervalDescriptions.size())) return nullptr;
    if (value < 0 || value >= 8) return nullptr;
    return &c.intervalDescriptions[type].pairs[value][state];
}

// Gives an event its fields from a code text; integers the text does not reach are 0.
void setFromCode(EventRecord& e, const std::string& code) {
    // Clearing first matters because event slots are reused, and old field values would otherwise
    // survive a short code text.
    e.v.fill(0);
    applyParameterString(e, code);
}

}  // namespace

ZoneKind kindOf(uint8_t mode) {
    // Bit 0 is tested first, so a mode with both bit 0 and bit 4 set counts as fire.
    if (mode & 0x01) return ZoneKind::Fire;
    if (mode & 0x10) return ZoneKind::Control;
    return ZoneKind::Guard;
}

ZoneState stateOf(ZoneKind kind) {
    switch (kind) {
        case ZoneKind::Control: return StateControl;
        case ZoneKind::Guard: return StateGuard;
        case ZoneKind::Fire: return StateFire;
    }
    // Reached only with a value outside the enum, and then it falls back to control.
    return StateControl;
}

uint8_t modeOf(ZoneKind kind) {
    switch (kind) {
        case ZoneKind::Control: return 0x18;
        case ZoneKind::Guard: return 0x04;
        case ZoneKind::Fire: return 0x05;
    }
    return 0x18;
}

std::string kindText(ZoneKind kind) {
    switch (kind) {
        case ZoneKind::Control: return ": Контрольный";
        case ZoneKind::Guard: return ": Охранный";
        case ZoneKind::Fire: return ": Пожарный";
    }
    return "";
}

int minimumBlock(int zone) { return zone < 2 ? 2 : 3; }

int valueCount(const Configuration& c, int type) {
    if (type < 0 || type >= static_cast<int>(c.intervalDefs.size())) return 0;
    // The clamp keeps value indices within the 8 pairs of a description, whatever the definition
    // stores.
    return std::clamp<int>(c.intervalDefs[type].v[Item::IntervalCount], 0, 8);
}

int zoneValueCount(const Configuration& c, int zone) {
    if (zone < 0 || zone >= kZones) return 0;
    return valueCount(c, c.general.zoneIntervalDef[zone]);
}

int blockSize(const Configuration& c, int zone) {
    // Six values on zone 2 give max(5, 3) = 5 slots; two values on zone 0 give max(1, 2) = 2.
    return std::max(zoneValueCount(c, zone) - 1, minimumBlock(zone));
}

int extraEvents(const Configuration& c, int zone) {
    if (zone < 0 || zone >= kZones) return 0;
    // Six values on zone 0 give 6 - 1 - 2 = 3 extra events; on zone 2 they give 2.
    return std::max(0, zoneValueCount(c, zone) - 1 - minimumBlock(zone));
}

int removeExtraEvents(Configuration& c, int zone) {
    if (zone < 0 || zone >= kZones) return 0;
    // The count comes from the zone's current type, so callers must remove before they store a new
    // type.
    int e = extraEvents(c, zone);
    int at = c.general.zoneFirstIntervalEvent[zone];
    if (e == 0 || at >= eventCount(c)) return 0;
    // The count is limited to the events that exist from `at` on.
    int count = std::min(e, eventCount(c) - at);
    // The deleted range starts at the block's first slot, while insertion goes after it; either
    // way the block changes size by `count`.
    c.events.erase(c.events.begin() + at, c.events.begin() + at + count);
    // The zone's own first interval event stays where it is; later zones move down.
    followTable(c, at, -count);
    return count;
}

int insertExtraEvents(Configuration& c, int zone) {
    if (zone < 0 || zone >= kZones) return 0;
    int e = extraEvents(c, zone);
    int first = c.general.zoneFirstIntervalEvent[zone];
    // A first interval index past the table's end means there is no block to grow, so nothing is
    // inserted.
    if (e == 0 || first >= eventCount(c)) return 0;
    // The insertion is limited by kMaxEvents: with 253 events and 3 extra events wanted, only 2
    // are inserted.
    int count = std::min(e, kMaxEvents - eventCount(c));
    if (count <= 0) return 0;
    // Inserting after the first slot keeps this zone's first index on the same event, because
    // followTable moves only indices at or after `at`.
    int at = first + 1;
    c.events.insert(c.events.begin() + at, static_cast<std::size_t>(count), EventRecord{});
    followTable(c, at, count);
    return count;
}

void rebuildZoneEvents(Configuration& c, int zone) {
    if (zone < 0 || zone >= kZones) return;
    // The zone's reactions in both relays' lists are emptied on every rebuild.
    c.relayEvents[0][zone].clear();
    c.relayEvents[1][zone].clear();
    const int type = c.general.zoneIntervalDef[zone];
    const int n = zoneValueCount(c, zone);
    const ZoneState state = stateOf(kindOf(c, zone));
    const int first = c.general.zoneFirstIntervalEvent[zone];
    const int slots = blockSize(c, zone);
    const std::string prefix = toCp1251("Шлейф") + std::to_string(zone + 1) + ": ";
    for (int k = 1; k <= slots; ++k) {
        int index = first + k - 1;
        // A block running past the table's end is cut off and its remaining slots are not written.
        if (index >= eventCount(c)) break;
        EventRecord& e = c.events[index];
        // Slot k takes value k of the type, because value 0 belongs to the own event. For a type
        // with 2 values on zone 2 (3 slots), slot 1 gets value 1 and slots 2 and 3 get the
        // undefined name and default parameters.
        const IntervalPair* pair = k < n ? pairOf(c, type, k, state) : nullptr;
        if (pair) {
            e.name() = prefix + pair->name;
            setFromCode(e, pair->param);
        } else {
            e.name() = toCp1251("Событие неопределено");
            setFromCode(e, kDefaultEventParams);
        }
        // Group and zone numbers are 1-based.
        e.group() = zone + 1;
        e.zone() = zone + 1;
    }
}

bool hasOwnEvent(const Configuration& c, int zone) {
    if (zone < 0 || zone >= kZones) return false;
    // With no common events the table starts with zone 1's own event at 0 and its block at 1; this
    // second test lets index 0 count as an own event there.
    return c.general.zoneEventIndex[zone] != 0 || c.general.zoneFirstIntervalEvent[zone] == 1;
}

void renameOwnEvent(Configuration& c, int zone) {
    if (!hasOwnEvent(c, zone)) return;
    int index = c.general.zoneEventIndex[zone];
    if (index >= eventCount(c)) return;
    const int type = c.general.zoneIntervalDef[zone];
    if (valueCount(c, type) < 1) return;
    // Value 0 is always read with the control-input state, whatever the zone's kind.
    const IntervalPair* pair = pairOf(c, type, 0, StateControl);
    if (!pair) return;
    EventRecord& e = c.events[index];
    e.name() = toCp1251("Шлейф") + std::to_string(zone + 1) + ": " + pair->name;
    setFromCode(e, pair->param);
    e.group() = zone + 1;
    e.zone() = zone + 1;
}

void buildEventTable(Configuration& c, const Catalogue& catalogue) {
    c.events.clear();
    for (int n = 1; n <= 29; ++n)
        if (!catalogue.commonEvent(n, c.events, false)) break;
    const int n = eventCount(c);
    EventRecord undefined;
    undefined.name() = toCp1251("событие не определено");
    setFromCode(undefined, kDefaultEventParams);
    // 14 is the 4 own events plus the minimum blocks 2 + 2 + 3 + 3.
    c.events.insert(c.events.end(), 14, undefined);
    // With n = 20: own events at 20, 23, 26 and 30, and blocks starting at 21, 24, 27 and 31,
    // which fill positions 20 to 33.
    static constexpr int kOwn[kZones] = {0, 3, 6, 10};
    for (int z = 0; z < kZones; ++z) {
        c.general.zoneEventIndex[z] = clampByte(n + kOwn[z]);
        c.general.zoneFirstIntervalEvent[z] = clampByte(n + kOwn[z] + 1);
    }
    for (int z = 0; z < kZones; ++z) {
        // Zones are handled one at a time, so an insertion for one zone has already moved the
        // indices of later zones before those zones are processed.
        insertExtraEvents(c, z);
        rebuildZoneEvents(c, z);
        renameOwnEvent(c, z);
    }
}

int completeCommonEvents(Configuration& c, const Catalogue& catalogue) {
    auto& g = c.general;
    // The common part ends at the first zone event: the smallest own event (or, for a zone
    // without one, first interval event) of the four zones.
    int common = kMaxEvents;
    // With own events at 20, 23, 26 and 30 the common part ends at 20; the result is then clamped
    // to the table size.
    for (int z = 0; z < kZones; ++z) {
        int start = g.zoneFirstIntervalEvent[z];
        if (hasOwnEvent(c, z) && g.zoneEventIndex[z] < start) start = g.zoneEventIndex[z];
        common = std::min(common, start);
    }
    common = std::min(common, eventCount(c));
    const int wanted = catalogue.commonEventCount();
    int inserted = 0;
    // Insertion stops once the zone part starts at the catalogue's common count, or when the table
    // is full.
    while (common < wanted && eventCount(c) < kMaxEvents) {
        std::size_t before = c.events.size();
        // The index shift below assumes exactly one new event, so any other size change ends the
        // loop before the indices can go out of step with the table.
        if (!catalogue.commonEvent(common + 1, c.events, true) || c.events.size() != before + 1)
            break;
        // Every index at or after the insertion point moves up with it.
        for (int z = 0; z < kZones; ++z) {
            // `own` is read before the first interval index moves, because hasOwnEvent depends on
            // that index being 1 and raising it first could change the answer.
            bool own = hasOwnEvent(c, z);
            if (g.zoneFirstIntervalEvent[z] >= common)
                g.zoneFirstIntervalEvent[z] = clampByte(g.zoneFirstIntervalEvent[z] + 1);
            if (own && g.zoneEventIndex[z] >= common)
                g.zoneEventIndex[z] = clampByte(g.zoneEventIndex[z] + 1);
        }
        for (auto& r : c.timeEntries)
            r.v[Item::TimeEvent] = shifted(r.v[Item::TimeEvent], common, 1);
        // The next catalogue event, number common + 1, goes after the one just inserted.
        ++common;
        ++inserted;
    }
    return inserted;
}

// ---------------------------------------------------------------------------------------------
// Editing a zone.

namespace {

bool validZone(int zone) { return zone >= 0 && zone < kZones; }

// The event and report pages build their views from the event table again.
void markEventsChanged(Configuration& c) { c.eventsNeedRebuild = true; }

// Asks when the zone's settings were edited; accepting clears the zone's marks.
bool confirmReset(EditMarks& marks, int zone, const ConfirmReset& confirm) {
    const std::string question = resetQuestion(marks, zone);
    // An empty question means nothing was edited, so the change goes ahead without asking; a
    // non-empty question with no callback counts as a refusal.
    if (!question.empty() && !(confirm && confirm(question))) return false;
    marks.zoneRelayEdited[zone] = false;
    marks.zoneEventsEdited[zone] = false;
    return true;
}

// Puts the zone on another interval type and gives it the events of that type.
void switchType(Configuration& c, int zone, int type) {
    c.general.zoneIntervalDef[zone] = clampByte(type);
    // The insertion uses the new type's value count, so the old type's extra events must already
    // have been removed.
    insertExtraEvents(c, zone);
    rebuildZoneEvents(c, zone);
}

bool containsAny(const std::string& text, std::initializer_list<const char*> utf8) {
    for (const char* part : utf8)
        if (text.find(toCp1251(part)) != std::string::npos) return true;
    return false;
}

}  // namespace

std::string zoneCaption(const Configuration& c, int zone) {
    if (!validZone(zone)) return "";
    return "Шлейф " + std::to_string(zone + 1) + kindText(kindOf(c, zone));
}

bool kindAllowed(int zone, ZoneKind kind) {
    // Only fire is restricted: it needs zone index 2 or 3.
    return validZone(zone) && (kind != ZoneKind::Fire || zone >= 2);
}

std::vector<ZoneKind> kindMenu(int zone) {
    if (!validZone(zone)) return {};
    std::vector<ZoneKind> kinds{ZoneKind::Control, ZoneKind::Guard};
    if (kindAllowed(zone, ZoneKind::Fire)) kinds.push_back(ZoneKind::Fire);
    return kinds;
}

std::string resetQuestion(const EditMarks& marks, int zone) {
    if (!validZone(zone)) return "";
    const bool relay = marks.zoneRelayEdited[zone];
    const bool events = marks.zoneEventsEdited[zone];
    if (!relay && !events) return "";
    std::string text = "Следующие параметры будут установленны по умолчанию:";
    const std::string line = "\n   Шлейф" + std::to_string(zone + 1);
    if (relay) text += line + ": параметры реле";
    if (events) text += line + ": параметры событий";
    return text;
}

bool changeKind(Configuration& c, EditMarks& marks, int zone, ZoneKind kind,
                const ConfirmReset& confirm) {
    if (!kindAllowed(zone, kind)) return false;
    if (!confirmReset(marks, zone, confirm)) return false;
    auto& g = c.general;
    // The extra events are removed before the type changes, because extraEvents reads the current
    // type.
    removeExtraEvents(c, zone);
    markEventsChanged(c);
    latchCode(c, zone) = 0;
    rearmCode(c, zone) = 0;
    const bool upper = zone >= 2;
    int type = 0;
    switch (kind) {
        // Type indices depend on kind and zone group: control 2 or 5, guard 1 or 4, fire 3. A
        // control zone keeps its existing delays.
        case ZoneKind::Control: type = upper ? 5 : 2; break;
        case ZoneKind::Guard:
            type = upper ? 4 : 1;
            g.zoneEntryDelay[zone] = 15;
            g.zoneExitDelay[zone] = 30;
            break;
        case ZoneKind::Fire:
            type = 3;
            g.zoneEntryDelay[zone] = 8;
            g.zoneExitDelay[zone] = 8;
            break;
    }
    g.zoneCommonMask[zone] = 0;
    // After its own mask is cleared, the zone's bit (ownMaskBit) is cleared in every zone's mask.
    for (auto& mask : g.zoneCommonMask) mask = static_cast<uint8_t>(mask & ~(1u << ownMaskBit(zone)));
    // The whole flag byte is replaced, so other flags such as the separate "Норма" bit 5 are
    // dropped.
    g.zoneMode[zone] = modeOf(kind);
    switchType(c, zone, type);
    return true;
}

bool changeIntervalType(Configuration& c, EditMarks& marks, int zone, int type,
                        const ConfirmReset& confirm) {
    // The type must index both lists and fit in the byte the zone stores.
    if (!validZone(zone) || type < 0 || type >= static_cast<int>(c.intervalDefs.size()) ||
        type >= static_cast<int>(c.intervalDescriptions.size()) || type > 255)
        return false;
    if (!confirmReset(marks, zone, confirm)) return false;
    removeExtraEvents(c, zone);
    markEventsChanged(c);
    switchType(c, zone, type);
    return true;
}

void loadDefaultIntervals(Configuration& c, const Catalogue& catalogue) {
    // Every zone's extra events are removed under the old types, before the catalogue replaces
    // those types.
    for (int z = 0; z < kZones; ++z) removeExtraEvents(c, z);
    markEventsChanged(c);
    c.zonesNeedRebuild = true;
    catalogue.loadIntervalSets(c.intervalDefs, c.intervalDescriptions);
    static constexpr uint8_t kDefaultTypes[kZones] = {2, 2, 5, 5};
    for (int z = 0; z < kZones; ++z) c.general.zoneIntervalDef[z] = kDefaultTypes[z];
    for (int z = 0; z < kZones; ++z) {
        // Renaming first is harmless because the insertion goes after the zone's first interval
        // event, beyond its own event.
        renameOwnEvent(c, z);
        insertExtraEvents(c, z);
        rebuildZoneEvents(c, z);
    }
}

std::vector<int> intervalMenu(const Configuration& c, int zone) {
    if (!validZone(zone)) return {};
    int kindBit = 0;
    // Maps the kind to its description flag bit: fire 1, guard 2, control 4.
    switch (kindOf(c, zone)) {
        case ZoneKind::Fire: kindBit = 1; break;
        case ZoneKind::Guard: kindBit = 2; break;
        case ZoneKind::Control: kindBit = 4; break;
    }
    const bool upper = zone >= 2;
    std::vector<int> types;
    const int n = static_cast<int>(std::min(c.intervalDefs.size(), c.intervalDescriptions.size()));
    for (int t = 0; t < n && t <= 255; ++t) {
        const int flags = c.intervalDescriptions[t].flags;
        if (!(flags & kindBit)) continue;
        // Flags 0x12 (guard with bit 4) fit only zones 3-4, 0x22 fits every zone, and 0x02 fits
        // only zones 1-2.
        const bool fits = (flags & 0x20) || ((flags & 0x10) ? upper : !upper);
        if (fits) types.push_back(t);
    }
    return types;
}

bool typeFromDevice(const Configuration& c, int type) {
    return type >= 0 && type < static_cast<int>(c.intervalDescriptions.size()) &&
           (c.intervalDescriptions[type].flags & 0x40) != 0;
}

std::string intervalLabel(const Configuration& c, int zone) {
    if (!validZone(zone)) return "";
    const int type = c.general.zoneIntervalDef[zone];
    if (type >= static_cast<int>(c.intervalDefs.size()) ||
        type >= static_cast<int>(c.intervalDescriptions.size()))
        return "Ощибка: интервал не определён";
    return "Интервалы: " + toUtf8(c.intervalDescriptions[type].name);
}

std::vector<IntervalRow> intervalRows(const Configuration& c, int zone) {
    std::vector<IntervalRow> rows;
    if (!validZone(zone)) return rows;
    const int type = c.general.zoneIntervalDef[zone];
    if (type >= static_cast<int>(c.intervalDescriptions.size()) ||
        type >= static_cast<int>(c.intervalDefs.size()))
        return rows;
    const int n = valueCount(c, type);
    const ItemRecord& def = c.intervalDefs[type];
    const ZoneState state = stateOf(kindOf(c, zone));
    for (int k = 0; k < n; ++k) {
        IntervalRow row;
        row.name = c.intervalDescriptions[type].pairs[k][state].name;
        if (c.showIntervalValues) {
            // Value k is stored as a start and a length at IntervalFirstValue + 2k and the next
            // item; start 10 with length 5 is shown as "10,15".
            const int start = def.v[Item::IntervalFirstValue + 2 * k];
            const int length = def.v[Item::IntervalFirstValue + 2 * k + 1];
            row.range = std::to_string(start) + "," + std::to_string(start + length);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void setZoneFlag(Configuration& c, int zone, int bit, bool on) {
    if (validZone(zone)) general::setBit(c.general.zoneMode[zone], bit, on);
}

void setSeparateNormEvent(Configuration& c, int zone, bool on) {
    if (!validZone(zone)) return;
    markEventsChanged(c);
    // Bit 5 of the zone flags carries the separate "Норма" event.
    setZoneFlag(c, zone, 5, on);
}

void setCommonMaskBit(Configuration& c, int zone, int bit, bool on) {
    // Only bits 0..3 are accepted, one per zone.
    if (validZone(zone) && bit >= 0 && bit < kZones)
        general::setBit(c.general.zoneCommonMask[zone], bit, on);
}

// Zone 0 maps to bit 3 and zone 3 to bit 0.
int ownMaskBit(int zone) { return 3 - zone; }

// A stored 8 is shown as "400 мс.".
std::string reactionTimeText(uint8_t stored) { return std::to_string(50 * stored) + " мс."; }

uint8_t applyReactionText(std::string_view cp1251, uint8_t stored) {
    const auto n = general::leadingNumber(lowerCp1251(cp1251));
    // "400" gives 8 and "75" gives 1 through integer division; "0" counts as 50 and gives 1; the
    // largest accepted, 1549, gives 30; "1550" or text without a leading number keeps the stored
    // value.
    if (!n || *n >= 1550) return stored;
    const unsigned long ms = *n == 0 ? 50 : *n;
    return static_cast<uint8_t>(ms / 50);
}

// 8 is the Backspace key code.
bool reactionKeyAllowed(char32_t key) { return key == 8 || (key >= '0' && key <= '9'); }

uint8_t applyDelayText(std::string_view cp1251, uint8_t stored) {
    const auto n = general::leadingNumber(lowerCp1251(cp1251));
    // 0 and values of 256 or more are refused, so the stored delay is always 1..255.
    if (!n || *n == 0 || *n >= 256) return stored;
    return static_cast<uint8_t>(*n);
}

std::string delayText(uint8_t seconds) { return durationText(seconds, Unit::Seconds); }

std::string timeCodeText(uint8_t code, TimeCode which) {
    const bool latch = which == TimeCode::Latch;
    if (code == 0) return latch ? "нет" : "отключено";
    if (code == 255 && latch) return "до снятия";
    // Bit 6 is ignored when reading. 0x81 is 2 minutes, shown as " на 2 мин" for latch; 0x5D is 30
    // seconds, shown as "30 сек" for re-arm.
    const int count = (code & 0x3F) + 1;
    const std::string unit = (code & 0x80) ? " мин" : " сек";
    return (latch ? " на " : "") + std::to_string(count) + unit;
}

uint8_t applyTimeCodeText(std::string_view cp1251, uint8_t stored, TimeCode which) {
    const std::string t = lowerCp1251(cp1251);
    if (which == TimeCode::Latch) {
        // The word tests come before the digit scan, so "до снятия" gives 255 through its "сн"
        // even though it has no digits.
        if (containsAny(t, {"нет"})) return 0;
        if (containsAny(t, {"сн"})) return 255;
    } else if (containsAny(t, {"откл"})) {
        return 0;
    }
    // The letter may appear anywhere in the text; "на 2 мин" has neither letter and is read as
    // minutes.
    const bool seconds = containsAny(t, {"с", "c"});
    const std::size_t digit = t.find_first_of("0123456789");
    if (digit == std::string::npos) return stored;
    const auto count = general::leadingNumber(std::string_view(t).substr(digit));
    // A count of "0" gives 0, which means none or switched off.
    if (!count || *count == 0) return 0;
    const unsigned long n = std::min<unsigned long>(*count, 62);
    // "на 2 мин" gives 1 | 0x40 | 0x80 = 0xC1 and "30 сек" gives 29 | 0x40 = 0x5D; the cap of 62
    // gives at most 0xFD in minutes, below the 255 that means "до снятия".
    return static_cast<uint8_t>((n - 1) | 0x40 | (seconds ? 0 : 0x80));
}

uint8_t& latchCode(Configuration& c, int zone) {
    // Each zone has two bytes, latch at 2z and re-arm at 2z + 1; clamping the zone keeps an
    // out-of-range zone on the slots of zone 0 or zone 3.
    return c.zoneLatchRearm[2 * std::clamp(zone, 0, kZones - 1)];
}
uint8_t& rearmCode(Configuration& c, int zone) {
    return c.zoneLatchRearm[2 * std::clamp(zone, 0, kZones - 1) + 1];
}

const std::vector<std::string>& delayPresets() {
    // Function-local statics are built once, so the returned references stay valid for the whole
    // run.
    static const std::vector<std::string> v{"1 секунда", "30 секунд",  "60 секунд",
                                            "90 секунд", "120 секунд", "240 секунд"};
    return v;
}
const std::vector<std::string>& fireDelayPresets() {
    static const std::vector<std::string> v{"8 секунд", "16 секунд", "30 секунд", "60 секунд"};
    return v;
}
const std::vector<std::string>& reactionPresets() {
    static const std::vector<std::string> v{"50 мс.", "400 мс.", "750 мс."};
    return v;
}
// The 30-second entries are written with a Latin "c"; the parser takes either letter.
const std::vector<std::string>& latchPresets() {
    static const std::vector<std::string> v{"нет",      "на 30 cек", "на 60 сек", "на 2 мин",
                                            "на 4 мин", "на 8 мин",  "на 15 мин", "на 30 мин",
                                            "на 60 мин", "до снятия"};
    return v;
}
const std::vector<std::string>& rearmPresets() {
    static const std::vector<std::string> v{"отключено",     "через 30 cек",  "через 60 сек",
                                            "через 2 мин",   "через 4 мин",   "через 8 мин",
                                            "через 15 мин",  "через 30 мин",  "через 60 мин"};
    return v;
}

}  // namespace orl::zones
