// The SMS template language: compiling, decoding, rendering, the device table entry.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/app/text.h"
#include "core/sms/template.h"

namespace orl {
namespace {

using Bytes = std::vector<uint8_t>;

// Templates in tests are written in UTF-8 and converted to the model's cp1251.
std::string cp(const std::string& utf8) { return toCp1251(utf8); }

struct Fixture : ::testing::Test {
    std::vector<ItemRecord> subs;
    std::vector<CodeDefinition> codes{{151, cp("длинное тире")}, {200, cp("буква")}};
    TemplateContext ctx{&subs, &codes};

    void setSubs(std::initializer_list<std::string> texts) {
        subs.clear();
        for (const auto& t : texts) {
            ItemRecord r;
            r.text = cp(t);
            subs.push_back(r);
        }
    }
    Bytes compile(const std::string& utf8) { return CompileTemplate(cp(utf8), ctx).bytes; }
    std::string render(const std::string& utf8, int restore = 0) {
        return toUtf8(RenderTemplate(cp(utf8), restore, ctx));
    }
};

// ---- every named placeholder --------------------------------------------------------------

struct NamedCase {
    const char* form;
    uint8_t byte;
    const char* display;
};

const NamedCase kNamedCases[] = {
    {"%(insEvNum)", 129, "ccc"},       {"%(insEvZone)", 130, "zzz"},
    {"%(insEvPart)", 131, "pp"},       {"%(insHours)", 133, "hh"},
    {"%(insMin)", 134, "mm"},          {"%(insSec)", 135, "ss"},
    {"%(insevDestOk)", 137, "bbbbbbbb"}, {"%(insCmd)", 139, "CmdName"},
    {"%(insNumm)", 140, "xx"},         {"%(insNumc)", 141, "xx"},
    {"%(insNumDest)", 143, "n"},       {"%(prfhsrl)", 144, "{профиль шлейфов}"},
    {"%(prfuser)", 145, "{профиль пользователей}"},
    {"%(prfdest)", 146, "{профиль адресатов}"},
    {"%(prfcommn)", 147, "{профиль общих настроек}"},
    {"%(inscHours)", 148, "hh"},       {"%(inscMin)", 149, "mm"},
    {"%(inscSec)", 150, "ss"},
};

TEST_F(Fixture, EveryNamedPlaceholderCompilesDecodesAndRenders) {
    for (const auto& c : kNamedCases) {
        SCOPED_TRACE(c.form);
        const std::string t = std::string("a") + c.form + "b";
        EXPECT_EQ(compile(t), (Bytes{'a', c.byte, 'b', 255}));
        EXPECT_EQ(DecodeTemplate({'a', c.byte, 'b', 255}, ctx), t);
        EXPECT_EQ(render(t), std::string("a") + c.display + "b");
    }
    // %(ucs2) compiles to 138 and shows nothing. Decoding drops the leading mark of a text that
    // needs it, and keeps a 138 the text itself asked for.
    EXPECT_EQ(compile("a%(ucs2)b"), (Bytes{'a', 138, 'b', 255}));
    EXPECT_EQ(render("a%(ucs2)b"), "ab");
    EXPECT_EQ(DecodeTemplate({'a', 138, 'b', 255}, ctx), "a%(ucs2)b");
    EXPECT_EQ(DecodeTemplate({138, 0xC0, 255}, ctx), cp("А"));
    EXPECT_EQ(DecodeTemplate({138, 138, 0xC0, 255}, ctx), cp("%(ucs2)А"));
    EXPECT_EQ(DecodeTemplate({138, 'a', 255}, ctx), "%(ucs2)a");
}

// ---- recognising placeholders ---------------------------------------------------------------

struct CompileCase {
    const char* tmpl;  // UTF-8
    Bytes bytes;
};

TEST_F(Fixture, PlaceholderRecognition) {
    setSubs({"A", "B"});
    const CompileCase cases[] = {
        {"Т%(insCmd)", {0xD2, 139, 255}},
        {"%(INSCMD)", {139, 255}},
        {"%(insCmdX)", {139, 255}},
        {"% ( ins Cmd )", {139, 255}},        // spaces are not part of the language
        {"%(nothing)", {'%', '(', 'n', 'o', 't', 'h', 'i', 'n', 'g', ')', 255}},
        {"%(insCmd", {'%', '(', 'i', 'n', 's', 'C', 'm', 'd', 255}},
        {"%s[0]", {'%', 's', '[', '0', ']', 255}},
        {"%q[1]", {'%', 'q', '[', '1', ']', 255}},
        {"%S[1]", {'%', 'S', '[', '1', ']', 255}},
        {"%s[1", {'%', 's', '[', '1', 255}},
        {"%s[]", {'%', 's', '[', ']', 255}},
        {"%s[x]", {'%', 's', '[', 'x', ']', 255}},
        {"%", {'%', 255}},
        {"%%s[1]", {'%', 128, 80, 255}},
        {"%s[3]", {255}},                     // only two substrings
        {"%s[99999999999999999999]", {255}},  // huge numbers do not wrap
        {"%s [ 2 ]", {128, 81, 255}},
        {"%d[1]%r[2]", {142, 80, 132, 81, 255}},
        {"%c[65]", {136, 65, 255}},
        {"%c[1]%c[254]", {136, 1, 136, 254, 255}},  // the range the device's byte carries
        {"%(c_151)", {151, 255}},
        {"%(C_200)", {200, 255}},
        {"%(c_152)", {'%', '(', 'c', '_', '1', '5', '2', ')', 255}},
        {"я", {255, 255}},
        {"", {255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tmpl);
        const Compiled r = CompileTemplate(cp(c.tmpl), ctx);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.bytes, c.bytes);
    }
}

// Texts whose bytes the device would read as something else are refused, naming the culprit;
// common typographic characters go as their plain look-alikes.
TEST_F(Fixture, CharactersAndValuesTheDeviceCannotCarry) {
    struct Refused {
        const char* tmpl;   // UTF-8
        const char* named;  // part of the message (UTF-8)
    };
    const Refused refused[] = {
        {"%c[255]", "%c[255]"},          // no character 256; FF would end the text
        {"%c[256]", "%c[256]"},          // low byte 0: 88 00 reads back as plain text
        {"%c[321]", "%c[321]"},          // the low eight bits are not the value asked for
        {"%c[ 3 2 1 ]", "%c[ 3 2 1 ]"},  // named as written
        {"%c[100000000001]", "%c[100000000001]"},  // read whole, however long
        {"%c[99999999999999999999999999]", "%c[99999999999999999999999999]"},
        {"a™b", "\"™\" (код 153)"},
        {"Ђ", "(код 128)"},
        {"x•", "(код 149)"},
        {"%(c_200)И", "(код 200)"},        // a letter on a code the catalogue defines
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.tmpl);
        const Compiled c = CompileTemplate(cp(r.tmpl), ctx);
        EXPECT_FALSE(c.ok);
        EXPECT_TRUE(c.bytes.empty());
        EXPECT_NE(c.problem.find(r.named), std::string::npos) << c.problem;
    }
    std::vector<CodeDefinition> lastCode{{255, "x"}};
    const Compiled c255 = CompileTemplate("%(c_255)", TemplateContext{&subs, &lastCode});
    EXPECT_FALSE(c255.ok);
    EXPECT_NE(c255.problem.find("255"), std::string::npos);

