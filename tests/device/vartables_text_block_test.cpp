// The compressed text block, and garbage in every variable table.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "core/app/text.h"
#include "core/device/variable_tables.h"

using namespace orl;

namespace {

using Bytes = std::vector<uint8_t>;
// Address the test areas start at: every AreaView is built on it and every parser is given it,
// plus an offset in runParser, as the position to start reading.
constexpr uint16_t kBase = 0x0400;

// Converts a UTF-8 literal to CP1251, the encoding the model's names hold; results are turned back
// with toUtf8 before they are compared with literals.
std::string cp(const char* utf8) { return toCp1251(utf8); }

// Wraps the vector's data pointer and size as an area placed at kBase.
AreaView view(const Bytes& b) { return AreaView(b.data(), b.size(), kBase); }

// Builds a destination whose phones are numbered 1..phones, named "Телефон k" in CP1251 and all
// given the number "123"; for example, destination(3) has phones 1, 2 and 3.
Destination destination(int phones) {
    Destination d;
    for (int k = 0; k < phones; ++k) {
        Phone p;
        p.number = k + 1;
        p.name = cp("Телефон ") + std::to_string(k + 1);
        p.phoneNumber = "123";
        d.phones.push_back(p);
    }
    return d;
}

// A model with four destinations (the second without phones), and interval types for the zones.
Configuration sample() {
    Configuration c;
    // Phone counts 2, 0, 1 and 3; the phone-less second destination is absent after a pass through
    // the device's destinations table, so model destinations 3 and 4 become the device's second
    // and third.
    c.destinations = {destination(2), destination(0), destination(1), destination(3)};
    for (std::size_t d = 0; d < c.destinations.size(); ++d) {
        // Numbers run 1..4 and names "Адресат1".."Адресат4", the names the round-trip test treats
        // as defaults for those places.
        c.destinations[d].number = static_cast<int>(d + 1);
        c.destinations[d].name = cp("Адресат") + std::to_string(d + 1);
    }
    // Six interval types, each with three values; the flags are 0x20 | i, so type 4 gets 0x24, and
    // the round-trip test changes that to 0x25 to see it carried.
    for (int i = 0; i < 6; ++i) {
        ItemRecord def;
        def.v[Item::IntervalCount] = 3;
        def.v[Item::IntervalFirstValue] = i;
        c.intervalDefs.push_back(def);
        IntervalDescription desc;
        desc.name = "type" + std::to_string(i);
        desc.flags = 0x20 | i;
        // All 8 × 3 pair names are filled, but IntervalCount is 3, so the round-trip test expects
        // pairs from value 3 upward to keep these names after a reading.
        for (int n = 0; n < 8; ++n)
            for (int s = 0; s < 3; ++s) desc.pairs[n][s].name = cp("Интервал ") + std::to_string(n);
        c.intervalDescriptions.push_back(desc);
    }
    return c;
}

// The model as a reading creates it before the text block: default names everywhere.
Configuration readBase() {
    Configuration c = sample();
    Configuration back;
    // Builds the device's destinations table from the sample and parses it into an empty model, so
    // destinations and phones hold what a reading gives: three destinations in this sample.
    ParseDestinationsTable(view(BuildDestinationsTable(c)), kBase, back);
    // Interval definitions and descriptions are copied over directly so the zone and interval
    // items of a text block have descriptions to fill.
    back.intervalDefs = c.intervalDefs;
    back.intervalDescriptions = c.intervalDescriptions;
    return back;
}

Bytes framed(const Bytes& content) {
    // compressBound gives the worst-case output size; compress2 then lowers size to the bytes
    // actually written.
    Bytes packed(compressBound(content.size()));
    uLongf size = packed.size();
    EXPECT_EQ(compress2(packed.data(), &size, content.data(), content.size(), 9), Z_OK);
    // The length is cut to its low 16 bits by the casts, which holds for the small contents these
    // tests frame.
    Bytes out{0x01, 0xF1, static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
    out.insert(out.end(), packed.begin(), packed.begin() + size);
    out.push_back(0xFF);
    return out;
}

// Packed in the content as 0x07 0xE8 3 5 7 9 (the year big-endian, 2024 = 0x07E8) and read back as
// "05.03.2024 07:09".
const ProgrammingTime kTime{2024, 3, 5, 7, 9};

}  // namespace

TEST(VarTablesTextBlock, NamesAndStampSurviveTheRoundTrip) {
    Configuration c = sample();
    c.destinations[2].name = cp("Охрана");                 // written as device destination 1
    c.destinations[2].number = 0;
    c.destinations[3].phones[2].name = cp("Сотовый");      // under a default-named destination
    c.destinations[3].phones[2].number = 0;
    // Zone 1 now uses interval type 4, so type 4's description is written to the block.
    c.general.zoneIntervalDef[1] = 4;
    c.intervalDescriptions[4].name = cp("Свой тип");
    c.intervalDescriptions[4].flags = 0x25;
    c.intervalDescriptions[4].pairs[0][0].name = cp("норма");
    c.intervalDescriptions[4].pairs[2][2].name = cp("пожар");
    // Value 5 lies beyond the type's IntervalCount of 3, so this name is not written and the
    // reading keeps "Интервал 5".
    c.intervalDescriptions[4].pairs[5][1].name = cp("not written: beyond the count");

    RecordingHost host;
    auto block = BuildTextBlock(c, kTime, host);
    ASSERT_TRUE(block.has_value());
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ((*block)[0], 0x01);
    EXPECT_EQ((*block)[1], 0xF1);
    // The length field plus 5 (four header bytes and the closing 0xFF) must equal the block's
    // size.
    EXPECT_EQ(((*block)[2] << 8 | (*block)[3]) + 5u, block->size());
    EXPECT_EQ(block->back(), 0xFF);

    // The time table comes first in the area and the text block directly behind it, the order
    // ParseTimeTableAndTextBlocks reads them in.
    Bytes area = BuildTimeTable(c);
    area.insert(area.end(), block->begin(), block->end());
    Configuration back = readBase();
    // The reading needs the zone-to-type mapping to know which description a zone item belongs to.
    std::copy_n(c.general.zoneIntervalDef, 4, back.general.zoneIntervalDef);
    back.intervalDescriptions[4].pairs[0][0].name = "x";
    ASSERT_TRUE(ParseTimeTableAndTextBlocks(view(area), kBase, back, host));
    EXPECT_TRUE(host.messages.empty());

    EXPECT_EQ(back.programmedStamp, "05.03.2024 07:09");
    ASSERT_EQ(back.destinations.size(), 3u);
    EXPECT_EQ(toUtf8(back.destinations[0].name), "Адресат1");
    EXPECT_EQ(toUtf8(back.destinations[1].name), "Охрана");
    // The text block gives names only: every destination and phone keeps the number of its
    // place in the device's table, custom-named ones included.
    EXPECT_EQ(back.destinations[1].number, 2);
    // model destination 4 is the device's third: its name differs from "Адресат3" and is kept
    EXPECT_EQ(toUtf8(back.destinations[2].name), "Адресат4");
    // Custom name or not, a destination's number is its place in the device's table: model
    // destination 4 is third there.
    EXPECT_EQ(back.destinations[2].number, 3);
    EXPECT_EQ(toUtf8(back.destinations[2].phones[2].name), "Сотовый");
    EXPECT_EQ(back.destinations[2].phones[2].number, 3);
    // Phone 2 was not renamed and keeps its default name.
    EXPECT_EQ(toUtf8(back.destinations[2].phones[1].name), "Телефон 2");

    const auto& d = back.intervalDescriptions[4];
    EXPECT_EQ(toUtf8(d.name), "Свой тип");
    EXPECT_EQ(d.flags, 0x25);
    EXPECT_EQ(toUtf8(d.pairs[0][0].name), "норма");
    EXPECT_EQ(toUtf8(d.pairs[2][2].name), "пожар");
    EXPECT_EQ(toUtf8(d.pairs[5][1].name), "Интервал 5");
}

TEST(VarTablesTextBlock, ContentLayout) {
    Configuration c = sample();
    // without the destination that has no phones, every name is the default for its place
    c.destinations.erase(c.destinations.begin() + 1);
    // After the erase, places 2 and 3 get their default names back, so neither of them is written.
    c.destinations[1].name = cp("Адресат2");
    c.destinations[2].name = cp("Адресат3");
    // Renames phone index 1 of destination 0, the only custom name in this model.
    c.destinations[0].phones[1].name = "B";
    // Every zone uses type 0, so each zone item repeats type 0's name and flags.
    for (auto& z : c.general.zoneIntervalDef) z = 0;
    const Bytes content = TextBlockContent(c, kTime);
    // The six stamp bytes: the year 2024 big-endian, then month 5... rather: month 3, day 5, hour
    // 7, minute 9.
    Bytes expected = {0x07, 0xE8, 3, 5, 7, 9};
    // destination 0 keeps its default name but has a renamed phone
    const std::string name = cp("Адресат1");
    // Tag 0xA0 addresses destination index 0, as 0xA1 addresses index 1 in the garbage-items test;
    // its name is zero-terminated.
    expected.push_back(0xA0);
    expected.insert(expected.end(), name.begin(), name.end());
    // Tag 0xF1 then names phone index 1 of the destination just written, here "B".
    expected.insert(expected.end(), {0, 0xF1, 'B', 0});
    // Each zone z gives a tag 0x10 + z, the type's name "type0" and its zero byte, then tag 0xC0
    // with the flags 0x20; no pair items follow.
    for (int z = 0; z < 4; ++z)
        expected.insert(expected.end(),
                        {static_cast<uint8_t>(0x10 + z), 't', 'y', 'p', 'e', '0', 0, 0xC0, 0x20});
    // 0xFF closes the item list.
    expected.push_back(0xFF);
    EXPECT_EQ(content, expected);
}

TEST(VarTablesTextBlock, TooLargeIsLeftOutWithTheMessage) {
    Configuration c = sample();
    // Long names of many intervals: the content exceeds 4000 bytes.
    std::mt19937 rng(7);
    // Every type now counts all eight values, so all 8 × 3 pair names belong to the content.
    for (auto& def : c.intervalDefs) def.v[Item::IntervalCount] = 8;
    // The four zones use four different types, so four full descriptions are written.
    for (int z = 0; z < 4; ++z) c.general.zoneIntervalDef[z] = static_cast<uint8_t>(z);
    for (auto& desc : c.intervalDescriptions)
        for (auto& value : desc.pairs)
            for (auto& pair : value) {
                pair.name.resize(255);
                for (auto& ch : pair.name) ch = static_cast<char>('a' + rng() % 26);
            }
    EXPECT_GT(TextBlockContent(c, kTime).size(), 4000u);
    RecordingHost host;
    // Too large content gives no block at all, plus exactly one warning naming a write error.
    EXPECT_FALSE(BuildTextBlock(c, kTime, host).has_value());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].caption, "Внимание");
    EXPECT_EQ(host.messages[0].text, "Ошибка записи установочной информации");
}

