// The settings file: round trip, the older kinds, refused files, failed writes.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "tests/support/model_expect.h"
#include "core/app/configuration.h"
#include "core/app/settings_file.h"
#include "core/app/text.h"
#include "fixture_catalogue.h"

namespace orl {
namespace {

using test::ScratchDir;

// Turns the model's cp1251 bytes back into UTF-8 so the expectations below can be written as UTF-8
// literals in the source.
std::string u(const std::string& cp1251) { return toUtf8(cp1251); }

// Every field the settings file stores.
void expectSameStoredModel(const Configuration& a, const Configuration& b) {
    // The general block is compared as raw bytes, so any byte the reader places at the wrong
    // offset shows up. filled() gives every byte a distinct pattern for exactly this.
    EXPECT_EQ(std::memcmp(&a.general, &b.general, sizeof(GeneralBlock)), 0);
    test::expectSameNumbersAndArrays(a, b);
    EXPECT_EQ(a.spareCode, b.spareCode);
    EXPECT_EQ(a.programmedStamp, b.programmedStamp);
    EXPECT_EQ(a.intervalDescriptions, b.intervalDescriptions);
    EXPECT_EQ(a.relayEvents, b.relayEvents);
    EXPECT_EQ(a.relayReactions, b.relayReactions);
    EXPECT_EQ(a.events, b.events);
    EXPECT_EQ(a.smsProfileTexts, b.smsProfileTexts);
    EXPECT_EQ(a.smsSubstrings, b.smsSubstrings);
    EXPECT_EQ(a.smsStrings, b.smsStrings);
    EXPECT_EQ(a.users, b.users);
    EXPECT_EQ(a.commands, b.commands);
    EXPECT_EQ(a.specialCommands, b.specialCommands);
    EXPECT_EQ(a.timeEntries, b.timeEntries);
}

// Builds a record whose integer i is seed * 100 + i. Index 17 (when kInts exceeds 17) gets 70000
// taken off, so at least one value is negative and needs more than 16 bits; for seed 1 that is 117
// - 70000 = -69883. The text is stored in cp1251, as the model keeps it.
ItemRecord item(int seed, const std::string& text) {
    ItemRecord r;
    for (int i = 0; i < ItemRecord::kInts; ++i) r.v[i] = seed * 100 + i - (i == 17 ? 70000 : 0);
    r.text = toCp1251(text);
    return r;
}

// Each test gets its own scratch folder, a catalogue written into it, and a host that records
// every message. The loader and saver report through that host instead of returning text.
class SettingsFileTest : public ::testing::Test {
protected:
    ScratchDir dir;
    // Declared after dir on purpose: default member initialisers run in declaration order, so the
    // folder must exist before the catalogue is written into it.
    Catalogue cat = test::writeFixtureCatalogue(dir);
    RecordingHost host;

    Configuration fresh() {
        Configuration c;
        NewConfiguration(c, cat);
        return c;
    }

