// Catalogue readers: sequence rules, defaults, interval sets, events, operator profiles.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/app/text.h"
#include "core/catalogue/catalogue.h"
#include "tests/support/temp_dir.h"

namespace orl {
namespace {

using test::TempDir;

// A catalogue written from UTF-8 text (converted to cp1251, LF line ends turned into CRLF).
class CatalogueTest : public ::testing::Test {
protected:
    // Every make writes the same file name, so a second make in one test replaces the first
    // catalogue.
    TempDir dir;
    Catalogue make(const std::string& utf8) {
        std::string crlf;
        // Each LF gets a CR inserted before it, so "a\nb" becomes "a\r\nb" after the cp1251
        // conversion.
        for (char c : toCp1251(utf8)) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        return Catalogue(dir.write("VovOduv.ini", crlf));
    }
};

// Turns cp1251 results back into UTF-8 so the expectations can be written as ordinary literals.
std::string u(const std::string& cp1251) { return toUtf8(cp1251); }

// Traced: "12 34, 5" reads 12, skips " 34" up to the comma, then reads 5. "4294967296" saturates
// at 4294967295. Of nineteen numbers only the first seventeen are kept.
TEST(ParameterString, Elements) {
    struct Case { const char* text; std::vector<uint32_t> expected; } cases[] = {
        {"0, 000,00,000, 0,0, 0,0, 0", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"64, 130,01,002, 7,8, 1,2, 128", {64, 130, 1, 2, 7, 8, 1, 2, 128}},
        {"", {0}},
        {"5", {5}},
        {"5,", {5, 0}},
        {"1,,3", {1, 0, 3}},
        {"x, 12", {0, 0, 12}},          // "x" and "," both separate; no number reads as 0
        {"12 34, 5", {12, 5}},          // digits and blanks up to the separator are skipped
        {"1;2/3", {1, 2, 3}},           // any other character separates
        {"+5, 7", {5, 7}},              // a sign is part of a number, as "%u" reads it
        {"-5, 7", {4294967291u, 7}},    // ... and "-" counts modulo 2^32
        {"- 5", {0, 5}},                // a sign without digits is a separator
        {"1\t2, 3", {1, 2, 3}},         // only spaces go with the digits: a tab separates
        {"1,\t2", {1, 2}},              // white space before a number is skipped
        {"4294967296, 1", {4294967295u, 1}},
        {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseParameterString(c.text), c.expected) << c.text;

    ItemRecord r;
    r.v[0] = 99;
    // The seventeen kept elements land in v[1] to v[17], in order; the eighteenth is dropped.
    applyParameterString(r, "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18");
    EXPECT_EQ(r.v[0], 99);  // integer 0 is never touched
    EXPECT_EQ(r.v[1], 1);
    EXPECT_EQ(r.v[17], 17);
}

// Name6 is missing, so loading stops at Name5 and Name7 is never listed. The three pre-sized
// entries are replaced, not added to.
TEST_F(CatalogueTest, EventsStopAtTheFirstGap) {
    Catalogue cat = make(
        "[defEvent]\nName1=Тест\nEvent1=64, 602,01,002, 3,4, 5,6, 128\n"
        "Name2=B\nName3=C\nName4=D\nName5=E\nName7=G\n");
    std::vector<EventRecord> events(3);
    cat.loadEvents(events);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(u(events[0].name()), "Тест");
    // The nine comma-separated fields of Event1 map in order onto qualifier, code, group, zone,
    // the two SMS texts, the two nibbles and the extra value.
    EXPECT_EQ(events[0].qualifier(), 64);
    EXPECT_EQ(events[0].eventCode(), 602);
    EXPECT_EQ(events[0].group(), 1);
    EXPECT_EQ(events[0].zone(), 2);
    EXPECT_EQ(events[0].smsTextA(), 3);
    EXPECT_EQ(events[0].smsTextB(), 4);
    EXPECT_EQ(events[0].nibbleHigh(), 5);
    EXPECT_EQ(events[0].nibbleLow(), 6);
    EXPECT_EQ(events[0].extra(), 128);
    EXPECT_EQ(events[1].eventCode(), 0);  // Event2 missing: the default string
    EXPECT_EQ(cat.commonEventCount(), 5);
    // eventName reads by index whatever the gaps: index 6 finds Name7, while index 5 has no Name6
    // and falls back to a numbered name.
    EXPECT_EQ(u(cat.eventName(0)), "Тест");
    EXPECT_EQ(u(cat.eventName(6)), "G");
    EXPECT_EQ(u(cat.eventName(5)), "Событие 5");
}

// Thirty-one names are present, yet both the loader and the count stop at 29.
TEST_F(CatalogueTest, EventsAtMost29) {
    std::string text = "[defEvent]\n";
    for (int n = 1; n <= 31; ++n) text += "Name" + std::to_string(n) + "=E\n";
    Catalogue cat = make(text);
    std::vector<EventRecord> events;
    cat.loadEvents(events);
    EXPECT_EQ(events.size(), 29u);
    EXPECT_EQ(cat.commonEventCount(), 29);
}

// commonEvent takes a 1-based key number. With true it inserts at position number-1: Name2 goes to
// index 1 of the three-entry list. With false it appends to the end.
TEST_F(CatalogueTest, CommonEventAppendAndInsert) {
    Catalogue cat = make("[defEvent]\nName1=A\nEvent1=0, 601\nName2=B\nEvent2=0, 602\n");
    std::vector<EventRecord> events(3);
    for (auto& e : events) e.name() = "z";
    EXPECT_TRUE(cat.commonEvent(2, events, true));
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[1].name(), "B");
    EXPECT_EQ(events[1].eventCode(), 602);
    EXPECT_TRUE(cat.commonEvent(1, events, false));
    EXPECT_EQ(events.back().name(), "A");

    std::vector<EventRecord> few;
    // An insert position past the end of the empty list is clamped, giving one entry. Failed calls
    // for the absent Name3 and for number 0 leave the list unchanged.
    EXPECT_TRUE(cat.commonEvent(2, few, true));  // position clamped to the list's end
    EXPECT_EQ(few.size(), 1u);
    EXPECT_FALSE(cat.commonEvent(3, few, true));
    EXPECT_FALSE(cat.commonEvent(0, few, false));
    EXPECT_EQ(few.size(), 1u);
}

// SmsString skips the missing s_2 and still reads s_3. Identifiers follow the loaded order (20,
// 21), not the key numbers.
TEST_F(CatalogueTest, SmsListsSkipOrStop) {
    Catalogue cat = make(
        "[SmsString]\ns_1=один\ns_3=три\n"
        "[SmsSubString]\ns_2=два\ns_49=last\ns_50=beyond\n"
        "[SmsProfile]\ns_user=U\ns_1=p1\ns_3=p3\n");
    std::vector<ItemRecord> strings, subs, profile;
    cat.loadSmsStrings(strings);
    ASSERT_EQ(strings.size(), 2u);
    EXPECT_EQ(u(strings[1].text), "три");
    EXPECT_EQ(strings[0].v[Item::SmsIdentifier], 20);
    EXPECT_EQ(strings[1].v[Item::SmsIdentifier], 21);

    // SmsSubString also skips the missing s_1. It reads up to s_49, leaves s_50 out, and numbers
    // its entries from 80.
    cat.loadSmsSubstrings(subs);
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_EQ(subs[0].v[Item::SmsIdentifier], 80);
    EXPECT_EQ(subs[1].text, "last");

    // Eight built-in named texts come first, with s_user replacing the second. s_1 follows, and
    // the missing s_2 stops the list before s_3. Identifiers run 1 to 9 by position.
    cat.loadSmsProfile(profile);
    ASSERT_EQ(profile.size(), 9u);  // eight named texts, then s_1 only
    EXPECT_EQ(profile[0].text, "%(prfHSRL)");
    EXPECT_EQ(profile[1].text, "U");
    EXPECT_EQ(profile[6].text, "<%(insNumM),%(insNumC)>");
    EXPECT_EQ(profile[7].text, "<%(inscHours):%(inscMin):%(inscSec)>");
    EXPECT_EQ(profile[8].text, "p1");
    for (std::size_t k = 0; k < profile.size(); ++k)
        EXPECT_EQ(profile[k].v[Item::SmsIdentifier], static_cast<int>(k) + 1);
}

// Eight named texts plus s_1 to s_11 make 19, the top of the identifier range, so s_12 to s_30 are
// dropped.
TEST_F(CatalogueTest, SmsProfileKeepsToItsIdentifierRange) {
    std::string text = "[SmsProfile]\n";
    for (int k = 1; k <= 30; ++k) text += "s_" + std::to_string(k) + "=t\n";
    std::vector<ItemRecord> profile;
    make(text).loadSmsProfile(profile);
    EXPECT_EQ(profile.size(), 19u);
}

// c_153 is missing, so c_154 is not read. In [Command], Name3=null ends the list before Name4, and
// the missing Form2 reads as empty.
TEST_F(CatalogueTest, CodeDefinitionsAndCommands) {
    Catalogue cat = make(
        "[CodeDefine]\nc_151=<баланс>\nc_152=b\nc_154=d\n"
        "[Command]\nName1=Взять\nForm1=1*пароль\nName2=Снять\nName3=null\nName4=x\n"
        "[Control]\nName1=p1\nName2=p2\n");
    std::vector<CodeDefinition> codes;
    cat.loadCodeDefinitions(codes);
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes[0], (CodeDefinition{151, toCp1251("<баланс>")}));

