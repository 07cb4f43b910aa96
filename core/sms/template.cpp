// The SMS template language: scanning, compiling, decoding, rendering, the device table entry.
#include "core/sms/template.h"

#include <algorithm>
#include <array>
#include <climits>
#include <string_view>

#include "core/app/text.h"

namespace orl {

namespace {

constexpr uint8_t kEnd = 255;
constexpr uint8_t kSubstringCode = 128;  // %s[n]
constexpr uint8_t kRestoreCode = 132;    // %r[n]
constexpr uint8_t kCharCode = 136;       // %c[n]; 136, 254 is also the escaped "я"
constexpr uint8_t kUcs2Mark = 138;       // %(ucs2)
constexpr uint8_t kDestCode = 142;       // %d[n]
constexpr uint8_t kEscapedYa = 254;
constexpr int kSubstringBase = 79;       // substring n is the byte n + 79

// Upper bound on the placeholders one rendering expands. Substrings without a cycle are expanded
// once each and then reused, so only substrings that reach a cycle and refer to each other many
// times can come near it.
constexpr long kRenderBudget = 1000000;
// The codes the device gives the bytes 128..158 whether or not the catalogue names them.
constexpr uint8_t kFirstDeviceCode = 128, kLastFixedDeviceCode = 158;

struct Named {
    const char* key;       // lower-case name searched for in "%(...)"
    uint8_t byte;
    const char* form;      // what decoding writes
    const char* display;   // UTF-8
};

// In the order in which names are tried.
constexpr std::array<Named, 19> kNamed{{
    {"insevnum", 129, "%(insEvNum)", "ccc"},
    {"insevzone", 130, "%(insEvZone)", "zzz"},
    {"insevpart", 131, "%(insEvPart)", "pp"},
    {"inshours", 133, "%(insHours)", "hh"},
    {"insmin", 134, "%(insMin)", "mm"},
    {"inssec", 135, "%(insSec)", "ss"},
    {"insevdestok", 137, "%(insevDestOk)", "bbbbbbbb"},
    {"ucs2", 138, "%(ucs2)", ""},
    {"inscmd", 139, "%(insCmd)", "CmdName"},
    {"insnumm", 140, "%(insNumm)", "xx"},
    {"insnumc", 141, "%(insNumc)", "xx"},
    {"insnumdest", 143, "%(insNumDest)", "n"},
    {"prfhsrl", 144, "%(prfhsrl)", "{профиль шлейфов}"},
    {"prfuser", 145, "%(prfuser)", "{профиль пользователей}"},
    {"prfdest", 146, "%(prfdest)", "{профиль адресатов}"},
    {"prfcommn", 147, "%(prfcommn)", "{профиль общих настроек}"},
    {"inschours", 148, "%(inscHours)", "hh"},
    {"inscmin", 149, "%(inscMin)", "mm"},
    {"inscsec", 150, "%(inscSec)", "ss"},
}};

const Named* namedByByte(uint8_t b) {
    for (const auto& n : kNamed)
        if (n.byte == b) return &n;
    return nullptr;
}

const std::string& displayOf(const Named& n) {
    static const auto table = [] {
        std::array<std::string, kNamed.size()> t;
        for (std::size_t i = 0; i < kNamed.size(); ++i) t[i] = toCp1251(kNamed[i].display);
        return t;
    }();
    return table[static_cast<std::size_t>(&n - kNamed.data())];
}

bool isCyrillic(uint8_t b) { return b == 0xA8 || b == 0xB8 || b >= 0xC0; }

std::size_t substringCount(const TemplateContext& ctx) {
    return ctx.substrings ? ctx.substrings->size() : 0;
}

// One recognised piece of a template.
struct Token {
    enum Kind { Plain, Named, Code, Ref } kind = Plain;
    std::size_t end = 0;          // index after the piece
    const orl::Named* named = nullptr;
    const CodeDefinition* code = nullptr;
    char refKind = 0;             // 'c', 'd', 'r', 's'
    unsigned long n = 0;          // the number in brackets
    bool exact = true;            // false: the number is too large to hold (n is then its maximum)
};

// Scans the piece that starts at `pos`. A "%" that does not start a placeholder is a plain
// character, as is every other character.
Token scan(std::string_view t, std::size_t pos, const TemplateContext& ctx) {
    Token plain;
    plain.end = pos + 1;
    if (t[pos] != '%') return plain;
    std::size_t j = pos + 1;
    while (j < t.size() && t[j] == ' ') ++j;
    if (j >= t.size()) return plain;

    if (t[j] == '(') {
        const std::size_t close = t.find(')', j + 1);
        if (close == std::string_view::npos) return plain;
        std::string name;
        for (std::size_t i = j + 1; i < close; ++i) {
            char ch = t[i];
            if (ch == ' ') continue;
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
            name += ch;
        }
        Token tok;
        tok.end = close + 1;
        for (const auto& n : kNamed) {
            if (name.find(n.key) != std::string::npos) {
                tok.kind = Token::Named;
                tok.named = &n;
                return tok;
            }
        }
        if (ctx.codes) {
            for (const auto& c : *ctx.codes) {
                if (name.find("c_" + std::to_string(c.code)) != std::string::npos) {
                    tok.kind = Token::Code;
                    tok.code = &c;
                    return tok;
                }
            }
        }
        return plain;
    }

    const char kind = t[j];
    if (kind != 'c' && kind != 'd' && kind != 'r' && kind != 's') return plain;
    std::size_t k = j + 1;
    while (k < t.size() && t[k] == ' ') ++k;
    if (k >= t.size() || t[k] != '[') return plain;
    ++k;
    unsigned long n = 0;
    bool digits = false, exact = true;
    for (; k < t.size() && t[k] != ']'; ++k) {
        const char ch = t[k];
        if (ch == ' ') continue;
        if (ch < '0' || ch > '9') return plain;
        digits = true;
        const auto d = static_cast<unsigned long>(ch - '0');
        if (!exact || n > (ULONG_MAX - d) / 10) exact = false;
        else n = n * 10 + d;
    }
    if (k >= t.size() || !digits || (exact && n == 0)) return plain;
    Token tok;
    tok.kind = Token::Ref;
    tok.end = k + 1;
    tok.refKind = kind;
    tok.n = exact ? n : ULONG_MAX;
    tok.exact = exact;
    return tok;
}

uint8_t refCode(char kind) {
    switch (kind) {
        case 's': return kSubstringCode;
        case 'r': return kRestoreCode;
        case 'd': return kDestCode;
        default: return kCharCode;
    }
}

// %c[n] stands for the character with code n + 1, so n runs from 1 to 254: the device's byte
// cannot hold more, 255 would ask for a character 256, and 0 (the byte after 136) would read
// back as plain text.
bool charArgumentValid(const Token& tok) { return tok.exact && tok.n >= 1 && tok.n <= 254; }

bool isDefinedCode(uint8_t b, const TemplateContext& ctx) {
    if (!ctx.codes) return false;
    for (const auto& c : *ctx.codes)
        if (c.code == b) return true;
    return false;
}

// Whether a plain character's byte would reach the device as one of its codes.
bool collides(uint8_t b, const TemplateContext& ctx) {
    if (b == kEnd) return false;  // "я", escaped in the device form
    return (b >= kFirstDeviceCode && b <= kLastFixedDeviceCode) || isDefinedCode(b, ctx);
}

const char* lookalikeOf(uint8_t b) {
    switch (b) {
        case 0x82: return ",";    // single low quotation mark
        case 0x84: return "\"";   // double low quotation mark
        case 0x85: return "...";  // ellipsis
        case 0x8B: return "<";    // single angle quotation marks
        case 0x9B: return ">";
        case 0x91: case 0x92: return "'";    // single quotation marks
        case 0x93: case 0x94: return "\"";   // double quotation marks
        case 0xAB: case 0xBB: return "\"";   // guillemets (when the catalogue gives them a code)
        case 0x96: case 0x97: return "-";    // en and em dash
        case 0xA0: return " ";    // no-break space (the same)
        default: return nullptr;
    }
}

// The placeholder as the template writes it, for a message (UTF-8).
std::string written(std::string_view t, std::size_t pos, const Token& tok) {
    return toUtf8(std::string(t.substr(pos, tok.end - pos)));
}

struct RenderState {
    const TemplateContext& ctx;
    int restore;
    long budget = kRenderBudget;
    std::vector<char> active;                      // substrings being rendered (a cycle test)
    std::vector<std::optional<std::string>> done;  // renderings of substrings without a cycle
    std::string out;