    // A model with every list filled and every field away from its default.
    Configuration filled() {
        Configuration c = fresh();
        // Byte i becomes i * 7 + 3, taken modulo 256 (byte 0 is 3, byte 1 is 10, byte 37 is 262 -
        // 256 = 6). Neighbouring bytes differ, so a field read one byte off fails the comparison.
        auto* raw = reinterpret_cast<uint8_t*>(&c.general);
        for (std::size_t i = 0; i < sizeof(GeneralBlock); ++i) raw[i] = uint8_t(i * 7 + 3);
        // Keep the zone indices meaningful for the loader's common-event completion.
        Configuration d = fresh();
        // Four bytes of each zone-index array are copied back from a fresh model; the patterned
        // values would otherwise point the loader's completion at events that do not exist.
        std::memcpy(c.general.zoneEventIndex, d.general.zoneEventIndex, 4);
        std::memcpy(c.general.zoneFirstIntervalEvent, d.general.zoneFirstIntervalEvent, 4);
        c.ownNumber = "+79001234567";
        c.smsCentreNumber = "+79000000001";
        c.balanceOutNumber = "*100#";
        c.balanceInNumber = "111";
        for (int i = 0; i < 8; ++i) c.remotePhones[i] = "8900" + std::to_string(i);
        c.simPin = "1234";
        c.spareCode = "87654321";
        c.deviceAddress = "0042";
        c.cusdForwardNumber = "+7999";
        c.programmedStamp = toCp1251("12.03.2024 10:15 Считано");
        // 0x80, 0x9F and 0xFF are included so bytes with the high bit set must survive the round
        // trip unsigned.
        c.remotePhoneModes = {1, 2, 3, 0x80, 0x81, 0x9F, 0, 0xFF};
        c.zoneLatchRearm = {0, 0xC1, 0x5D, 255, 1, 2, 3, 4};
        c.relayWorkLimit = {6, 12};
        c.indicationFlags = 0x5A;
        // Eight destinations is the most the loader accepts. Destination d gets d % 3 + 1 phones
        // (1, 2, 3, 1, 2, 3, 1, 2), so phone lists of several lengths follow one another in the
        // file.
        for (int d = 0; d < 8; ++d) {
            Destination dest;
            dest.number = d + 1;
            dest.deliveryLimit = d;
            dest.confirmWait = 30 + d;
            dest.flags = 0x88 ^ d;
            dest.name = toCp1251("Адресат") + std::to_string(d + 1);
            for (int p = 0; p < d % 3 + 1; ++p) {
                Phone ph;
                ph.number = p + 1;
                ph.formats = 0x31 + p;
                ph.options = 0xF0 | p;
                ph.name = toCp1251("Телефон ") + std::to_string(p + 1);
                ph.phoneNumber = "8912" + std::to_string(d * 10 + p);
                ph.gsmPrefix = "8";
                ph.linePrefix = "9p";
                dest.phones.push_back(ph);
            }
            c.destinations.push_back(dest);
        }
        // One definition with empty text. The extra description is appended after whatever the
        // catalogue put there, so a loaded list of the wrong length fails the comparison.
        c.intervalDefs.push_back(item(1, ""));
        IntervalDescription extra;
        extra.flags = 0x41;
        extra.name = toCp1251("Считанный");
        for (int v = 0; v < 8; ++v)
            for (int s = 0; s < 3; ++s)
                extra.pairs[v][s] = {toCp1251("Имя ") + std::to_string(v * 3 + s),
                                     std::to_string(v) + ", 1"};
        c.intervalDescriptions.push_back(extra);
        // Two relays by five groups. Group g of relay r gets (r * 5 + g) % 3 + 1 entries; for
        // example, r = 1 and g = 2 gives 7 % 3 + 1 = 2 entries. Each entry is {k, 20 + g, 0x80 |
        // k, r + g}, so every field differs between lists.
        for (int r = 0; r < 2; ++r)
            for (int g = 0; g < 5; ++g)
                for (int k = 0; k <= (r * 5 + g) % 3; ++k)
                    c.relayEvents[r][g].push_back({k, 20 + g, 0x80 | k, r + g});
        c.relayReactions.push_back(item(2, "Своя"));
        // Sets the extra field of every event the catalogue produced, so each event record carries
        // a value different from its default.
        for (auto& e : c.events) e.extra() = 0xA5;
        c.smsProfileTexts.push_back(item(3, "%(prfUser)"));
        c.smsSubstrings.push_back(item(4, "подстрока"));
        c.smsStrings.push_back(item(5, "строка"));
        UserRecord user;
        // One user with a key of six bytes 0x10 to 0x15 and a password, covering every accessor
        // the user record has.
        user.slot() = 1;
        user.attributes() = 0;
        user.hasKey() = 1;
        for (int i = 0; i < 6; ++i) user.keyByte(i) = 0x10 + i;
        user.password() = "123456";
        c.users.push_back(user);
        // Indexing commands[1], commands[2] and specialCommands[0] relies on the fixture catalogue
        // giving a fresh model three commands and two special commands, as the completion tests
        // confirm.
        c.commands[1].v[Item::CommandMask] = 0xC0;
        c.commands[2].text = "777";
        c.specialCommands[0].v[Item::CommandMask] = 0x01;
        c.timeEntries.push_back(item(6, ""));
        c.timeEntries.push_back(item(7, "x"));
        return c;
    }

    // A model the loader must leave alone when it refuses a file.
    Configuration previous() {
        Configuration c = fresh();
        c.ownNumber = "OLD";
        c.fileName = "previous.dat";
        c.events.resize(2);
        return c;
    }
    void expectUnchanged(const Configuration& c) {
        EXPECT_EQ(c.ownNumber, "OLD");
        EXPECT_EQ(c.fileName, "previous.dat");
        EXPECT_EQ(c.events.size(), 2u);
    }

