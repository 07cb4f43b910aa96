// libFuzzer entry: the SMS template language: compiling, the device form of a table entry and
// its parsing, decoding, rendering, and the substring reference edits.
//
// Input: one flag byte, then either (bit 5 clear) a template and up to eight substrings
// separated by zero bytes, or (bit 5 set) the bytes of an entry's text as a device holds it.
// Flag bit 0 is the restore selector of rendering, bits 1-4 the substring number k of the
// reference edits.
//
// Properties: a template compiles unless it is too long or holds what the device cannot carry,
// and a refusal names its reason; a compiled template's device entry parses back to the
// same bytes; decoding the entry and compiling the template again gives the same bytes; both
// decoders agree; device text settles after one compilation (from then on decoding and
// compiling give the same bytes and text).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/sms/template.h"
#include "fuzz/support/fuzz_support.h"

using namespace orl;

namespace {

// Code definitions as a catalogue gives them (the device's codes lie below the letters).
const std::vector<CodeDefinition> kCodes = {
    {151, "\xb9"}, {152, "<ext>"}, {153, "c_151"}, {158, "\xc0"}};

std::vector<ItemRecord> records(const std::vector<std::string>& texts) {
    std::vector<ItemRecord> out(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        out[i].text = texts[i];
        out[i].v[1] = static_cast<int32_t>(i + 80);
    }
    return out;
}

// The text of a device entry: the bytes after its identifier.
std::vector<uint8_t> entryText(const Compiled& compiled) {
    const std::vector<uint8_t> entry = DeviceEntry(80, compiled);
    const ParsedEntry parsed = ParseDeviceEntry(entry);
    fuzz::require(parsed.ok && parsed.identifier == 80, "a device entry does not parse");
    fuzz::require(parsed.length == entry.size(), "a device entry parses to another length");
    fuzz::require(parsed.compiled.bytes == compiled.bytes,
                  "a device entry parses to other compiled bytes");
    return std::vector<uint8_t>(entry.begin() + 1, entry.end());
}

void checkTemplate(const std::string& tmpl, int restore, int k, const TemplateContext& ctx) {
    const Compiled compiled = CompileTemplate(tmpl, ctx);
    // Too long, or a character or value the device cannot carry: refused, and the refusal says why.
    if (tmpl.size() > kMaxTemplateLength)
        fuzz::require(!compiled.ok, "a template over the length limit compiles");
    if (!compiled.ok)
        fuzz::require(!compiled.problem.empty(), "a template is refused without a reason");
    const std::string shown = RenderTemplate(tmpl, restore, ctx);
    (void)LengthCounter(shown);
    (void)ReferencesSubstring(tmpl, k);
    (void)CompileTemplate(RemoveSubstringReferences(tmpl, k), ctx);
    if (!compiled.ok) return;
    fuzz::require(!compiled.bytes.empty() && compiled.bytes.back() == 255,
                  "compiled bytes without the final 255");

    const std::vector<uint8_t> text = entryText(compiled);
    const std::string decoded = DecodeTemplate(text, ctx);
    fuzz::require(decoded == DecodeCompiled(Compiled{true, compiled.bytes, {}}, ctx),
                  "the two decoders disagree");
    if (decoded.size() > kMaxTemplateLength) return;  // placeholders decode longer
    const Compiled again = CompileTemplate(decoded, ctx);
    fuzz::require(again.ok && again.bytes == compiled.bytes,
                  "decoding and compiling again gives other bytes");
}

// Device text may hold what no template compiles to (a reference to a substring the device
// lacks): the first compilation may drop that; a byte on a device code the catalogue does not
// define is refused by name. From then on decoding and compiling must keep the bytes and the text.
void checkDeviceText(const std::vector<uint8_t>& text, const TemplateContext& ctx) {
    const ParsedEntry parsed = ParseDeviceEntry(text.data(), text.size());
    if (parsed.ok) (void)DecodeCompiled(parsed.compiled, ctx);
    const std::string decoded = DecodeTemplate(text, ctx);
    if (decoded.size() > kMaxTemplateLength) return;
    const Compiled compiled = CompileTemplate(decoded, ctx);
    // A byte on a device code the catalogue does not define reads back as that character,
    // which compiling refuses by name: the user must replace it before the text goes out.
    if (!compiled.ok) {
        fuzz::require(!compiled.problem.empty(), "a decoded template is refused without a reason");
        return;
    }
    const std::string again = DecodeTemplate(entryText(compiled), ctx);
    if (again.size() > kMaxTemplateLength) return;
    const Compiled compiledAgain = CompileTemplate(again, ctx);
    fuzz::require(compiledAgain.ok && compiledAgain.bytes == compiled.bytes,
                  "a decoded device text does not settle: compiling it again gives other bytes");
    fuzz::require(DecodeTemplate(entryText(compiledAgain), ctx) == again,
                  "a decoded device text does not settle: decoding it again gives other text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int restore = data[0] & 1;
    const int k = 1 + ((data[0] >> 1) & 0x0F);
    const bool deviceText = data[0] & 0x20;

    std::vector<std::string> parts(1);
    if (deviceText) {
        parts = {"A", "%s[1]B", "%r[2]", "\xff", "%s[5]", "%s[4]"};  // a cycle: 4 and 5
    } else {
        for (std::size_t i = 1; i < size; ++i) {
            if (data[i] == 0 && parts.size() < 9) parts.emplace_back();
            else parts.back() += static_cast<char>(data[i]);
        }
    }
    const std::vector<ItemRecord> substrings =
        records(std::vector<std::string>(parts.begin() + (deviceText ? 0 : 1), parts.end()));
    const TemplateContext ctx{&substrings, &kCodes};

    if (deviceText) checkDeviceText(std::vector<uint8_t>(data + 1, data + size), ctx);
    else checkTemplate(parts[0], restore, k, ctx);
    return 0;
}