    std::vector<CommandEntry> commandNames, controlNames;
    std::vector<ItemRecord> commands(5), special;
    cat.loadCommands(commandNames, commands, controlNames, special);
    ASSERT_EQ(commandNames.size(), 2u);
    EXPECT_EQ(u(commandNames[0].form), "1*пароль");
    EXPECT_EQ(commandNames[1].form, "");
    // The five pre-sized commands become two default records, one per loaded name. The special
    // list takes its size from the two [Control] names.
    EXPECT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], ItemRecord{});
    EXPECT_EQ(controlNames.size(), 2u);
    EXPECT_EQ(special.size(), 2u);
}

// The seven built-in reactions are always present. Name2 and Val2 replace the second one, with its
// four values landing in v[1] to v[4].
TEST_F(CatalogueTest, RelayReactionsDefaultsAndOverrides) {
    std::vector<ItemRecord> reactions;
    make("[RelayReaction]\nName2=Мигание\nVal2=3, 140, 2, 7\n").loadRelayReactions(reactions);
    ASSERT_EQ(reactions.size(), 7u);
    const char* names[7] = {"Вкл. непрерывно", "Мигание",  "Меандр 2", "Меандр 3",
                            "Меандр 4",        "Меандр 5", "Выкл."};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(u(reactions[i].text), names[i]);
    EXPECT_EQ(reactions[0].v[1], 1);
    EXPECT_EQ(reactions[0].v[2], 153);
    EXPECT_EQ(reactions[1].v[1], 3);
    EXPECT_EQ(reactions[1].v[2], 140);
    EXPECT_EQ(reactions[1].v[4], 7);
    EXPECT_EQ(reactions[4].v[1], 4);
    EXPECT_EQ(reactions[4].v[5], 20);
    EXPECT_EQ(reactions[6].v[2], 25);

    std::vector<ItemRecord> none;
    // Even with no file at all, the seven defaults come back.
    Catalogue(dir.path("missing.ini")).loadRelayReactions(none);
    EXPECT_EQ(none.size(), 7u);
}