    // Takes the model by value, so the file name SaveSettingsFile records stays in the copy and
    // the caller's model is not touched. It returns the bytes written.
    std::string saved(Configuration c, const std::string& name = "saved.dat") {
        EXPECT_TRUE(SaveSettingsFile(c, dir.path(name), host));
        return dir.read(name);
    }
    // Clears the recorded messages first, so each assertion sees only this load's messages. Then
    // it writes the bytes under the given name and loads them with the fixture catalogue.
    bool load(Configuration& c, const std::string& bytes, const std::string& name = "in.dat") {
        host.messages.clear();
        return LoadSettingsFile(c, dir.write(name, bytes), cat, host);
    }
};

// Round trip through the writer and the reader, starting from a model with every list filled.
TEST_F(SettingsFileTest, RoundTripOfAFullModel) {
    Configuration c = filled();
    std::string bytes = saved(c);
    ASSERT_TRUE(host.messages.empty());
    // The file opens with a length byte 7, the text Ver 3.1 and a version byte 1: nine bytes. It
    // closes with the length-prefixed _block4 and the indication flags, which filled() set to
    // 0x5A.
    EXPECT_EQ(bytes.substr(0, 9), std::string("\x07Ver 3.1\x01", 9));
    EXPECT_EQ(bytes.substr(bytes.size() - 9), std::string("\x07_block4\x5A", 9));

    Configuration back = previous();
    ASSERT_TRUE(load(back, bytes));
    EXPECT_TRUE(host.messages.empty());
    expectSameStoredModel(c, back);
    EXPECT_EQ(back.fileName, dir.path("in.dat"));
    // A successful load marks the events for rebuilding, even when nothing in them changed.
    EXPECT_TRUE(back.eventsNeedRebuild);

    // Saving the loaded model gives the same bytes.
    EXPECT_EQ(saved(back, "again.dat"), bytes);
}

// Byte-level builder of a settings file written by hand from the documented layout, so the
// reader's field order is checked independently of the writer.
struct HandFile {
    // The file as it is being built; every helper appends to it and returns *this so calls can be
    // chained.
    std::string b;
    HandFile& byte(int v) { b += static_cast<char>(v); return *this; }
    // Appends the four bytes of v in the machine's byte order, as the writer is expected to lay
    // them out.
    HandFile& i32(int32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); return *this; }
    // A string is one length byte followed by its bytes, so this builder is good only for strings
    // shorter than 256 bytes.
    HandFile& str(const std::string& s) { byte(static_cast<int>(s.size())); b += s; return *this; }
    // An item list of one record: integer i = tag * 100 + i, the string `text`.
    HandFile& oneItem(int tag, const std::string& text) {
        // Count byte 1, then kInts integers tagged with tag * 100 + i, then the text. The tag
        // shows which list a record landed in.
        byte(1);
        for (int i = 0; i < ItemRecord::kInts; ++i) i32(tag * 100 + i);
        return str(text);
    }
};

TEST_F(SettingsFileTest, HandWrittenFileFollowsTheDocumentedLayout) {
    ScratchDir other;
    // A catalogue with zero common events, so the loader adds nothing and the events list keeps
    // only the single hand-written record.
    Catalogue noEvents = test::writeFixtureCatalogue(other, 0);  // nothing to complete
    HandFile f;
    f.str("Ver 3.1").byte(1);
    // The general block is 104 bytes. Only the offsets set below are checked; the trailing
    // comments name the field each offset must land in.
    std::string general(104, '\0');
    general[0] = '\x81';   // testPeriod1
    general[9] = 45;       // lineCheckPeriod
    general[13] = 0x10;    // gsmFlags
    general[16] = 3;       // operatorProfile (i32)
    general[20] = 4;       // nextDestinationNumber
    general[70] = 0x05;    // zoneMode of zone 1
    general[101] = 7;      // zoneIntervalDef of zone 4
    general[103] = 1;      // relayType of relay 2
    f.b += general;
    // The fifteen top-level strings in file order: own number, SMS centre, balance out, balance
    // in, eight remote phones, SIM PIN, spare code, device address.
    f.str("1").str("22").str("").str("4444");
    for (int i = 0; i < 8; ++i) f.str("r" + std::to_string(i));
    f.str("12").str("sp").str("0042");
    // The count of destinations, then the count of that destination's phones, then its number,
    // delivery limit, confirmation wait, flags and name.
    f.byte(1).byte(1).i32(5).i32(2).i32(40).i32(0x81).str("D");  // one destination, one phone
    // One phone: number, formats and options as integers, then name, phone number, GSM prefix and
    // line prefix as strings.
    f.i32(7).i32(0x31).i32(0xF3).str("P").str("8").str("9").str("0");
    f.oneItem(1, "I");                                            // intervalDefs
    // Ten event lists, one per group: relay 1's five groups, then relay 2's five. List 0 is
    // relayEvents[0][0] and list 6 is relayEvents[1][1]; each entry is four integers.
    for (int list = 0; list < 10; ++list) {                       // relay 1 then relay 2
        if (list == 0) f.byte(1).i32(0).i32(21).i32(0x82).i32(3);
        else if (list == 6) f.byte(1).i32(0).i32(22).i32(1).i32(9);
        else f.byte(0);
    }
    // The remaining item lists in reader order, tagged 2 to 10: relay reactions, events, SMS
    // profile texts, SMS substrings, SMS strings, users, commands, special commands, time entries.
    f.oneItem(2, "R").oneItem(3, "E").oneItem(4, "P1").oneItem(5, "S2").oneItem(6, "S3");
    f.oneItem(7, "U").oneItem(8, "C").oneItem(9, "X").oneItem(10, "T");
    // Block 1 holds one description (flags 6, name N, then 8 by 3 name and parameter pairs),
    // followed by the programmed stamp.
    f.str("_block1").byte(1).i32(6).str("N");
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 3; ++j) f.str("n" + std::to_string(i) + std::to_string(j)).str("p");
    f.str("ST");
    f.str("_block2");
    // Block 2 is sixteen bare bytes: the eight remote-phone modes (1 to 8), then the eight zone
    // latch rearm values (9 to 16).
    for (int i = 1; i <= 16; ++i) f.byte(i);
    // Block 3 holds the two relay work limits, then the CUSD forward number.
    f.str("_block3").byte(4).byte(5).str("cusd");
    f.str("_block4").byte(0x3C);

