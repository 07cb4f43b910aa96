/*
 * Edits the configuration's user list. A user is found by the place stored in its record, not by
 * its position, and every function taking a list index checks it first. Zone bindings are the
 * attribute bits 0x08..0x01 for zones 1..4, and bit 5 resets the manual start. storeKey writes a
 * six-byte code into a user, then clears the matching record of the first other user holding the
 * same code.
 */
#include "core/editor/users.h"

#include <algorithm>
#include <cstdio>

namespace orl::users {

namespace {

std::string twoDigits(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

}  // namespace

std::string displayName(int slot) {
    if (slot == kEngineerPlace) return "Инженер";
    // Place 32 is tested first. Places 27 and 28..31 get the short form with their role. Any other
    // number, including one outside 1..32, gets the plain form.
    if (slot == kManualStartPlace) return "Польз. " + twoDigits(slot) + " (\"Ручной запуск\" реле)";
    if (slot >= 28 && slot <= 31) return "Польз. " + twoDigits(slot) + " (Периметр)";
    return "Пользователь " + twoDigits(slot);
}

int indexOfSlot(const Configuration& c, int slot) {
    // A linear search: with duplicate places, the first user in list order is returned.
    for (std::size_t i = 0; i < c.users.size(); ++i)
        if (c.users[i].slot() == slot) return static_cast<int>(i);
    return -1;
}

std::vector<int> freePlaces(const Configuration& c) {
    std::vector<int> out;
    // Offers places 1..31 in ascending order; place 32 is never offered.
    for (int slot = 1; slot < kEngineerPlace; ++slot)
        if (indexOfSlot(c, slot) < 0) out.push_back(slot);
    return out;
}

bool addUser(Configuration& c, int slot) {
    if (slot < 1 || slot >= kEngineerPlace || indexOfSlot(c, slot) >= 0) return false;
    UserRecord u;
    u.slot() = slot;
    c.users.push_back(u);
    return true;
}

bool canDelete(const Configuration& c, int index) {
    // Index 0 can never be deleted, so the index - 1 that deleteUser returns is at least 0.
    return index > 0 && index < static_cast<int>(c.users.size());
}

int deleteUser(Configuration& c, int index) {
    if (!canDelete(c, index)) return -1;
    c.users.erase(c.users.begin() + index);
    return index - 1;
}

bool boundToZone(const UserRecord& u, int zone) {
    return zone >= 1 && zone <= kZones && (u.attributes() & zoneBit(zone)) != 0;
}

void toggleZoneForAll(Configuration& c, int zone) {
    if (zone < 1 || zone > kZones) return;
    const int32_t bit = zoneBit(zone);
    // The decision is taken over all users before anything changes, so a single bound user makes
    // the click clear the zone for everybody.
    const bool anyBound = std::any_of(c.users.begin(), c.users.end(),
                                      [&](const UserRecord& u) { return u.attributes() & bit; });
    for (auto& u : c.users) {
        if (anyBound) u.attributes() &= ~bit;
        else u.attributes() |= bit;
    }
}

void toggleZone(UserRecord& u, int zone) {
    if (zone < 1 || zone > kZones) return;
    u.attributes() ^= zoneBit(zone);
}

void toggleAllZones(UserRecord& u) {
    // 0x0F covers the four zone bits only; bit 5 and every higher bit stay untouched.
    constexpr int32_t all = 0x0F;
    if (u.attributes() & all) u.attributes() &= ~all;
    else u.attributes() |= all;
}

void setResetManualStart(UserRecord& u, bool on) {
    if (on) u.attributes() |= kResetManualStart;
    else u.attributes() &= ~kResetManualStart;
}

bool passwordKeyAccepted(char32_t key) { return (key >= U'0' && key <= U'9') || key == U'\b'; }

bool isValidPassword(std::string_view text) {
    if (text == "???") return true;
    return text.size() <= kPasswordDigits &&
           std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

bool storePassword(UserRecord& u, std::string_view text) {
    if (!isValidPassword(text)) return false;
    u.password() = std::string(text);
    return true;
}

std::string keyText(const UserRecord& u) {
    std::string out;
    char buf[8];
    auto add = [&](int32_t v) {
        // Only the low byte of each value is printed, so each value adds exactly two hex digits:
        // integer 10 first, then keyByte 5 down to 0.
        std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(v & 0xFF));
        out += buf;
    };
    add(u.v[10]);
    for (int i = 5; i >= 0; --i) add(u.keyByte(i));
    return out;
}

int storeKey(Configuration& c, int index, const std::array<uint8_t, 6>& key) {
    if (index < 0 || index >= static_cast<int>(c.users.size())) return -1;
    UserRecord& target = c.users[index];
    // The target gets the key even if it already held it; the search below skips the target
    // itself.
    target.hasKey() = 1;
    for (int i = 0; i < 6; ++i) target.keyByte(i) = key[i];
    for (std::size_t j = 0; j < c.users.size(); ++j) {
        if (static_cast<int>(j) == index) continue;
        UserRecord& other = c.users[j];
        bool same = true;
        for (int i = 0; i < 6; ++i) same = same && other.keyByte(i) == key[i];
        if (same) {
            // The first other match has slots 3..9 zeroed and the search stops there, so any later
            // user with the same bytes keeps them.
            for (int k = 3; k <= 9; ++k) other.v[k] = 0;
            return static_cast<int>(j);
        }
    }
    return -1;
}

int nextKeyProgress(int position) {
    // Example: 49 gives 50, and 50 gives 1. A position at or above the maximum restarts, so 0 is
    // never returned.
    if (position >= kKeyProgressMaximum) position = 0;
    return position + 1;
}

}  // namespace orl::users
