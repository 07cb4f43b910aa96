// The catalogue checksum: token rule, stored $CRC tokens, check message, refresh.
#include <string>

#include <gtest/gtest.h>

#include "core/catalogue/catalogue.h"
#include "tests/support/temp_dir.h"

namespace orl {
namespace {

using test::TempDir;

uint16_t checksumOf(const TempDir& dir, const std::string& bytes) {
    return Catalogue(dir.write("c.ini", bytes)).computeChecksum();
}

bool passes(const TempDir& dir, const std::string& bytes) {
    RecordingHost host;
    bool ok = Catalogue(dir.write("c.ini", bytes)).check(host);
    EXPECT_EQ(host.messages.size(), ok ? 0u : 1u);
    return ok;
}

TEST(CatalogueChecksum, KnownValuesAndWhiteSpace) {
    TempDir dir;
    struct Case { std::string bytes; uint16_t expected; } cases[] = {
        {"abc", 9422},
        {"", 1},
        {"[$CRC]\r\n$CRC=77\r\n", 1},           // only the $CRC section
        {" a b\tc\r\n\r\n", 9422},              // white space is never counted
        {"abc\r\n[$CRC]\r\n$CRC=123\r\n", 9422},
        {"x$CRCy abc", 9422},                   // a token holding $CRC anywhere is left out
        {"abc\x1A" "def", 9422},                // read as text: Ctrl-Z ends the file
    };
    for (const auto& c : cases) EXPECT_EQ(checksumOf(dir, c.bytes), c.expected) << c.bytes;
    EXPECT_NE(checksumOf(dir, "abd"), 9422);
    EXPECT_NE(checksumOf(dir, "$crc=1"), 1);  // the marker is case-sensitive
}

TEST(CatalogueChecksum, LongTokensAreCutAt1023Bytes) {
    TempDir dir;
    // "$CRC" straddling the cut is in neither piece, so both pieces count.
    std::string head(1021, 'a');
    EXPECT_EQ(checksumOf(dir, head + "$CRC=5"), checksumOf(dir, head + "$C RC=5"));
    // Without the cut the long token would have been left out entirely.
    EXPECT_NE(checksumOf(dir, head + "$CRC=5"), 1);
}

TEST(CatalogueChecksum, StoredValueForms) {
    TempDir dir;
    struct Case { const char* bytes; bool ok; } cases[] = {
        {"abc\r\n[$CRC]\r\n$CRC=9422\r\n", true},
        {"abc $CRC=0x24CE", true},              // hexadecimal
        {"abc $CRC=022316", true},              // octal
        {"abc $CRC=9422 $CRC=5", false},        // the last one wins
        {"abc $CRC=5 $CRC=9422", true},
        {"abc $CRC= 9422", false},              // "9422" is then a counted token
        {"abc $CRC=", false},
        {"abc $CRC=99999999999999999999999", false},
        {"[$CRC]\r\n$CRC=1\r\n", true},         // empty catalogue
    };
    for (const auto& c : cases) EXPECT_EQ(passes(dir, c.bytes), c.ok) << c.bytes;
}

TEST(CatalogueChecksum, FailureMessage) {
    TempDir dir;
    RecordingHost host;
    EXPECT_FALSE(Catalogue(dir.write("c.ini", "abc\r\n[$CRC]\r\n$CRC=1\r\n")).check(host));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0],
              (Message{MessageKind::Fatal, "Ошибка Crc: 9422",
                       "Конфигурационный файл нарушен\r\nпереустановите приложение"}));

    RecordingHost missing;
    EXPECT_FALSE(Catalogue(dir.path("none.ini")).check(missing));
    ASSERT_EQ(missing.messages.size(), 1u);
    EXPECT_EQ(missing.messages[0].caption, "Ошибка Crc: 1");
}

TEST(CatalogueChecksum, RefreshThenEditByHand) {
    TempDir dir;
    std::string path = dir.write("c.ini", "[defEvent]\r\nName1=abc\r\n");
    Catalogue cat(path);
    ASSERT_TRUE(cat.refreshChecksum());
    RecordingHost host;
    EXPECT_TRUE(cat.check(host));
    std::string text = dir.read("c.ini");
    EXPECT_EQ(text.substr(0, 23), "[defEvent]\r\nName1=abc\r\n");

    // Reformatting keeps the check passing; a changed visible character breaks it.
    std::string reformatted = "\r\n  " + text + "\r\n\r\n";
    dir.write("c.ini", reformatted);
    EXPECT_TRUE(cat.check(host));
    std::string edited = text;
    edited[18] = 'x';
    dir.write("c.ini", edited);
    EXPECT_FALSE(cat.check(host));
    EXPECT_EQ(host.messages.back().caption, "Ошибка Crc: " + std::to_string(cat.computeChecksum()));

    EXPECT_FALSE(Catalogue(dir.path("none.ini")).refreshChecksum());
}

TEST(CatalogueChecksum, RefreshRewritesAHandTypedKey) {
    TempDir dir;
    // A key line written as "$CRC = 5" would leave "=..." as a counted token; the refresh
    // rewrites the whole line.
    std::string path = dir.write("c.ini", "abc\n[$CRC]\n$CRC = 5\n");
    Catalogue cat(path);
    ASSERT_TRUE(cat.refreshChecksum());
    EXPECT_EQ(dir.read("c.ini"), "abc\n[$CRC]\n$CRC=9422\n");
}

TEST(CatalogueChecksum, ShippedCataloguePasses) {
    Catalogue cat(std::string(ORLICON_SOURCE_DIR) + "/data/VovOduv.ini");
    RecordingHost host;
    EXPECT_TRUE(cat.check(host));
}

}  // namespace
}  // namespace orl