    Configuration c = previous();
    host.messages.clear();
    ASSERT_TRUE(LoadSettingsFile(c, dir.write("hand.dat", f.b), noEvents, host))
        << (host.messages.empty() ? "" : host.messages[0].text);
    const GeneralBlock& g = c.general;
    EXPECT_EQ(g.testPeriod1, 0x81);
    EXPECT_EQ(g.lineCheckPeriod, 45);
    EXPECT_EQ(g.gsmFlags, 0x10);
    EXPECT_EQ(g.operatorProfile, 3);
    EXPECT_EQ(g.nextDestinationNumber, 4);
    EXPECT_EQ(g.zoneMode[0], 0x05);
    EXPECT_EQ(g.zoneIntervalDef[3], 7);
    EXPECT_EQ(g.relayType[1], 1);
    EXPECT_EQ(c.ownNumber, "1");
    EXPECT_EQ(c.smsCentreNumber, "22");
    EXPECT_EQ(c.balanceOutNumber, "");
    EXPECT_EQ(c.balanceInNumber, "4444");
    EXPECT_EQ(c.remotePhones[7], "r7");
    EXPECT_EQ(c.simPin, "12");
    EXPECT_EQ(c.spareCode, "sp");
    EXPECT_EQ(c.deviceAddress, "0042");
    ASSERT_EQ(c.destinations.size(), 1u);
    const Destination& d = c.destinations[0];
    EXPECT_EQ(std::tie(d.number, d.deliveryLimit, d.confirmWait, d.flags, d.name),
              std::make_tuple(5, 2, 40, 0x81, std::string("D")));
    ASSERT_EQ(d.phones.size(), 1u);
    const Phone& p = d.phones[0];
    EXPECT_EQ(std::tie(p.number, p.formats, p.options), std::make_tuple(7, 0x31, 0xF3));
    EXPECT_EQ(std::tie(p.name, p.phoneNumber, p.gsmPrefix, p.linePrefix),
              std::make_tuple(std::string("P"), std::string("8"), std::string("9"),
                              std::string("0")));
    auto tagged = [](const ItemRecord& r, int tag, const std::string& text) {
        for (int i = 0; i < ItemRecord::kInts; ++i)
            if (r.v[i] != tag * 100 + i) return false;
        return r.text == text;
    };
    ASSERT_EQ(c.intervalDefs.size(), 1u);
    EXPECT_TRUE(tagged(c.intervalDefs[0], 1, "I"));
    EXPECT_EQ(c.relayEvents[0][0], (std::vector<RelayEventEntry>{{0, 21, 0x82, 3}}));
    EXPECT_EQ(c.relayEvents[1][1], (std::vector<RelayEventEntry>{{0, 22, 1, 9}}));
    EXPECT_TRUE(c.relayEvents[0][1].empty() && c.relayEvents[1][0].empty());
    ASSERT_EQ(c.relayReactions.size(), 1u);
    EXPECT_TRUE(tagged(c.relayReactions[0], 2, "R"));
    ASSERT_EQ(c.events.size(), 1u);
    EXPECT_TRUE(tagged(c.events[0], 3, "E"));
    ASSERT_EQ(c.smsProfileTexts.size(), 1u);
    EXPECT_TRUE(tagged(c.smsProfileTexts[0], 4, "P1"));
    ASSERT_EQ(c.smsSubstrings.size(), 1u);
    EXPECT_TRUE(tagged(c.smsSubstrings[0], 5, "S2"));
    ASSERT_EQ(c.smsStrings.size(), 1u);
    EXPECT_TRUE(tagged(c.smsStrings[0], 6, "S3"));
    ASSERT_EQ(c.users.size(), 1u);
    EXPECT_TRUE(tagged(c.users[0], 7, "U"));
    // The file held one command, and the loader topped the list up with empty records to the
    // catalogue's three; special commands likewise go from one to two.
    ASSERT_EQ(c.commands.size(), 3u);  // topped up to the catalogue's three
    EXPECT_TRUE(tagged(c.commands[0], 8, "C"));
    EXPECT_EQ(c.commands[2], ItemRecord{});
    ASSERT_EQ(c.specialCommands.size(), 2u);
    EXPECT_TRUE(tagged(c.specialCommands[0], 9, "X"));
    ASSERT_EQ(c.timeEntries.size(), 1u);
    EXPECT_TRUE(tagged(c.timeEntries[0], 10, "T"));
    ASSERT_EQ(c.intervalDescriptions.size(), 1u);
    EXPECT_EQ(c.intervalDescriptions[0].flags, 6);
    EXPECT_EQ(c.intervalDescriptions[0].name, "N");
    EXPECT_EQ(c.intervalDescriptions[0].pairs[0][2].name, "n02");
    EXPECT_EQ(c.intervalDescriptions[0].pairs[7][1].name, "n71");
    EXPECT_EQ(c.programmedStamp, "ST");
    EXPECT_EQ(c.remotePhoneModes, (std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(c.zoneLatchRearm, (std::array<uint8_t, 8>{9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(c.relayWorkLimit, (std::array<uint8_t, 2>{4, 5}));
    EXPECT_EQ(c.cusdForwardNumber, "cusd");
    EXPECT_EQ(c.indicationFlags, 0x3C);
    EXPECT_EQ(c.fileName, dir.path("hand.dat"));

    // And the writer puts every field back where the hand put it (the top-up taken away).
    c.commands.resize(1);
    c.specialCommands.resize(1);
    EXPECT_TRUE(saved(c, "again.dat") == f.b);
}

// Saving records the path as the model's file name. A second save over the existing file must
// succeed too, and afterwards the folder holds only a.txt besides the file already there, so
// nothing temporary is left behind.
TEST_F(SettingsFileTest, SavingSetsTheFileNameAndLeavesNoTemporaryFiles) {
    Configuration c = fresh();
    ASSERT_TRUE(SaveSettingsFile(c, dir.path("a.txt"), host));
    EXPECT_EQ(c.fileName, dir.path("a.txt"));  // another extension is kept as it is
    ASSERT_TRUE(SaveSettingsFile(c, dir.path("a.txt"), host));  // over an existing file
    auto files = dir.files();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"VovOduv.ini", "a.txt"}));
}

TEST_F(SettingsFileTest, FileOfTheEarliestKindHasNoMarker) {
    Configuration c = filled();
    // Dropping the nine header bytes gives a file with no version marker, and it must still load
    // to the same model.
    std::string bytes = saved(c).substr(9);
    Configuration back = previous();
    ASSERT_TRUE(load(back, bytes));
    expectSameStoredModel(c, back);
}

TEST_F(SettingsFileTest, NewerVersionIsRefusedAndKeepsTheModel) {
    std::string bytes = saved(filled());
    // Byte 8 is the version byte after the Ver 3.1 marker; 2 is newer than the 1 this reader
    // knows, so the load is refused.
    bytes[8] = 2;
    Configuration c = previous();
    EXPECT_FALSE(load(c, bytes));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0],
              (Message{MessageKind::Error, "Ошибка", "Обновите программное обеспечение"}));
    expectUnchanged(c);
}

