/*
 * Converts text between cp1251 bytes and UTF-8 through one 128-entry table for the bytes from 0x80
 * up, and lowercases cp1251. It also builds Russian duration texts whose noun form follows the
 * number. Phone numbers are checked against an allowed character set and a length. Unsigned
 * decimal or 0x-prefixed hexadecimal text is parsed against an upper bound tested before each
 * digit is added.
 */
#include "core/app/text.h"

#include <array>

namespace orl {
namespace {

// Unicode code points of the cp1251 bytes 0x80..0xFF (0xFFFD: no character).
constexpr std::array<char32_t, 128> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Picks 1 to 4 bytes by the code point's size. For example, U+00E9 becomes 0xC3 (0xC0 | 3) and
// 0xA9 (0x80 | 0x29).
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A linear search of the table; any code point not found becomes '?'.
char toCp1251Char(char32_t c) {
    if (c < 0x80) return static_cast<char>(c);
    for (int i = 0; i < 128; ++i)
        if (kHigh[i] == c) return static_cast<char>(0x80 + i);
    return '?';
}

}  // namespace

// Bytes below 0x80 are copied unchanged; higher bytes are looked up, and a table entry with no
// character gives '?'.
std::string toUtf8(std::string_view in) {
    std::string out;
    out.reserve(in.size() * 2);
    for (unsigned char b : in) {
        if (b < 0x80) out += static_cast<char>(b);
        else appendUtf8(out, kHigh[b - 0x80] == 0xFFFD ? U'?' : kHigh[b - 0x80]);
    }
    return out;
}

// Decodes one UTF-8 sequence at a time and converts each code point with toCp1251Char.
std::string toCp1251(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        unsigned char b = in[i];
        char32_t c;
        int len;
        if (b < 0x80) { c = b; len = 1; }
        else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; len = 2; }
        else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; len = 3; }
        else if ((b & 0xF8) == 0xF0) { c = b & 0x07; len = 4; }
        else { out += '?'; ++i; continue; }
        // A sequence cut off by the end of the input yields a single '?' and ends the conversion.
        if (i + len > in.size()) { out += '?'; break; }
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            unsigned char cb = in[i + k];
            if ((cb & 0xC0) != 0x80) { ok = false; break; }
            c = (c << 6) | (cb & 0x3F);
        }
        // On a bad continuation byte only the lead byte is skipped, so the following bytes are
        // examined again as possible starts.
        if (!ok) { out += '?'; ++i; continue; }
        out += toCp1251Char(c);
        i += len;
    }
    return out;
}

std::string lowerCp1251(std::string_view in) {
    std::string out(in);
    for (auto& ch : out) {
        unsigned char b = ch;
        // Adds 32 to ASCII capitals ('A' 0x41 becomes 0x61) and maps 0xC0..0xDF onto 0xE0..0xFF.
        // All other bytes are unchanged.
        if (b >= 'A' && b <= 'Z') ch = static_cast<char>(b + 32);
        else if (b >= 0xC0 && b <= 0xDF) ch = static_cast<char>(b + 32);
        else if (b == 0xA8) ch = static_cast<char>(0xB8);  // Ё -> ё
    }
    return out;
}

std::string durationText(long n, Unit unit) {
    if (n == 0) return "нет";
    // Rows are indexed by the Unit value, so their order must follow the enumerators of Unit.
    static const char* forms[4][3] = {
        {" минута", " минуты", " минут"},
        {" секунда", " секунды", " секунд"},
        {" час", " часа", " часов"},
        {" интервал", " интервала", " интервалов"},
    };
    long r = (n < 0 ? -n : n) % 100;
    // The form depends on the last two digits. 11 to 19 always take the third form: 112 gives "112
    // минут", while 21 gives "21 минута" and 3 gives "3 минуты".
    if (r >= 10 && r <= 19) r = 0;
    int form = 2;
    if (r % 10 == 1) form = 0;
    else if (r % 10 >= 2 && r % 10 <= 4) form = 1;
    return std::to_string(n) + forms[static_cast<int>(unit)][form];
}

// The low 7 bits hold the count and the high bit selects hours over minutes. For example, 0x83
// gives "3 часа".
std::string periodText(uint8_t code) {
    int count = code & 0x7F;
    if (count == 0) return "нет";
    return durationText(count, (code & 0x80) ? Unit::Hours : Unit::Minutes);
}

bool isValidPhoneNumber(std::string_view text, std::size_t limit) {
    // The size must be strictly below `limit`, so a text of exactly `limit` characters is refused.
    if (text.empty() || text.size() >= limit) return false;
    // Checked after lowercasing, so the capital forms of the allowed letters pass too.
    for (unsigned char c : lowerCp1251(text)) {
        bool ok = (c >= '0' && c <= '9') || c == '#' || c == '*' || c == '+' || c == '?' ||
                  c == 'p' || c == 't' || c == 0xEF /* п */ || c == 0xF2 /* т */ ||
                  c == 0xE3 /* г */;
        if (!ok) return false;
    }
    return true;
}

bool storePhoneNumber(std::string& field, std::string_view text, std::size_t limit) {
    if (isValidPhoneNumber(text, limit)) {
        field.assign(text);
        return true;
    }
    // An invalid text clears the field rather than leaving the old value in place.
    field.clear();
    return false;
}

namespace {

bool parseDigits(std::string_view text, unsigned base, std::uint64_t max, std::uint64_t& out) {
    if (text.empty()) return false;
    std::uint64_t v = 0;
    for (char ch : text) {
        unsigned d;
        if (ch >= '0' && ch <= '9') d = static_cast<unsigned>(ch - '0');
        else if (base == 16 && ch >= 'a' && ch <= 'f') d = static_cast<unsigned>(ch - 'a' + 10);
        else if (base == 16 && ch >= 'A' && ch <= 'F') d = static_cast<unsigned>(ch - 'A' + 10);
        else return false;
        // Example with max 255 in base 10: at v=25, digit 6 gives (255-6)/10 = 24 < 25 and is
        // refused, while digit 5 gives 25 and is accepted as 255.
        if (v > (max - d) / base) return false;  // beyond max (and never wraps)
        v = v * base + d;
    }
    out = v;
    return true;
}

}  // namespace

bool ParseDecimal(std::string_view text, std::uint64_t max, std::uint64_t& out) {
    return parseDigits(text, 10, max, out);
}

bool ParseDecimalOrHex(std::string_view text, std::uint64_t max, std::uint64_t& out) {
    // "0x" needs at least one digit after it. A bare "0x" falls through to decimal parsing and
    // fails on the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return parseDigits(text.substr(2), 16, max, out);
    return parseDigits(text, 10, max, out);
}

}  // namespace orl