TEST(VarTablesTextBlock, DamagedBlocksGiveTheMessageAndKeepDefaults) {
    Configuration c = sample();
    c.destinations[0].name = "renamed";
    const Bytes good = framed(TextBlockContent(c, kTime));

    struct Case {
        const char* what;
        Bytes block;
    };
    Bytes corrupt = good;
    // Byte 8 lies inside the zlib stream, past the four header bytes, so the inflated data cannot
    // come out as written.
    corrupt[8] ^= 0x55;
    // The header still gives the full length, but only six stream bytes follow it.
    Bytes cut(good.begin(), good.begin() + 10);  // length runs past the area
    Bytes oversized = framed(Bytes(5000, 0x20));  // inflates beyond 4000 bytes
    // Three bytes of content leave no room for the six stamp bytes.
    Bytes tooShort = framed(Bytes{1, 2, 3});      // no room for the stamp
    // The marker is followed by only one of the two length bytes.
    Bytes lengthOnly = {0x01, 0xF1, 0x00};
    Bytes zeroLength = {0x01, 0xF1, 0x00, 0x00, 0xFF};
    const Case cases[] = {{"corrupt", corrupt},       {"cut", cut},
                          {"oversized", oversized},   {"too short", tooShort},
                          {"length cut", lengthOnly}, {"zero length", zeroLength}};
    for (const auto& k : cases) {
        // A single 0xFF comes first, the same leading byte that MissingBlockIsNoError reads as an
        // area without a text block.
        Bytes area = {0xFF};
        area.insert(area.end(), k.block.begin(), k.block.end());
        Configuration back = readBase();
        const Configuration before = back;
        RecordingHost host;
        EXPECT_FALSE(ParseTimeTableAndTextBlocks(view(area), kBase, back, host)) << k.what;
        ASSERT_EQ(host.messages.size(), 1u) << k.what;
        EXPECT_EQ(host.messages[0].caption, "Внимание");
        EXPECT_EQ(host.messages[0].text, "Ошибка чтения установочной информации");
        // A failed reading changes no destination and leaves the stamp empty, so nothing of a
        // damaged block is applied.
        EXPECT_EQ(back.destinations, before.destinations) << k.what;
        EXPECT_EQ(back.programmedStamp, "") << k.what;
    }
}