TEST_F(SettingsFileTest, FileWithoutBlock4IsRefusedAndKeepsTheModel) {
    std::string bytes = saved(filled());
    // Removing the last nine bytes takes away the _block4 section, and the loader refuses such a
    // file.
    bytes.resize(bytes.size() - 9);
    Configuration c = previous();
    EXPECT_FALSE(load(c, bytes));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0],
              (Message{MessageKind::Error, "Ошибка",
                       "Невозможно открыть файл созданный в конфигураторе КЕДР исп5."}));
    expectUnchanged(c);
}

TEST_F(SettingsFileTest, FileWithoutBlock1GetsDefaultDescriptions) {
    Configuration c = fresh();
    c.intervalDefs.push_back(item(1, ""));
    c.intervalDefs.push_back(item(2, ""));
    // Six descriptions, the catalogue's, for eight definitions: the last two definitions have
    // none.
    c.intervalDescriptions.resize(6);  // the catalogue's; two definitions lack one
    c.programmedStamp = "stamp";
    std::string bytes = saved(c);
    // Both searches include the length byte 7, so they match the section markers and not an
    // arbitrary _block text. Erasing up to block 2 removes block 1's descriptions and the
    // programmed stamp stored after them.
    std::size_t from = bytes.find("\x07_block1");
    std::size_t to = bytes.find("\x07_block2");
    ASSERT_NE(from, std::string::npos);
    bytes.erase(from, to - from);

    Configuration back = previous();
    ASSERT_TRUE(load(back, bytes)) << (host.messages.empty() ? "" : host.messages[0].text);
    // With block 1 gone the loader builds defaults: the six saved descriptions come back as they
    // were and are read from elsewhere, while descriptions 6 and 7 are generated with flags 6,
    // name Описание k, and every pair named Интервал v with one fixed parameter string.
    ASSERT_EQ(back.intervalDescriptions.size(), 8u);
    EXPECT_EQ(back.intervalDescriptions[5], c.intervalDescriptions[5]);
    for (int k : {6, 7}) {
        const IntervalDescription& d = back.intervalDescriptions[k];
        EXPECT_EQ(d.flags, 6);
        EXPECT_EQ(u(d.name), "Описание " + std::to_string(k));
        for (int v = 0; v < 8; ++v)
            for (int s = 0; s < 3; ++s) {
                EXPECT_EQ(u(d.pairs[v][s].name), "Интервал " + std::to_string(v));
                EXPECT_EQ(d.pairs[v][s].param, "0, 000,00,000, 16,16, 0,0, 0");
            }
    }
    // The stamp lived in the erased block, so it loads empty; block 2, which follows, is still
    // read.
    EXPECT_EQ(back.programmedStamp, "");
    EXPECT_EQ(back.remotePhoneModes, c.remotePhoneModes);
}

