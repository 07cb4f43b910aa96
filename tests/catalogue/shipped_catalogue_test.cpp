// The catalogue that ships with the program: complete, consistent, and passing its check.
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/app/text.h"
#include "core/catalogue/catalogue.h"
#include "tests/support/temp_dir.h"

namespace orl {
namespace {

// Each call constructs a new Catalogue over the data file in the source tree, so a test that
// writes through one object does not affect another.
Catalogue shipped() { return Catalogue(std::string(ORLICON_SOURCE_DIR) + "/data/VovOduv.ini"); }

TEST(ShippedCatalogue, PassesTheCheckAndUsesCrlf) {
    RecordingHost host;
    EXPECT_TRUE(shipped().check(host));
    std::string bytes;
    // Binary mode keeps every '\r' byte as it is on disk, which the CRLF scan below depends on.
    std::ifstream in(shipped().path(), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    // Every '\n' must directly follow a '\r'. A '\n' at byte 0 fails the i > 0 test, and a file
    // with no '\n' at all passes.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\n') continue;
        ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "at byte " << i;
    }
}

TEST(ShippedCatalogue, EventsAndProfiles) {
    Catalogue cat = shipped();
    std::vector<EventRecord> events;
    cat.loadEvents(events);
    EXPECT_GE(events.size(), 20u);
    EXPECT_LE(events.size(), 29u);
    // Positions 1 and 2 of the event table are the two periodic tests.
    EXPECT_NE(toUtf8(events[1].name()).find("тест 1"), std::string::npos);
    EXPECT_NE(toUtf8(events[2].name()).find("тест 2"), std::string::npos);

    std::vector<ItemRecord> strings;
    cat.loadSmsStrings(strings);
    for (const auto& e : events) {
        EXPECT_LT(e.eventCode(), 1000);
        // The comparison is <=, so an index equal to the string count passes. With 15 strings, 15
        // passes and 16 fails.
        EXPECT_LE(e.smsTextA(), static_cast<int>(strings.size())) << toUtf8(e.name());
        EXPECT_LE(e.smsTextB(), static_cast<int>(strings.size())) << toUtf8(e.name());
    }

    // Reading the profiles writes the file (section "0" and $CRC); work on a copy.
    test::TempDir dir;
    std::string copy = dir.path("VovOduv.ini");
    std::filesystem::copy_file(cat.path(), copy);
    // Profiles are loaded from the copy, while readProfileNumbers below still reads the original
    // file through cat.
    auto profiles = Catalogue(copy).loadOperatorProfiles();
    ASSERT_GE(profiles.size(), 4u);
    // Entry 0 is skipped. From 1 on, each profile's number must equal its index.
    for (std::size_t i = 1; i < profiles.size(); ++i) {
        EXPECT_EQ(profiles[i].number, static_cast<int>(i));  // numbered without gaps
        auto numbers = cat.readProfileNumbers(profiles[i].number);
        EXPECT_TRUE(isValidPhoneNumber(numbers.servNum, 15));
        EXPECT_TRUE(isValidPhoneNumber(numbers.outNum, 15));
        EXPECT_FALSE(numbers.inbNum.empty());
    }
}

TEST(ShippedCatalogue, IntervalSetsGiveTheZoneDefaults) {
    std::vector<ItemRecord> defs;
    std::vector<IntervalDescription> descs;
    shipped().loadIntervalSets(defs, descs);
    ASSERT_GE(defs.size(), 6u);
    // These are bit masks tested against IntervalDescription::flags. Zones34 is a separate bit
    // that can be combined with any kind.
    constexpr int Fire = 1, Guard = 2, Control = 4, Zones34 = 16;
    struct Expect { int index, kind; bool zones34; int minValues; } expected[] = {
        {1, Guard, false, 2}, {2, Control, false, 3}, {3, Fire, true, 3},
        {4, Guard, true, 2},  {5, Control, true, 4},
    };
    for (const auto& e : expected) {
        const auto& d = descs[e.index];
        EXPECT_TRUE(d.flags & e.kind) << e.index;
        EXPECT_EQ((d.flags & Zones34) != 0, e.zones34) << e.index;
        // IntervalFlag must mirror the Zones34 bit: 1 when the bit is set, 0 when it is clear.
        EXPECT_EQ(defs[e.index].v[Item::IntervalFlag], e.zones34 ? 1 : 0) << e.index;
        EXPECT_GE(defs[e.index].v[Item::IntervalCount], e.minValues) << e.index;
    }
    // The defaults 2, 2, 5, 5 keep the new event table at blocks of 3, 3, 4 and 4.
    EXPECT_EQ(defs[2].v[Item::IntervalCount], 3);
    EXPECT_EQ(defs[5].v[Item::IntervalCount], 4);
    for (std::size_t i = 1; i < defs.size(); ++i) {
        int n = defs[i].v[Item::IntervalCount];
        ASSERT_GE(n, 1);
        ASSERT_LE(n, 8);
        for (int j = 0; j < n; ++j) {
            // Interval j occupies two slots after the two leading values: its low bound at v[2 +
            // 2j] and its width at v[3 + 2j]. For example, j = 1 reads v[4] and v[5]. The sum of
            // the two must not exceed 255.
            int lo = defs[i].v[2 + 2 * j], width = defs[i].v[3 + 2 * j];
            EXPECT_LE(lo + width, 255) << i << "/" << j;
            for (int s = 0; s < 3; ++s) {
                // Each interval carries exactly three name/parameter entries. Every name must be
                // non-empty and every parameter string must parse into 9 values.
                EXPECT_FALSE(descs[i].pairs[j][s].name.empty());
                EXPECT_EQ(parseParameterString(descs[i].pairs[j][s].param).size(), 9u);
            }
        }
    }
}

TEST(ShippedCatalogue, SmsTextsCommandsAndCodes) {
    Catalogue cat = shipped();
    std::vector<ItemRecord> profile, subs, strings;
    cat.loadSmsProfile(profile);
    cat.loadSmsSubstrings(subs);
    cat.loadSmsStrings(strings);
    EXPECT_GE(profile.size(), 8u);
    EXPECT_GE(subs.size(), 10u);
    EXPECT_GE(strings.size(), 15u);
    // Every substring reference points at an existing substring; %r[n] also needs n + 1.
    std::regex ref(R"(%([sdr])\[(\d+)\])");
    for (const auto* list : {&profile, &subs, &strings}) {
        for (const auto& t : *list) {
            EXPECT_LT(t.text.size(), 200u);
            for (std::sregex_iterator it(t.text.begin(), t.text.end(), ref), end; it != end; ++it) {
                // For %r[3], n becomes 4, so at least 4 substrings must exist. For %s[0] or %d[0],
                // n is 0 and the >= 1 check fails.
                int n = std::stoi((*it)[2]) + ((*it)[1] == "r" ? 1 : 0);
                EXPECT_GE(n, 1);
                EXPECT_LE(n, static_cast<int>(subs.size())) << t.text;
            }
        }
    }

    std::vector<CommandEntry> commandNames, controlNames;
    std::vector<ItemRecord> commands, special;
    cat.loadCommands(commandNames, commands, controlNames, special);
    EXPECT_GE(commandNames.size(), 8u);
    EXPECT_GE(controlNames.size(), 6u);

    std::vector<CodeDefinition> codes;
    cat.loadCodeDefinitions(codes);
    ASSERT_FALSE(codes.empty());
    // ASSERT_FALSE above stops the test on an empty list before codes[0] is read.
    EXPECT_EQ(codes[0].code, 151);

    std::vector<ItemRecord> reactions;
    cat.loadRelayReactions(reactions);
    EXPECT_EQ(reactions.size(), 7u);
}

}  // namespace
}  // namespace orl
