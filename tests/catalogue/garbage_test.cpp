// A catalogue is a file anyone can edit: whatever it holds, checking it, reading it and
// building a configuration from it must not crash, and what comes out keeps the model's limits.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

#include "core/app/configuration.h"
#include "core/catalogue/catalogue.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace orl;

// Pieces a damaged or hand-made catalogue is made of.
std::string randomCatalogue(std::mt19937& rng, const std::string& shipped) {
    // A 2000-byte run with no line end, longer than the 1023-byte cut the checksum applies to
    // tokens.
    static const std::string longLine(2000, 'A');
    // Section headers, out-of-range and empty values, stray brackets, a Ctrl-Z and unparsable $CRC
    // values, so that random concatenations reach the readers' edge cases.
    static const std::string pieces[] = {
        "[defEvent]\r\n", "[IntervalDef1]\r\n", "[IntervalCustom1]\r\n", "[RelayReaction]\r\n",
        "[SmsString]\r\n", "[SmsSubString]\r\n", "[SmsProfile]\r\n", "[Command]\r\n",
        "[Control]\r\n", "[CodeDefine]\r\n", "[1]\r\n", "[0]\r\n", "[$CRC]\r\n", "Name1=x\r\n",
        "Event1=4294967295, 99999999999,-1,,,,\r\n", "Val1=,\r\n", "Val9=1,2\r\n",
        "Val1=300,1\r\n", "Val2=5,3\r\n", "Type=7\r\n", "Name=\r\n", "Name=null\r\n",
        "s_1=%s[1]%r[0]%c[255]%(c_151)\r\n", "c_151=x\r\n", "Name3=y\r\nForm3=z\r\n",
        "$CRC=0x\r\n", "$CRC=99999999999999999999\r\n", "=\r\n", "[\r\n", "]]]\r\n", "\x1A",
        "\r\n\r\n", longLine,
    };
    std::string out;
    // Half the rounds start from the shipped file with up to six random edits. The loop stops once
    // the text is empty, since rng() % out.size() would then divide by zero.
    if (rng() % 2) {
        out = shipped;  // the real file, damaged
        for (int e = 0; e < 6 && !out.empty(); ++e) {
            const std::size_t at = rng() % out.size();
            // at is below size(), so erasing 1 to 40 bytes from it stays in range; erase stops at
            // the end of the string.
            if (rng() % 2) out[at] = static_cast<char>(rng());
            else out.erase(at, 1 + rng() % 40);
        }
    }
    // Then 0 to 39 additions. One in eight is a single random byte rather than a piece.
    const int n = static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) {
        if (rng() % 8 == 0) out += static_cast<char>(rng());
        else out += pieces[rng() % (sizeof pieces / sizeof *pieces)];
    }
    return out;
}

TEST(CatalogueGarbage, AnyContentIsReadSafely) {
    test::TempDir dir;
    std::ifstream in(std::string(ORLICON_SOURCE_DIR) + "/data/VovOduv.ini", std::ios::binary);
    const std::string shipped((std::istreambuf_iterator<char>(in)), {});
    // A fixed seed gives the same 120 catalogues on every run, so a failing round number can be
    // reproduced.
    std::mt19937 rng(11);
    for (int round = 0; round < 120; ++round) {
        const std::string path = dir.write("VovOduv.ini", randomCatalogue(rng, shipped));
        Catalogue cat(path);
        RecordingHost host;
        // The verdict is ignored: the configuration is built even from a catalogue that fails the
        // check.
        cat.check(host);
        Configuration c;
        NewConfiguration(c, cat);
        EXPECT_LE(c.events.size(), 255u) << round;
        EXPECT_LE(c.smsProfileTexts.size(), 19u) << round;
        for (const auto& d : c.intervalDefs) {
            EXPECT_GE(d.v[Item::IntervalCount], 0) << round;
            EXPECT_LE(d.v[Item::IntervalCount], 8) << round;
        }
        EXPECT_EQ(c.intervalDefs.size(), c.intervalDescriptions.size()) << round;
        EXPECT_EQ(c.relayReactions.size(), 7u) << round;
        for (const auto& e : c.events) EXPECT_LE(e.text.size(), 255u) << round;
        // Stop at the first failing round rather than repeat the failure in every later one.
        if (HasFailure()) break;
    }
}

}  // namespace
