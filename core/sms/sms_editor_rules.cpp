/*
 * Edits the three SMS lists of a Configuration (substrings, the head record in smsProfileTexts,
 * SMS strings), each entry addressed by an Entry with a 1-based index. Every reading or writing
 * function reaches its record through recordOf, so an index outside the section gives null, false
 * or nothing instead of touching the list. Changes keep identifiers and references in step: append
 * and remove set device identifiers by position, remove rewrites event choices or substring
 * references, and loadDefaults clears event choices the new string list lacks.
 */
#include "core/sms/sms_editor_rules.h"

#include "core/app/text.h"
#include "core/catalogue/catalogue.h"
#include "core/sms/template.h"

namespace orl::smsedit {

namespace {

// Device identifiers: profile texts 1.., SMS strings k + 19, substrings k + 79.
constexpr int kStringIdBase = 19;
constexpr int kSubstringIdBase = 79;

std::vector<ItemRecord>* listOf(Configuration& c, Section s) {
    switch (s) {
        case Section::Substrings: return &c.smsSubstrings;
        case Section::Strings: return &c.smsStrings;
        case Section::Head: return &c.smsProfileTexts;
    }
    return nullptr;
}

// Checking against entryCount first also makes listOf's null return unreachable here.
ItemRecord* recordOf(Configuration& c, Entry e) {
    if (e.index < 1 || e.index > entryCount(c, e.section)) return nullptr;
    auto& list = *listOf(c, e.section);
    // The head section's single entry (index 1) lives at position kHeadEntry of smsProfileTexts;
    // other sections map index k to position k - 1.
    const std::size_t i = e.section == Section::Head ? kHeadEntry : static_cast<std::size_t>(e.index - 1);
    return &list[i];
}

// Identifiers follow position, matching append: with base 79 the third substring gets 3 + 79 = 82.
void renumber(std::vector<ItemRecord>& list, int base) {
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i].v[Item::SmsIdentifier] = static_cast<int32_t>(i) + 1 + base;
}

// Event choices 1..count name SMS strings and 0 means none; anything else, e.g. 5 after the list
// shrank to 3, becomes 0.
void dropMissingStrings(Configuration& c) {
    const auto count = static_cast<int32_t>(c.smsStrings.size());
    for (auto& ev : c.events) {
        if (ev.smsTextA() < 0 || ev.smsTextA() > count) ev.smsTextA() = 0;
        if (ev.smsTextB() < 0 || ev.smsTextB() > count) ev.smsTextB() = 0;
    }
}

}  // namespace

const char* headerCaption(Section s) {
    switch (s) {
        case Section::Substrings: return "Подстроки Sms сообщений";
        case Section::Head: return "Заголовок Sms сообщения";
        case Section::Strings: return "Sms сообщения";
    }
    return "";
}

int entryCount(const Configuration& c, Section s) {
    switch (s) {
        case Section::Substrings: return static_cast<int>(c.smsSubstrings.size());
        case Section::Strings: return static_cast<int>(c.smsStrings.size());
        // The head shows only when smsProfileTexts has at least seven records, so that position 6
        // exists.
        case Section::Head: return c.smsProfileTexts.size() > kHeadEntry ? 1 : 0;
    }
    return 0;
}

const std::string* templateOf(const Configuration& c, Entry e) {
    // The const_cast only lets recordOf be reused; nothing is written through the pointer.
    const ItemRecord* r = recordOf(const_cast<Configuration&>(c), e);
    return r ? &r->text : nullptr;
}

std::string rowCaption(const Configuration& c, Entry e) {
    const std::string* t = templateOf(c, e);
    if (!t) return {};
    if (e.section == Section::Substrings) return std::to_string(e.index) + ": " + *t;
    return *t;
}

bool applyTemplate(Configuration& c, Entry e, const std::string& text) {
    ItemRecord* r = recordOf(c, e);
    if (!r) return false;
    // ReferencesSubstring also counts %r[k-1] as naming k, so substring 4 given "%r[3]" is
    // refused.
    if (e.section == Section::Substrings && ReferencesSubstring(text, e.index)) return false;
    r->text = text;
    return true;
}