TEST(VarTablesTextBlock, MissingBlockIsNoError) {
    // None of these areas has the full 0x01 0xF1 marker after its 0xFF byte; each reading returns
    // true with no message.
    for (const Bytes& area : {Bytes{0xFF}, Bytes{0xFF, 0x01}, Bytes{0xFF, 0x01, 0x00}}) {
        Configuration back = readBase();
        RecordingHost host;
        EXPECT_TRUE(ParseTimeTableAndTextBlocks(view(area), kBase, back, host));
        EXPECT_TRUE(host.messages.empty());
    }
}

TEST(VarTablesTextBlock, GarbageItemsAreSkippedOrEndTheBlock) {
    Configuration back = readBase();
    // Stamp bytes for 31.12.2024 23:59, with the year big-endian.
    Bytes content = {0x07, 0xE8, 12, 31, 23, 59};
    content.insert(content.end(), {0xA7, 'x', 0});         // destination 7 does not exist
    content.insert(content.end(), {0xF3, 'y', 0});         // nor its phone
    content.insert(content.end(), {0x17, 'z', 0});         // zone 7: no description
    content.insert(content.end(), {0x2F, 'w', 0, 0xC0, 7}); // interval 15, flags: no zone
    // After the skipped items, destination index 1 is renamed, and 0xF0 then renames phone 0 of
    // that destination.
    content.insert(content.end(), {0xA1, 'D', 0});         // destination 1 is renamed
    content.insert(content.end(), {0xF0, 'P', 0});
    content.insert(content.end(), {0x55, 0xA0, 'n', 'o', 0});  // unknown tag ends the items
    // Skipped items do not fail the whole content: the call still returns true.
    ASSERT_TRUE(ApplyTextBlockContent(content.data(), content.size(), back));
    EXPECT_EQ(back.programmedStamp, "31.12.2024 23:59");
    EXPECT_EQ(back.destinations[1].name, "D");
    EXPECT_EQ(back.destinations[1].phones[0].name, "P");
    // The 0xA0 item after the unknown tag 0x55 is never applied, so destination 0 keeps its name.
    EXPECT_EQ(toUtf8(back.destinations[0].name), "Адресат1");

    // A name without its zero byte at the very end, longer than a model string may be.
    Bytes unterminated = {0, 0, 1, 1, 0, 0, 0xA0};
    // 600 bytes with no closing zero byte: the name ends with the content and is cut to 255
    // characters.
    unterminated.insert(unterminated.end(), 600, 'q');
    ASSERT_TRUE(ApplyTextBlockContent(unterminated.data(), unterminated.size(), back));
    EXPECT_EQ(back.destinations[0].name, std::string(255, 'q'));
}

