/*
 * Converts what the user types on the general settings page into stored bytes and keeps related
 * flag bits consistent. The number parsers take a leading decimal and keep the stored value when
 * that number is out of range. The flag setters apply companion rules: switching the line back on
 * clears the emulation bits, and GSM bits 4 and 5 exclude each other. enabledStates derives which
 * controls are usable from the flags, the phone numbers and the time entries.
 */
#include "core/editor/general.h"

#include "core/app/text.h"

namespace orl::general {

// Spaces and tabs are skipped and the digits stop at the first non-digit: "  42min" gives 42,
// while "x5" and "" give nothing.
std::optional<unsigned long> leadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
    unsigned long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<unsigned long>(text[i] - '0');
        // Capping on every digit keeps a long run of digits from overflowing unsigned long.
        if (value > 0xFFFFFFFFul) value = 0xFFFFFFFFul;  // saturate: out of every range
    }
    return value;
}

uint8_t applyPeriodText(std::string_view cp1251, uint8_t stored) {
    // The text is lowercased first, so "Ч" and "НЕТ" also match.
    const std::string lower = lowerCp1251(cp1251);
    const auto n = leadingNumber(lower);
    // Example: "2 ч" gives 2 | 0x80 = 130, "200" keeps the stored code, and "ч" alone sets the
    // hours bit on the stored code. Any "нет" overrides all of this with 0.
    uint8_t value = (n && *n <= 127) ? static_cast<uint8_t>(*n) : stored;
    const std::string hour = toCp1251("ч");
    if (lower.find(hour) != std::string::npos || lower.find('x') != std::string::npos)
        value |= 0x80;
    if (lower.find(toCp1251("нет")) != std::string::npos) value = 0;
    return value;
}

uint8_t applyByteText(std::string_view cp1251, uint8_t stored) {
    const auto n = leadingNumber(lowerCp1251(cp1251));
    // Only 0..254 are accepted; 255 and above keep the stored value.
    return (n && *n < 255) ? static_cast<uint8_t>(*n) : stored;
}

bool storePhoneNumber(std::string& field, std::string_view cp1251) {
    return orl::storePhoneNumber(field, cp1251, kPhoneLimit);
}

bool phoneKeyAllowed(char32_t key, std::size_t currentLength) {
    // Backspace passes at any length, so a full field can still be shortened.
    if (key == 8) return true;  // Backspace
    const bool allowed = (key >= '0' && key <= '9') || key == '#' || key == '*' || key == '+';
    return allowed && currentLength < kPhoneLimit;
}

std::string simPinOnExit(std::string_view text) {
    return text.size() < 4 ? std::string() : std::string(text);
}

std::string deviceAddressFromMask(std::string_view text) {
    std::string out(text);
    for (auto& ch : out)
        if (ch < '0' || ch > '9') ch = '0';
    return out;
}

void setBit(uint8_t& byte, int bit, bool on) {
    if (bit < 0 || bit > 7) return;
    if (on) byte = static_cast<uint8_t>(byte | (1u << bit));
    else byte = static_cast<uint8_t>(byte & ~(1u << bit));
}

void setLineFlag(Configuration& c, int bit, bool on) {
    setBit(c.general.lineFlags, bit, on);
    // Only clearing bit 3 triggers this; setting it leaves the GSM flags alone.
    if (bit == 3 && !on)
        c.general.gsmFlags &= static_cast<uint8_t>(~(GsmFlag::Emulate | GsmFlag::EmulationPriority));
}

void setGsmFlag(Configuration& c, int bit, bool on) {
    setBit(c.general.gsmFlags, bit, on);
    if (on && bit == 5) setBit(c.general.gsmFlags, 4, false);
    if (on && bit == 4) setBit(c.general.gsmFlags, 5, false);
}

void dropUnusableTimeSources(Configuration& c) {
    // Bit 5 depends on the own number and bit 4 on both balance numbers, the same conditions
    // enabledStates uses.
    if (c.ownNumber.empty()) setBit(c.general.gsmFlags, 5, false);
    if (c.balanceOutNumber.empty() || c.balanceInNumber.empty())
        setBit(c.general.gsmFlags, 4, false);
}

bool hasTimeEntryFor(const Configuration& c, int position) {
    for (const auto& e : c.timeEntries)
        if (e.v[Item::TimeEvent] == position) return true;
    return false;
}

Enabled enabledStates(const Configuration& c) {
    Enabled e;
    const auto& g = c.general;
    e.lineDialDelay = (g.lineFlags & LineFlag::No425Hz) != 0;
    const bool lineOff = (g.lineFlags & LineFlag::LineOff) != 0;
    e.lineOptions = !lineOff;
    e.emulation = lineOff;
    e.timeFromOwn = !c.ownNumber.empty();
    e.timeFromBalance = !c.balanceOutNumber.empty() && !c.balanceInNumber.empty();
    // The 0x7F mask ignores the hours bit, so a period of 0x80 counts as no period.
    e.test1NoPickup = (g.testPeriod1 & 0x7F) != 0 || hasTimeEntryFor(c, 1);
    e.test2NoPickup = (g.testPeriod2 & 0x7F) != 0 || hasTimeEntryFor(c, 2);
    return e;
}

}  // namespace orl::general