    const CompileCase replaced[] = {
        {"x“y”—z", {'x', '"', 'y', '"', '-', 'z', 255}},
        {"‘a’ – b…", {'\'', 'a', '\'', ' ', '-', ' ', 'b', '.', '.', '.', 255}},
        {"„a“ ‹b›", {'"', 'a', '"', ' ', '<', 'b', '>', 255}},
        {"«a»", {0xAB, 'a', 0xBB, 255}},  // no device code here: sent as they are
    };
    for (const auto& r : replaced) {
        SCOPED_TRACE(r.tmpl);
        const Compiled c = CompileTemplate(cp(r.tmpl), ctx);
        EXPECT_TRUE(c.ok) << c.problem;
        EXPECT_EQ(c.bytes, r.bytes);
    }
    // What is shown is what is sent.
    EXPECT_EQ(render("x“y”—z…"), "x\"y\"-z...");
    EXPECT_EQ(render("%c[255]%c[321]"), "");
}

// Any text that compiles decodes to a template that compiles to the same device entry.
TEST_F(Fixture, EveryCompiledTextSurvivesDecodingAndCompilingAgain) {
    setSubs({"A", "B", "C"});
    std::mt19937 rng(5);
    const std::string pieces[] = {"%s[1]", "%r[2]", "%d[3]", "%c[", "]", "%(", ")", "c_151",
                                  "insCmd", "%", "я", "Т", " ", "0", "255", "256"};
    int compiled = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string t;
        const int n = 1 + static_cast<int>(rng() % 12);
        for (int i = 0; i < n; ++i) {
            if (rng() % 3 == 0) t += static_cast<char>(1 + rng() % 255);
            else t += cp(pieces[rng() % (sizeof pieces / sizeof *pieces)]);
        }
        const Compiled c = CompileTemplate(t, ctx);
        if (!c.ok) continue;
        ++compiled;
        const Bytes entry = DeviceEntry(90, c);
        const std::string back = DecodeTemplate(Bytes(entry.begin() + 1, entry.end()), ctx);
        const Compiled again = CompileTemplate(back, ctx);
        ASSERT_TRUE(again.ok) << again.problem;
        ASSERT_EQ(DeviceEntry(90, again), entry) << toUtf8(t) << " -> " << toUtf8(back);
    }
    EXPECT_GT(compiled, 1000);
}