// ---------------------------------------------------------------------------------------------
// Garbage in every table: the parsers either succeed or throw ImageError, never read outside
// the area (the sanitizer run checks that) and never throw anything else.

namespace {

using Parser = void (*)(const AreaView&, uint32_t, Configuration&);

// Reads four event records from the start position; the results are dropped, since only throwing
// and bounds matter here.
void parseEvents(const AreaView& a, uint32_t at, Configuration&) {
    for (int i = 0; i < 4; ++i) ReadEventRecord(a, at, i);
}
// Adapts the text-block reader to the Parser signature with a host of its own; its result is
// ignored.
void parseTime(const AreaView& a, uint32_t at, Configuration& c) {
    RecordingHost host;
    ParseTimeTableAndTextBlocks(a, at, c, host);
}
void parseRelays(const AreaView& a, uint32_t at, Configuration& c) { ParseRelayTables(a, at, c); }

// The order matches richTables, so MutatedTables can pair table t with parser t by index.
const std::pair<const char*, Parser> kParsers[] = {
    {"events", parseEvents},
    {"intervals", ParseIntervalTable},
    {"relays", parseRelays},
    {"patterns", ParseRelayPatterns},
    {"destinations", ParseDestinationsTable},
    {"sms", ParseSmsTable},
    {"commands", ParseCommandsTable},
    {"time", parseTime},
};

// A model whose every table is non-trivial, for mutated images.
Configuration richModel() {
    Configuration c = sample();
    c.destinations[0].name = "renamed";
    c.events.resize(5);
    // Non-default values in each table, so every builder emits more than an empty table for
    // MutatedTables to damage.
    c.events[2].eventCode() = 602;
    c.relayEvents[0][4] = {{0, 41, 0x81, 3}};
    c.relayEvents[1][2] = {{0, 2, 0x42, 7}};
    ItemRecord pat;
    pat.v[Item::PatternCount] = 2;
    pat.v[Item::PatternFirstStep] = 0x85;
    pat.v[Item::PatternFirstStep + 1] = 0x05;
    c.relayReactions = {pat, pat};
    ItemRecord sms;
    // A template with a placeholder and a CP1251 letter, for the SMS table.
    sms.text = cp("Тревога %(insEvZone) я");
    c.smsProfileTexts = {sms};
    c.smsStrings = {sms, sms};
    c.commands.resize(3);
    c.commands[1].text = "42";
    ItemRecord t;
    t.v[Item::TimeEvent] = 2;
    c.timeEntries = {t};
    return c;
}

// Each table of the model, in turn, with its text block behind the time table.
std::vector<Bytes> richTables() {
    const Configuration c = richModel();
    RecordingHost host;
    Bytes time = BuildTimeTable(c);
    auto block = BuildTextBlock(c, kTime, host);
    // The text block goes behind the time table, so the "time" parser reads both.
    time.insert(time.end(), block->begin(), block->end());
    return {BuildEventsTable(c),        BuildIntervalTable(c), BuildRelayTables(c),
            BuildRelayPatterns(c),      BuildDestinationsTable(c), BuildSmsTable(c),
            BuildCommandsTable(c),      time};
}

// Runs one parser on one area; passing means either an ImageError or a model that stays within the
// bounds below.
void runParser(Parser p, const Bytes& area, uint32_t offset) {
    Configuration c = sample();
    // Four command entries, the same as the clean reading in MutatedTables.
    c.commands.resize(4);
    try {
        p(view(area), kBase + offset, c);
    } catch (const ImageError&) {
        return;  // the reading fails as a whole
    }
    // whatever was read stays within what the model can hold
    for (const auto& d : c.destinations) {
        EXPECT_LE(d.name.size(), 255u);
        for (const auto& ph : d.phones) EXPECT_LE(ph.name.size(), 255u);
    }
    // Each zone's interval type must index an existing interval definition.
    for (auto z : c.general.zoneIntervalDef) EXPECT_LT(z, c.intervalDefs.size());
    for (const auto& s : c.smsStrings) EXPECT_LE(s.text.size(), 255u);
}

}  // namespace

