// The users page without widgets: display names of the user places, the places still free,
// adding and deleting users, binding users to zones, the password rule, the key code text and
// storing a key read from the device's reader.
//
// Place 32 is the engineer, 1..26 ordinary users, 27 the user of the relay's manual start,
// 28..31 perimeter users. Every function takes any model: users with a place outside 1..32 are
// shown and kept but never offered, and indices out of range change nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/model.h"

namespace orl::users {

constexpr int kPlaces = 32;
constexpr int kEngineerPlace = 32;
constexpr int kManualStartPlace = 27;
constexpr int kZones = 4;
constexpr int kPasswordDigits = 6;
// Bit 5 of the attributes: 'Сброс события "ручной запуск" реле при снятии'.
constexpr int32_t kResetManualStart = 1 << 5;
// The key reader's progress bar runs 0..50 and wraps.
constexpr int kKeyProgressMaximum = 50;

// "Инженер", "Пользователь 05", "Польз. 27 ("Ручной запуск" реле)", "Польз. 29 (Периметр)"
// (UTF-8).
std::string displayName(int slot);

// The places no user holds, in the order the menu offers them: 1..26, 27, 28..31. The
// engineer's place is never offered.
std::vector<int> freePlaces(const Configuration& c);

// Appends a user on `slot` (no zones, no key, no password) at the end of the list, not sorted
// by place. false when the place is not 1..31 or already taken.
bool addUser(Configuration& c, int slot);
// The first row cannot be deleted from the menu.
bool canDelete(const Configuration& c, int index);
// Removes the user at `index`; returns the index to select afterwards (the row before it).
// -1 and nothing changed when the row cannot be deleted.
int deleteUser(Configuration& c, int index);

// Attribute bit of zone z (1..4): 0x08 for zone 1 down to 0x01 for zone 4.
constexpr int32_t zoneBit(int zone) { return 0x08 >> (zone - 1); }
bool boundToZone(const UserRecord& u, int zone);
// Header click on zone z: when anybody is bound to it, nobody is afterwards; else everybody.
void toggleZoneForAll(Configuration& c, int zone);
// Double click on a zone cell of one user.
void toggleZone(UserRecord& u, int zone);
// Double click on the name: clears all four zones when any is set, else sets all four.
void toggleAllZones(UserRecord& u);

void setResetManualStart(UserRecord& u, bool on);

// The password field takes the digits 0-9 and backspace only.
bool passwordKeyAccepted(char32_t key);
// A password is 0 to 6 decimal digits. "???" (a password the device hides) is kept as read.
bool isValidPassword(std::string_view text);
// Stores a typed password; an invalid text leaves the stored one. true = stored.
bool storePassword(UserRecord& u, std::string_view text);

// The key code as the page shows it: integer 10, then the key bytes 6..1, each as two upper-case
// hex digits (fourteen digits).
std::string keyText(const UserRecord& u);

// Stores a key read from the reader in user `index` and takes it from the first other user in
// list order who holds the same six bytes (that user loses the key). Returns the index of the
// user who lost it, or -1.
int storeKey(Configuration& c, int index, const std::array<uint8_t, 6>& key);

// The user on a place, -1 when none.
int indexOfSlot(const Configuration& c, int slot);

// The key reader's progress bar after one more unanswered poll: wraps from the maximum to 0,
// then advances by one.
int nextKeyProgress(int position);

}  // namespace orl::users
