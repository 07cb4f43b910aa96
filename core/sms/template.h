// The SMS template language: readable templates with placeholders and substring references,
// their device byte form, decoding back, and rendering for display.
//
// Templates are cp1251 text. The substrings and code definitions come from the model.
#pragma once

#include <cstdint>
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

// Device bytes ending in 255; empty optional-like result is signalled by `ok` = false
// (the template has 200 or more characters: the text "Error").
struct Compiled {
    bool ok = true;
    std::vector<uint8_t> bytes;  // ends with 255 when ok
};
Compiled CompileTemplate(const std::string& tmpl, const TemplateContext& ctx);

// Display text (cp1251), or "Error" for a template of 200 or more characters. `restore` is 0
// for the text of a new event, 1 for the restore. Substrings that refer to each other in a
// cycle stop at a depth bound.
std::string RenderTemplate(const std::string& tmpl, int restore, const TemplateContext& ctx);

// Template of device bytes (read up to the first 255, or the end).
std::string DecodeTemplate(const std::vector<uint8_t>& bytes, const TemplateContext& ctx);

bool ReferencesSubstring(const std::string& tmpl, int k);
std::string RemoveSubstringReferences(const std::string& tmpl, int k);

// "<length>:70" when the text holds a Cyrillic letter, else "<length>:160".
std::string LengthCounter(const std::string& displayText);

// Device form of one table entry: identifier byte, the UCS-2 mark 138 when needed, the compiled
// bytes with every non-final 255 written as 136, 254, ending in 255.
std::vector<uint8_t> DeviceEntry(uint8_t identifier, const Compiled& compiled);

}  // namespace orl