TEST_F(SettingsFileTest, MissingCommonEventsAndCommandsAreCompleted) {
    // Written with a catalogue of one common event and before commands existed.
    ScratchDir other;
    // A catalogue with one common event. The model is saved with no commands and one special
    // command, then loaded with the fuller fixture catalogue.
    Catalogue older = test::writeFixtureCatalogue(other, 1);
    Configuration c;
    NewConfiguration(c, older);
    c.commands.clear();
    c.specialCommands.resize(1);
    std::string bytes = saved(c);

    Configuration back = previous();
    ASSERT_TRUE(load(back, bytes));
    Configuration now = fresh();
    // Loading completes the events and the four zones' event indices to exactly what a fresh model
    // from the current catalogue holds. The commands are padded to three empty records and the
    // special commands to two.
    EXPECT_EQ(back.events, now.events);
    for (int z = 0; z < 4; ++z) {
        EXPECT_EQ(back.general.zoneEventIndex[z], now.general.zoneEventIndex[z]);
        EXPECT_EQ(back.general.zoneFirstIntervalEvent[z], now.general.zoneFirstIntervalEvent[z]);
    }
    ASSERT_EQ(back.commands.size(), 3u);
    for (const auto& r : back.commands) EXPECT_EQ(r, ItemRecord{});
    EXPECT_EQ(back.specialCommands.size(), 2u);
}

TEST_F(SettingsFileTest, FileCutAtAnyLengthIsRefusedAndKeepsTheModel) {
    Configuration c = fresh();
    // One destination with one phone and a non-empty stamp, so every section of the file has bytes
    // and each cut lands somewhere different.
    c.destinations.push_back(Destination{});
    c.destinations[0].phones.resize(1);
    c.programmedStamp = "x";
    const std::string bytes = saved(c);
    const Configuration before = previous();
    // Every length from 0 up to one byte short of the file must be refused with exactly one Error
    // captioned Ошибка, leaving the model untouched. The loop stops at the first failing length so
    // it does not report hundreds.
    for (std::size_t len = 0; len < bytes.size(); ++len) {
        Configuration old = before;
        // A new file each time: rewriting one in place makes the file system flush it.
        const std::string name = "cut" + std::to_string(len) + ".dat";
        EXPECT_FALSE(load(old, bytes.substr(0, len), name)) << len;
        std::filesystem::remove(dir.path(name));
        ASSERT_EQ(host.messages.size(), 1u) << len;
        EXPECT_EQ(host.messages[0].kind, MessageKind::Error);
        EXPECT_EQ(host.messages[0].caption, "Ошибка");
        expectUnchanged(old);
        if (HasFailure()) break;
    }
}