TEST_F(CatalogueTest, IntervalSets) {
    Catalogue cat = make(
        "[IntervalDef1]\nName=Без значений\nType=1\n"
        "[IntervalDef2]\nName=Охрана\nType=7\n"
        "Val1=41,120\nVal1_Name=Норма\n"
        "Val2= 121 , 255\nVal2_NameGuard=Тревога\nVal2_Code=1\nVal2_CodeCont=2\n"
        "Val2_CodeGuard=64, 130\nVal2_CodeFire=3\n"
        "Val3=abc\nVal4=10\nVal5=200,100\nVal6=7,999\n"
        "[IntervalDef4]\nName=not reached\nVal1=0,1\n"
        "[IntervalCustom1]\nName=Свой\nVal1=0,10\nVal1_NameCont=a\nVal1_NameFire=f\n"
        "Val2=11,20\nVal3=21,30\nVal4=31,40\nVal5=41,50\nVal6=51,60\nVal7=61,70\nVal8=71,80\n"
        "Val9=81,90\n");
    // The two pre-sized entries are replaced. Defs and descriptions are filled in step, one pair
    // per set.
    std::vector<ItemRecord> defs(2);
    std::vector<IntervalDescription> descs;
    cat.loadIntervalSets(defs, descs);
    ASSERT_EQ(defs.size(), 3u);
    ASSERT_EQ(descs.size(), 3u);

    // The built-in set comes first.
    EXPECT_EQ(u(descs[0].name), "Шлейф отключен");
    EXPECT_EQ(descs[0].flags, 39);
    EXPECT_EQ(defs[0].v[Item::IntervalFlag], 0);
    EXPECT_EQ(defs[0].v[Item::IntervalCount], 1);
    EXPECT_EQ(defs[0].v[2], 0);
    EXPECT_EQ(defs[0].v[3], 255);
    // The built-in set's single range (0, 255) carries the name "Норма " with its trailing blank
    // and no parameters in every state.
    for (const auto& pair : descs[0].pairs[0]) {
        EXPECT_EQ(u(pair.name), "Норма ");
        EXPECT_EQ(pair.param, "");
    }

    // IntervalDef1 has no Val1 and is left out; IntervalDef2 follows; IntervalDef3 is missing.
    const auto& d = defs[1];
    const auto& desc = descs[1];
    EXPECT_EQ(u(desc.name), "Охрана");
    EXPECT_EQ(desc.flags, 16 + 2);  // Type counts as 1; Guard named
    EXPECT_EQ(d.v[Item::IntervalFlag], 1);
    EXPECT_EQ(d.v[Item::IntervalCount], 6);
    // Each value is stored as its start and then end minus start. For example 41,120 gives 41, 79;
    // the lone 10 gives 10, 245 (end taken as 255); 7,999 gives 7, 248 (end held to 255); 200,100
    // gives 200, 0.
    const int expected[12] = {41, 79, 121, 134, 255, 0, 10, 245, 200, 0, 7, 248};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(d.v[2 + i], expected[i]) << i;
    // A plain Val1_Name serves all three states, each with the default parameters.
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(u(desc.pairs[0][s].name), "Норма");
        EXPECT_EQ(desc.pairs[0][s].param, kDefaultIntervalParams);
    }
    // A state with no name of its own falls back to "Интервал k", k being the pair's index.
    EXPECT_EQ(u(desc.pairs[1][StateControl].name), "Интервал 1");
    EXPECT_EQ(u(desc.pairs[1][StateGuard].name), "Тревога");
    EXPECT_EQ(desc.pairs[1][StateControl].param, "2");
    EXPECT_EQ(desc.pairs[1][StateGuard].param, "64, 130");
    EXPECT_EQ(desc.pairs[1][StateFire].param, "3");
    EXPECT_EQ(u(desc.pairs[2][StateFire].name), "Интервал 2");

    // Custom sets follow; a ninth value is refused.
    EXPECT_EQ(u(descs[2].name), "Свой");
    // IntervalDef4 is not read because IntervalDef3 is missing. Custom sets come after the defined
    // ones and hold at most eight values: Val8's 71,80 gives 71 and 9, and Val9 is refused.
    EXPECT_EQ(descs[2].flags, 4 + 1);
    EXPECT_EQ(defs[2].v[Item::IntervalFlag], 0);
    EXPECT_EQ(defs[2].v[Item::IntervalCount], 8);
    EXPECT_EQ(defs[2].v[16], 71);
    EXPECT_EQ(defs[2].v[17], 9);
    // Pairs past IntervalDef2's six values stay empty.
    EXPECT_EQ(desc.pairs[7][0].name, "");
}