    void append(std::string_view s) {
        const std::size_t room = kMaxRenderedLength - std::min(out.size(), kMaxRenderedLength);
        out.append(s.substr(0, std::min(room, s.size())));
    }
    bool full() const { return out.size() >= kMaxRenderedLength; }
};

// Appends the rendering of `t`. `cut` becomes true when the rendering is not the whole text
// (a cycle, the budget or the length bound stopped part of it), so it is not reused.
void renderInto(std::string_view t, RenderState& st, bool& cut) {
    if (t.size() > kMaxTemplateLength) {
        st.append("Error");
        return;
    }
    for (std::size_t pos = 0; pos < t.size();) {
        if (st.full()) {
            cut = true;
            return;
        }
        const Token tok = scan(t, pos, st.ctx);
        if (tok.kind == Token::Plain) {
            const auto b = static_cast<uint8_t>(t[pos]);
            const char* look = collides(b, st.ctx) ? lookalikeOf(b) : nullptr;
            if (look) st.append(look);
            else st.append(t.substr(pos, 1));
        } else if (--st.budget < 0) {
            cut = true;
            return;
        } else if (tok.kind == Token::Named) {
            st.append(displayOf(*tok.named));
        } else if (tok.kind == Token::Code) {
            st.append(tok.code->text);
        } else if (tok.refKind == 'c') {
            if (charArgumentValid(tok)) st.append(std::string(1, static_cast<char>(tok.n + 1)));
        } else {
            const unsigned long m =
                tok.n + (tok.refKind == 'r' ? static_cast<unsigned long>(st.restore != 0) : 0);
            if (tok.exact && m >= 1 && m <= substringCount(st.ctx)) {
                const std::size_t i = m - 1;
                if (st.active[i]) {
                    cut = true;  // the substring refers back to itself: shown once only
                } else if (st.done[i]) {
                    st.append(*st.done[i]);
                } else {
                    const std::size_t from = st.out.size();
                    bool inner = false;
                    st.active[i] = 1;
                    renderInto((*st.ctx.substrings)[i].text, st, inner);
                    st.active[i] = 0;
                    if (inner) cut = true;
                    else st.done[i] = st.out.substr(from);
                }
            }
        }
        pos = tok.end;
    }
}

// Escapes every non-final 255 of compiled bytes as 136, 254 and appends the result.
void appendEscaped(const std::vector<uint8_t>& compiled, std::vector<uint8_t>& out) {
    for (std::size_t i = 0; i < compiled.size(); ++i) {
        if (compiled[i] == kEnd && i + 1 < compiled.size()) {
            out.push_back(kCharCode);
            out.push_back(kEscapedYa);
        } else {
            out.push_back(compiled[i]);
        }
    }
}

bool takesArgument(uint8_t b) {
    return b == kSubstringCode || b == kRestoreCode || b == kCharCode || b == kDestCode;
}

std::string decode(const std::vector<uint8_t>& bytes, bool markFirst, const TemplateContext& ctx,
                   bool* percentWritten = nullptr);

Compiled compileOnce(const std::string& tmpl, const TemplateContext& ctx) {
    Compiled c;
    auto refuse = [&c](std::string problem) {
        c.ok = false;
        c.bytes.clear();
        c.problem = std::move(problem);
        return c;
    };
    if (tmpl.size() > kMaxTemplateLength)
        return refuse("в тексте " + std::to_string(tmpl.size()) + " символов, допускается не более " +
                      std::to_string(kMaxTemplateLength));
    const std::size_t count = std::min(substringCount(ctx), kMaxSmsSubstrings);
    for (std::size_t pos = 0; pos < tmpl.size();) {
        const Token tok = scan(tmpl, pos, ctx);
        switch (tok.kind) {
            case Token::Plain: {
                const auto b = static_cast<uint8_t>(tmpl[pos]);
                if (collides(b, ctx)) {
                    const char* look = lookalikeOf(b);
                    if (!look)
                        return refuse("символ \"" + toUtf8(std::string(1, tmpl[pos])) + "\" (код " +
                                      std::to_string(b) +
                                      ") устройство примет за свой управляющий код; замените его");
                    for (const char* p = look; *p; ++p) c.bytes.push_back(static_cast<uint8_t>(*p));
                } else {
                    c.bytes.push_back(b);
                }
                break;
            }
            case Token::Named: c.bytes.push_back(tok.named->byte); break;
            case Token::Code:
                if (tok.code->code < kFirstDeviceCode || tok.code->code >= kEnd)
                    return refuse(written(tmpl, pos, tok) + ": код " + std::to_string(tok.code->code) +
                                  " устройство передать не может (допускаются коды до 254)");
                c.bytes.push_back(static_cast<uint8_t>(tok.code->code));
                break;
            case Token::Ref:
                if (tok.refKind == 'c') {
                    if (!charArgumentValid(tok))
                        return refuse(written(tmpl, pos, tok) +
                                      ": число вне допустимого диапазона от 1 до 254");
                    c.bytes.push_back(kCharCode);
                    c.bytes.push_back(static_cast<uint8_t>(tok.n));
                } else if (tok.exact && tok.n <= count) {
                    c.bytes.push_back(refCode(tok.refKind));
                    c.bytes.push_back(static_cast<uint8_t>(tok.n + kSubstringBase));
                }
                break;
        }
        pos = tok.end;
    }
    c.bytes.push_back(kEnd);
    return c;
}

}  // namespace

Compiled CompileTemplate(const std::string& tmpl, const TemplateContext& ctx) {
    const Compiled c = compileOnce(tmpl, ctx);
    if (!c.ok) return c;
    // A plain "%" can come to stand before what reads as a placeholder once references to
    // missing substrings are dropped: compiled from its decoded form, it goes out as the
    // character it is, and the bytes read back as they were written.
    bool percentWritten = false;
    std::vector<uint8_t> escaped;
    appendEscaped(c.bytes, escaped);
    const std::string decoded = decode(escaped, false, ctx, &percentWritten);
    if (!percentWritten) return c;
    const Compiled again = compileOnce(decoded, ctx);
    return again.ok ? again : c;
}

std::string RenderTemplate(const std::string& tmpl, int restore, const TemplateContext& ctx) {
    RenderState st{ctx, restore, kRenderBudget, std::vector<char>(substringCount(ctx), 0),
                   std::vector<std::optional<std::string>>(substringCount(ctx)), {}};
    bool cut = false;
    renderInto(tmpl, st, cut);
    return std::move(st.out);
}

namespace {

// `markFirst`: the bytes are an entry's text as the device holds it, so a leading 138 is the
// UCS-2 mark when the text needs one. Any other 138 is the text's own %(ucs2).
std::string decode(const std::vector<uint8_t>& bytes, bool markFirst, const TemplateContext& ctx,
                   bool* percentWritten) {
    std::string out;
    std::vector<std::size_t> percents;  // where the text's own "%" characters went
    std::size_t start = 0;
    if (markFirst && !bytes.empty() && bytes[0] == kUcs2Mark) {
        bool cyrillic = false;
        for (std::size_t i = 1; i < bytes.size() && bytes[i] != kEnd; ++i)
            cyrillic = cyrillic || isCyrillic(bytes[i]);
        if (cyrillic) start = 1;
    }
    for (std::size_t i = start; i < bytes.size() && bytes[i] != kEnd; ++i) {
        const uint8_t b = bytes[i];
        if (takesArgument(b)) {
            // An argument cut off by the end of the text is dropped with its code.
            if (i + 1 >= bytes.size() || bytes[i + 1] == kEnd) break;
            const uint8_t arg = bytes[++i];
            if (b == kCharCode) {
                out += arg == kEscapedYa ? std::string(1, '\xFF')
                                         : "%c[" + std::to_string(arg) + "]";
            } else if (arg > kSubstringBase) {
                const char kind = b == kSubstringCode ? 's' : b == kRestoreCode ? 'r' : 'd';
                out += std::string("%") + kind + "[" + std::to_string(arg - kSubstringBase) + "]";
            }
            // A reference below the first substring cannot be written by this program: dropped.
            continue;
        }
        if (const Named* n = namedByByte(b)) {
            out += n->form;
            continue;
        }
        bool code = false;
        if (ctx.codes) {
            for (const auto& c : *ctx.codes) {
                if (c.code == b) {
                    out += "%(c_" + std::to_string(c.code) + ")";
                    code = true;
                    break;
                }
            }
        }
        if (!code) {
            if (b == '%') percents.push_back(out.size());
            out += static_cast<char>(b);
        }
    }
    // The text's own "%" that the text after it would turn into a placeholder is written as
    // the character it is (%c[36]), so that compiling the decoded text keeps both. Going from
    // the last one back keeps the earlier positions right.
    for (auto it = percents.rbegin(); it != percents.rend(); ++it) {
        if (scan(out, *it, ctx).kind == Token::Plain) continue;
        out.replace(*it, 1, "%c[36]");
        if (percentWritten) *percentWritten = true;
    }
    return out;
}

}  // namespace

std::string DecodeTemplate(const std::vector<uint8_t>& bytes, const TemplateContext& ctx) {
    return decode(bytes, true, ctx);
}

std::string DecodeCompiled(const Compiled& compiled, const TemplateContext& ctx) {
    if (!compiled.ok || compiled.bytes.empty()) return {};
    std::vector<uint8_t> escaped;
    appendEscaped(compiled.bytes, escaped);
    if (escaped.back() != kEnd) escaped.push_back(kEnd);
    return decode(escaped, false, ctx);
}

bool ReferencesSubstring(const std::string& tmpl, int k) {
    if (k < 1) return false;
    const TemplateContext none;
    const auto key = static_cast<unsigned long>(k);
    for (std::size_t pos = 0; pos < tmpl.size();) {
        const Token tok = scan(tmpl, pos, none);
        if (tok.kind == Token::Ref && tok.refKind != 'c') {
            if (tok.n == key) return true;
            if (tok.refKind == 'r' && tok.n + 1 == key) return true;
        }
        pos = tok.end;
    }
    return false;
}

std::string RemoveSubstringReferences(const std::string& tmpl, int k) {
    if (k < 1) return tmpl;
    const TemplateContext none;
    const auto key = static_cast<unsigned long>(k);
    std::string out;
    for (std::size_t pos = 0; pos < tmpl.size();) {
        const Token tok = scan(tmpl, pos, none);
        if (tok.kind == Token::Ref && tok.refKind != 'c') {
            const bool gone = tok.n == key || (tok.refKind == 'r' && tok.n + 1 == key);
            if (!gone) {
                if (tok.exact && tok.n > key)
                    out += std::string("%") + tok.refKind + "[" + std::to_string(tok.n - 1) + "]";
                else
                    out.append(tmpl, pos, tok.end - pos);
            }
        } else {
            out.append(tmpl, pos, tok.end - pos);
        }
        pos = tok.end;
    }
    return out;
}

std::string LengthCounter(const std::string& displayText) {
    bool cyrillic = false;
    for (char ch : displayText) cyrillic = cyrillic || isCyrillic(static_cast<uint8_t>(ch));
    return std::to_string(displayText.size()) + (cyrillic ? ":70" : ":160");
}

std::vector<uint8_t> DeviceEntry(uint8_t identifier, const Compiled& compiled) {
    std::vector<uint8_t> out{identifier};
    std::vector<uint8_t> bytes = compiled.ok ? compiled.bytes : std::vector<uint8_t>{};
    if (bytes.empty() || bytes.back() != kEnd) bytes.push_back(kEnd);
    bool cyrillic = false;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) cyrillic = cyrillic || isCyrillic(bytes[i]);
    if (cyrillic) out.push_back(kUcs2Mark);
    appendEscaped(bytes, out);
    return out;
}