TEST_F(Fixture, ReferencesBeyondTheDeviceTableAreNotCompiled) {
    subs.assign(180, ItemRecord{});
    EXPECT_EQ(compile("%s[170]"), (Bytes{128, 249, 255}));
    EXPECT_EQ(compile("%s[171]"), (Bytes{255}));  // would need an identifier above 249
}

// ---- the length limit -----------------------------------------------------------------------

TEST_F(Fixture, TwoHundredCharactersYieldError) {
    const std::string ok(199, 'x'), bad(200, 'x');
    EXPECT_TRUE(CompileTemplate(ok, ctx).ok);
    EXPECT_EQ(CompileTemplate(ok, ctx).bytes.size(), 200u);
    EXPECT_FALSE(CompileTemplate(bad, ctx).ok);
    EXPECT_EQ(RenderTemplate(ok, 0, ctx), ok);
    EXPECT_EQ(RenderTemplate(bad, 0, ctx), "Error");
    // A substring that is too long shows "Error" where it is used.
    setSubs({std::string(200, 'y')});
    EXPECT_EQ(render("a%s[1]b"), "aErrorb");
}

// ---- rendering -------------------------------------------------------------------------------

TEST_F(Fixture, RenderSubstringsRestoreAndCharacters) {
    setSubs({"A", "B", "<%s[1]>"});
    EXPECT_EQ(render("x%r[1]y", 0), "xAy");
    EXPECT_EQ(render("x%r[1]y", 1), "xBy");
    EXPECT_EQ(render("x%r[3]y", 1), "xy");   // substring 4 does not exist
    EXPECT_EQ(render("%s[3]%d[2]%s[9]"), "<A>B");
    EXPECT_EQ(render("%c[254]"), "я");
    EXPECT_EQ(render("%c[64]"), "A");
    EXPECT_EQ(render("%(c_151)!"), "длинное тире!");
}

TEST_F(Fixture, SubstringCyclesStop) {
    setSubs({"a%s[2]", "b%s[1]"});
    const std::string r = render("%s[1]");
    EXPECT_FALSE(r.empty());
    EXPECT_EQ(r, "ab");  // each substring once: the way back to the first one shows nothing
    // A substring that refers to itself, and fan-out that would explode without a bound.
    setSubs({"%s[1]%s[1]%s[1]%s[1]%s[1]%s[1]%s[1]%s[1]%s[1]%s[1]%s[1]%s[1]%s[1]%r[1]x"});
    const std::string big = RenderTemplate("%s[1]", 1, ctx);
    EXPECT_FALSE(big.empty());
    EXPECT_LE(big.size(), kMaxRenderedLength);
}

TEST_F(Fixture, ChainsWithoutACycleRenderWhole) {
    // Substring k refers to substring k + 1: a chain of 40 references, no cycle.
    subs.assign(41, ItemRecord{});
    std::string expected;
    for (int k = 1; k <= 41; ++k) {
        subs[k - 1].text = std::string(1, static_cast<char>('A' + k % 26)) +
                           (k < 41 ? "%s[" + std::to_string(k + 1) + "]" : "");
        expected += static_cast<char>('A' + k % 26);
    }
    EXPECT_EQ(RenderTemplate("%s[1]", 0, ctx), expected);
    // A substring used twice at different places is no cycle either.
    setSubs({"%s[2]-%s[2]", "x%s[3]", "y"});
    EXPECT_EQ(render("%s[1]|%s[2]"), "xy-xy|xy");
    // Cycles are cut where the way leads back, wherever they start.
    setSubs({"1%s[2]", "2%s[3]", "3%s[1]"});
    EXPECT_EQ(render("%s[1]"), "123");
    EXPECT_EQ(render("%s[2]"), "231");
    // A doubling at every step would be 2^30 characters: only the output is bounded.
    subs.assign(31, ItemRecord{});
    for (int k = 1; k <= 30; ++k)
        subs[k - 1].text = "%s[" + std::to_string(k + 1) + "]%s[" + std::to_string(k + 1) + "]";
    subs[30].text = "z";
    const std::string huge = RenderTemplate("%s[1]", 0, ctx);
    EXPECT_EQ(huge.size(), kMaxRenderedLength);
    EXPECT_EQ(huge.find_first_not_of('z'), std::string::npos);
}