TEST(VarTablesGarbage, RandomBytes) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 300; ++round) {
        // Areas of 0 to 95 bytes, the empty one included.
        Bytes area(rng() % 96);
        // biased towards the bytes that mean something in these tables
        const uint8_t special[] = {0x00, 0x01, 0x04, 0x40, 0x78, 0x80, 0x8A, 0x88, 0xF1, 0xFE, 0xFF};
        // About one byte in three is taken from the list above, the rest are uniform.
        for (auto& b : area) b = (rng() % 3 == 0) ? special[rng() % sizeof special] : rng() & 0xFF;
        // A start from 0 up to one past the end, so starts at and beyond the end are tried; an
        // empty area always starts at 0.
        const uint32_t offset = area.empty() ? 0 : rng() % (area.size() + 2);
        for (const auto& [name, p] : kParsers) {
            SCOPED_TRACE(name);
            runParser(p, area, offset);
        }
    }
}

TEST(VarTablesGarbage, MutatedTables) {
    std::mt19937 rng(777);
    const auto tables = richTables();
    for (std::size_t t = 0; t < tables.size(); ++t) {
        SCOPED_TRACE(kParsers[t].first);
        // the unmutated table reads without error
        Configuration clean = sample();
        clean.commands.resize(4);
        RecordingHost host;
        // Each unmutated table must parse without throwing, so a failure in the rounds below comes
        // from the edits.
        EXPECT_NO_THROW(kParsers[t].second(view(tables[t]), kBase, clean));
        for (int round = 0; round < 150; ++round) {
            Bytes area = tables[t];
            // One to four edits per round; a cut can empty the area, which ends the edits early.
            const int edits = 1 + rng() % 4;
            for (int e = 0; e < edits && !area.empty(); ++e) {
                const std::size_t at = rng() % area.size();
                // The edits are a random byte, a flipped bit, a cut at a position, or an inserted
                // byte.
                switch (rng() % 4) {
                    case 0: area[at] = rng() & 0xFF; break;
                    case 1: area[at] ^= 1u << (rng() % 8); break;
                    case 2: area.resize(at); break;  // cut short
                    default: area.insert(area.begin() + at, rng() & 0xFF); break;
                }
            }
            runParser(kParsers[t].second, area, 0);
        }
    }
}