bool canAppend(const Configuration& c, Section s) {
    switch (s) {
        case Section::Substrings: return c.smsSubstrings.size() < kMaxSmsSubstrings;
        case Section::Strings: return c.smsStrings.size() < kMaxSmsStrings;
        case Section::Head: return false;
    }
    return false;
}

std::optional<Entry> append(Configuration& c, Section s, const std::string& text) {
    if (!canAppend(c, s)) return std::nullopt;
    auto& list = *listOf(c, s);
    // The new entry's index is checked for self-reference before it joins the list.
    const int index = static_cast<int>(list.size()) + 1;
    if (s == Section::Substrings && ReferencesSubstring(text, index)) return std::nullopt;
    ItemRecord r;
    r.text = text;
    // For example the third SMS string gets identifier 3 + 19 = 22, the same value renumber would
    // give.
    r.v[Item::SmsIdentifier] = index + (s == Section::Substrings ? kSubstringIdBase : kStringIdBase);
    list.push_back(std::move(r));
    return Entry{s, index};
}

std::optional<Entry> remove(Configuration& c, Entry e) {
    if (e.section == Section::Head || !recordOf(c, e)) return std::nullopt;
    auto& list = *listOf(c, e.section);
    const int k = e.index;
    if (e.section == Section::Strings) {
        for (auto& ev : c.events) {
            // Removing string 2: events choosing 2 get 0, one choosing 5 now chooses 4, so they
            // still name the same text.
            for (int32_t* ref : {&ev.smsTextA(), &ev.smsTextB()}) {
                if (*ref == k) *ref = 0;
                else if (*ref > k) --*ref;
            }
        }
        list.erase(list.begin() + (k - 1));
        renumber(list, kStringIdBase);
    } else {
        list.erase(list.begin() + (k - 1));
        renumber(list, kSubstringIdBase);
        // Templates in all three lists lose their references to substring k, and later ones move
        // down, e.g. %s[5] becomes %s[4] after deleting 2.
        for (auto* l : {&c.smsSubstrings, &c.smsProfileTexts, &c.smsStrings})
            for (auto& r : *l) r.text = RemoveSubstringReferences(r.text, k);
    }
    const int count = static_cast<int>(list.size());
    // Removing entry 5 of 5 leaves 4 current; removing the only entry gives index 0, the header
    // row.
    return Entry{e.section, k <= count ? k : count};
}

std::optional<std::string> unprogrammable(const Configuration& c, Entry e) {
    const std::string* t = templateOf(c, e);
    if (!t) return std::nullopt;
    if (t->size() > kMaxTemplateLength)
        return "Error: " + std::to_string(t->size()) + " символов, не более " +
               std::to_string(kMaxTemplateLength);
    // Checks run in order (length, compilation, capacity) and the first failing one gives the
    // message.
    if (const Compiled compiled = CompileTemplate(*t, TemplateContext::of(c)); !compiled.ok)
        return "Error: " + compiled.problem;
    // An entry past the device's capacity is refused even when its template compiles.
    if (e.section == Section::Substrings && e.index > static_cast<int>(kMaxSmsSubstrings))
        return "Error: устройство вмещает не более " + std::to_string(kMaxSmsSubstrings) + " подстрок";
    if (e.section == Section::Strings && e.index > static_cast<int>(kMaxSmsStrings))
        return "Error: устройство вмещает не более " + std::to_string(kMaxSmsStrings) + " Sms сообщений";
    return std::nullopt;
}

void loadDefaults(Configuration& c, SmsDefaults defaults) {
    c.codeDefinitions = std::move(defaults.codes);
    c.smsProfileTexts = std::move(defaults.profile);
    c.smsSubstrings = std::move(defaults.substrings);
    c.smsStrings = std::move(defaults.strings);
    // Runs after the strings are replaced, so event choices are checked against the new count.
    dropMissingStrings(c);
}

void loadDefaults(Configuration& c, const Catalogue& catalogue) {
    SmsDefaults d;
    catalogue.loadCodeDefinitions(d.codes);
    catalogue.loadSmsProfile(d.profile);
    catalogue.loadSmsSubstrings(d.substrings);
    catalogue.loadSmsStrings(d.strings);
    loadDefaults(c, std::move(d));
}

}  // namespace orl::smsedit