TEST_F(SettingsFileTest, ImpossibleCountsAreRefused) {
    Configuration c = fresh();
    // With the lists before the users empty, the offsets are known.
    c.destinations.clear();
    c.intervalDefs.clear();
    c.relayReactions.clear();
    c.events.clear();
    c.smsProfileTexts.clear();
    c.smsSubstrings.clear();
    c.smsStrings.clear();
    const std::string bytes = saved(c);
    // The destination count follows the nine header bytes, the 104-byte general block, the fifteen
    // string length bytes, and the 8 + 4 bytes of text in the fresh model's non-empty strings.
    const std::size_t destinations = 9 + 104 + 15 * 1 + 8 + 4;  // 13 strings, two not empty
    ASSERT_EQ(bytes[destinations], 0);
    // After the destination count come the interval-definition count, the ten relay event list
    // counts and the relay-reaction count, one byte each. Four one-byte counts later (events and
    // the three SMS lists) comes the user count; the fresh model has one user.
    const std::size_t events = destinations + 1 + 1 + 10 + 1;
    const std::size_t users = events + 4;
    ASSERT_EQ(bytes[users], 1);

    // Each case puts a count the loader must not accept: 9 destinations (limit 8), 33 users (limit
    // 32), 200 events with no data behind them, and 255 interval definitions. The refusal message
    // must name the list.
    struct Case { std::size_t at; uint8_t count; const char* list; } cases[] = {
        {destinations, 9, "Адресаты"},
        {users, 33, "Пользователи"},
        {events, 200, "События"},
        {destinations + 1, 255, "Интервалы"},
    };
    for (const auto& k : cases) {
        std::string bad = bytes;
        bad[k.at] = static_cast<char>(k.count);
        Configuration old = previous();
        EXPECT_FALSE(load(old, bad)) << k.list;
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_NE(host.messages[0].text.find(k.list), std::string::npos) << host.messages[0].text;
        expectUnchanged(old);
    }
}

TEST_F(SettingsFileTest, LongListsAndStringsAreRefusedNotTruncated) {
    const std::string target = dir.path("keep.dat");
    Configuration good = fresh();
    ASSERT_TRUE(SaveSettingsFile(good, target, host));
    const std::string before = dir.read("keep.dat");

    Configuration many = fresh();
    // Counts and string lengths are single bytes, so 256 events, a 256-character number or 256
    // phones cannot be written. Each is refused rather than cut short.
    many.events.resize(256);
    Configuration longText = fresh();
    longText.ownNumber = std::string(256, '1');
    Configuration longPhone = fresh();
    longPhone.destinations.resize(1);
    longPhone.destinations[0].phones.resize(256);
    for (Configuration* c : {&many, &longText, &longPhone}) {
        host.messages.clear();
        c->fileName = "unchanged";
        // A refused save names the limit 255 and the target path, leaves the model's file name
        // alone, and leaves the existing file byte for byte as it was.
        EXPECT_FALSE(SaveSettingsFile(*c, target, host));
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].caption, "Ошибка");
        EXPECT_NE(host.messages[0].text.find("255"), std::string::npos);
        EXPECT_NE(host.messages[0].text.find(target), std::string::npos);
        EXPECT_EQ(c->fileName, "unchanged");
        EXPECT_EQ(dir.read("keep.dat"), before);
    }
    // 255 still fits.
    many.events.resize(255);
    EXPECT_TRUE(SaveSettingsFile(many, target, host));
}

TEST_F(SettingsFileTest, ListsTheLoaderRefusesAreNotSaved) {
    // A file is only written when it loads back: the loader takes at most 8 destinations and
    // 32 users, so saving more is refused with the limit in the message.
    const std::string target = dir.path("keep.dat");
    Configuration good = fresh();
    ASSERT_TRUE(SaveSettingsFile(good, target, host));
    const std::string before = dir.read("keep.dat");
    struct Case { const char* list; void (*grow)(Configuration&, int); int limit; } cases[] = {
        {"Адресаты", [](Configuration& c, int n) { c.destinations.resize(n); }, 8},
        {"Пользователи", [](Configuration& c, int n) { c.users.resize(n); }, 32},
    };
    for (const auto& k : cases) {
        Configuration c = fresh();
        // One past the limit is refused; the limit itself must save and load back to an equal
        // model.
        k.grow(c, k.limit + 1);
        host.messages.clear();
        EXPECT_FALSE(SaveSettingsFile(c, target, host)) << k.list;
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].caption, "Ошибка");
        EXPECT_NE(host.messages[0].text.find(k.list), std::string::npos);
        EXPECT_NE(host.messages[0].text.find(std::to_string(k.limit)), std::string::npos);
        EXPECT_EQ(dir.read("keep.dat"), before);

        k.grow(c, k.limit);
        ASSERT_TRUE(SaveSettingsFile(c, dir.path("full.dat"), host)) << k.list;
        Configuration back = previous();
        EXPECT_TRUE(load(back, dir.read("full.dat"))) << k.list;
        expectSameStoredModel(c, back);
    }
}

