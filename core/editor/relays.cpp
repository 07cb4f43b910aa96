/*
 * Edits the lists of events that drive each relay, kept per relay and per group in
 * relayEvents[relay][group], and maps check-list items to stored event keys and back. Keys below
 * kIntervalKeys are a zone's interval types, 20..29 are the named guard events and 40..45 are the
 * common events. toggleEntry and addEntry set the zone's relay mark, while removeEntry and the
 * clear functions set none. An entry's reaction byte carries flag bits and, under kPatternMask, a
 * pattern index into relayReactions. PatternPlayer walks that pattern's steps, one per call to
 * next.
 */
#include "core/editor/relays.h"

#include <algorithm>

#include "core/app/text.h"
#include "core/editor/general.h"
#include "core/editor/zones.h"

namespace orl::relays {

namespace {

bool validRelay(int relay) { return relay >= 0 && relay < kRelays; }
bool validGroup(int group) { return group >= 0 && group < kGroups; }

// The zone's relay settings differ from what a reset would give them.
void markEdited(EditMarks& marks, int group) {
    // Only groups 0..kZones-1 have a mark; any other group sets nothing.
    if (group >= 0 && group < zones::kZones) marks.zoneRelayEdited[group] = true;
}

constexpr int kFirstNamedKey = 20, kLastNamedKey = 29;
constexpr int kFirstCommonKey = 40, kLastCommonKey = 45;

// Steps a pattern record can hold: integers 2..17 after the count.
constexpr int kMaxSteps = ItemRecord::kInts - Item::PatternFirstStep;

}  // namespace

// Bit 0 of a zone's mode selects a relay through bit 4, so only relays 0 and 1 can be taken: mode
// 0x11 takes relay 1.
bool takenByFireZone(const Configuration& c, int relay) {
    if (!validRelay(relay)) return false;
    for (int z = 0; z < zones::kZones; ++z) {
        const uint8_t mode = c.general.zoneMode[z];
        if ((mode & 0x01) && ((mode >> 4) & 1) == relay) return true;
    }
    return false;
}

// Captions are 1-based: relay 0 shows "Реле 1".
std::string relayCaption(int relay) { return "Реле " + std::to_string(relay + 1); }

std::string fireSupplyCaption() { return "питание пожарного шлейфа"; }

std::string groupCaption(const Configuration& c, int group) {
    if (group == kCommonGroup) return "Общие";
    if (group < 0 || group >= zones::kZones) return "";
    return "Шлейф" + std::to_string(group + 1) + zones::kindText(zones::kindOf(c, group));
}

std::string eventName(const Configuration& c, int group, int key) {
    static const char* kNamed[] = {"принуждение",        "снятие",
                                   "взятие",             "задержка на снятие",
                                   "задержка на взятие", "пожарная тревога",
                                   "охранная тревога",   "котрольный вход не в норме",
                                   "неисправность",      "перевзятие"};
    static const char* kCommon[] = {"ручной запуск",        "тестовое сообщение 1",
                                    "тестовое сообщение 2", "Датчик вскрытия",
                                    "Touch memory (Поднесение)", "Touch memory (Отжатие)"};
    // Named and common keys have names in every group. Interval keys are named only for zone
    // groups, and only when the zone has a row at that position.
    if (key >= kFirstNamedKey && key <= kLastNamedKey) return kNamed[key - kFirstNamedKey];
    if (key >= kFirstCommonKey && key <= kLastCommonKey) return kCommon[key - kFirstCommonKey];
    if (key >= 0 && key < kIntervalKeys && group >= 0 && group < zones::kZones) {
        const auto items = intervalItems(c, group);
        if (key < static_cast<int>(items.size())) return items[key];
    }
    return "ошибка: неверный тип";
}

// Positions 0..5 are the common keys 40..45 and positions 6..15 the named keys 20..29, the order
// keyOfItem and itemOfKey rely on.
const std::vector<std::string>& commonItems() {
    static const std::vector<std::string> v{
        "ручной запуск",      "тестовое извещение 1",        "тестовое извещение 2",
        "Датчик вскрытия",    "Touch memory (Поднесение)",   "Touch memory (Отжатие)",
        "принуждение",        "снятие",                      "взятие",
        "задержка на снятие", "задержка на взятие",          "пожарная тревога",
        "охранная тревога",   "ненорма сигнальных контактов", "неисправность",
        "перевзятие"};
    return v;
}

const std::vector<std::string>& guardItems() {
    static const std::vector<std::string> v{
        "принуждение",      "снятие",           "взятие",
        "задержка на снятие", "задержка на взятие", "пожарная тревога",
        "охранная тревога", "ненорма сигнальных контактов", "неисправность ",
        "перевзятие"};
    return v;
}

std::vector<std::string> intervalItems(const Configuration& c, int zone) {
    std::vector<std::string> items;
    for (const auto& row : zones::intervalRows(c, zone)) items.push_back(toUtf8(row.name));
    return items;
}

// The list's item count is checked first, then the fixed list length.
std::optional<int> keyOfItem(CheckList list, int item, int itemCount) {
    if (item < 0 || item >= itemCount) return std::nullopt;
    switch (list) {
        case CheckList::Common:
            if (item >= static_cast<int>(commonItems().size())) return std::nullopt;
            // Item 2 gives key 42 and item 6 gives 6 + 14 = 20 ("принуждение"). Item 15 gives 29.
            return item <= 5 ? item + kFirstCommonKey : item + 14;
        case CheckList::Guard:
            if (item >= static_cast<int>(guardItems().size())) return std::nullopt;
            return item + kFirstNamedKey;
        case CheckList::Intervals:
            if (item >= kIntervalKeys) return std::nullopt;
            return item;
    }
    return std::nullopt;
}

// Inverse of keyOfItem. In the common group, key 20 gives item 6 and key 42 gives item 2. In a
// zone group, an interval key must also be below the zone's item count.
std::optional<ListItem> itemOfKey(int group, int key, int intervalItemCount) {
    if (group == kCommonGroup) {
        if (key >= kFirstNamedKey && key <= kLastNamedKey)
            return ListItem{CheckList::Common, key - 14};
        if (key >= kFirstCommonKey && key <= kLastCommonKey)
            return ListItem{CheckList::Common, key - kFirstCommonKey};
        return std::nullopt;
    }
    if (group < 0 || group >= zones::kZones) return std::nullopt;
    if (key >= 0 && key < kIntervalKeys && key < intervalItemCount)
        return ListItem{CheckList::Intervals, key};
    if (key >= kFirstNamedKey && key <= kLastNamedKey)
        return ListItem{CheckList::Guard, key - kFirstNamedKey};
    return std::nullopt;
}

// Returns null for a relay or group out of range; every list operation below stops on that null.
std::vector<RelayEventEntry>* groupList(Configuration& c, int relay, int group) {
    if (!validRelay(relay) || !validGroup(group)) return nullptr;
    return &c.relayEvents[relay][group];
}

const std::vector<RelayEventEntry>* groupList(const Configuration& c, int relay, int group) {
    if (!validRelay(relay) || !validGroup(group)) return nullptr;
    return &c.relayEvents[relay][group];
}

int findEntry(const Configuration& c, int relay, int group, int key) {
    const auto* list = groupList(c, relay, group);
    if (!list) return -1;
    for (std::size_t i = 0; i < list->size(); ++i)
        if ((*list)[i].key == key) return static_cast<int>(i);
    return -1;
}

// The mark is set whether the entry is removed or added. The result holds the new state and the
// position removed or appended; an invalid relay or group returns the default Toggle and marks
// nothing.
Toggle toggleEntry(Configuration& c, EditMarks& marks, int relay, int group, int key) {
    auto* list = groupList(c, relay, group);
    if (!list) return {};
    markEdited(marks, group);
    const int at = findEntry(c, relay, group, key);
    if (at >= 0) {
        list->erase(list->begin() + at);
        return {false, at};
    }
    RelayEventEntry e;
    e.key = key;
    list->push_back(e);
    return {true, static_cast<int>(list->size()) - 1};
}

int addEntry(Configuration& c, EditMarks& marks, int relay, int group, int key) {
    auto* list = groupList(c, relay, group);
    // A key already in the list is refused with -1 and sets no mark.
    if (!list || findEntry(c, relay, group, key) >= 0) return -1;
    markEdited(marks, group);
    RelayEventEntry e;
    e.key = key;
    list->push_back(e);
    return static_cast<int>(list->size()) - 1;
}

bool removeEntry(Configuration& c, int relay, int group, int position) {
    auto* list = groupList(c, relay, group);
    if (!list || position < 0 || position >= static_cast<int>(list->size())) return false;
    list->erase(list->begin() + position);
    return true;
}

void clearGroup(Configuration& c, int relay, int group) {
    if (auto* list = groupList(c, relay, group)) list->clear();
}

// Resets the relay's type byte to 0 as well as emptying all its groups.
void clearRelay(Configuration& c, int relay) {
    if (!validRelay(relay)) return;
    c.general.relayType[relay] = 0;
    for (auto& list : c.relayEvents[relay]) list.clear();
}

// Offers only keys not yet in the list. Zone groups offer their interval keys up to the smaller of
// the row count and kIntervalKeys, and the other group offers 40..45. Every group offers the named
// keys from 20 up to kRearmKey, exclusive.
AddMenu addMenu(const Configuration& c, int relay, int group) {
    AddMenu menu;
    if (!groupList(c, relay, group)) return menu;
    auto offer = [&](std::vector<int>& into, int key) {
        if (findEntry(c, relay, group, key) < 0) into.push_back(key);
    };
    if (group < zones::kZones) {
        const int n = std::min<int>(static_cast<int>(intervalItems(c, group).size()), kIntervalKeys);
        for (int j = 0; j < n; ++j) offer(menu.intervalKeys, j);
    } else {
        for (int k = kFirstCommonKey; k <= kLastCommonKey; ++k) offer(menu.commonKeys, k);
    }
    for (int k = kFirstNamedKey; k < kRearmKey; ++k) offer(menu.eventKeys, k);
    return menu;
}

void setReactionBit(RelayEventEntry& e, int bit, bool on) {
    if (bit < 0 || bit > 7) return;
    if (on) e.reaction |= (1 << bit);
    else e.reaction &= ~(1 << bit);
}

void setPattern(RelayEventEntry& e, int index) {
    // The index is clamped into 0..kPatternMask and the bits outside that mask are kept.
    e.reaction = (e.reaction & ~kPatternMask) | (std::clamp(index, 0, kPatternMask));
}

int patternOf(const RelayEventEntry& e) { return e.reaction & kDeviceBitsMask; }

std::vector<std::string> patternNames(const Configuration& c) {
    std::vector<std::string> names;
    for (const auto& p : c.relayReactions) names.push_back(toUtf8(p.text));
    return names;
}

void reloadPatterns(Configuration& c, const Catalogue& catalogue) {
    catalogue.loadRelayReactions(c.relayReactions);
}

const std::vector<std::string>& relayTypeItems() {
    static const std::vector<std::string> v{"Нормально замкнутое", "Нормально разомкнутое"};
    return v;
}
// Stored 1 shows item 0, "Нормально замкнутое", and any other stored value shows item 1.
// relayTypeOfItem stores 1 for item 0 and 0 for every other item.
int relayTypeItem(uint8_t stored) { return stored == 1 ? 0 : 1; }
uint8_t relayTypeOfItem(int item) { return item == 0 ? 1 : 0; }

namespace {
// Parallel to workLimitItems by position: item i stores kWorkLimitCodes[i].
constexpr uint8_t kWorkLimitCodes[] = {0, 12, 10, 8, 6, 3, 1};
}

const std::vector<std::string>& workLimitItems() {
    static const std::vector<std::string> v{"нет",     "3 минуты", "5 минут", "7 минут",
                                            "9 минут", "12 минут", "14 минут"};
    return v;
}

// A stored code missing from the table has no item.
std::optional<int> workLimitItem(uint8_t code) {
    for (int i = 0; i < static_cast<int>(std::size(kWorkLimitCodes)); ++i)
        if (kWorkLimitCodes[i] == code) return i;
    return std::nullopt;
}

uint8_t workLimitCode(int item) {
    // An item out of range stores 0, the same code as "нет".
    if (item < 0 || item >= static_cast<int>(std::size(kWorkLimitCodes))) return 0;
    return kWorkLimitCodes[item];
}

std::vector<PatternStep> patternSteps(const Configuration& c, int index) {
    std::vector<PatternStep> steps;
    if (index < 0 || index >= static_cast<int>(c.relayReactions.size())) return steps;
    const ItemRecord& p = c.relayReactions[index];
    // The count is clamped so that a stored count never reads past the record's integers.
    const int count = std::clamp<int>(p.v[Item::PatternCount], 0, kMaxSteps);
    for (int i = 0; i < count; ++i) {
        const int byte = p.v[Item::PatternFirstStep + i];
        // Bit 7 gives the step's flag and the low 6 bits give the length in units of 100 ms, so
        // 0x85 gives true and 500 ms. Bit 6 is not read.
        steps.push_back({(byte & 0x80) != 0, (byte & 0x3F) * 100});
    }
    return steps;
}

std::optional<PatternStep> PatternPlayer::start(const Configuration& c, int reaction) {
    reaction_ = reaction;
    // Resets to the first step and returns it at once.
    step_ = 0;
    playing_ = true;
    return next(c);
}

std::optional<PatternStep> PatternPlayer::next(const Configuration& c) {
    if (!playing_) return std::nullopt;
    // The steps are read from the model again on each call, so an edited pattern takes effect on
    // the next step.
    const auto steps = patternSteps(c, reaction_ & kDeviceBitsMask);
    if (steps.empty()) {
        playing_ = false;
        return std::nullopt;
    }
    if (step_ >= static_cast<int>(steps.size())) {
        // Without the cyclic bit, play stops after the last step; with it, play wraps back to step
        // 0.
        if (!(reaction_ & (1 << kCyclicBit))) {
            playing_ = false;
            return std::nullopt;
        }
        step_ = 0;
    }
    const PatternStep s = steps[step_++];
    // A zero-length step is still returned, but it ends play, so the next call returns nothing.
    if (s.ms == 0) playing_ = false;
    return s;
}

}  // namespace orl::relays