// ---- decoding and the device table entry ---------------------------------------------------------

TEST_F(Fixture, DeviceEntryMarksUcs2AndEscapesYa) {
    EXPECT_EQ(DeviceEntry(20, CompileTemplate(cp("Т%(insCmd)"), ctx)),
              (Bytes{20, 138, 0xD2, 139, 255}));
    EXPECT_EQ(DeviceEntry(21, CompileTemplate("abc", ctx)), (Bytes{21, 'a', 'b', 'c', 255}));
    EXPECT_EQ(DeviceEntry(22, CompileTemplate(cp("яa"), ctx)),
              (Bytes{22, 138, 136, 254, 'a', 255}));
    EXPECT_EQ(DecodeTemplate({136, 254, 'a', 255}, ctx), cp("яa"));
    EXPECT_EQ(DecodeTemplate({136, 65, 255}, ctx), "%c[65]");
    EXPECT_EQ(DecodeTemplate({151, 152, 255, 'z'}, ctx), "%(c_151)\x98");
}

TEST_F(Fixture, DecodingAnEntryAndCompilingAgainGivesTheSameBytes) {
    setSubs(std::initializer_list<std::string>{});
    subs.assign(130, ItemRecord{});
    const char* templates[] = {
        "Т%(insCmd)", "я", "яяя конец", "%c[254]", "%c[136]%c[1]", "abc %s[57]ю",
        "%s[120]x",   // argument byte 199 lies in the Cyrillic range: marked
        "%(ucs2)abc", "%(ucs2)Тест", "%(c_151) и %(c_200)", "%r[1]%d[2] %(insEvNum)",
        "100% готово %(", "%s[0] %q[1]",
        // A reference beyond the table is dropped and leaves the plain "%" before what reads
        // as a placeholder: it must still come back as a plain "%".
        "%%s[200](x%(insMin)",
    };
    for (const char* t : templates) {
        SCOPED_TRACE(t);
        const Compiled c = CompileTemplate(cp(t), ctx);
        ASSERT_TRUE(c.ok);
        const Bytes entry = DeviceEntry(85, c);
        // Reading by decoding the bytes after the identifier...
        const std::string viaDecode =
            DecodeTemplate(Bytes(entry.begin() + 1, entry.end()), ctx);
        EXPECT_EQ(DeviceEntry(85, CompileTemplate(viaDecode, ctx)), entry);
        // ... and through the parsed entry.
        Bytes withTail = entry;
        withTail.insert(withTail.end(), {90, 'q', 255});
        const ParsedEntry p = ParseDeviceEntry(withTail);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.identifier, 85);
        EXPECT_EQ(p.length, entry.size());
        EXPECT_EQ(DeviceEntry(p.identifier, p.compiled), entry);
        EXPECT_EQ(DeviceEntry(85, CompileTemplate(DecodeCompiled(p.compiled, ctx), ctx)), entry);
    }
}

TEST_F(Fixture, ParseDeviceEntryUndoesTheEscapes) {
    const ParsedEntry p = ParseDeviceEntry(Bytes{22, 138, 136, 254, 'a', 128, 136, 254, 255});
    ASSERT_TRUE(p.ok);
    EXPECT_TRUE(p.ucs2);
    // 136, 254 is "я"; after a substring code 136 is the argument and 254 a letter.
    EXPECT_EQ(p.compiled.bytes, (Bytes{255, 'a', 128, 136, 254, 255}));
    EXPECT_EQ(p.length, 9u);
}

