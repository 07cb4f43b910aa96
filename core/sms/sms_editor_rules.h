// Rules of the SMS texts editor without widgets: the three edited sections (substrings, the
// head of an event SMS, the SMS strings), applying an edited template, adding and deleting
// entries with every reference kept right, and the rows that cannot be programmed.
//
// Templates are cp1251 (model text).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/app/model.h"

namespace orl { class Catalogue; }

namespace orl::smsedit {

enum class Section { Substrings = 0, Head = 1, Strings = 2 };

// Position of the head of an event SMS in smsProfileTexts (entry 7).
constexpr std::size_t kHeadEntry = 6;

// An entry of a section; index from 1, 0 = the section's header row.
struct Entry {
    Section section = Section::Substrings;
    int index = 0;
    bool operator==(const Entry&) const = default;
};

// Captions of the header rows (UTF-8).
const char* headerCaption(Section s);

// Number of entries a section shows (the head section: 1 when smsProfileTexts holds entry 7).
int entryCount(const Configuration& c, Section s);

// The template of an entry, or nullptr for a header or an entry that does not exist.
const std::string* templateOf(const Configuration& c, Entry e);

// Caption of an entry's row: "k: template" for a substring, the template alone otherwise.
std::string rowCaption(const Configuration& c, Entry e);

// Applies a typed template to an entry. A substring whose new text refers to itself is refused
// and keeps its template. Returns false when refused (or the entry does not exist).
bool applyTemplate(Configuration& c, Entry e, const std::string& text);

// Whether a new entry can be added: the device holds at most 60 SMS strings and 170 substrings.
bool canAppend(const Configuration& c, Section s);
// Appends an SMS string or a substring with the given template; returns the new entry, or
// nothing when the list is full or a new substring's text would refer to itself.
std::optional<Entry> append(Configuration& c, Section s, const std::string& text);

// Deletes an entry (not the head, not a header) and keeps every reference right:
// an SMS string's users among the events move down, those of the deleted one get "Нет" (0);
// references to a deleted substring go, later ones move down. Returns the entry that is
// current afterwards (the same index, or the one before when the last one went).
std::optional<Entry> remove(Configuration& c, Entry e);

// Why an entry cannot be programmed (UTF-8), or nothing when it can: its template has 200 or
// more characters, or the entry lies beyond what the device holds.
std::optional<std::string> unprogrammable(const Configuration& c, Entry e);

// Replaces the code definitions and the three SMS lists by the catalogue's defaults. Events
// that chose an SMS string the new list does not have get "Нет".
struct SmsDefaults {
    std::vector<CodeDefinition> codes;
    std::vector<ItemRecord> profile, substrings, strings;
};
void loadDefaults(Configuration& c, SmsDefaults defaults);
// The same with the defaults read from the catalogue ("Загрузить Sms по умолчанию").
void loadDefaults(Configuration& c, const Catalogue& catalogue);

}  // namespace orl::smsedit
