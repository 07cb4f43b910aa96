#include "core/editor/zones.h"

#include <algorithm>

#include "core/app/text.h"

namespace orl::zones {

namespace {

int eventCount(const Configuration& c) { return static_cast<int>(c.events.size()); }

uint8_t clampByte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Index adjustments after `count` events were inserted at position `at` (count > 0) or deleted
// from position `at` on (count < 0). Indices inside a deleted range end at its start.
int shifted(int index, int at, int count) {
    if (count > 0) return index >= at ? index + count : index;
    int deleted = -count;
    if (index >= at + deleted) return index - deleted;
    if (index > at) return at;
    return index;
}

// Zone indices and time-scheduled entries that name event positions follow an insertion or a
// deletion. A time entry of a deleted event goes with it.
void followTable(Configuration& c, int at, int count) {
    auto& g = c.general;
    for (int z = 0; z < kZones; ++z) {
        g.zoneFirstIntervalEvent[z] = clampByte(shifted(g.zoneFirstIntervalEvent[z], at, count));
        if (g.zoneEventIndex[z] != 0)
            g.zoneEventIndex[z] = clampByte(shifted(g.zoneEventIndex[z], at, count));
    }
    auto& entries = c.timeEntries;
    if (count < 0) {
        int deleted = -count;
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const ItemRecord& r) {
                                         int e = r.v[Item::TimeEvent];
                                         return e >= at && e < at + deleted;
                                     }),
                      entries.end());
    }
    for (auto& r : entries) r.v[Item::TimeEvent] = shifted(r.v[Item::TimeEvent], at, count);
}

const IntervalPair* pairOf(const Configuration& c, int type, int value, ZoneState state) {
    if (type < 0 || type >= static_cast<int>(c.intervalDescriptions.size())) return nullptr;
    if (value < 0 || value >= 8) return nullptr;
    return &c.intervalDescriptions[type].pairs[value][state];
}

// Gives an event its fields from a code text; integers the text does not reach are 0.
void setFromCode(EventRecord& e, const std::string& code) {
    e.v.fill(0);
    applyParameterString(e, code);
}

}  // namespace

ZoneKind kindOf(uint8_t mode) {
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
    return std::clamp<int>(c.intervalDefs[type].v[Item::IntervalCount], 0, 8);
}

int zoneValueCount(const Configuration& c, int zone) {
    if (zone < 0 || zone >= kZones) return 0;
    return valueCount(c, c.general.zoneIntervalDef[zone]);
}

int blockSize(const Configuration& c, int zone) {
    return std::max(zoneValueCount(c, zone) - 1, minimumBlock(zone));
}

int extraEvents(const Configuration& c, int zone) {
    if (zone < 0 || zone >= kZones) return 0;
    return std::max(0, zoneValueCount(c, zone) - 1 - minimumBlock(zone));
}

int removeExtraEvents(Configuration& c, int zone) {
    if (zone < 0 || zone >= kZones) return 0;
    int e = extraEvents(c, zone);
    int at = c.general.zoneFirstIntervalEvent[zone];
    if (e == 0 || at >= eventCount(c)) return 0;
    int count = std::min(e, eventCount(c) - at);
    c.events.erase(c.events.begin() + at, c.events.begin() + at + count);
    // The zone's own first interval event stays where it is; later zones move down.
    followTable(c, at, -count);
    return count;
}

int insertExtraEvents(Configuration& c, int zone) {
    if (zone < 0 || zone >= kZones) return 0;
    int e = extraEvents(c, zone);
    int first = c.general.zoneFirstIntervalEvent[zone];
    if (e == 0 || first >= eventCount(c)) return 0;
    int count = std::min(e, kMaxEvents - eventCount(c));
    if (count <= 0) return 0;
    int at = first + 1;
    c.events.insert(c.events.begin() + at, static_cast<std::size_t>(count), EventRecord{});
    followTable(c, at, count);
    return count;
}

void rebuildZoneEvents(Configuration& c, int zone) {
    if (zone < 0 || zone >= kZones) return;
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
        if (index >= eventCount(c)) break;
        EventRecord& e = c.events[index];
        const IntervalPair* pair = k < n ? pairOf(c, type, k, state) : nullptr;
        if (pair) {
            e.name() = prefix + pair->name;
            setFromCode(e, pair->param);
        } else {
            e.name() = toCp1251("Событие неопределено");
            setFromCode(e, kDefaultEventParams);
        }
        e.group() = zone + 1;
        e.zone() = zone + 1;
    }
}

bool hasOwnEvent(const Configuration& c, int zone) {
    if (zone < 0 || zone >= kZones) return false;
    return c.general.zoneEventIndex[zone] != 0 || c.general.zoneFirstIntervalEvent[zone] == 1;
}

void renameOwnEvent(Configuration& c, int zone) {
    if (!hasOwnEvent(c, zone)) return;
    int index = c.general.zoneEventIndex[zone];
    if (index >= eventCount(c)) return;
    const int type = c.general.zoneIntervalDef[zone];
    if (valueCount(c, type) < 1) return;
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
    c.events.insert(c.events.end(), 14, undefined);
    static constexpr int kOwn[kZones] = {0, 3, 6, 10};
    for (int z = 0; z < kZones; ++z) {
        c.general.zoneEventIndex[z] = clampByte(n + kOwn[z]);
        c.general.zoneFirstIntervalEvent[z] = clampByte(n + kOwn[z] + 1);
    }
    for (int z = 0; z < kZones; ++z) {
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
    for (int z = 0; z < kZones; ++z) {
        int start = g.zoneFirstIntervalEvent[z];
        if (hasOwnEvent(c, z) && g.zoneEventIndex[z] < start) start = g.zoneEventIndex[z];
        common = std::min(common, start);
    }
    common = std::min(common, eventCount(c));
    const int wanted = catalogue.commonEventCount();
    int inserted = 0;
    while (common < wanted && eventCount(c) < kMaxEvents) {
        std::size_t before = c.events.size();
        if (!catalogue.commonEvent(common + 1, c.events, true) || c.events.size() != before + 1)
            break;
        // Every index at or after the insertion point moves up with it.
        for (int z = 0; z < kZones; ++z) {
            bool own = hasOwnEvent(c, z);
            if (g.zoneFirstIntervalEvent[z] >= common)
                g.zoneFirstIntervalEvent[z] = clampByte(g.zoneFirstIntervalEvent[z] + 1);
            if (own && g.zoneEventIndex[z] >= common)
                g.zoneEventIndex[z] = clampByte(g.zoneEventIndex[z] + 1);
        }
        for (auto& r : c.timeEntries)
            r.v[Item::TimeEvent] = shifted(r.v[Item::TimeEvent], common, 1);
        ++common;
        ++inserted;
    }
    return inserted;
}

}  // namespace orl::zones
