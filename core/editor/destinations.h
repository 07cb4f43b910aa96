// The destination list without widgets: adding, deleting, moving and renaming destinations and
// their telephones, keeping the events' destination masks in step, and the code mappings that
// the destinations page and the destination parameters dialog show.
//
// Model text is cp1251; captions returned here are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/messages.h"
#include "core/app/model.h"

namespace orl::dest {

// Shown (caption "Ошибка") when a ninth destination is requested.
inline constexpr const char* kTooManyDestinations = "Адресатов может быть не больше 8";

// Telephone-number rule limit of destination phones and prefixes (1..10 characters).
constexpr std::size_t kPhoneLimit = 11;
constexpr int kPhoneMaxLength = 10;
// Names of destinations and telephones, like every model string, hold at most 255 characters
// (the settings file stores one length byte).
constexpr int kNameMaxLength = 255;

// --- records ---------------------------------------------------------------------------------
// The record of the next destination, not yet in the list: name number one more than the
// largest in the list (renamed destinations count as 0), flags 0x88, limit 1, wait 30,
// name "Адресат<N>", no telephones.
Destination newDestination(const Configuration& c);
// The record of the next telephone of `d`: name number one more than the largest among its
// telephones, formats 0, options 0xF0, name "Телефон <N>", empty number and prefixes.
Phone newPhone(const Destination& d);

// True when one more destination fits; otherwise reports kTooManyDestinations and returns false.
bool checkRoom(const Configuration& c, Host& host);

// Appends `d` with its first telephone and sets the destinations-changed mark. Returns its
// position, or -1 (nothing changed) when the list is full.
int appendDestination(Configuration& c, Destination d);
// Appends a telephone to destination `d`; returns its position or -1 for a bad position.
int addPhone(Configuration& c, int d);
bool deletePhone(Configuration& c, int d, int p);
// Removes destination `d` and drops its bit from every event's destination mask.
bool deleteDestination(Configuration& c, int d);
// Removes every destination, last to first, with the mask updates.
void deleteAllDestinations(Configuration& c);
// Moves destination `from` so that it ends at position `to`; every event's mask bit moves
// with it.
bool moveDestination(Configuration& c, int from, int to);
// Moves telephone `from` of destination `d` so that it ends at position `to`.
bool movePhone(Configuration& c, int d, int from, int to);

// In-place renaming in the tree: the name changes (cut to kNameMaxLength) and the name number
// becomes 0.
bool renameFromTree(Configuration& c, int d, int p, std::string name);

// --- destination masks (bit 7 - i = destination i) ------------------------------------------
uint8_t maskWithout(uint8_t mask, int d);
uint8_t maskMoved(uint8_t mask, int from, int to);

// --- tree addressing and drag and drop --------------------------------------------------------
// A node: phone -1 for a destination node, else the telephone position; dest -1 for none.
struct NodeRef {
    int phone = -1;
    int dest = -1;
    bool valid() const { return dest >= 0; }
    bool isPhone() const { return dest >= 0 && phone >= 0; }
    bool operator==(const NodeRef&) const = default;
};
// A destination may be dropped only on a destination node; a telephone only on a telephone of
// its own destination.
bool dropAllowed(const NodeRef& dragged, const NodeRef& target);
// Final position of an element taken from `from` and inserted in front of position `before`
// (`before` == size: the end of the level).
int finalPosition(int from, int before);

// --- delivery mode, delivery limit, confirmation wait ----------------------------------------
int deliveryModeEntry(int32_t flags);          // 0, 1 (bit 6) or 2 (bit 0 wins)
void setDeliveryMode(int32_t& flags, int entry);
const std::vector<std::string>& deliveryModeCaptions();
int deliveryLimitEntry(int32_t code);          // the entry a stored code is shown as
int32_t deliveryLimitCode(int entry);
const std::vector<std::string>& deliveryLimitCaptions();
// Typed confirmation wait (seconds): a number below 256 is stored halved, 0 counting as 2;
// anything else keeps `stored`.
int32_t applyConfirmWaitText(std::string_view cp1251, int32_t stored);
std::string confirmWaitText(int32_t stored);   // "60 сек."

// --- telephone formats -----------------------------------------------------------------------
const std::vector<std::string>& gsmFormatCaptions();
const std::vector<std::string>& lineFormatCaptions();
int gsmFormatEntry(int code);                  // -1: no entry
int gsmFormatCode(int entry);
int lineFormatEntry(int code);                 // -1: no entry
// The text shown for a code without an entry ("Талвис (???)", "неподдерживаемый тип", "").
std::string gsmFormatText(int code);
std::string lineFormatText(int code);
inline int gsmFormat(const Phone& p) { return (p.formats >> 4) & 0x0F; }
inline int lineFormat(const Phone& p) { return p.formats & 0x0F; }
void setGsmFormatEntry(Phone& p, int entry);
void setLineFormatEntry(Phone& p, int entry);

// --- telephone rules -------------------------------------------------------------------------
// Key filter of the number and prefix fields.
bool phoneKeyAllowed(char32_t key, std::size_t currentLength);
// Stores the text when it follows the telephone-number rule (limit 11), else empties `field`.
bool storePhoneNumber(std::string& field, std::string_view cp1251);
// Neither channel usable forces "Телефон отключен" (bit 5). Returns true when forced.
bool applyPhoneDisabledRule(Phone& p, bool lineOff);
bool phoneForcedOff(const Phone& p, bool lineOff);
// Runs the rule on every telephone of every destination.
void reevaluateAllPhones(Configuration& c);

// --- voice repeat list -----------------------------------------------------------------------
// The first 8 entries as "k: value".
std::vector<std::string> voiceRepeatItems(const Configuration& c);
// A typed value below 256 goes into table entry `entry`; false keeps the table.
bool applyVoiceRepeatText(Configuration& c, int entry, std::string_view cp1251);

}  // namespace orl::dest
