// Profile (INI) files with the semantics the catalogue relies on.
//
// A profile file is "[section]" lines followed by "key=value" lines. Section and key names are
// compared without regard to case (ASCII and Cyrillic letters of cp1251); the first matching
// section and, inside it, the first matching key win. Values are read with the white space around
// them removed and one pair of enclosing quotes (" or ') dropped. Text is cp1251 bytes, never
// converted.
//
// Writes keep every other line of the file byte for byte (line ends included): a key that exists
// has its line rewritten in place, a new key goes after the last non-blank line of its section, a
// new section goes to the end of the file. The file is replaced safely: the new text is written to
// a temporary file beside it, which is then renamed over the old one.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orl {

class ProfileFile {
public:
    enum class State {
        Missing,     // no such file: reads give defaults, a write creates it
        Loaded,      // read successfully
        Unreadable,  // exists but cannot be read: reads give defaults, writes are refused
    };

    ProfileFile() = default;
    // Reads the file at `path` into memory.
    static ProfileFile load(const std::string& path);
    // Builds a profile from text (for tests and in-memory work).
    static ProfileFile fromText(const std::string& text);

    State state() const { return state_; }

    // The value of `key` in `section`; nullopt when the section or the key is missing.
    std::optional<std::string> find(const std::string& section, const std::string& key) const;
    // The value, or `def` when missing. A key present with an empty value reads as empty.
    std::string get(const std::string& section, const std::string& key,
                    const std::string& def) const;
    // The leading decimal integer of the value (optional sign); `def` when the key is missing,
    // 0 when it holds no number.
    long getInt(const std::string& section, const std::string& key, long def) const;
    bool hasSection(const std::string& section) const;

    // Sets `key` of `section` to `value`. False (and nothing changes) when a name or the value
    // would break the file's structure: a line break anywhere, an empty key or section name,
    // "=" in a key, "]" in a section name, or a key starting with "[".
    bool set(const std::string& section, const std::string& key, const std::string& value);
    // Removes every section of this name: its header and all lines up to the next section.
    void eraseSection(const std::string& section);

    // The file's text as it would be written.
    std::string text() const;
    // True once set() or eraseSection() changed the text.
    bool modified() const { return modified_; }
    // Writes the text to `path` through a temporary file and a rename. False on any failure (the
    // old file then stays as it was) or when the profile came from an unreadable file.
    bool save(const std::string& path) const;

private:
    struct Line {
        std::string content;  // without the line end
        std::string eol;      // "\r\n", "\n" or "" (last line without a line end)
    };
    std::vector<Line> lines_;
    // The indices of the section header lines, found once after each change of the lines.
    mutable std::vector<long> headers_;
    mutable bool headersKnown_ = false;
    State state_ = State::Missing;
    bool modified_ = false;

    void parse(const std::string& text);
    std::string newline() const;
    // Index of the first header line of `section`, or -1.
    long findSection(const std::string& section) const;
    // Index of the first key line of `key` inside the section starting at `header`, or -1.
    long findKey(long header, const std::string& key) const;
    // Index just after the last line of the section starting at `header`.
    long sectionEnd(long header) const;
    const std::vector<long>& headers() const;
    void linesChanged() { headersKnown_ = false; }
};

// One-shot helpers: each opens the file afresh, does its work and closes it.
std::string readProfileString(const std::string& path, const std::string& section,
                              const std::string& key, const std::string& def);
bool writeProfileString(const std::string& path, const std::string& section,
                        const std::string& key, const std::string& value);
bool eraseProfileSection(const std::string& path, const std::string& section);

// Reads a whole file as bytes; false when it cannot be opened or read.
bool readFileBytes(const std::string& path, std::string& out);
// Replaces the file at `path` by `bytes` through a temporary file beside it and a rename.
bool replaceFileSafely(const std::string& path, const std::string& bytes);

}  // namespace orl
