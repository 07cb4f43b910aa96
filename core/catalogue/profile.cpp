/*
 * Reads, edits and rewrites INI-style profile text while keeping every untouched line byte for
 * byte. parse() splits the bytes into Line records that hold the content and its own line end.
 * Lookups go through a lazily rebuilt list of header line indices, and every edit calls
 * linesChanged() to drop that list. load() and save() go through readFileBytes and
 * replaceFileSafely; the three free helpers each do one load, one change and, only if something
 * changed, one save.
 */
#include "core/catalogue/profile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "core/app/text.h"

namespace orl {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Only spaces and tabs are trimmed; a trailing '\r' has already been removed by parse() for CRLF
// lines.
std::string_view trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && lowerCp1251(a) == lowerCp1251(b);
}

// "[name]" (white space around allowed): the name, trimmed; nullopt for other lines.
std::optional<std::string_view> headerName(std::string_view line) {
    std::string_view t = trim(line);
    if (t.empty() || t.front() != '[') return std::nullopt;
    t.remove_prefix(1);
    // A header without ']' takes the rest of the line as its name, so "[ Main" and "  [ Main ] x"
    // both give "Main".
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
    // Callers pass only lines that keyName() accepted, so '=' is present. Quotes go only as a
    // matching pair: "'a'" gives a, while "\"a'" and a lone "\"" stay as they are.
    std::string_view v = trim(line.substr(line.find('=') + 1));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

bool hasLineBreak(const std::string& s) {
    return s.find('\n') != std::string::npos || s.find('\r') != std::string::npos;
}

}  // namespace

bool readFileBytes(const std::string& path, std::string& out) {
    out.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[8192];
    bool ok = true;
    for (;;) {
        std::size_t n = std::fread(buf, 1, sizeof buf, f);
        out.append(buf, n);
        // A short read means end of file or an error; ferror() tells them apart, and on error the
        // partial bytes are discarded.
        if (n < sizeof buf) {
            ok = !std::ferror(f);
            break;
        }
    }
    std::fclose(f);
    if (!ok) out.clear();
    return ok;
}

bool replaceFileSafely(const std::string& path, const std::string& bytes) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Replace the file a symbolic link points to, not the link.
    std::string target = path;
    // The link is resolved so that the rename replaces the file it points to rather than the link
    // itself.
    if (fs::is_symlink(path, ec)) {
        fs::path resolved = fs::canonical(path, ec);
        if (ec) return false;
        target = resolved.string();
    }
    // Process id plus a per-process counter keep temporary names distinct between processes and
    // between concurrent saves in one process.
    static std::atomic<unsigned> counter{0};
    std::string temp = target + ".tmp" + std::to_string(::getpid()) + "_" +
                       std::to_string(counter.fetch_add(1));
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Each step still runs after an earlier failure, so the stream is always closed, and any
    // failure leaves ok false.
    ok = std::fflush(f) == 0 && ok;
    ok = ::fsync(::fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (ok) {
        struct stat st;
        // The old file's permission bits are copied to the new one; when the target does not exist
        // yet, the temporary file keeps the mode fopen gave it.
        if (::stat(target.c_str(), &st) == 0) ::chmod(temp.c_str(), st.st_mode & 07777);
        ok = std::rename(temp.c_str(), target.c_str()) == 0;
    }
    // On any failure the temporary file is removed and the target is left as it was.
    if (!ok) std::remove(temp.c_str());
    return ok;
}

ProfileFile ProfileFile::load(const std::string& path) {
    ProfileFile p;
    std::string bytes;
    if (readFileBytes(path, bytes)) {
        p.parse(bytes);
        p.state_ = State::Loaded;
    } else {
        std::error_code ec;
        // When the existence check itself fails, the state is Unreadable, so later writes are
        // refused rather than creating a file.
        p.state_ = std::filesystem::exists(path, ec) || ec ? State::Unreadable : State::Missing;
    }
    return p;
}

ProfileFile ProfileFile::fromText(const std::string& text) {
    ProfileFile p;
    p.parse(text);
    p.state_ = State::Loaded;
    return p;
}

void ProfileFile::parse(const std::string& text) {
    // The header cache must be dropped here because the lines it indexes are about to be replaced.
    linesChanged();
    lines_.clear();
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        Line line;
        if (nl == std::string::npos) {
            line.content = text.substr(pos);
            pos = text.size();
        } else {
            line.content = text.substr(pos, nl - pos);
            line.eol = "\n";
            // Only "\r\n" counts as CRLF. A final line with no '\n' keeps any trailing '\r' inside
            // its content, so text() still gives back the same bytes.
            if (!line.content.empty() && line.content.back() == '\r') {
                line.content.pop_back();
                line.eol = "\r\n";
            }
            pos = nl + 1;
        }
        lines_.push_back(std::move(line));
    }
}

// Any CRLF line decides for CRLF; otherwise any LF line gives LF. An empty profile, or one whose
// only line has no line end, gets "\r\n".
std::string ProfileFile::newline() const {
    bool lf = false;
    for (const auto& l : lines_) {
        if (l.eol == "\r\n") return "\r\n";
        if (l.eol == "\n") lf = true;
    }
    return lf ? "\n" : "\r\n";
}