TEST_F(SettingsFileTest, SavingThroughALinkReplacesItsTargetAndKeepsPermissions) {
    namespace fs = std::filesystem;
    Configuration c = fresh();
    ASSERT_TRUE(SaveSettingsFile(c, dir.path("real.dat"), host));
    // Owner read and write only, so the test can tell whether the replaced file kept its mode.
    fs::permissions(dir.path("real.dat"), fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("real.dat", dir.path("link.dat"));
    c.ownNumber = "123";
    ASSERT_TRUE(SaveSettingsFile(c, dir.path("link.dat"), host));
    // The save writes through the link: the link stays a link, the real file gets the new content
    // and keeps mode 0600, and the model's file name is the link's path. in.dat in the listing is
    // left by the load() helper.
    EXPECT_TRUE(fs::is_symlink(dir.path("link.dat")));
    EXPECT_EQ(fs::status(dir.path("real.dat")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    Configuration back = previous();
    ASSERT_TRUE(load(back, dir.read("real.dat")));
    EXPECT_EQ(back.ownNumber, "123");
    EXPECT_EQ(c.fileName, dir.path("link.dat"));
    auto files = dir.files();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"VovOduv.ini", "in.dat", "link.dat", "real.dat"}));
}

TEST_F(SettingsFileTest, UnwritableTargetIsReported) {
    dir.write("plain", "not a folder");
    // Three targets that cannot be written: a path under a regular file, a path under a missing
    // folder, and the scratch folder itself. Each must fail with one Error naming the target, and
    // the model keeps the fresh file name default.
    std::vector<std::string> targets = {dir.path("plain") + "/x.dat",
                                        dir.path("missing") + "/x.dat", dir.path("")};
    for (const auto& target : targets) {
        Configuration c = fresh();
        host.messages.clear();
        EXPECT_FALSE(SaveSettingsFile(c, target, host)) << target;
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].caption, "Ошибка");
        EXPECT_NE(host.messages[0].text.find(target), std::string::npos);
        EXPECT_EQ(c.fileName, "default");
    }
    EXPECT_EQ(dir.read("plain"), "not a folder");
}

TEST_F(SettingsFileTest, ReadOnlyFolderKeepsTheOldFile) {
    // The superuser ignores folder permissions, so the save would succeed and the test would prove
    // nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind root";
    std::filesystem::create_directory(dir.path("ro"));
    Configuration c = fresh();
    ASSERT_TRUE(SaveSettingsFile(c, dir.path("ro") + "/old.dat", host));
    const std::string before = dir.read("ro/old.dat");
    // Read and execute only: files inside stay readable, but nothing can be created or renamed
    // there, so the save must fail and the old file must stay byte for byte.
    std::filesystem::permissions(dir.path("ro"), std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::owner_exec);
    c.ownNumber = "new";
    host.messages.clear();
    EXPECT_FALSE(SaveSettingsFile(c, dir.path("ro") + "/old.dat", host));
    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(dir.read("ro/old.dat"), before);
    // Write access is restored so the scratch folder can be removed afterwards.
    std::filesystem::permissions(dir.path("ro"), std::filesystem::perms::owner_all);
}

TEST_F(SettingsFileTest, MissingFileIsReported) {
    Configuration c = previous();
    host.messages.clear();
    EXPECT_FALSE(LoadSettingsFile(c, dir.path("nothing.dat"), cat, host));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].text.find("nothing.dat"), std::string::npos);
    expectUnchanged(c);
}

// Damaged files of every kind: bytes flipped, removed, inserted. Loading either succeeds with a
// model that keeps the model's limits, or refuses with one "Ошибка" and leaves the model alone;
// it never crashes or reads past the data (the sanitizer build checks that).
TEST_F(SettingsFileTest, DamagedFilesLoadSafely) {
    const std::string good = saved(filled());
    const Configuration before = previous();
    // A fixed seed makes the 300 rounds the same on every run, so a failing round number can be
    // reproduced.
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        std::string bytes = good;
        // One to four edits per round: overwrite one byte, erase 1 to 8 bytes, or insert 1 to 4
        // copies of a random byte.
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            const std::size_t at = rng() % bytes.size();
            switch (rng() % 3) {
            case 0: bytes[at] = static_cast<char>(rng()); break;
            case 1: bytes.erase(at, 1 + rng() % 8); break;
            default: bytes.insert(at, std::string(1 + rng() % 4, static_cast<char>(rng()))); break;
            }
        }
        Configuration c = before;
        host.messages.clear();
        const std::string name = "damaged" + std::to_string(round) + ".dat";
        if (load(c, bytes, name)) {
            // A file that still loads must respect the model's limits: at most 8 destinations, at
            // most 32 users, and destination names that fit a one-byte length.
            EXPECT_LE(c.destinations.size(), 8u) << round;
            EXPECT_LE(c.users.size(), 32u) << round;
            for (const auto& d : c.destinations) EXPECT_LE(d.name.size(), 255u) << round;
        } else {
            ASSERT_FALSE(host.messages.empty()) << round;
            EXPECT_EQ(host.messages.back().caption, "Ошибка") << round;
            expectUnchanged(c);
        }
        std::filesystem::remove(dir.path(name));
        if (HasFailure()) break;
    }
}

}  // namespace
}  // namespace orl
