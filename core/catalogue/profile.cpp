#include "core/catalogue/profile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "core/app/files.h"
#include "core/app/text.h"

namespace orl {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// "[name]" (white space around allowed): the name, trimmed; nullopt for other lines.
std::optional<std::string_view> headerName(std::string_view line) {
    std::string_view t = trim(line);
    if (t.empty() || t.front() != '[') return std::nullopt;
    t.remove_prefix(1);
    std::size_t close = t.find(']');
    if (close != std::string_view::npos) t = t.substr(0, close);
    return trim(t);
}

// "key=value": the key, trimmed; nullopt for lines without "=" or with an empty key.
std::optional<std::string_view> keyName(std::string_view line) {
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view k = trim(line.substr(0, eq));
    if (k.empty()) return std::nullopt;
    return k;
}

std::string valueOf(std::string_view line) {
    std::string_view v = trim(line.substr(line.find('=') + 1));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

bool hasLineBreak(const std::string& s) {
    return s.find('\n') != std::string::npos || s.find('\r') != std::string::npos;
}

}  // namespace

bool readFileBytes(const std::string& path, std::string& out, std::string* why) {
    std::string reason;
    if (ReadRegularFile(path, kMaxProfileFileSize, out, reason)) return true;
    if (why) *why = reason;
    return false;
}

bool replaceFileSafely(const std::string& path, const std::string& bytes) {
    return WriteFileAtomically(path, bytes).empty();
}

ProfileFile ProfileFile::load(const std::string& path) {
    ProfileFile p;
    std::string reason;
    if (readFileBytes(path, p.text_, &reason)) {
        p.parse();
        p.state_ = State::Loaded;
    } else {
        struct stat st;
        const bool missing = ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
        p.state_ = missing ? State::Missing : State::Unreadable;
        if (!missing) p.error_ = reason;
        p.text_.clear();
    }
    return p;
}

ProfileFile ProfileFile::fromText(const std::string& text) {
    ProfileFile p;
    p.text_ = text;
    p.parse();
    p.state_ = State::Loaded;
    return p;
}

namespace {

// The line that starts at `start`: its content's end and the start of the next line.
void lineAt(const std::string& text, std::size_t start, std::size_t& contentEnd,
            std::size_t& next) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
        contentEnd = next = text.size();
        return;
    }
    next = nl + 1;
    contentEnd = nl > start && text[nl - 1] == '\r' ? nl - 1 : nl;
}

// Start of the line that ends just before `pos` (a line start > 0).
std::size_t previousLineStart(const std::string& text, std::size_t pos) {
    std::size_t last = pos - 1;
    if (text[last] == '\n') {
        if (last == 0) return 0;
        --last;
    }
    const std::size_t nl = text.rfind('\n', last);
    return nl == std::string::npos ? 0 : nl + 1;
}

}  // namespace

void ProfileFile::parse() {
    sections_.clear();
    crlf_ = true;
    bool lf = false, sawCrlf = false;
    SectionInfo* open = nullptr;     // the section whose keys are being collected
    SectionInfo* lastFirst = nullptr;  // a first occurrence whose end is still open
    for (std::size_t start = 0; start < text_.size();) {
        std::size_t end, next;
        lineAt(text_, start, end, next);
        if (next > end) {
            if (next - end == 2) sawCrlf = true;
            else lf = true;
        }
        const std::string_view content(text_.data() + start, end - start);
        if (auto name = headerName(content)) {
            if (lastFirst) {
                lastFirst->bodyEnd = start;
                lastFirst = nullptr;
            }
            auto [it, fresh] = sections_.try_emplace(lowerCp1251(*name));
            if (fresh) {
                it->second.header = start;
                it->second.bodyEnd = text_.size();
                open = lastFirst = &it->second;
            } else {
                open = nullptr;  // the first section of a name wins
            }
        } else if (open) {
            if (auto key = keyName(content)) open->keys.try_emplace(lowerCp1251(*key), KeyLine{start, end});
        }
        start = next;
    }
    crlf_ = sawCrlf || !lf;
}

std::string ProfileFile::newline() const { return crlf_ ? "\r\n" : "\n"; }

const ProfileFile::KeyLine* ProfileFile::findKey(const std::string& section,
                                                 const std::string& key) const {
    auto s = sections_.find(lowerCp1251(trim(section)));
    if (s == sections_.end()) return nullptr;
    auto k = s->second.keys.find(lowerCp1251(trim(key)));
    return k == s->second.keys.end() ? nullptr : &k->second;
}

