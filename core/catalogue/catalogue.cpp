#include "core/catalogue/catalogue.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "core/app/text.h"
#include "core/catalogue/profile.h"

namespace orl {
namespace {

// Model strings never exceed 255 characters (the settings file stores one-byte lengths).
constexpr std::size_t kMaxText = 255;
constexpr int kMaxEvents = 29;
constexpr int kMaxOperatorSections = 49;
constexpr int kMaxIntervalValues = 8;
constexpr int kMaxSmsProfileTexts = 19;  // device identifiers 1..19
constexpr int kMaxSmsListKey = 49;
constexpr int kMaxCommandEntries = 255;  // one index byte in the device
constexpr std::size_t kMaxToken = 1023;

std::string fit(std::string s) {
    if (s.size() > kMaxText) s.resize(kMaxText);
    return s;
}

std::string cp(const char* utf8) { return toCp1251(utf8); }

// Texts of the catalogue sections, in cp1251 where they are model data.
const std::string& textOther() { static const std::string s = cp("Другой"); return s; }
const std::string& textZoneOff() { static const std::string s = cp("Шлейф отключен"); return s; }
const std::string& textNorm() { static const std::string s = cp("Норма "); return s; }
const std::string& textInterval() { static const std::string s = cp("Интервал "); return s; }
const std::string& textEvent() { static const std::string s = cp("Событие "); return s; }

struct ReactionDefault {
    const char* name;
    const char* value;
};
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

// The catalogue's text for one reader (read afresh, or shared inside a reading batch).
class Reader {
public:
    explicit Reader(std::shared_ptr<const ProfileFile> p) : p_(std::move(p)) {}
    std::string str(const std::string& section, const std::string& key,
                    const std::string& def = "") const {
        return fit(p_->get(section, key, def));
    }
    long integer(const std::string& section, const std::string& key, long def) const {
        return p_->getInt(section, key, def);
    }

private:
    std::shared_ptr<const ProfileFile> p_;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads an interval bound: an unsigned decimal number (leading white space skipped), 255 when
// there is none; values above 255 do not fit the device's byte and read as 255 too.
int readBound(const std::string& s, std::size_t& pos, bool& ok) {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    if (pos >= s.size() || !isDigit(s[pos])) {
        ok = false;
        return 255;
    }
    long v = 0;
    while (pos < s.size() && isDigit(s[pos])) {
        if (v <= 255) v = v * 10 + (s[pos] - '0');
        ++pos;
    }
    return v > 255 ? 255 : static_cast<int>(v);
}

void eventFromParameters(const std::string& name, const std::string& params,
                         std::vector<EventRecord>& events, bool insert, int n) {
    EventRecord e;
    applyParameterString(e, params);
    e.text = name;
    if (insert) {
        std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(n - 1), events.size());
        events.insert(events.begin() + static_cast<long>(at), std::move(e));
    } else {
        events.push_back(std::move(e));
    }
}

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
    const std::string s = lowerCp1251(text);
    std::vector<uint32_t> out;
    std::size_t pos = 0;
    while (out.size() < 17) {
        // An unsigned decimal number as "%u" reads it: leading white space skipped, then an
        // optional sign ("-" counts modulo 2^32) when digits follow it; none reads as 0.
        while (pos < s.size() && s[pos] != '\0' && std::strchr(" \t\r\n\v\f", s[pos])) ++pos;
        bool negative = false;
        if (pos + 1 < s.size() && (s[pos] == '+' || s[pos] == '-') && isDigit(s[pos + 1]))
            negative = s[pos++] == '-';
        uint64_t v = 0;
        while (pos < s.size() && isDigit(s[pos])) {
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

void applyParameterString(ItemRecord& record, const std::string& text) {
    auto values = parseParameterString(text);
    for (std::size_t i = 0; i < values.size() && i + 1 < ItemRecord::kInts; ++i)
        record.v[i + 1] = static_cast<int32_t>(values[i]);
}

Catalogue::Catalogue(std::string path) : path_(std::move(path)) {}

// --- checksum --------------------------------------------------------------------------------
namespace {

struct ChecksumResult {
    bool opened = false;
    uint16_t checksum = 1;
    long long stored = 0;
};

// "$CRC=" followed by an integer (decimal, 0x hexadecimal, or octal with a leading 0).
bool parseStoredChecksum(const std::string& token, long long& value) {
    static const std::string prefix = "$CRC=";
    if (token.compare(0, prefix.size(), prefix) != 0) return false;
    const char* s = token.c_str() + prefix.size();
    if (*s != '+' && *s != '-' && !isDigit(*s)) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s, &end, 0);
    if (end == s) return false;
    if (errno == ERANGE) v = v < 0 ? LLONG_MIN : LLONG_MAX;
    value = v;
    return true;
}

ChecksumResult computeChecksumOf(const std::string& path) {
    ChecksumResult r;
    std::string bytes;
    if (!readFileBytes(path, bytes)) return r;
    r.opened = true;
    // The file is read as text: a Ctrl-Z byte ends it.
    std::size_t eof = bytes.find('\x1A');
    if (eof != std::string::npos) bytes.resize(eof);

    uint16_t crc = 1;
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t pos = 0;
    std::string token;
    while (pos < bytes.size()) {
        while (pos < bytes.size() && isSpace(bytes[pos])) ++pos;
        if (pos >= bytes.size()) break;
        token.clear();
        while (pos < bytes.size() && !isSpace(bytes[pos]) && token.size() < kMaxToken)
            token += bytes[pos++];
        if (token.find("$CRC") != std::string::npos) {
            long long v;
            if (parseStoredChecksum(token, v)) r.stored = v;
            continue;
        }
        for (unsigned char b : token) {
            crc ^= b;
            for (int i = 0; i < 8; ++i)
                crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                                     : static_cast<uint16_t>(crc << 1);
        }
    }
    r.checksum = crc;
    return r;
}

}  // namespace

Catalogue::~Catalogue() = default;

Catalogue::ReadingBatch::ReadingBatch(const Catalogue& catalogue) : catalogue_(catalogue) {
    ++catalogue_.batches_;
}

Catalogue::ReadingBatch::~ReadingBatch() {
    if (--catalogue_.batches_ == 0) catalogue_.dropReading();
}

std::shared_ptr<const ProfileFile> Catalogue::loaded() const {
    if (batches_ == 0) return std::make_shared<const ProfileFile>(ProfileFile::load(path_));
    if (!held_) held_ = std::make_shared<const ProfileFile>(ProfileFile::load(path_));
    return held_;
}

uint16_t Catalogue::computeChecksum() const { return computeChecksumOf(path_).checksum; }

bool Catalogue::check(Host& host) const {
    ChecksumResult r = computeChecksumOf(path_);
    if (r.opened && r.stored == r.checksum) return true;
    host.report({MessageKind::Fatal, "Ошибка Crc: " + std::to_string(r.checksum),
                 "Конфигурационный файл нарушен\r\nпереустановите приложение"});
    return false;
}

bool Catalogue::refreshChecksum() const {
    if (readOnly_) return false;
    dropReading();
    // The rewrite of the $CRC line can change what is counted (a hand-typed "$CRC = 5" leaves
    // "=" and "5" as counted tokens), so the value is written until it is stable.
    for (int attempt = 0; attempt < 3; ++attempt) {
        ChecksumResult r = computeChecksumOf(path_);
        if (!r.opened) return false;
        if (r.stored == r.checksum) return true;
        if (!writeProfileString(path_, "$CRC", "$CRC", std::to_string(r.checksum))) return false;
    }
    // Still no match: another "$CRC=" token later in the file overrides the value written.
    ChecksumResult after = computeChecksumOf(path_);
    return after.opened && after.stored == after.checksum;
}

// --- raw access ------------------------------------------------------------------------------
std::string Catalogue::readString(const std::string& section, const std::string& key,
                                  const std::string& def) const {
    return fit(loaded()->get(section, key, def));
}

bool Catalogue::writeString(const std::string& section, const std::string& key,
                            const std::string& value) const {
    if (readOnly_) return false;
    dropReading();
    return writeProfileString(path_, section, key, value);
}

bool Catalogue::eraseSection(const std::string& section) const {
    if (readOnly_) return false;
    dropReading();
    return eraseProfileSection(path_, section);
}

// --- operator profiles -----------------------------------------------------------------------
std::vector<OperatorProfile> Catalogue::loadOperatorProfiles() const {
    // Numbers typed under "Другой" live only until the next new configuration.
    if (!readOnly_) {
        eraseSection("0");
        refreshChecksum();
    }
    std::vector<OperatorProfile> list;
    list.push_back({0, textOther()});
    Reader r(loaded());
    for (int n = 1; n <= kMaxOperatorSections; ++n) {
        std::string name = r.str(std::to_string(n), "Name", "null");
        if (name != "null") list.push_back({n, name});
    }
    return list;
}

Catalogue::ProfileNumbers Catalogue::readProfileNumbers(int number) const {
    Reader r(loaded());
    std::string sec = std::to_string(number);
    return {r.str(sec, "ServNum"), r.str(sec, "OutNum"), r.str(sec, "InbNum")};
}

bool Catalogue::writeProfile(int number, const std::string& name,
                             const ProfileNumbers& numbers) const {
    if (readOnly_) return false;
    dropReading();
    ProfileFile p = ProfileFile::load(path_);
    if (p.state() == ProfileFile::State::Unreadable) return false;
    std::string sec = std::to_string(number);
    if (!p.set(sec, "Name", name) || !p.set(sec, "ServNum", numbers.servNum) ||
        !p.set(sec, "OutNum", numbers.outNum) || !p.set(sec, "InbNum", numbers.inbNum))
        return false;
    if (p.modified() && !p.save(path_)) return false;
    return refreshChecksum();
}

// --- interval sets ---------------------------------------------------------------------------
void Catalogue::loadIntervalSets(std::vector<ItemRecord>& defs,
                                 std::vector<IntervalDescription>& descriptions) const {
    defs.clear();
    descriptions.clear();

    // The built-in set: the zone is switched off, any signal is normal.
    {
        ItemRecord def;
        def.v[Item::IntervalFlag] = 0;
        def.v[Item::IntervalCount] = 1;
        def.v[Item::IntervalFirstValue] = 0;
        def.v[Item::IntervalFirstValue + 1] = 255;
        IntervalDescription d;
        d.flags = 39;  // fire, guard, control input, every zone
        d.name = textZoneOff();
        for (auto& pair : d.pairs[0]) pair.name = textNorm();
        defs.push_back(def);
        descriptions.push_back(std::move(d));
    }

    Reader r(loaded());
    static const char* kUse[3] = {"Cont", "Guard", "Fire"};
    static const int kUseFlag[3] = {4, 2, 1};
    for (const char* family : {"IntervalDef", "IntervalCustom"}) {
        for (int k = 1;; ++k) {
            std::string sec = family + std::to_string(k);
            std::string name = r.str(sec, "Name");
            if (name.empty()) break;
            int type = r.integer(sec, "Type", 0) != 0 ? 1 : 0;
            ItemRecord def;
            IntervalDescription d;
            d.name = name;
            int useFlags = 0;
            int count = 0;
            for (int j = 1; j <= kMaxIntervalValues; ++j) {
                std::string key = "Val" + std::to_string(j);
                std::string range = lowerCp1251(r.str(sec, key));
                if (range.empty()) break;
                std::size_t pos = 0;
                bool ok = true;
                int lo = readBound(range, pos, ok);
                int hi = 255;
                if (ok) {
                    while (pos < range.size() && (range[pos] == ' ' || range[pos] == '\t')) ++pos;
                    if (pos < range.size() && range[pos] == ',') {
                        ++pos;
                        hi = readBound(range, pos, ok);
                    }
                }
                def.v[Item::IntervalFirstValue + 2 * (j - 1)] = lo;
                def.v[Item::IntervalFirstValue + 2 * (j - 1) + 1] = hi >= lo ? hi - lo : 0;

                auto& pairs = d.pairs[j - 1];
                std::string defName = textInterval() + std::to_string(j - 1);
                std::string common = r.str(sec, key + "_Name", defName);
                for (auto& p : pairs) {
                    p.name = common;
                    p.param = kDefaultIntervalParams;
                }
                for (int s = 0; s < 3; ++s) {
                    std::string own = r.str(sec, key + "_Name" + kUse[s]);
                    if (!own.empty()) {
                        pairs[s].name = own;
                        useFlags |= kUseFlag[s];
                    }
                }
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
            d.flags = type * 16 + useFlags;
            defs.push_back(def);
            descriptions.push_back(std::move(d));
        }
    }
}

// --- relay reactions -------------------------------------------------------------------------
void Catalogue::loadRelayReactions(std::vector<ItemRecord>& reactions) const {
    reactions.clear();
    Reader r(loaded());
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
    Reader r(loaded());
    for (int n = 1; n <= kMaxEvents; ++n) {
        std::string name = r.str("defEvent", "Name" + std::to_string(n));
        if (name.empty()) break;
        eventFromParameters(name,
                            r.str("defEvent", "Event" + std::to_string(n), kDefaultEventParams),
                            events, false, n);
    }
}

bool Catalogue::commonEvent(int n, std::vector<EventRecord>& events, bool insert) const {
    if (n < 1) return false;
    Reader r(loaded());
    std::string name = r.str("defEvent", "Name" + std::to_string(n));
    if (name.empty()) return false;
    eventFromParameters(name, r.str("defEvent", "Event" + std::to_string(n), kDefaultEventParams),
                        events, insert, n);
    return true;
}

int Catalogue::commonEventCount() const {
    Reader r(loaded());
    int n = 0;
    while (n < kMaxEvents && !r.str("defEvent", "Name" + std::to_string(n + 1)).empty()) ++n;
    return n;
}

std::string Catalogue::eventName(int n) const {
    std::string def = textEvent() + std::to_string(n);
    if (n < 0) return def;
    std::string name = readString("defEvent", "Name" + std::to_string(n + 1), def);
    return name.empty() ? def : name;
}

// --- SMS -------------------------------------------------------------------------------------
void Catalogue::loadCodeDefinitions(std::vector<CodeDefinition>& codes) const {
    codes.clear();
    Reader r(loaded());
    for (int n = 151; n <= 255; ++n) {
        std::string t = r.str("CodeDefine", "c_" + std::to_string(n));
        if (t.empty()) break;
        codes.push_back({n, t});
    }
}

void Catalogue::loadSmsProfile(std::vector<ItemRecord>& texts) const {
    texts.clear();
    Reader r(loaded());
    auto add = [&](std::string t) {
        ItemRecord rec;
        rec.text = std::move(t);
        rec.v[Item::SmsIdentifier] = static_cast<int32_t>(texts.size()) + 1;
        texts.push_back(std::move(rec));
    };
    for (const auto& k : kSmsProfileKeys) add(r.str("SmsProfile", k.key, k.def));
    for (int k = 1; static_cast<int>(texts.size()) < kMaxSmsProfileTexts; ++k) {
        std::string t = r.str("SmsProfile", "s_" + std::to_string(k));
        if (t.empty()) break;
        add(std::move(t));
    }
}

void Catalogue::loadSmsSubstrings(std::vector<ItemRecord>& texts) const {
    loadSmsList(Reader(loaded()), "SmsSubString", 79, texts);
}

void Catalogue::loadSmsStrings(std::vector<ItemRecord>& texts) const {
    loadSmsList(Reader(loaded()), "SmsString", 19, texts);
}

// --- commands --------------------------------------------------------------------------------
void Catalogue::loadCommands(std::vector<CommandEntry>& commandNames,
                             std::vector<ItemRecord>& commands,
                             std::vector<CommandEntry>& controlNames,
                             std::vector<ItemRecord>& specialCommands) const {
    Reader r(loaded());
    loadEntries(r, "Command", commandNames, commands);
    loadEntries(r, "Control", controlNames, specialCommands);
}

// ---------------------------------------------------------------------------------------------
std::string defaultCataloguePath() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return kCatalogueFileName;
    return (exe.parent_path() / kCatalogueFileName).string();
}

}  // namespace orl