TEST(VarTablesGarbage, RandomTextBlockContent) {
    std::mt19937 rng(99);
    for (int round = 0; round < 500; ++round) {
        // Contents of 0 to 299 bytes, half of their bytes taken from the list of tags and
        // terminators below.
        Bytes content(rng() % 300);
        const uint8_t tags[] = {0x10, 0x13, 0x22, 0x37, 0x41, 0xA0, 0xA1, 0xC0, 0xF0, 0xF2, 0xFF, 0};
        for (auto& b : content) b = (rng() % 2) ? tags[rng() % sizeof tags] : rng() & 0xFF;
        Configuration c = readBase();
        // Zones use types 0 to 5, all six of which exist in readBase's model.
        for (auto& z : c.general.zoneIntervalDef) z = static_cast<uint8_t>(rng() % 6);
        // The direct call's result is not checked; it only must not fail or read outside the
        // content.
        ApplyTextBlockContent(content.data(), content.size(), c);
        // the same content framed and compressed reads without a message
        Bytes area = {0xFF};
        const Bytes block = framed(content);
        area.insert(area.end(), block.begin(), block.end());
        RecordingHost host;
        Configuration d = readBase();
        // The framed reading succeeds exactly when the content holds the six stamp bytes; shorter
        // content fails as the "too short" case did above.
        EXPECT_EQ(ParseTimeTableAndTextBlocks(view(area), kBase, d, host), content.size() >= 6);
    }
}
