// The relays' share of the configuration, without widgets: which events each relay reacts to
// (five groups per relay: one per zone and one of common events), the names and keys of those
// events, the three check lists of the relays page and their item <-> key mapping, the
// work-time limit codes, and the switching patterns with their step-by-step playback.
//
// Every function takes any model: entries with unknown keys, pattern indices beyond the list,
// relay or group numbers out of range and broken pattern records are handled without reading
// or writing out of range.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/app/model.h"
#include "core/catalogue/catalogue.h"
#include "core/editor/edit_marks.h"

namespace orl::relays {

constexpr int kRelays = 2;
constexpr int kGroups = 5;       // groups 0..3 belong to zones 1..4
constexpr int kCommonGroup = 4;  // the common events
constexpr int kIntervalKeys = 20;  // keys 0..19: interval j of the zone
constexpr int kRearmKey = 29;      // "перевзятие": only the check list adds it

// Bits of an entry's reaction.
constexpr int kPatternMask = 0x3F;     // index into relayReactions
constexpr int kDeviceBitsMask = 0x07;  // the part of the index the device keeps
constexpr int kNoStopCheckBit = 6;     // "не проверять на стоп" (shown inverted: "отключать при восст.")
constexpr int kCyclicBit = 7;          // "циклически" (shown inverted: "однократно")

// A fire zone takes relay r over as its power supply when its mode has bit 0 set and bit 4
// equal to r; such a relay cannot be configured.
bool takenByFireZone(const Configuration& c, int relay);

// "Реле 1" / "Реле 2" (UTF-8).
std::string relayCaption(int relay);
// "питание пожарного шлейфа" (UTF-8).
std::string fireSupplyCaption();
// Group captions: "Шлейф1: Охранный" ... and "Общие" (UTF-8).
std::string groupCaption(const Configuration& c, int group);

// The name of an event key in a group (UTF-8): keys 0..19 of a zone group are that zone's
// interval states (named for the zone's kind); 20..29 and 40..45 the named events; anything else
// "ошибка: неверный тип".
std::string eventName(const Configuration& c, int group, int key);

// The three check lists of the page.
enum class CheckList { Common, Guard, Intervals };
// Items of the fixed lists (UTF-8).
const std::vector<std::string>& commonItems();
const std::vector<std::string>& guardItems();
// Items of the interval list of a zone: one per value of its interval type (UTF-8).
std::vector<std::string> intervalItems(const Configuration& c, int zone);
// Key of item i of a list; nullopt for an item beyond the list.
std::optional<int> keyOfItem(CheckList list, int item, int itemCount);
// Where a key of a group is ticked: common group: Common (key < 40: key - 14, else key - 40);
// zone group: Intervals (key < 20) or Guard (key - 20). Nullopt when the item does not exist
// in that list (itemCount: the list's current number of items).
struct ListItem {
    CheckList list;
    int item;
};
std::optional<ListItem> itemOfKey(int group, int key, int intervalItemCount);

// Group lists. All of them ignore relay or group numbers out of range.
std::vector<RelayEventEntry>* groupList(Configuration& c, int relay, int group);
const std::vector<RelayEventEntry>* groupList(const Configuration& c, int relay, int group);
// Position of the entry with `key` in the group, or -1.
int findEntry(const Configuration& c, int relay, int group, int key);

// Ticking or unticking an item: removes the entry with that key, or appends a new one
// {key, reaction 0, priority 1}. Marks the zone's relay settings as edited (zone groups).
struct Toggle {
    bool added = false;
    int position = -1;  // of the entry added or removed; -1 when nothing changed
};
Toggle toggleEntry(Configuration& c, EditMarks& marks, int relay, int group, int key);
// The add menu: appends {key, 0, 1} unless the group already holds the key; marks the zone's
// relay settings as edited. The new entry's position, or -1.
int addEntry(Configuration& c, EditMarks& marks, int relay, int group, int key);
// "…: удалить" and "…: очистить".
bool removeEntry(Configuration& c, int relay, int group, int position);
void clearGroup(Configuration& c, int relay, int group);
// "Очистить реле": every group of the relay emptied and its type back to normally open.
void clearRelay(Configuration& c, int relay);

// The add submenus of a group: the interval keys of a zone group ("по интервалам") and the
// event keys ("по событиям": for the common group 40..45 first, then for every group 20..28),
// each leaving out the keys the group already holds. Key 29 is never offered.
struct AddMenu {
    std::vector<int> intervalKeys;
    std::vector<int> commonKeys;  // 40..45, followed by a separator when not empty
    std::vector<int> eventKeys;   // 20..28
};
AddMenu addMenu(const Configuration& c, int relay, int group);

// Reaction bits of an entry.
void setReactionBit(RelayEventEntry& e, int bit, bool on);
void setPattern(RelayEventEntry& e, int index);  // bits 0-5, bits 6-7 kept
int patternOf(const RelayEventEntry& e);         // bits 0-2: the pattern the device plays

// Names of the switching patterns (UTF-8), in list order.
std::vector<std::string> patternNames(const Configuration& c);
// "Обновить": the patterns again from the catalogue (always seven).
void reloadPatterns(Configuration& c, const Catalogue& catalogue);

// Relay type box: item 0 "Нормально замкнутое" (stored 1), item 1 "Нормально разомкнутое" (0).
const std::vector<std::string>& relayTypeItems();
int relayTypeItem(uint8_t stored);
uint8_t relayTypeOfItem(int item);

// Work-time limit: "нет" 0, "3 минуты" 12, "5 минут" 10, "7 минут" 8, "9 минут" 6,
// "12 минут" 3, "14 минут" 1 (15 minus the minutes). A code not in the table has no item.
const std::vector<std::string>& workLimitItems();
std::optional<int> workLimitItem(uint8_t code);
uint8_t workLimitCode(int item);

// One step of a pattern: relay on or off for `ms` milliseconds (0 = the pattern stops there).
struct PatternStep {
    bool on = false;
    int ms = 0;
};
// The steps of pattern `index` (bits 0-2 of a reaction); empty for a pattern beyond the list.
// A step byte: bit 7 = on, bits 0-5 = length in 100 ms.
std::vector<PatternStep> patternSteps(const Configuration& c, int index);

// Playing a pattern step by step, as the page's animation does: start with a reaction byte
// (bits 0-2 the pattern, bit 7 cyclic), then call next() whenever the current step's time is
// over. After the last step a cyclic reaction starts again from the first, a single one stops
// (the last step's look stays). A step of length 0 is shown and then stops the playback.
class PatternPlayer {
public:
    // Starts and returns the first step (nullopt: nothing to play, stopped).
    std::optional<PatternStep> start(const Configuration& c, int reaction);
    // The next step, or nullopt when the playback ends.
    std::optional<PatternStep> next(const Configuration& c);
    void stop() { playing_ = false; }
    bool playing() const { return playing_; }

private:
    bool playing_ = false;
    int reaction_ = 0;
    int step_ = 0;  // index of the next step to show
};

}  // namespace orl::relays
