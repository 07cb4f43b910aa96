// Rules of the SMS texts editor: self-reference, deletion keeping references right, the length
// counter at the SMS limits, and the entries that cannot be programmed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/configuration.h"
#include "core/app/text.h"
#include "core/sms/sms_editor_rules.h"
#include "core/sms/template.h"
#include "tests/app/fixture_catalogue.h"

namespace orl {
namespace {

using namespace smsedit;

std::string cp(const std::string& utf8) { return toCp1251(utf8); }

std::vector<ItemRecord> items(std::initializer_list<std::string> texts) {
    std::vector<ItemRecord> out;
    for (const auto& t : texts) {
        ItemRecord r;
        r.text = cp(t);
        out.push_back(r);
    }
    return out;
}

struct SmsEditorRules : ::testing::Test {
    Configuration c;
    void SetUp() override {
        c.smsSubstrings = items({"A", "B", "C"});
        c.smsProfileTexts = items({"p1", "p2", "p3", "p4", "p5", "p6", "<%s[3]>", "p8"});
        c.smsStrings = items({"%s[1]%s[2]%s[3]%r[1]", "two", "three"});
        for (auto [a, b] : {std::pair{1, 2}, {2, 3}, {3, 0}, {0, 2}}) {
            EventRecord e;
            e.smsTextA() = a;
            e.smsTextB() = b;
            c.events.push_back(e);
        }
    }
    std::string text(Entry e) { return toUtf8(*templateOf(c, e)); }
};

TEST_F(SmsEditorRules, SectionsAndCaptions) {
    EXPECT_EQ(entryCount(c, Section::Substrings), 3);
    EXPECT_EQ(entryCount(c, Section::Head), 1);
    EXPECT_EQ(rowCaption(c, {Section::Substrings, 2}), "2: B");
    EXPECT_EQ(rowCaption(c, {Section::Head, 1}), "<%s[3]>");
    EXPECT_EQ(templateOf(c, {Section::Strings, 0}), nullptr);  // a header row
    EXPECT_EQ(templateOf(c, {Section::Strings, 4}), nullptr);
    c.smsProfileTexts.resize(6);
    EXPECT_EQ(entryCount(c, Section::Head), 0);
    EXPECT_EQ(templateOf(c, {Section::Head, 1}), nullptr);
}

TEST_F(SmsEditorRules, DirectSelfReferenceIsRefused) {
    struct Case { int k; const char* typed; bool taken; };
    const Case cases[] = {
        {3, "%s[3]", false},
        {3, "x%d[3]", false},
        {3, "%r[3]", false},
        {3, "%r[2]", false},     // reaches 3 in the restore text
        {3, "%s[2]", true},
        {3, "%r[4]", true},
        {3, "%c[3]", true},      // a character, not a reference
        {3, "%s[ 3 ]", false},   // blanks inside the brackets do not hide it
    };
    for (const auto& k : cases) {
        SetUp();
        EXPECT_EQ(applyTemplate(c, {Section::Substrings, k.k}, cp(k.typed)), k.taken) << k.typed;
        EXPECT_EQ(text({Section::Substrings, k.k}), k.taken ? k.typed : "C") << k.typed;
    }
    // Strings and the head may refer to any substring.
    EXPECT_TRUE(applyTemplate(c, {Section::Strings, 1}, cp("%s[1]")));
    EXPECT_TRUE(applyTemplate(c, {Section::Head, 1}, cp("%s[1]")));
    EXPECT_FALSE(applyTemplate(c, {Section::Strings, 9}, "x"));
}

TEST_F(SmsEditorRules, CyclesBetweenSubstringsStopRendering) {
    ASSERT_TRUE(applyTemplate(c, {Section::Substrings, 1}, "a%s[2]"));
    ASSERT_TRUE(applyTemplate(c, {Section::Substrings, 2}, "b%s[1]%s[1]"));
    const std::string shown = RenderTemplate("%s[1]", 0, TemplateContext::of(c));
    EXPECT_EQ(shown, "ab");  // the references back to substring 1 show nothing
}

TEST_F(SmsEditorRules, DeletingASubstringKeepsReferencesRight) {
    const auto current = remove(c, {Section::Substrings, 2});
    ASSERT_TRUE(current);
    EXPECT_EQ(*current, (Entry{Section::Substrings, 2}));
    EXPECT_EQ(entryCount(c, Section::Substrings), 2);
    EXPECT_EQ(text({Section::Substrings, 2}), "C");
    EXPECT_EQ(c.smsSubstrings[1].v[Item::SmsIdentifier], 81);
    EXPECT_EQ(text({Section::Strings, 1}), "%s[1]%s[2]");  // %s[2] and %r[1] go, %s[3] moves
    EXPECT_EQ(text({Section::Head, 1}), "<%s[2]>");         // the head follows too
    EXPECT_EQ(RenderTemplate(c.smsStrings[0].text, 0, TemplateContext::of(c)), "AC");
}

TEST_F(SmsEditorRules, DeletingAnSmsStringMovesTheEventsChoices) {
    const auto current = remove(c, {Section::Strings, 2});
    ASSERT_TRUE(current);
    EXPECT_EQ(current->index, 2);
    EXPECT_EQ(text({Section::Strings, 2}), "three");
    const std::pair<int, int> want[] = {{1, 0}, {0, 2}, {2, 0}, {0, 0}};
    for (std::size_t i = 0; i < c.events.size(); ++i) {
        EXPECT_EQ(c.events[i].smsTextA(), want[i].first) << i;
        EXPECT_EQ(c.events[i].smsTextB(), want[i].second) << i;
    }
    // The last one gone makes the one before it current; an empty section leaves the header.
    EXPECT_EQ(remove(c, {Section::Strings, 2})->index, 1);
    EXPECT_EQ(remove(c, {Section::Strings, 1})->index, 0);
    EXPECT_FALSE(remove(c, {Section::Head, 1}));  // the head is never deleted
    EXPECT_FALSE(remove(c, {Section::Substrings, 0}));
}

TEST_F(SmsEditorRules, AppendingRespectsTheDeviceAndSelfReference) {
    const auto added = append(c, Section::Substrings, "D%s[1]");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->index, 4);
    EXPECT_EQ(c.smsSubstrings.back().v[Item::SmsIdentifier], 83);
    EXPECT_FALSE(append(c, Section::Substrings, "%s[5]"));  // would refer to itself
    EXPECT_EQ(append(c, Section::Strings, "x")->index, 4);
    EXPECT_FALSE(append(c, Section::Head, "x"));
    c.smsStrings.resize(kMaxSmsStrings);
    EXPECT_FALSE(canAppend(c, Section::Strings));
    EXPECT_FALSE(append(c, Section::Strings, "x"));
}

TEST(SmsLengthCounter, EdgesOfTheSmsLimits) {
    // Rendered texts of exactly the limit and one more, in both character sets.
    struct Case { std::string text; const char* counter; };
    const std::string cyr = cp("Ж");
    const Case cases[] = {
        {std::string(160, 'a'), "160:160"},
        {std::string(161, 'a'), "161:160"},
        {std::string(69, 'a') + cyr, "70:70"},    // one Cyrillic letter switches to 70
        {std::string(70, 'a') + cyr, "71:70"},
        {cp("ё") + std::string(159, 'a'), "160:70"},
        {cp("Ё"), "1:70"},
        {"", "0:160"},
    };
    for (const auto& k : cases) EXPECT_EQ(LengthCounter(k.text), k.counter) << k.text.size();
    // A template's rendering counts the expanded substrings.
    Configuration c;
    c.smsSubstrings = items({std::string(80, 'a')});
    EXPECT_EQ(LengthCounter(RenderTemplate("%s[1]%s[1]", 0, TemplateContext::of(c))), "160:160");
    EXPECT_EQ(LengthCounter(RenderTemplate(cp("%s[1]ю"), 0, TemplateContext::of(c))), "81:70");
}

TEST_F(SmsEditorRules, EntriesThatCannotBeProgrammedAreFlagged) {
    EXPECT_FALSE(unprogrammable(c, {Section::Strings, 1}));
    ASSERT_TRUE(applyTemplate(c, {Section::Strings, 1}, std::string(199, 'x')));
    EXPECT_FALSE(unprogrammable(c, {Section::Strings, 1}));
    ASSERT_TRUE(applyTemplate(c, {Section::Strings, 1}, std::string(200, 'x')));
    EXPECT_TRUE(unprogrammable(c, {Section::Strings, 1}));
    EXPECT_TRUE(FindUnprogrammableTemplate(c));  // programming would refuse it as well
    ASSERT_TRUE(applyTemplate(c, {Section::Head, 1}, std::string(250, 'x')));
    EXPECT_TRUE(unprogrammable(c, {Section::Head, 1}));
    // The editor takes what is typed and says why the device cannot carry it.
    ASSERT_TRUE(applyTemplate(c, {Section::Strings, 1}, cp("%c[256]")));
    const auto value = unprogrammable(c, {Section::Strings, 1});
    ASSERT_TRUE(value);
    EXPECT_NE(value->find("%c[256]"), std::string::npos) << *value;
    ASSERT_TRUE(applyTemplate(c, {Section::Strings, 1}, cp("“a” — b")));
    EXPECT_FALSE(unprogrammable(c, {Section::Strings, 1}));  // sent as "a" - b

    c.smsSubstrings = items({});
    c.smsSubstrings.resize(kMaxSmsSubstrings + 1);
    EXPECT_FALSE(unprogrammable(c, {Section::Substrings, static_cast<int>(kMaxSmsSubstrings)}));
    EXPECT_TRUE(unprogrammable(c, {Section::Substrings, static_cast<int>(kMaxSmsSubstrings) + 1}));
}

TEST(SmsDefaults, ReloadDropsChoicesOfMissingStrings) {
    test::ScratchDir dir;
    const Catalogue cat = test::writeFixtureCatalogue(dir);
    Configuration c;
    NewConfiguration(c, cat);
    c.smsStrings = items({"1", "2", "3", "4"});
    c.smsSubstrings.clear();
    ASSERT_GE(c.events.size(), 2u);
    c.events[0].smsTextA() = 2;  // the catalogue has two strings
    c.events[1].smsTextA() = 4;
    c.events[1].smsTextB() = 1;
    loadDefaults(c, cat);
    ASSERT_EQ(c.smsStrings.size(), 2u);
    EXPECT_EQ(toUtf8(c.smsStrings[0].text), "Тревога");
    EXPECT_EQ(c.events[0].smsTextA(), 2);
    EXPECT_EQ(c.events[1].smsTextA(), 0);
    EXPECT_EQ(c.events[1].smsTextB(), 1);
    EXPECT_GE(c.smsProfileTexts.size(), 8u);
}

}  // namespace
}  // namespace orl