std::optional<std::string> ProfileFile::find(const std::string& section,
                                             const std::string& key) const {
    const KeyLine* k = findKey(section, key);
    if (!k) return std::nullopt;
    return valueOf(std::string_view(text_.data() + k->start, k->end - k->start));
}

std::string ProfileFile::get(const std::string& section, const std::string& key,
                             const std::string& def) const {
    auto v = find(section, key);
    return v ? *v : def;
}

long ProfileFile::getInt(const std::string& section, const std::string& key, long def) const {
    auto v = find(section, key);
    if (!v) return def;
    std::string_view s = trim(*v);
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        if (value > (LONG_MAX - 9) / 10) break;  // saturate: the rest of the digits is dropped
        value = value * 10 + (s[i] - '0');
    }
    return negative ? -value : value;
}

bool ProfileFile::hasSection(const std::string& section) const {
    return sections_.count(lowerCp1251(trim(section))) != 0;
}

bool ProfileFile::set(const std::string& section, const std::string& key,
                      const std::string& value) {
    std::string sec(trim(section)), k(trim(key));
    if (sec.empty() || k.empty() || hasLineBreak(sec) || hasLineBreak(k) || hasLineBreak(value) ||
        sec.find(']') != std::string::npos || k.find('=') != std::string::npos || k.front() == '[')
        return false;
    const std::string nl = newline();
    auto s = sections_.find(lowerCp1251(sec));
    if (s == sections_.end()) {
        if (!text_.empty() && text_.back() != '\n') text_ += nl;
        text_ += "[" + sec + "]" + nl + k + "=" + value + nl;
        modified_ = true;
        parse();
        return true;
    }
    if (const KeyLine* line = findKey(sec, k)) {
        // The key keeps its spelling; the line is rewritten without the blanks around "=".
        const std::string_view old(text_.data() + line->start, line->end - line->start);
        const std::string content = std::string(*keyName(old)) + "=" + value;
        if (old != content) {
            text_.replace(line->start, line->end - line->start, content);
            modified_ = true;
            parse();
        }
        return true;
    }
    // A new key goes after the section's last non-blank line.
    const std::size_t header = s->second.header;
    std::size_t pos = s->second.bodyEnd;
    while (pos > header) {
        const std::size_t prev = previousLineStart(text_, pos);
        if (prev <= header) break;
        std::size_t end, next;
        lineAt(text_, prev, end, next);
        if (!trim(std::string_view(text_.data() + prev, end - prev)).empty()) break;
        pos = prev;
    }
    std::string insert = k + "=" + value + nl;
    if (pos > 0 && text_[pos - 1] != '\n') insert = nl + insert;  // the last line had no line end
    text_.insert(pos, insert);
    modified_ = true;
    parse();
    return true;
}

void ProfileFile::eraseSection(const std::string& section) {
    const std::string want = lowerCp1251(trim(section));
    if (!sections_.count(want)) return;
    // Every section of this name goes, in one pass.
    std::string out;
    out.reserve(text_.size());
    bool dropping = false;
    for (std::size_t start = 0; start < text_.size();) {
        std::size_t end, next;
        lineAt(text_, start, end, next);
        if (auto name = headerName(std::string_view(text_.data() + start, end - start)))
            dropping = lowerCp1251(*name) == want;
        if (!dropping) out.append(text_, start, next - start);
        start = next;
    }
    text_ = std::move(out);
    modified_ = true;
    parse();
}

std::string ProfileFile::text() const { return text_; }

bool ProfileFile::save(const std::string& path) const {
    if (state_ == State::Unreadable) return false;
    return replaceFileSafely(path, text_);
}

std::string readProfileString(const std::string& path, const std::string& section,
                              const std::string& key, const std::string& def) {
    return ProfileFile::load(path).get(section, key, def);
}

bool writeProfileString(const std::string& path, const std::string& section,
                        const std::string& key, const std::string& value) {
    ProfileFile p = ProfileFile::load(path);
    if (p.state() == ProfileFile::State::Unreadable) return false;
    if (!p.set(section, key, value)) return false;
    return !p.modified() || p.save(path);
}

bool eraseProfileSection(const std::string& path, const std::string& section) {
    ProfileFile p = ProfileFile::load(path);
    if (p.state() == ProfileFile::State::Unreadable) return false;
    p.eraseSection(section);
    return !p.modified() || p.save(path);
}

}  // namespace orl