ParsedEntry ParseDeviceEntry(const uint8_t* data, std::size_t size) {
    ParsedEntry e;
    if (!data || size < 2) return e;
    // The escaping leaves no 255 inside an entry but its terminator.
    std::size_t end = 1;
    while (end < size && data[end] != kEnd) ++end;
    if (end >= size) return e;
    e.ok = true;
    e.identifier = data[0];
    e.length = end + 1;

    std::vector<uint8_t>& out = e.compiled.bytes;
    for (std::size_t i = 1; i < end; ++i) {
        const uint8_t b = data[i];
        if (!takesArgument(b)) {
            out.push_back(b);
            continue;
        }
        if (i + 1 >= end) break;  // argument cut off by the terminator: dropped
        const uint8_t arg = data[++i];
        if (b == kCharCode && arg == kEscapedYa) {
            out.push_back(kEnd);
        } else {
            out.push_back(b);
            out.push_back(arg);
        }
    }
    // A leading 138 is the UCS-2 mark when the text needs it; otherwise it is the text's own
    // %(ucs2) placeholder and stays.
    if (!out.empty() && out.front() == kUcs2Mark) {
        bool cyrillic = false;
        for (std::size_t i = 1; i < out.size(); ++i) cyrillic = cyrillic || isCyrillic(out[i]);
        if (cyrillic) {
            e.ucs2 = true;
            out.erase(out.begin());
        }
    }
    out.push_back(kEnd);
    return e;
}