// Section 0 is replaced by the built-in "Другой", [3] has no Name and is skipped, and [5] with
// Name=null is left out, leaving numbers 0, 1, 2 and 4.
TEST_F(CatalogueTest, OperatorProfiles) {
    Catalogue cat = make(
        "[0]\nName=typed\nServNum=1\n"
        "[1]\nName=Первый\nServNum=+79001\nOutNum=*100#\nInbNum=Balance\n"
        "[2]\nName=Второй\n"
        "[3]\nServNum=+7\n"
        "[4]\nName=Четвёртый\n"
        "[5]\nName=null\n");
    auto list = cat.loadOperatorProfiles();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].number, 0);
    EXPECT_EQ(u(list[0].name), "Другой");
    EXPECT_EQ(list[1].number, 1);
    EXPECT_EQ(list[2].number, 2);
    EXPECT_EQ(list[3].number, 4);
    EXPECT_EQ(u(list[3].name), "Четвёртый");

    // Section "0" was erased and the checksum written.
    RecordingHost host;
    // Loading erased the hand-typed section 0 and wrote a fresh checksum, so the check passes.
    EXPECT_TRUE(cat.check(host));
    EXPECT_EQ(dir.read("VovOduv.ini").find("typed"), std::string::npos);

    auto numbers = cat.readProfileNumbers(1);
    EXPECT_EQ(numbers.servNum, "+79001");
    EXPECT_EQ(numbers.outNum, "*100#");
    EXPECT_EQ(numbers.inbNum, "Balance");
    // Numbers of an absent section read as empty.
    EXPECT_EQ(cat.readProfileNumbers(7).servNum, "");

    // writeProfile keeps the checksum valid after each write, so every later check still passes
    // without a message.
    ASSERT_TRUE(cat.writeProfile(0, toCp1251("Другой"), {"+7911", "*101#", "42"}));
    EXPECT_TRUE(cat.check(host));
    EXPECT_EQ(cat.readProfileNumbers(0).inbNum, "42");
    ASSERT_TRUE(cat.writeProfile(2, toCp1251("Второй"), {"+7922", "", ""}));
    EXPECT_TRUE(cat.check(host));
    EXPECT_EQ(cat.readProfileNumbers(2).servNum, "+7922");
    EXPECT_EQ(host.messages.size(), 0u);
    // A value that would break the file is refused and nothing is written.
    std::string before = dir.read("VovOduv.ini");
    // A name holding a line break and a section header is refused before anything is written.
    EXPECT_FALSE(cat.writeProfile(2, "x\r\n[1]", {"", "", ""}));
    EXPECT_EQ(dir.read("VovOduv.ini"), before);
}