const std::vector<long>& ProfileFile::headers() const {
    if (!headersKnown_) {
        headers_.clear();
        for (std::size_t i = 0; i < lines_.size(); ++i)
            if (headerName(lines_[i].content)) headers_.push_back(static_cast<long>(i));
        headersKnown_ = true;
    }
    return headers_;
}

long ProfileFile::findSection(const std::string& section) const {
    std::string_view want = trim(section);
    for (long h : headers())
        if (sameName(*headerName(lines_[static_cast<std::size_t>(h)].content), want)) return h;
    return -1;
}

long ProfileFile::sectionEnd(long header) const {
    const auto& all = headers();
    const auto next = std::upper_bound(all.begin(), all.end(), header);
    // The section runs up to the next header line or, for the last section, to the end of the
    // lines.
    return next == all.end() ? static_cast<long>(lines_.size()) : *next;
}

long ProfileFile::findKey(long header, const std::string& key) const {
    std::string_view want = trim(key);
    long end = sectionEnd(header);
    // The search starts after the header, so key lines above the first header can never be found.
    for (long i = header + 1; i < end; ++i) {
        auto name = keyName(lines_[i].content);
        if (name && sameName(*name, want)) return i;
    }
    return -1;
}

std::optional<std::string> ProfileFile::find(const std::string& section,
                                             const std::string& key) const {
    long h = findSection(section);
    if (h < 0) return std::nullopt;
    long k = findKey(h, key);
    if (k < 0) return std::nullopt;
    return valueOf(lines_[k].content);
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
    // Traced: "  -12ab" gives -12, "+" or "abc" gives 0. The saturation check keeps value at or
    // below LONG_MAX, so the negation cannot overflow.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        if (value > (LONG_MAX - 9) / 10) break;  // saturate: the rest of the digits is dropped
        value = value * 10 + (s[i] - '0');
    }
    return negative ? -value : value;
}

bool ProfileFile::hasSection(const std::string& section) const {
    return findSection(section) >= 0;
}

bool ProfileFile::set(const std::string& section, const std::string& key,
                      const std::string& value) {
    // Only the names are trimmed here. The value is stored as given, but valueOf() trims and
    // unquotes it on reading, so " x " reads back as "x".
    std::string sec(trim(section)), k(trim(key));
    if (sec.empty() || k.empty() || hasLineBreak(sec) || hasLineBreak(k) || hasLineBreak(value) ||
        sec.find(']') != std::string::npos || k.find('=') != std::string::npos || k.front() == '[')
        return false;
    const std::string nl = newline();
    long h = findSection(sec);
    if (h < 0) {
        // The last line gets a line end, so that the new header starts on a line of its own.
        if (!lines_.empty() && lines_.back().eol.empty()) lines_.back().eol = nl;
        lines_.push_back({"[" + sec + "]", nl});
        lines_.push_back({k + "=" + value, nl});
        linesChanged();
        modified_ = true;
        return true;
    }
    long line = findKey(h, k);
    if (line >= 0) {
        // The key keeps its spelling; the line is rewritten without the blanks around "=".
        std::string content = std::string(*keyName(lines_[line].content)) + "=" + value;
        if (lines_[line].content != content) {
            lines_[line].content = content;
            linesChanged();
            modified_ = true;
        }
        return true;
    }
    long pos = sectionEnd(h);
    while (pos - 1 > h && trim(lines_[pos - 1].content).empty()) --pos;
    // When this line is the file's last and has no line end, it gets one before the new line goes
    // after it.
    if (lines_[pos - 1].eol.empty()) lines_[pos - 1].eol = nl;
    lines_.insert(lines_.begin() + pos, Line{k + "=" + value, nl});
    linesChanged();
    modified_ = true;
    return true;
}

void ProfileFile::eraseSection(const std::string& section) {
    // The loop repeats because a name may head several sections. Each pass removes the first one
    // and rescans, since linesChanged() drops the cached indices.
    for (;;) {
        long h = findSection(section);
        if (h < 0) return;
        lines_.erase(lines_.begin() + h, lines_.begin() + sectionEnd(h));
        linesChanged();
        modified_ = true;
    }
}

std::string ProfileFile::text() const {
    std::string out;
    for (const auto& l : lines_) {
        out += l.content;
        out += l.eol;
    }
    return out;
}

bool ProfileFile::save(const std::string& path) const {
    // A Missing profile may be saved, which creates the file; only an Unreadable one is refused.
    if (state_ == State::Unreadable) return false;
    return replaceFileSafely(path, text());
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
    // When set() changed nothing, no file is written and the call still succeeds.
    return !p.modified() || p.save(path);
}

bool eraseProfileSection(const std::string& path, const std::string& section) {
    ProfileFile p = ProfileFile::load(path);
    if (p.state() == ProfileFile::State::Unreadable) return false;
    p.eraseSection(section);
    return !p.modified() || p.save(path);
}

}  // namespace orl
