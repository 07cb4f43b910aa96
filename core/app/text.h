// Shared text helpers: cp1251 conversion, duration wording, period codes, telephone numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orl {

// cp1251 <-> UTF-8. Unmappable UTF-8 characters become '?'; invalid UTF-8 bytes are taken as
// cp1251 bytes of their own value's Latin-1 meaning where possible, else '?'.
std::string toUtf8(std::string_view cp1251);
std::string toCp1251(std::string_view utf8);

// Lower case of a cp1251 text (ASCII and Cyrillic letters).
std::string lowerCp1251(std::string_view cp1251);

// Units of the duration and count wording.
enum class Unit { Minutes, Seconds, Hours, Intervals };

// "нет" for 0, else n followed by the agreeing word form (" минута", " минуты", " минут", ...).
// UTF-8.
std::string durationText(long n, Unit unit);

// Period code: bits 0-6 count, bit 7 hours. Returns the wording ("нет", "10 минут", "2 часа").
std::string periodText(uint8_t code);

// Telephone-number rule: at least one character, fewer than `limit` characters, and every
// character of the lower-case form a digit or one of # * + ? p t п т г (cp1251); "т" and "г"
// are both the dial-tone mark of the phone number coding. `limit` is 15 for
// the general and remote control tabs, 11 for destination phones and prefixes.
bool isValidPhoneNumber(std::string_view cp1251, std::size_t limit);

// Stores a typed number into its model field by the telephone-number rule: a valid text is
// taken as it is, an invalid one empties the field. true = the text was valid.
bool storePhoneNumber(std::string& field, std::string_view cp1251, std::size_t limit);

// A decimal number, all of it: only the digits 0-9, at least one, value at most `max`. No sign,
// no spaces, no trailing text ("115200x"), no other base. False leaves `out` unchanged.
bool ParseDecimal(std::string_view text, std::uint64_t max, std::uint64_t& out);
// The same, also taking hexadecimal with "0x" or "0X" in front ("0x11").
bool ParseDecimalOrHex(std::string_view text, std::uint64_t max, std::uint64_t& out);

}  // namespace orl
