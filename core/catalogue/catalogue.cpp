/*
 * Reads the reference catalogue, a sectioned profile file of cp1251 text, into the model's lists,
 * writes single keys back, and keeps the file's integrity checksum. Every reader and writer goes
 * through Catalogue::load, which keeps one parsed reading and reuses it only while the file's stat
 * identity and modification time are unchanged and that time lay at least two seconds before the
 * reading began. Catalogue::edit changes a copy of that reading, saves it, and makes the saved
 * text the new cached reading. The checksum is a 16-bit shift-and-xor sum over the file's
 * non-space tokens, counted at most once per reading; refreshChecksum writes it into the $CRC key
 * and repeats until it is stable, and check compares it with the stored value.
 */
#include "core/catalogue/catalogue.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "core/app/text.h"
#include "core/catalogue/profile.h"

namespace orl {
namespace {

// Model strings never exceed 255 characters (the settings file stores one-byte lengths).
constexpr std::size_t kMaxText = 255;
// Upper bound on the defEvent Name<n> keys that loadEvents and commonEventCount look at.
constexpr int kMaxEvents = 29;
// Operator profiles live in sections named "1" to "49"; section "0" belongs to "Другой".
constexpr int kMaxOperatorSections = 49;
// At most eight Val<j> keys per interval set, each filling two integers of the record.
constexpr int kMaxIntervalValues = 8;
constexpr int kMaxSmsProfileTexts = 19;  // device identifiers 1..19
// SmsString and SmsSubString keys s_1 to s_49 are all scanned; missing ones are skipped, not a
// stop.
constexpr int kMaxSmsListKey = 49;
constexpr int kMaxCommandEntries = 255;  // one index byte in the device
// A token longer than this is counted by the checksum as several tokens.
constexpr std::size_t kMaxToken = 1023;

// Clips to kMaxText bytes; shorter strings come back unchanged.
std::string fit(std::string s) {
    if (s.size() > kMaxText) s.resize(kMaxText);
    return s;
}

// Converts a UTF-8 literal to cp1251 anew on each call.
std::string cp(const char* utf8) { return toCp1251(utf8); }

// Texts of the catalogue sections, in cp1251 where they are model data.
const std::string& textOther() { static const std::string s = cp("Другой"); return s; }
// Each text is converted once, on its first use, and kept in a function-local static.
const std::string& textZoneOff() { static const std::string s = cp("Шлейф отключен"); return s; }
const std::string& textNorm() { static const std::string s = cp("Норма "); return s; }
// The trailing space separates the zero-based value index that loadIntervalSets appends.
const std::string& textInterval() { static const std::string s = cp("Интервал "); return s; }
const std::string& textEvent() { static const std::string s = cp("Событие "); return s; }

struct ReactionDefault {
    const char* name;
    const char* value;
};
// Names are UTF-8 and converted to cp1251 only when used as defaults; values are parameter strings
// for applyParameterString.
constexpr ReactionDefault kReactionDefaults[7] = {
    {"Вкл. непрерывно", "1, 153"},        {"Меандр 1", "2, 138, 10"},
    {"Меандр 2", "2, 148, 20"},           {"Меандр 3", "2, 133, 20"},
    {"Меандр 4", "4, 133, 5, 133, 20"},   {"Меандр 5", "2, 129, 1"},
    {"Выкл.", "1, 25"},
};

// SMS profile keys that always come first, with their defaults.
struct ProfileKey {
    const char* key;
    const char* def;
};
// The identifiers of these texts are 1 to 8, in this order, before any s_<k> text.
constexpr ProfileKey kSmsProfileKeys[8] = {
    {"s_hsrl", "%(prfHSRL)"},
    {"s_user", "%(prfUser)"},
    {"s_dest", "%(prfDest)"},
    {"s_commn", "%(prfCommn)"},
    {"s_answok", "%(insCmd): Ok;"},
    {"s_answerr", "%(insCmd): Error;"},
    {"s_smshead", "<%(insNumM),%(insNumC)>"},
    {"s_answhead", "<%(inscHours):%(inscMin):%(inscSec)>"},
};

// The catalogue as one reader sees it.
class Reader {
public:
    // Keeps only a reference: the profile must outlive the Reader, which the callers ensure by
    // holding the loaded reading in a local.
    explicit Reader(const ProfileFile& p) : p_(p) {}
    std::string str(const std::string& section, const std::string& key,
                    const std::string& def = "") const {
        // Every string read through a Reader is clipped to kMaxText.
        return fit(p_.get(section, key, def));
    }
    long integer(const std::string& section, const std::string& key, long def) const {
        // Integers are passed through as the profile parses them, with no clipping.
        return p_.getInt(section, key, def);
    }

private:
    const ProfileFile& p_;
};

// ASCII digits only; cp1251 letters above 127 never count, whatever the signedness of char.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads an interval bound: an unsigned decimal number (leading white space skipped), 255 when
// there is none; values above 255 do not fit the device's byte and read as 255 too.
int readBound(const std::string& s, std::size_t& pos, bool& ok) {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    // No digit at the bound's position: the caller learns it through ok and gets 255.
    if (pos >= s.size() || !isDigit(s[pos])) {
        ok = false;
        return 255;
    }
    long v = 0;
    while (pos < s.size() && isDigit(s[pos])) {
        // Accumulation stops once v passes 255 but the digits are still consumed: "1000" reaches
        // 1000, then returns 255.
        if (v <= 255) v = v * 10 + (s[pos] - '0');
        ++pos;
    }
    return v > 255 ? 255 : static_cast<int>(v);
}

// The parameters are applied first and the name set after, so a parameter string cannot touch the
// text.
void eventFromParameters(const std::string& name, const std::string& params,
                         std::vector<EventRecord>& events, bool insert, int n) {
    EventRecord e;
    applyParameterString(e, params);
    e.text = name;
    if (insert) {
        // Position n - 1 clamped to the size: n = 5 with two events inserts at index 2, the end.
        // Callers keep n >= 1.
        std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(n - 1), events.size());
        events.insert(events.begin() + static_cast<long>(at), std::move(e));
    } else {
        events.push_back(std::move(e));
    }
}

// A missing Name<k> reads as "null" and ends the list; an empty name does not. Each name gets one
// default record so the two lists stay index-aligned.
void loadEntries(const Reader& r, const std::string& section, std::vector<CommandEntry>& names,
                 std::vector<ItemRecord>& records) {
    names.clear();
    records.clear();
    for (int k = 1; k <= kMaxCommandEntries; ++k) {
        std::string name = r.str(section, "Name" + std::to_string(k), "null");
        if (name == "null") break;
        names.push_back({name, r.str(section, "Form" + std::to_string(k))});
        records.emplace_back();
    }
}

// Identifiers are consecutive over the texts found, not over the keys: s_1 and s_3 with base 19
// give 20 and 21.
void loadSmsList(const Reader& r, const char* section, int idBase,
                 std::vector<ItemRecord>& texts) {
    texts.clear();
    for (int k = 1; k <= kMaxSmsListKey; ++k) {
        std::string t = r.str(section, "s_" + std::to_string(k));
        if (t.empty()) continue;
        ItemRecord rec;
        rec.text = t;
        rec.v[Item::SmsIdentifier] = static_cast<int32_t>(texts.size()) + 1 + idBase;
        texts.push_back(std::move(rec));
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
std::vector<uint32_t> parseParameterString(const std::string& text) {
    // Lower-casing leaves digits, signs and separators as they are.
    const std::string s = lowerCp1251(text);
    std::vector<uint32_t> out;
    std::size_t pos = 0;
    // Never more than 17 values, and never none: an empty text yields {0}.
    while (out.size() < 17) {
        // An unsigned decimal number as "%u" reads it: leading white space skipped, then an
        // optional sign ("-" counts modulo 2^32) when digits follow it; none reads as 0.
        while (pos < s.size() && s[pos] != '\0' && std::strchr(" \t\r\n\v\f", s[pos])) ++pos;
        bool negative = false;
        // A sign is consumed only when a digit follows, so "-5" reads as 2^32 - 5 and a lone "-"
        // is a separator.
        if (pos + 1 < s.size() && (s[pos] == '+' || s[pos] == '-') && isDigit(s[pos + 1]))
            negative = s[pos++] == '-';
        uint64_t v = 0;
        while (pos < s.size() && isDigit(s[pos])) {
            // Saturates at UINT32_MAX instead of wrapping.
            v = std::min<uint64_t>(v * 10 + static_cast<uint64_t>(s[pos] - '0'), UINT32_MAX);
            ++pos;
        }
        out.push_back(negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(v))
                               : static_cast<uint32_t>(v));
        // Digits and spaces up to the separator (any other character, a tab included); the end
        // of the text ends the list.
        while (pos < s.size() && (isDigit(s[pos]) || s[pos] == ' ')) ++pos;
        if (pos >= s.size()) break;
        ++pos;  // the separator
    }
    return out;
}

// Element i goes to v[i + 1]; v[0] is left as it was, and elements beyond the record's integers
// are dropped.
void applyParameterString(ItemRecord& record, const std::string& text) {
    auto values = parseParameterString(text);
    for (std::size_t i = 0; i < values.size() && i + 1 < ItemRecord::kInts; ++i)
        record.v[i + 1] = static_cast<int32_t>(values[i]);
}

Catalogue::Catalogue(std::string path) : path_(std::move(path)) {}

namespace {

// Size and nanosecond modification time are compared too, so a rewrite in place with the same
// inode is still noticed.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

// --- checksum --------------------------------------------------------------------------------
namespace {

// Defaults describe a file that could not be opened: checksum 1, no stored value (0).
struct ChecksumResult {
    bool opened = false;
    uint16_t checksum = 1;
    long long stored = 0;
};

// "$CRC=" followed by an integer (decimal, 0x hexadecimal, or octal with a leading 0).
bool parseStoredChecksum(std::string_view token, long long& value) {
    static constexpr std::string_view prefix = "$CRC=";
    // Only a token that begins exactly with "$CRC=" gives a value; other tokens holding "$CRC" are
    // still left out of the count.
    if (token.substr(0, prefix.size()) != prefix) return false;
    const std::string digits(token.substr(prefix.size()));
    const char* s = digits.c_str();
    // Requires a sign or digit at once, so "$CRC=" alone and "$CRC= 5"-style forms give no value.
    if (*s != '+' && *s != '-' && !isDigit(*s)) return false;
    errno = 0;
    char* end = nullptr;
    // Base 0 takes decimal, 0x hexadecimal or leading-0 octal; trailing text is ignored, so
    // "$CRC=12abc" reads 12.
    long long v = std::strtoll(s, &end, 0);
    if (end == s) return false;
    // An out-of-range value is kept saturated, so it can never equal a 16-bit checksum.
    if (errno == ERANGE) v = v < 0 ? LLONG_MIN : LLONG_MAX;
    value = v;
    return true;
}

// The checksum's step for one byte: the byte goes into the low half, then eight shifts by the
// polynomial 0x1021. The shifts act on the high half alone (the low byte cannot reach bit 15 in
// eight of them), so they come from a table of the 256 high halves, and the low byte moves up.
constexpr std::array<uint16_t, 256> kChecksumTable = [] {
    std::array<uint16_t, 256> table{};
    for (unsigned high = 0; high < 256; ++high) {
        // The byte sits in the high half before the eight shifts; the result is the high half's
        // contribution after them.
        auto crc = static_cast<uint16_t>(high << 8);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
        table[high] = crc;
    }
    return table;
}();

// The checksum of a catalogue's text; `profile` not Loaded: the file cannot be opened.
ChecksumResult computeChecksumOf(const ProfileFile& profile) {
    ChecksumResult r;
    // Not loaded: opened stays false and checksum stays 1.
    if (profile.state() != ProfileFile::State::Loaded) return r;
    r.opened = true;
    // The file is read as text: a Ctrl-Z byte ends it.
    const std::string& text = profile.raw();
    // find gives npos when there is no Ctrl-Z, and min turns that into the whole size.
    const std::string_view bytes(text.data(), std::min(text.find('\x1A'), text.size()));

    uint16_t crc = 1;
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        while (pos < bytes.size() && isSpace(bytes[pos])) ++pos;
        if (pos >= bytes.size()) break;
        // A token is a run of non-space bytes, cut after kMaxToken bytes.
        const std::size_t start = pos;
        while (pos < bytes.size() && !isSpace(bytes[pos]) && pos - start < kMaxToken) ++pos;
        const std::string_view token = bytes.substr(start, pos - start);
        // Last parsable $CRC token wins. Since only token bytes are counted, spacing and line
        // breaks do not change the checksum, and "ab c" sums like "a bc".
        if (token.find("$CRC") != std::string_view::npos) {
            long long v;
            if (parseStoredChecksum(token, v)) r.stored = v;
            continue;
        }
        for (const char c : token) {
            // Example with crc 1 and byte 'A' (0x41): mixed is 0x0040, table[0] is 0, so crc
            // becomes 0x4000.
            const auto mixed = static_cast<uint16_t>(crc ^ static_cast<unsigned char>(c));
            crc = static_cast<uint16_t>(kChecksumTable[mixed >> 8] ^ static_cast<uint16_t>(mixed << 8));
        }
    }
    r.checksum = crc;
    return r;
}

}  // namespace

// One reading of the file, shared as const between the cache and its readers.
struct Catalogue::Cached {
    ProfileFile profile;
    bool known = false;  // `file` describes the file the profile was read from
    struct stat file {};

    // The checksum of this reading, counted once.
    const ChecksumResult& checksum() const {
        // Computed on the first request and stored in the mutable optional, so each reading is
        // counted at most once.
        if (!checksum_) checksum_ = computeChecksumOf(profile);
        return *checksum_;
    }

private:
    mutable std::optional<ChecksumResult> checksum_;
};

std::shared_ptr<const Catalogue::Cached> Catalogue::load() const {
    struct stat st;
    const bool present = ::stat(path_.c_str(), &st) == 0;
    // A missing file or failed stat always gives a fresh reading.
    if (present && cache_ && cache_->known && sameFile(cache_->file, st)) return cache_;
    // The clock is taken before the read so the two-second gap is measured against the earliest
    // moment the text could reflect.
    timespec started{};
    ::clock_gettime(CLOCK_REALTIME, &started);
    auto fresh = std::make_shared<Cached>();
    fresh->profile = ProfileFile::load(path_);
    // Only a regular file read whole is kept, and only when it was last changed well before it
    // was read: a change within the same tick of the file system's clock would leave the same
    // modification time behind and go unnoticed.
    struct stat after;
    if (present && S_ISREG(st.st_mode) && fresh->profile.state() == ProfileFile::State::Loaded &&
        ::stat(path_.c_str(), &after) == 0 && sameFile(after, st) &&
        started.tv_sec - st.st_mtim.tv_sec >= 2) {
        fresh->known = true;
        fresh->file = st;
    }
    // The fresh reading replaces the cache even when not known, so callers of this load share it
    // and its checksum.
    cache_ = fresh;
    return fresh;
}

// Returns true when the change left nothing to save, false when it is refused, fails or cannot be
// saved.
bool Catalogue::edit(const std::function<bool(ProfileFile&)>& change) const {
    if (readOnly_) return false;
    const auto file = load();
    // Only an unreadable file is refused; any other state lets the change start from what was
    // read.
    if (file->profile.state() == ProfileFile::State::Unreadable) return false;
    // The change works on a copy, so a refused or failed change leaves the cached reading intact.
    ProfileFile p = file->profile;
    if (!change(p)) return false;
    if (!p.modified()) return true;
    // After a failed save the file's content is uncertain, so the cached reading is dropped.
    if (!p.save(path_)) {
        forget();
        return false;
    }
    // What was written is known: the next reader needs no second look at the disk.
    auto written = std::make_shared<Cached>();
    // The cache is rebuilt from the saved text; known follows from stat alone here, without the
    // two-second gap of load.
    written->profile = ProfileFile::fromText(p.raw());
    written->known = ::stat(path_.c_str(), &written->file) == 0;
    cache_ = written;
    return true;
}

// 1 when the file cannot be opened.
uint16_t Catalogue::computeChecksum() const { return load()->checksum().checksum; }

bool Catalogue::check(Host& host) const {
    const auto file = load();
    const ChecksumResult& r = file->checksum();
    // A file with no parsable $CRC token has stored 0, which matches only a checksum of 0.
    if (r.opened && r.stored == r.checksum) return true;
    std::string text = "Конфигурационный файл нарушен\r\nпереустановите приложение";
    // The path and the profile's error are added only when the file was unreadable.
    if (file->profile.state() == ProfileFile::State::Unreadable)
        text += "\r\n" + path_ + ": " + file->profile.error();
    host.report({MessageKind::Fatal, "Ошибка Crc: " + std::to_string(r.checksum), text});
    return false;
}

bool Catalogue::refreshChecksum(std::string* why) const {
    // The reason goes to why only when the caller asked for it.
    auto fail = [&](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    if (readOnly_) return fail("каталог открыт только для чтения");
    // The rewrite of the $CRC line can change what is counted (a hand-typed "$CRC = 5" leaves
    // "=" and "5" as counted tokens), so the value is written until it is stable.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Each attempt reloads; the edit below has just replaced the cache with the written text.
        const auto file = load();
        const ChecksumResult& r = file->checksum();
        if (!r.opened)
            return fail(file->profile.error().empty() ? "файл не открывается"
                                                      : file->profile.error());
        // Already matching: nothing is written, and a read-only catalogue never gets this far.
        if (r.stored == r.checksum) return true;
        // Text after a Ctrl-Z is not covered: a $CRC written there would never be seen, and
        // whatever lies there could be changed unnoticed.
        if (const std::size_t eof = file->profile.raw().find('\x1A'); eof != std::string::npos)
            return fail("в файле на позиции " + std::to_string(eof) +
                        " стоит символ Ctrl-Z (конец текста): контрольная сумма не видит того, "
                        "что за ним; удалите его");
        const std::string value = std::to_string(r.checksum);
        // The value lives in section "$CRC", key "$CRC"; writing it changes the counted text only
        // through any hand-typed extra tokens.
        if (!edit([&](ProfileFile& p) { return p.set("$CRC", "$CRC", value); }))
            return fail("файл не записывается");
    }
    // Still no match: another "$CRC=" token later in the file overrides the value written.
    const ChecksumResult after = load()->checksum();
    // One last look after the three writes, for a value that settled on the third.
    if (after.opened && after.stored == after.checksum) return true;
    return fail("в файле есть другой ключ $CRC, который перекрывает записанный");
}

// --- raw access ------------------------------------------------------------------------------
std::string Catalogue::readString(const std::string& section, const std::string& key,
                                  const std::string& def) const {
    // Missing keys give def, clipped like every other read.
    return fit(load()->profile.get(section, key, def));
}

bool Catalogue::writeString(const std::string& section, const std::string& key,
                            const std::string& value) const {
    // The $CRC value is left as it is; callers that need it refreshed call refreshChecksum.
    return edit([&](ProfileFile& p) { return p.set(section, key, value); });
}

bool Catalogue::eraseSection(const std::string& section) const {
    // Nothing to erase: no copy of the catalogue to make and compare.
    if (!readOnly_) {
        const auto file = load();
        if (file->profile.state() != ProfileFile::State::Unreadable && !file->profile.hasSection(section))
            return true;
    }
    return edit([&](ProfileFile& p) {
        p.eraseSection(section);
        return true;
    });
}

// --- operator profiles -----------------------------------------------------------------------
std::vector<OperatorProfile> Catalogue::loadOperatorProfiles() const {
    // Numbers typed under "Другой" live only until the next new configuration.
    if (!readOnly_) {
        // Results are ignored: a failed erase or refresh still lets the list be read.
        eraseSection("0");
        refreshChecksum();
    }
    std::vector<OperatorProfile> list;
    // "Другой" is always first with number 0, whatever section "0" held.
    list.push_back({0, textOther()});
    const auto file = load();
    Reader r(file->profile);
    for (int n = 1; n <= kMaxOperatorSections; ++n) {
        // A section without Name reads as "null" and is skipped; numbering has gaps instead of
        // stopping.
        std::string name = r.str(std::to_string(n), "Name", "null");
        if (name != "null") list.push_back({n, name});
    }
    return list;
}

Catalogue::ProfileNumbers Catalogue::readProfileNumbers(int number) const {
    const auto file = load();
    Reader r(file->profile);
    std::string sec = std::to_string(number);
    // Missing numbers come back as empty strings.
    return {r.str(sec, "ServNum"), r.str(sec, "OutNum"), r.str(sec, "InbNum")};
}

bool Catalogue::writeProfile(int number, const std::string& name,
                             const ProfileNumbers& numbers) const {
    const std::string sec = std::to_string(number);
    // The sets run in order and stop at the first failure; the change then returns false and
    // nothing is saved.
    if (!edit([&](ProfileFile& p) {
            return p.set(sec, "Name", name) && p.set(sec, "ServNum", numbers.servNum) &&
                   p.set(sec, "OutNum", numbers.outNum) && p.set(sec, "InbNum", numbers.inbNum);
        }))
        return false;
    return refreshChecksum();
}

// --- interval sets ---------------------------------------------------------------------------
void Catalogue::loadIntervalSets(std::vector<ItemRecord>& defs,
                                 std::vector<IntervalDescription>& descriptions) const {
    defs.clear();
    descriptions.clear();

    // The built-in set: the zone is switched off, any signal is normal.
    {
        // One value starting at 0 with a span of 255: the whole byte range.
        ItemRecord def;
        def.v[Item::IntervalFlag] = 0;
        def.v[Item::IntervalCount] = 1;
        def.v[Item::IntervalFirstValue] = 0;
        def.v[Item::IntervalFirstValue + 1] = 255;
        IntervalDescription d;
        d.flags = 39;  // fire, guard, control input, every zone
        d.name = textZoneOff();
        // Every use of that one value is named "Норма ", with the description's default
        // parameters.
        for (auto& pair : d.pairs[0]) pair.name = textNorm();
        defs.push_back(def);
        descriptions.push_back(std::move(d));
    }

    const auto file = load();
    Reader r(file->profile);
    // kUse[s] and kUseFlag[s] belong together: a NameCont, NameGuard or NameFire key sets bit 4, 2
    // or 1.
    static const char* kUse[3] = {"Cont", "Guard", "Fire"};
    static const int kUseFlag[3] = {4, 2, 1};
    // IntervalDef sets come before IntervalCustom sets; within each, numbering starts at 1 and
    // stops at the first empty Name.
    for (const char* family : {"IntervalDef", "IntervalCustom"}) {
        for (int k = 1;; ++k) {
            std::string sec = family + std::to_string(k);
            std::string name = r.str(sec, "Name");
            if (name.empty()) break;
            // Any non-zero Type counts as 1.
            int type = r.integer(sec, "Type", 0) != 0 ? 1 : 0;
            ItemRecord def;
            IntervalDescription d;
            d.name = name;
            int useFlags = 0;
            int count = 0;
            // Values are read until the first empty Val<j>; count is the last j read.
            for (int j = 1; j <= kMaxIntervalValues; ++j) {
                std::string key = "Val" + std::to_string(j);
                std::string range = lowerCp1251(r.str(sec, key));
                if (range.empty()) break;
                std::size_t pos = 0;
                bool ok = true;
                // Example "10, 40": lo 10, hi 40, stored span 30. "10" alone: hi 255, span 245.
                // "40,10": span 0. Text with no number: lo 255, span 0.
                int lo = readBound(range, pos, ok);
                int hi = 255;
                if (ok) {
                    while (pos < range.size() && (range[pos] == ' ' || range[pos] == '\t')) ++pos;
                    if (pos < range.size() && range[pos] == ',') {
                        ++pos;
                        hi = readBound(range, pos, ok);
                    }
                }
                // Each value takes two integers, start and span, from IntervalFirstValue on.
                def.v[Item::IntervalFirstValue + 2 * (j - 1)] = lo;
                def.v[Item::IntervalFirstValue + 2 * (j - 1) + 1] = hi >= lo ? hi - lo : 0;

                auto& pairs = d.pairs[j - 1];
                std::string defName = textInterval() + std::to_string(j - 1);
                // The default name carries the zero-based index: Val1 is "Интервал 0".
                std::string common = r.str(sec, key + "_Name", defName);
                for (auto& p : pairs) {
                    p.name = common;
                    p.param = kDefaultIntervalParams;
                }
                // A use-specific name overrides the common one and marks that use as having its
                // own name.
                for (int s = 0; s < 3; ++s) {
                    std::string own = r.str(sec, key + "_Name" + kUse[s]);
                    if (!own.empty()) {
                        pairs[s].name = own;
                        useFlags |= kUseFlag[s];
                    }
                }
                // _Code sets the control code first, and _CodeCont, when present, overrides it.
                pairs[StateControl].param =
                    r.str(sec, key + "_Code", pairs[StateControl].param);
                pairs[StateControl].param =
                    r.str(sec, key + "_CodeCont", pairs[StateControl].param);
                pairs[StateGuard].param = r.str(sec, key + "_CodeGuard", pairs[StateGuard].param);
                pairs[StateFire].param = r.str(sec, key + "_CodeFire", pairs[StateFire].param);
                count = j;
            }
            if (count == 0) continue;  // no Val1: the set is left out, numbering goes on
            def.v[Item::IntervalFlag] = type;
            def.v[Item::IntervalCount] = count;
            // Type in bit 4 above the use bits: type 1 with only a guard name gives 18.
            d.flags = type * 16 + useFlags;
            defs.push_back(def);
            descriptions.push_back(std::move(d));
        }
    }
}

// --- relay reactions -------------------------------------------------------------------------
void Catalogue::loadRelayReactions(std::vector<ItemRecord>& reactions) const {
    reactions.clear();
    const auto file = load();
    Reader r(file->profile);
    // Always seven entries; each missing Name or Val falls back to its default.
    for (int n = 1; n <= 7; ++n) {
        const auto& d = kReactionDefaults[n - 1];
        ItemRecord rec;
        rec.text = r.str("RelayReaction", "Name" + std::to_string(n), cp(d.name));
        applyParameterString(rec, r.str("RelayReaction", "Val" + std::to_string(n), d.value));
        reactions.push_back(std::move(rec));
    }
}

// --- events ----------------------------------------------------------------------------------
void Catalogue::loadEvents(std::vector<EventRecord>& events) const {
    events.clear();
    const auto file = load();
    Reader r(file->profile);
    for (int n = 1; n <= kMaxEvents; ++n) {
        std::string name = r.str("defEvent", "Name" + std::to_string(n));
        // Stops at the first empty name, so later names after a gap are never read.
        if (name.empty()) break;
        eventFromParameters(name,
                            r.str("defEvent", "Event" + std::to_string(n), kDefaultEventParams),
                            events, false, n);
    }
}

bool Catalogue::commonEvent(int n, std::vector<EventRecord>& events, bool insert) const {
    // Also keeps eventFromParameters from computing a negative position; there is no upper limit
    // on n here.
    if (n < 1) return false;
    const auto file = load();
    Reader r(file->profile);
    std::string name = r.str("defEvent", "Name" + std::to_string(n));
    if (name.empty()) return false;
    eventFromParameters(name, r.str("defEvent", "Event" + std::to_string(n), kDefaultEventParams),
                        events, insert, n);
    return true;
}

int Catalogue::commonEventCount() const {
    const auto file = load();
    Reader r(file->profile);
    int n = 0;
    while (n < kMaxEvents && !r.str("defEvent", "Name" + std::to_string(n + 1)).empty()) ++n;
    return n;
}

// n counts from 0, so event 0 is Name1; negative n never touches the file.
std::string Catalogue::eventName(int n) const {
    std::string def = textEvent() + std::to_string(n);
    if (n < 0) return def;
    std::string name = readString("defEvent", "Name" + std::to_string(n + 1), def);
    // A stored empty name also falls back to "Событие " followed by n.
    return name.empty() ? def : name;
}

// --- SMS -------------------------------------------------------------------------------------
void Catalogue::loadCodeDefinitions(std::vector<CodeDefinition>& codes) const {
    codes.clear();
    const auto file = load();
    Reader r(file->profile);
    // Code numbers come from the key suffix, 151 upward, and stop at the first missing key.
    for (int n = 151; n <= 255; ++n) {
        std::string t = r.str("CodeDefine", "c_" + std::to_string(n));
        if (t.empty()) break;
        codes.push_back({n, t});
    }
}

void Catalogue::loadSmsProfile(std::vector<ItemRecord>& texts) const {
    texts.clear();
    const auto file = load();
    Reader r(file->profile);
    auto add = [&](std::string t) {
        ItemRecord rec;
        rec.text = std::move(t);
        rec.v[Item::SmsIdentifier] = static_cast<int32_t>(texts.size()) + 1;
        texts.push_back(std::move(rec));
    };
    for (const auto& k : kSmsProfileKeys) add(r.str("SmsProfile", k.key, k.def));
    // Texts s_1.. follow the fixed eight until the total is 19: with s_1 to s_20 present, s_1 to
    // s_11 are taken with identifiers 9 to 19.
    for (int k = 1; static_cast<int>(texts.size()) < kMaxSmsProfileTexts; ++k) {
        std::string t = r.str("SmsProfile", "s_" + std::to_string(k));
        if (t.empty()) break;
        add(std::move(t));
    }
}

void Catalogue::loadSmsSubstrings(std::vector<ItemRecord>& texts) const {
    // The loaded reading is a temporary that lives until the end of this statement, long enough
    // for the Reader's reference. First identifier is 80.
    loadSmsList(Reader(load()->profile), "SmsSubString", 79, texts);
}

void Catalogue::loadSmsStrings(std::vector<ItemRecord>& texts) const {
    // First identifier is 20.
    loadSmsList(Reader(load()->profile), "SmsString", 19, texts);
}

// --- commands --------------------------------------------------------------------------------
void Catalogue::loadCommands(std::vector<CommandEntry>& commandNames,
                             std::vector<ItemRecord>& commands,
                             std::vector<CommandEntry>& controlNames,
                             std::vector<ItemRecord>& specialCommands) const {
    // Both sections come from one reading, so they cannot mix two versions of the file.
    const auto file = load();
    Reader r(file->profile);
    loadEntries(r, "Command", commandNames, commands);
    loadEntries(r, "Control", controlNames, specialCommands);
}

// ---------------------------------------------------------------------------------------------
std::string defaultCataloguePath() {
    std::error_code ec;
    // Linux-specific: /proc/self/exe names the running executable.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // With no executable path the bare file name is returned, which resolves against the working
    // directory.
    if (ec || exe.empty()) return kCatalogueFileName;
    return (exe.parent_path() / kCatalogueFileName).string();
}

}  // namespace orl
