// The SMS template language: readable templates with placeholders and substring references,
// their device byte form, decoding back, and rendering for display.
//
// Templates are cp1251 text. The substrings and code definitions come from the model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/app/model.h"

namespace orl {

// What a template refers to: the model's substrings (in list order, substring k = entry k-1)
// and code definitions.
struct TemplateContext {
    const std::vector<ItemRecord>* substrings = nullptr;
    const std::vector<CodeDefinition>* codes = nullptr;
    static TemplateContext of(const Configuration& c) {
        return {&c.smsSubstrings, &c.codeDefinitions};
    }
};

constexpr std::size_t kMaxTemplateLength = 199;  // 200 or more yields "Error"

// Device bytes ending in 255; a template that cannot be compiled gives `ok` = false, no bytes
// and the reason in `problem` (UTF-8): 200 or more characters (shown as the text "Error"), a
// character the device would take for one of its codes, or a %c[n] or %(c_N) value the device
// cannot carry.
struct Compiled {
    bool ok = true;
    std::vector<uint8_t> bytes;  // ends with 255 when ok
    std::string problem;         // UTF-8, empty when ok
};
// Typographic characters whose cp1251 bytes are device codes are compiled as their plain
// look-alikes (quotes, dashes, "..." for the ellipsis); other characters on device codes are
// refused, so that decoding the bytes and compiling the result again gives the same bytes.
Compiled CompileTemplate(const std::string& tmpl, const TemplateContext& ctx);

// Display text (cp1251), or "Error" for a template of 200 or more characters. `restore` is 0
// for the text of a new event, 1 for the restore. A substring reached again through its own
// references (a cycle) shows nothing there; a chain without a cycle is shown whole. The text
// stops at kMaxRenderedLength characters.
std::string RenderTemplate(const std::string& tmpl, int restore, const TemplateContext& ctx);
constexpr std::size_t kMaxRenderedLength = 65536;

// Template of an entry's text as the device holds it (the bytes after the identifier, read up to
// the first 255 or the end): the UCS-2 mark is dropped, 136, 254 reads as "я". A 138 that is not
// the mark is the text's own "%(ucs2)" and is kept as such.
std::string DecodeTemplate(const std::vector<uint8_t>& bytes, const TemplateContext& ctx);

bool ReferencesSubstring(const std::string& tmpl, int k);
std::string RemoveSubstringReferences(const std::string& tmpl, int k);

// "<length>:70" when the text holds a Cyrillic letter, else "<length>:160".
std::string LengthCounter(const std::string& displayText);

// Device form of one table entry: identifier byte, the UCS-2 mark 138 when needed, the compiled
// bytes with every non-final 255 written as 136, 254, ending in 255.
std::vector<uint8_t> DeviceEntry(uint8_t identifier, const Compiled& compiled);

// How many entries each SMS list can hold in the device (identifiers 1-19, 20-79, 80-249).
constexpr std::size_t kMaxSmsProfileTexts = 19;
constexpr std::size_t kMaxSmsStrings = 60;
constexpr std::size_t kMaxSmsSubstrings = 170;

// One table entry read back from the device: the inverse of DeviceEntry.
struct ParsedEntry {
    bool ok = false;          // false: no entry (empty input) or no terminating 255
    uint8_t identifier = 0;
    bool ucs2 = false;        // the entry carried the UCS-2 mark
    Compiled compiled;        // text bytes, "я" back as 255, ending in 255 (when ok)
    std::size_t length = 0;   // device bytes the entry occupies, identifier to the final 255
};
// Reads the entry that starts at data[0]. Never reads past `size`; an argument byte cut off by
// the end of the entry is dropped with its code byte.
ParsedEntry ParseDeviceEntry(const uint8_t* data, std::size_t size);
ParsedEntry ParseDeviceEntry(const std::vector<uint8_t>& bytes);

// Template of compiled bytes whose only terminator is the last byte (a 255 before it is "я"),
// as ParseDeviceEntry returns them.
std::string DecodeCompiled(const Compiled& compiled, const TemplateContext& ctx);

// Checks every SMS list of the configuration before programming: a template that does not
// compile (200 or more characters, a character or value the device cannot carry) or a list
// with more entries than the device holds cannot be programmed. Returns a UTF-8 message naming the list, the entry and its text, or
// nothing when all of them can be written.
std::optional<std::string> FindUnprogrammableTemplate(const Configuration& config);

}  // namespace orl
