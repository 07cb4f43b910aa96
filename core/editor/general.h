// The general settings page without widgets: typed-value parsing, flag rules and the enabled
// states that the page derives from the model.
//
// Text arguments are cp1251 (model text); the page converts at its boundary.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/app/model.h"

namespace orl::general {

// Limit of the telephone-number rule for the numbers of this page (1..14 characters).
constexpr std::size_t kPhoneLimit = 15;
// MaxLength of the four number fields.
constexpr int kPhoneMaxLength = 14;

// A leading unsigned decimal number (blanks before it are skipped). Empty when the text does
// not start with a digit. Values that do not fit are capped at ULONG_MAX-like 0xFFFFFFFF, so a
// caller's range check refuses them.
std::optional<unsigned long> leadingNumber(std::string_view text);

// Applies a typed period text (test periods, line check period) to the stored code:
// a leading number up to 127 becomes the count in minutes, otherwise the stored code stays the
// base; "ч" or the Latin "x" sets the hours bit; "нет" gives 0.
uint8_t applyPeriodText(std::string_view cp1251, uint8_t stored);

// Minutes / seconds boxes: the leading number when it is below 255, else the stored value.
uint8_t applyByteText(std::string_view cp1251, uint8_t stored);

// Telephone number fields of this page: stores the text into `field` when it follows the rule
// (limit 15), else empties `field`. Returns true when the text was kept.
bool storePhoneNumber(std::string& field, std::string_view cp1251);

// Key filter of the number fields: digits, Backspace, '#', '*', '+'; any key but Backspace is
// refused once the text holds 15 or more characters.
bool phoneKeyAllowed(char32_t key, std::size_t currentLength);

// SIM PIN on leaving its field: a text shorter than 4 characters is dropped.
std::string simPinOnExit(std::string_view text);

// Device address from the mask field: every character that is not a digit becomes '0'.
std::string deviceAddressFromMask(std::string_view text);

// Sets or clears one bit of a flag byte.
void setBit(uint8_t& byte, int bit, bool on);

// Sets a general option bit (check boxes "Тональный набор" ... "Телефонная линия отключена").
// Switching the line back on (clearing bit 3) also clears the emulation bits 7 and 6 of the GSM
// flags, since emulation needs the line off.
void setLineFlag(Configuration& c, int bit, bool on);

// Sets a GSM option bit. Bits 5 ("own number") and 4 ("express" balance number) exclude each
// other: setting one clears the other.
void setGsmFlag(Configuration& c, int bit, bool on);

// After a change of the four numbers: a time source whose number is gone is switched off
// (bit 5 needs the own number, bit 4 both "express" balance numbers).
void dropUnusableTimeSources(Configuration& c);

// True when timeEntries holds an entry for the event at `position` (1 and 2 are the two tests).
bool hasTimeEntryFor(const Configuration& c, int position);

// Enabled states that the page derives from the model.
struct Enabled {
    bool lineDialDelay = false;    // the dial delay box: only while 425 Hz is not watched
    bool lineOptions = true;       // tone dialling, 425 Hz, pulse ratio, line check (line in use)
    bool emulation = false;        // line emulation and its priority (line switched off)
    bool timeFromOwn = false;      // time from the own number (it must be set)
    bool timeFromBalance = false;  // time from the balance answer
    bool test1NoPickup = false;    // first test without pick-up (a period or a time entry)
    bool test2NoPickup = false;    // second test call without pick-up
};
Enabled enabledStates(const Configuration& c);

}  // namespace orl::general
