// orlicon-cli sms compile TEMPLATE | decode HEX | render TEMPLATE [--restore]
//
// Templates use the catalogue's substrings and code definitions. Arguments and output are UTF-8;
// the hex form is the text of one SMS table entry as the device holds it (UCS-2 mark, "я"
// escapes, final FF), without the identifier byte. With --raw it is the compiled bytes instead
// ("я" as a plain FF, no mark; only the last FF ends the text).
#include <cstdio>

#include "cli/common.h"
#include "core/app/text.h"
#include "core/catalogue/catalogue.h"
#include "core/sms/template.h"

namespace orl::cli {

namespace {

std::string hexOf(const std::vector<uint8_t>& bytes) {
    std::string out;
    char buf[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
        if (i) out += ' ';
        out += buf;
    }
    return out;
}

int hexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Hex bytes, pairs optionally separated by spaces (one or several arguments).
std::vector<uint8_t> parseHex(const std::vector<std::string>& parts) {
    std::vector<uint8_t> bytes;
    for (const auto& part : parts) {
        std::size_t i = 0;
        while (i < part.size()) {
            if (part[i] == ' ' || part[i] == '\t' || part[i] == ',') {
                ++i;
                continue;
            }
            const int hi = hexDigit(part[i]);
            const int lo = i + 1 < part.size() ? hexDigit(part[i + 1]) : -1;
            if (hi < 0 || lo < 0)
                throw UsageError("not a hex byte at '" + part.substr(i, 2) + "' in '" + part + "'");
            bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
            i += 2;
        }
    }
    return bytes;
}

}  // namespace

int cmdSms(Args& args) {
    const bool restore = takeFlag(args, "--restore");
    const bool raw = takeFlag(args, "--raw");
    if (args.rest.empty()) throw UsageError("sms needs compile, decode or render");
    const std::string action = args.rest[0];
    std::vector<std::string> operands(args.rest.begin() + 1, args.rest.end());
    if (action != "compile" && action != "decode" && action != "render")
        throw UsageError("unknown sms action '" + action + "'");
    if (operands.empty()) throw UsageError("sms " + action + " needs an argument");
    if (action != "decode" && operands.size() != 1)
        throw UsageError("sms " + action + " takes one template (quote it)");
    if (restore && action != "render") throw UsageError("--restore applies to sms render only");
    if (raw && action == "render") throw UsageError("--raw applies to sms compile and decode only");

    // A catalogue that is broken would silently drop substrings and codes: the same check as at
    // the program's start.
    Catalogue catalogue(args.catalogue);
    catalogue.setReadOnly(true);
    StderrHost host;
    if (!catalogue.check(host)) return kFailure;
    std::vector<ItemRecord> substrings;
    std::vector<CodeDefinition> codes;
    catalogue.loadSmsSubstrings(substrings);
    catalogue.loadCodeDefinitions(codes);
    const TemplateContext ctx{&substrings, &codes};

    if (action == "decode") {
        const std::vector<uint8_t> bytes = parseHex(operands);
        std::cout << toUtf8(raw ? DecodeCompiled(Compiled{true, bytes, {}}, ctx)
                                : DecodeTemplate(bytes, ctx))
                  << "\n";
        return kOk;
    }
    const std::string tmpl = toCp1251(operands[0]);
    if (tmpl.size() > kMaxTemplateLength) {
        std::cerr << "orlicon-cli: Error: the template has " << tmpl.size()
                  << " characters, at most " << kMaxTemplateLength << " are allowed\n";
        return kFailure;
    }
    if (action == "compile") {
        const Compiled compiled = CompileTemplate(tmpl, ctx);
        if (!compiled.ok) {
            std::cerr << "orlicon-cli: Error: " << compiled.problem << "\n";
            return kFailure;
        }
        if (raw) {
            std::cout << hexOf(compiled.bytes) << "\n";
        } else {
            const std::vector<uint8_t> entry = DeviceEntry(0, compiled);
            std::cout << hexOf(std::vector<uint8_t>(entry.begin() + 1, entry.end())) << "\n";
        }
    } else {
        std::cout << toUtf8(RenderTemplate(tmpl, restore ? 1 : 0, ctx)) << "\n";
    }
    return kOk;
}

}  // namespace orl::cli