// Inside a reading batch the readers share one reading of the file, yet a write through the
// catalogue is seen at once; outside a batch every reader sees the file as it is now.
TEST_F(CatalogueTest, ReadingBatchSeesItsOwnWritesAndEndsWithTheBatch) {
    Catalogue c = make("[1]\nName=Альфа\nServNum=100\n[defEvent]\nName1=Тревога\n");
    {
        // The batch lasts to the closing brace. Within it, reads come from one shared reading, yet
        // the profile and event writes show up at once.
        const Catalogue::ReadingBatch batch(c);
        EXPECT_EQ(c.readProfileNumbers(1).servNum, "100");
        EXPECT_EQ(c.commonEventCount(), 1);
        ASSERT_TRUE(c.writeProfile(1, toCp1251("Альфа"), {"200", "", ""}));
        EXPECT_EQ(c.readProfileNumbers(1).servNum, "200");
        ASSERT_TRUE(c.writeString("defEvent", "Name2", "x"));
        EXPECT_EQ(c.commonEventCount(), 2);
    }
    // Another program changes the file: the next reader sees it.
    dir.write("VovOduv.ini", "[1]\r\nServNum=300\r\n");
    // After the batch the file is read afresh: the new ServNum appears, and with no [defEvent] the
    // count drops to 0.
    EXPECT_EQ(c.readProfileNumbers(1).servNum, "300");
    EXPECT_EQ(c.commonEventCount(), 0);
}

TEST_F(CatalogueTest, MissingCatalogue) {
    Catalogue cat(dir.path("missing.ini"));
    // A missing file still yields the built-in operator profile, an emptied event list and the
    // built-in interval set, and none of these readers creates the file.
    auto list = cat.loadOperatorProfiles();
    ASSERT_EQ(list.size(), 1u);
    std::vector<EventRecord> events(2);
    cat.loadEvents(events);
    EXPECT_TRUE(events.empty());
    std::vector<ItemRecord> defs;
    std::vector<IntervalDescription> descs;
    cat.loadIntervalSets(defs, descs);
    EXPECT_EQ(defs.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir.path("missing.ini")));
}

TEST_F(CatalogueTest, LongValuesAreCut) {
    std::vector<ItemRecord> strings;
    // A 400-byte value is cut to 255 bytes.
    make("[SmsString]\ns_1=" + std::string(400, 'a') + "\n").loadSmsStrings(strings);
    ASSERT_EQ(strings.size(), 1u);
    EXPECT_EQ(strings[0].text.size(), 255u);
}

TEST(DefaultCataloguePath, BesideTheExecutable) {
    // The path is absolute and ends in VovOduv.ini.
    std::string path = defaultCataloguePath();
    EXPECT_EQ(std::filesystem::path(path).filename(), "VovOduv.ini");
    EXPECT_TRUE(std::filesystem::path(path).is_absolute());
}

}  // namespace
}  // namespace orl