TEST_F(Fixture, MalformedDeviceBytesAreReadSafely) {
    struct Case {
        Bytes bytes;
        bool ok;
        Bytes compiled;
    };
    const Case cases[] = {
        {{}, false, {}},
        {{20}, false, {}},
        {{20, 'a', 'b'}, false, {}},          // no terminator
        {{20, 128, 255}, true, {255}},        // argument cut off
        {{20, 'a', 136, 255}, true, {'a', 255}},
        {{20, 255}, true, {255}},
        {{20, 138, 255}, true, {138, 255}},   // a lone 138 is not a mark
    };
    for (const auto& c : cases) {
        const ParsedEntry p = ParseDeviceEntry(c.bytes);
        EXPECT_EQ(p.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(p.compiled.bytes, c.compiled);
        }
    }
    // Decoding never reads past the end and drops what cannot be meant.
    EXPECT_EQ(DecodeTemplate({'a', 128}, ctx), "a");
    EXPECT_EQ(DecodeTemplate({'a', 136}, ctx), "a");
    EXPECT_EQ(DecodeTemplate({'a', 142, 255, 'b'}, ctx), "a");
    EXPECT_EQ(DecodeTemplate({128, 12, 'x', 255}, ctx), "x");  // no substring below 1
    EXPECT_EQ(DecodeTemplate({'a', 'b'}, ctx), "ab");
    EXPECT_EQ(DecodeTemplate({}, ctx), "");
    EXPECT_EQ(DecodeTemplate({132, 80, 255}, TemplateContext{}), "%r[1]");
}

// ---- substring references ----------------------------------------------------------------------

TEST(SubstringReferences, FindAndRemove) {
    EXPECT_TRUE(ReferencesSubstring("x%s[3]", 3));
    EXPECT_TRUE(ReferencesSubstring("x%d[3]", 3));
    EXPECT_TRUE(ReferencesSubstring("x%r[3]", 3));
    EXPECT_TRUE(ReferencesSubstring("x%r[2]", 3));
    EXPECT_FALSE(ReferencesSubstring("x%s[2]%c[3]%r[4]", 3));
    EXPECT_FALSE(ReferencesSubstring("x%S[3]", 3));

    EXPECT_EQ(RemoveSubstringReferences("%s[1]%s[2]%s[3]%r[1]", 2), "%s[1]%s[2]");
    EXPECT_EQ(RemoveSubstringReferences("a%d[5]b%r[4]c%r[2]%(insCmd)%c[9]", 3),
              "a%d[4]b%r[3]c%(insCmd)%c[9]");
    EXPECT_EQ(RemoveSubstringReferences("% s [ 1 ] 50%", 2), "% s [ 1 ] 50%");
}

TEST(LengthCounter, CyrillicSelectsSeventy) {
    EXPECT_EQ(LengthCounter("abc"), "3:160");
    EXPECT_EQ(LengthCounter(toCp1251("абв")), "3:70");
    EXPECT_EQ(LengthCounter(toCp1251("ёx")), "2:70");
    EXPECT_EQ(LengthCounter(""), "0:160");
}

// ---- the check before programming ------------------------------------------------------------------

TEST(Unprogrammable, LongTemplatesAndOverfullListsAreNamed) {
    Configuration c;
    ItemRecord r;
    r.text = "ok";
    c.smsProfileTexts.assign(3, r);
    c.smsStrings.assign(2, r);
    c.smsSubstrings.assign(2, r);
    EXPECT_FALSE(FindUnprogrammableTemplate(c).has_value());

    c.smsStrings[1].text = std::string(199, 'x');
    EXPECT_FALSE(FindUnprogrammableTemplate(c).has_value());
    c.smsStrings[1].text = toCp1251("Тревога") + std::string(193, 'x');
    const auto msg = FindUnprogrammableTemplate(c);
    ASSERT_TRUE(msg.has_value());
    EXPECT_NE(msg->find("Строка 2 списка \"Sms сообщения\""), std::string::npos) << *msg;
    EXPECT_NE(msg->find("Тревога"), std::string::npos);  // the text, in UTF-8

    // A character the device would take for its code, and a value it cannot carry.
    c.smsStrings[1].text = toCp1251("a™b");
    const auto code = FindUnprogrammableTemplate(c);
    ASSERT_TRUE(code.has_value());
    EXPECT_NE(code->find("Строка 2 списка \"Sms сообщения\""), std::string::npos) << *code;
    EXPECT_NE(code->find("\"™\" (код 153)"), std::string::npos) << *code;
    c.smsStrings[1].text = "%c[300]";
    const auto value = FindUnprogrammableTemplate(c);
    ASSERT_TRUE(value.has_value());
    EXPECT_NE(value->find("%c[300]"), std::string::npos) << *value;

    c.smsStrings[1].text = "ok";
    c.smsSubstrings.assign(171, r);
    const auto full = FindUnprogrammableTemplate(c);
    ASSERT_TRUE(full.has_value());
    EXPECT_NE(full->find("Подстроки Sms сообщений"), std::string::npos) << *full;
}

}  // namespace
}  // namespace orl