ParsedEntry ParseDeviceEntry(const std::vector<uint8_t>& bytes) {
    return ParseDeviceEntry(bytes.data(), bytes.size());
}

std::optional<std::string> FindUnprogrammableTemplate(const Configuration& config) {
    struct List {
        const std::vector<ItemRecord>* items;
        const char* name;
        std::size_t max;
    };
    const List lists[] = {
        {&config.smsProfileTexts, "Тексты профилей Sms", kMaxSmsProfileTexts},
        {&config.smsStrings, "Sms сообщения", kMaxSmsStrings},
        {&config.smsSubstrings, "Подстроки Sms сообщений", kMaxSmsSubstrings},
    };
    for (const auto& l : lists) {
        if (l.items->size() > l.max)
            return "Список \"" + std::string(l.name) + "\" содержит " +
                   std::to_string(l.items->size()) + " строк, устройство вмещает не более " +
                   std::to_string(l.max) + ".";
        for (std::size_t i = 0; i < l.items->size(); ++i) {
            const std::string& t = (*l.items)[i].text;
            if (t.size() > kMaxTemplateLength)
                return "Строка " + std::to_string(i + 1) + " списка \"" + l.name +
                       "\" содержит " + std::to_string(t.size()) +
                       " символов (не более " + std::to_string(kMaxTemplateLength) +
                       ") и не может быть записана в устройство:\r\n" + toUtf8(t);
            const Compiled compiled = CompileTemplate(t, TemplateContext::of(config));
            if (!compiled.ok)
                return "Строка " + std::to_string(i + 1) + " списка \"" + l.name +
                       "\" не может быть записана в устройство: " + compiled.problem + "\r\n" +
                       toUtf8(t);
        }
    }
    return std::nullopt;
}

}  // namespace orl
