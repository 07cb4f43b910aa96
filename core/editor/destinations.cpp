/*
 * Edits the destination list and its telephones without any widgets, and converts between stored
 * device codes and the entries the dialogs show. The structural edits check positions first, set
 * destinationsChanged, and keep each event's low-byte destination mask in step when destinations
 * are deleted or moved. Bit 7 − i of a mask stands for destination i. New records take a name
 * number one above the largest in use, and a rename sets the number to 0 so that the renamed item
 * no longer counts. The remaining functions are pure mappings: delivery mode bits, limit codes,
 * the confirmation wait in two-second units, and format nibbles. The telephone rules mark a phone
 * disabled when neither channel can be used.
 */
#include "core/editor/destinations.h"

#include <algorithm>

#include "core/app/text.h"
#include "core/editor/general.h"

namespace orl::dest {

namespace {
// These bounds checks guard every function below that takes a position. A bad position gives false
// or -1 and leaves the configuration unchanged.
bool validDest(const Configuration& c, int d) {
    return d >= 0 && d < static_cast<int>(c.destinations.size());
}
bool validPhone(const Configuration& c, int d, int p) {
    return validDest(c, d) && p >= 0 && p < static_cast<int>(c.destinations[d].phones.size());
}
// The item is erased and then inserted at `to`, so `to` is its final index. For example, [A,B,C,D]
// with from 0 and to 2 becomes [B,C,A,D].
template <class T>
void moveElement(std::vector<T>& list, int from, int to) {
    if (from == to) return;
    T item = std::move(list[from]);
    list.erase(list.begin() + from);
    list.insert(list.begin() + to, std::move(item));
}
}  // namespace

Destination newDestination(const Configuration& c) {
    // Renamed destinations hold number 0 and so do not raise the maximum, and an empty list gives
    // 1. For example, numbers 1, 3 and 0 give 4.
    int largest = 0;
    for (const auto& d : c.destinations) largest = std::max(largest, static_cast<int>(d.number));
    Destination d;
    d.number = largest + 1;
    d.flags = 0x88;
    d.deliveryLimit = 1;
    d.confirmWait = 30;
    // Unlike a telephone name, the name has no space before the number.
    d.name = toCp1251("Адресат") + std::to_string(d.number);
    return d;
}

Phone newPhone(const Destination& d) {
    int largest = 0;
    for (const auto& p : d.phones) largest = std::max(largest, static_cast<int>(p.number));
    Phone p;
    p.number = largest + 1;
    p.formats = 0;
    p.options = 0xF0;
    p.name = toCp1251("Телефон ") + std::to_string(p.number);
    return p;
}

bool checkRoom(const Configuration& c, Host& host) {
    if (static_cast<int>(c.destinations.size()) < kMaxDestinations) return true;
    host.error(kTooManyDestinations);
    return false;
}

int appendDestination(Configuration& c, Destination d) {
    // The size is checked before the mark is set, so a full list leaves the configuration
    // untouched.
    if (static_cast<int>(c.destinations.size()) >= kMaxDestinations) return -1;
    c.destinationsChanged = true;
    // Whatever telephones d came with are dropped, so the first telephone is always number 1,
    // named "Телефон 1".
    d.phones.clear();
    d.phones.push_back(newPhone(d));
    c.destinations.push_back(std::move(d));
    return static_cast<int>(c.destinations.size()) - 1;
}

int addPhone(Configuration& c, int d) {
    if (!validDest(c, d)) return -1;
    auto& dest = c.destinations[d];
    dest.phones.push_back(newPhone(dest));
    c.destinationsChanged = true;
    return static_cast<int>(dest.phones.size()) - 1;
}

bool deletePhone(Configuration& c, int d, int p) {
    if (!validPhone(c, d, p)) return false;
    auto& phones = c.destinations[d].phones;
    // Removing a telephone changes no event mask and renumbers no other telephone.
    phones.erase(phones.begin() + p);
    c.destinationsChanged = true;
    return true;
}

uint8_t maskWithout(uint8_t mask, int d) {
    if (d < 0 || d > 7) return mask;
    // `low` covers destination d and every destination after it: d's bit drops out and the
    // later ones move up one place; the last place becomes 0.
    const unsigned low = (1u << (8 - d)) - 1;
    // For example, with d 1, low is 0x7F. A mask of 0xA1 (destinations 0, 2 and 7) keeps 0x80 and
    // adds (0x142 & 0x7F) = 0x42, which gives 0xC2: destinations 0, 1 and 6.
    return static_cast<uint8_t>((mask & ~low & 0xFF) | ((static_cast<unsigned>(mask) << 1) & low));
}

uint8_t maskMoved(uint8_t mask, int from, int to) {
    if (from < 0 || from > 7 || to < 0 || to > 7 || from == to) return mask;
    // flags[i] holds bit 7 − i. The list of flags is moved like the destinations and then packed
    // back. For example, mask 0x80 with from 0 and to 2 gives 0x20.
    std::vector<bool> flags(8);
    for (int i = 0; i < 8; ++i) flags[i] = (mask >> (7 - i)) & 1;
    moveElement(flags, from, to);
    uint8_t out = 0;
    for (int i = 0; i < 8; ++i)
        if (flags[i]) out = static_cast<uint8_t>(out | (1u << (7 - i)));
    return out;
}

bool deleteDestination(Configuration& c, int d) {
    if (!validDest(c, d)) return false;
    c.destinationsChanged = true;
    // Only the low byte of extra() is the mask, and the higher bits are kept. Positions above 7
    // leave masks unchanged.
    for (auto& e : c.events)
        e.extra() = (e.extra() & ~0xFF) | maskWithout(static_cast<uint8_t>(e.extra()), d);
    c.destinations.erase(c.destinations.begin() + d);
    return true;
}

void deleteAllDestinations(Configuration& c) {
    c.destinationsChanged = true;
    // Deleting from the last destination to the first keeps each d valid when its turn comes, and
    // each deletion updates the masks in turn.
    for (int d = static_cast<int>(c.destinations.size()) - 1; d >= 0; --d) deleteDestination(c, d);
    c.destinations.clear();
}

bool moveDestination(Configuration& c, int from, int to) {
    if (!validDest(c, from) || !validDest(c, to)) return false;
    // The mark is set even when from equals to.
    c.destinationsChanged = true;
    if (from == to) return true;
    moveElement(c.destinations, from, to);
    for (auto& e : c.events)
        e.extra() = (e.extra() & ~0xFF) | maskMoved(static_cast<uint8_t>(e.extra()), from, to);
    return true;
}

bool movePhone(Configuration& c, int d, int from, int to) {
    // When from equals to, the call reaches moveElement, which returns at once.
    if (!validPhone(c, d, from) || !validPhone(c, d, to)) return false;
    c.destinationsChanged = true;
    moveElement(c.destinations[d].phones, from, to);
    return true;
}

bool renameFromTree(Configuration& c, int d, int p, std::string name) {
    // The name is cut to 255 bytes before the position is checked.
    if (name.size() > static_cast<std::size_t>(kNameMaxLength)) name.resize(kNameMaxLength);
    if (p < 0) {
        if (!validDest(c, d)) return false;
        c.destinations[d].name = std::move(name);
        c.destinations[d].number = 0;
        return true;
    }
    if (!validPhone(c, d, p)) return false;
    c.destinations[d].phones[p].name = std::move(name);
    c.destinations[d].phones[p].number = 0;
    return true;
}

bool dropAllowed(const NodeRef& dragged, const NodeRef& target) {
    if (!dragged.valid() || !target.valid()) return false;
    // A destination may land on any destination node, itself included. A telephone may land only
    // on a telephone of the same destination.
    if (!dragged.isPhone()) return !target.isPhone();
    return target.isPhone() && target.dest == dragged.dest;
}

// Removing the element shifts later positions down by one. For example, from 1 with before 4 gives
// 3, and from 3 with before 1 gives 1.
int finalPosition(int from, int before) { return before > from ? before - 1 : before; }

// --- delivery ------------------------------------------------------------------------------

int deliveryModeEntry(int32_t flags) {
    // Bit 0 wins over bit 6, so flags 0x41 are shown as entry 2.
    if (flags & 0x01) return 2;
    if (flags & 0x40) return 1;
    return 0;
}

void setDeliveryMode(int32_t& flags, int entry) {
    // Both bits are cleared first. Entry 0, or any unknown entry, leaves both clear.
    flags &= ~0x41;
    if (entry == 1) flags |= 0x40;
    else if (entry == 2) flags |= 0x01;
}

const std::vector<std::string>& deliveryModeCaptions() {
    static const std::vector<std::string> v = {"без подтверждения", "с подтвержением",
                                               "с предварительным вызовом"};
    return v;
}

namespace {
// These are the device codes for the entries of deliveryLimitCaptions, in the same order.
constexpr int32_t kLimitCodes[8] = {1, 3, 5, 8, 31, 61, 91, 181};
}

int deliveryLimitEntry(int32_t code) {
    // Each code is shown as the entry whose code is the smallest one not below it. For example, 20
    // maps to entry 4 (code 31), and 200 maps to entry 7.
    if (code == 1) return 0;
    if (code <= 3) return 1;  // 0, 2, 3 (and anything below)
    if (code <= 5) return 2;
    if (code <= 8) return 3;
    if (code <= 31) return 4;
    if (code <= 61) return 5;
    if (code <= 91) return 6;
    return 7;
}

int32_t deliveryLimitCode(int entry) {
    // An out-of-range entry falls back to code 1, which is "не ограничено".
    if (entry < 0 || entry > 7) return kLimitCodes[0];
    return kLimitCodes[entry];
}

const std::vector<std::string>& deliveryLimitCaptions() {
    static const std::vector<std::string> v = {"не ограничено", "16 минут", "32 минуты", "1 час",
                                               "4 часа", "8 часов", "12 часов", "сутки"};
    return v;
}

int32_t applyConfirmWaitText(std::string_view cp1251, int32_t stored) {
    // leadingNumber reads the lowercased text. No number, or a number of 256 or more, keeps the
    // stored value.
    const auto n = general::leadingNumber(lowerCp1251(cp1251));
    if (!n || *n >= 256) return stored;
    // The stored value counts two-second units, rounded down. For example, 61 is stored as 30,
    // which is shown as "60 сек.". 0 becomes 2 seconds and is stored as 1, while 1 is stored as 0.
    const unsigned long seconds = *n == 0 ? 2 : *n;
    return static_cast<int32_t>(seconds / 2);
}

std::string confirmWaitText(int32_t stored) { return std::to_string(2 * stored) + " сек."; }

// --- formats -------------------------------------------------------------------------------

const std::vector<std::string>& gsmFormatCaptions() {
    static const std::vector<std::string> v = {
        "Отсутствует", "Contact-ID", "Речь", "Sms - текст", "Gsm Data", "Уведомление (Data mode)",
        "Уведомление (Voice mode)", "CUSD запрос", "GSM data (универ. сервер)"};
    return v;
}

const std::vector<std::string>& lineFormatCaptions() {
    static const std::vector<std::string> v = {"Отсутствует", "Contact-ID", "Талвис", "Речь",
                                               "Талвис (универ. сервер)"};
    return v;
}

int gsmFormatEntry(int code) {
    if (code == 0 || code == 1) return code;
    // Code 2 has no entry, so codes 3..9 become entries 2..8. gsmFormatCode reverses this, so
    // entry 2 gives code 3.
    if (code >= 3 && code <= 9) return code - 1;
    return -1;
}

int gsmFormatCode(int entry) { return entry <= 1 ? entry : entry + 1; }

int lineFormatEntry(int code) { return (code >= 0 && code <= 4) ? code : -1; }

std::string gsmFormatText(int code) {
    const int e = gsmFormatEntry(code);
    if (e >= 0) return gsmFormatCaptions()[e];
    return code == 2 ? "Талвис (?\?\?)" : "";
}

std::string lineFormatText(int code) {
    const int e = lineFormatEntry(code);
    return e >= 0 ? lineFormatCaptions()[e] : "неподдерживаемый тип";
}

void setGsmFormatEntry(Phone& p, int entry) {
    if (entry < 0 || entry >= static_cast<int>(gsmFormatCaptions().size())) return;
    // The GSM code takes the high nibble and the line nibble is kept. For example, entry 3 ("Sms -
    // текст") gives code 4, which is 0x40.
    p.formats = (p.formats & ~0xF0) | ((gsmFormatCode(entry) & 0x0F) << 4);
}

void setLineFormatEntry(Phone& p, int entry) {
    if (entry < 0 || entry >= static_cast<int>(lineFormatCaptions().size())) return;
    // Line entries equal their codes and fill the low nibble.
    p.formats = (p.formats & ~0x0F) | (entry & 0x0F);
}

// --- telephones ----------------------------------------------------------------------------

bool phoneKeyAllowed(char32_t key, std::size_t currentLength) {
    // Backspace (8) is always allowed so the field can shrink at its limit. Other keys are allowed
    // only while fewer than 15 characters are present. Latin and Cyrillic P and T are both
    // accepted.
    if (key == 8) return true;
    const bool allowed = (key >= '0' && key <= '9') || key == '#' || key == '*' || key == '+' ||
                         key == 'P' || key == 'T' || key == 'p' || key == 't' || key == U'П' ||
                         key == U'Т' || key == U'п' || key == U'т';
    return allowed && currentLength < 15;
}

bool storePhoneNumber(std::string& field, std::string_view cp1251) {
    return orl::storePhoneNumber(field, cp1251, kPhoneLimit);
}

bool phoneForcedOff(const Phone& p, bool lineOff) {
    // The line channel counts only when the line is not switched off, a line prefix or number is
    // set, and the line format is not 0.
    const bool line =
        !lineOff && (!p.linePrefix.empty() || !p.phoneNumber.empty()) && lineFormat(p) != 0;
    // The GSM channel needs a GSM prefix or number and a GSM format other than 0.
    const bool gsm = (!p.gsmPrefix.empty() || !p.phoneNumber.empty()) && gsmFormat(p) != 0;
    return !line && !gsm;
}

bool applyPhoneDisabledRule(Phone& p, bool lineOff) {
    if (!phoneForcedOff(p, lineOff)) return false;
    // The rule only sets bit 5 and never clears it, so a phone that becomes usable again stays
    // marked until the bit is changed elsewhere.
    p.options |= 0x20;
    return true;
}

void reevaluateAllPhones(Configuration& c) {
    const bool lineOff = (c.general.lineFlags & LineFlag::LineOff) != 0;
    for (auto& d : c.destinations)
        for (auto& p : d.phones) applyPhoneDisabledRule(p, lineOff);
}

std::vector<std::string> voiceRepeatItems(const Configuration& c) {
    std::vector<std::string> items;
    // Only entries 0..7 are listed, while applyVoiceRepeatText accepts 0..15.
    for (int k = 0; k < 8; ++k)
        items.push_back(std::to_string(k) + ": " +
                        std::to_string(c.general.voiceRepeatTable[k]));
    return items;
}

bool applyVoiceRepeatText(Configuration& c, int entry, std::string_view cp1251) {
    if (entry < 0 || entry >= 16) return false;
    const auto n = general::leadingNumber(lowerCp1251(cp1251));
    // No leading number, or a number of 256 or more, leaves the table unchanged.
    if (!n || *n >= 256) return false;
    c.general.voiceRepeatTable[entry] = static_cast<uint8_t>(*n);
    return true;
}

}  // namespace orl::dest
