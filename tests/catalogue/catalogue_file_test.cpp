// The catalogue as a file: what is refused (special files, absurd sizes), where the checksum is
// written, and that a catalogue padded with blank lines reads as the same catalogue.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <ctime>

#include <fstream>
#include <string>

#include "core/app/configuration.h"
#include "core/app/settings_file.h"
#include "core/catalogue/catalogue.h"
#include "core/catalogue/profile.h"
#include "tests/support/temp_dir.h"

namespace orl {
namespace {

using test::TempDir;

std::string shipped() {
    std::ifstream in(std::string(ORLICON_SOURCE_DIR) + "/data/VovOduv.ini", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string datOf(const Catalogue& catalogue) {
    Configuration c;
    NewConfiguration(c, catalogue);
    std::string bytes;
    EXPECT_EQ(SettingsFileBytes(c, bytes), "");
    return bytes;
}

TEST(CatalogueFile, WhatCannotBeACatalogueFailsTheCheckWithTheReason) {
    TempDir dir;
    const std::string fifo = dir.path("fifo.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        const char* caption;
        const char* reason;  // "" = the failure message alone
    };
    const Case cases[] = {
        {fifo, "Ошибка Crc: 1", "канал (FIFO)"},
        {dir.path(""), "Ошибка Crc: 1", "папка"},
        {"/dev/zero", "Ошибка Crc: 1", "устройство"},
        {dir.write("huge.ini", std::string(kMaxProfileFileSize + 1, '\n')), "Ошибка Crc: 1",
         "слишком большой"},
        {dir.write("empty.ini", ""), "Ошибка Crc: 1", ""},
        {dir.write("binary.ini", std::string("\x00\x01\xFF\x80 \x7F", 6)), "Ошибка Crc: ", ""},
        {dir.path("missing.ini"), "Ошибка Crc: 1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        RecordingHost host;
        Catalogue catalogue(c.path);
        EXPECT_FALSE(catalogue.check(host));
        ASSERT_EQ(host.messages.size(), 1u);
        const Message& m = host.messages[0];
        EXPECT_EQ(m.kind, MessageKind::Fatal);
        EXPECT_EQ(m.caption.rfind(c.caption, 0), 0u) << m.caption;
        EXPECT_EQ(m.text.rfind("Конфигурационный файл нарушен\r\nпереустановите приложение", 0), 0u);
        if (*c.reason) EXPECT_NE(m.text.find(c.reason), std::string::npos) << m.text;
        else EXPECT_EQ(m.text, "Конфигурационный файл нарушен\r\nпереустановите приложение");
        // Readers see nothing of it, and nothing is written.
        std::vector<EventRecord> events;
        catalogue.loadEvents(events);
        EXPECT_TRUE(events.empty());
    }
    struct stat st;
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Catalogues in the field carry checksums counted byte by byte: the counting must give the same
// values whatever way it is done (blanks between tokens not counted, $CRC tokens skipped, tokens
// cut after 1023 bytes, nothing after a Ctrl-Z).
TEST(CatalogueFile, ChecksumValuesStayAsTheyWere) {
    TempDir dir;
    const struct {
        std::string bytes;
        uint16_t checksum;
    } cases[] = {
        {"", 1},
        {"[a]\r\nx=1\r\n", 14187},
        {"  [a]   x=1  ", 14187},
        {"[a]\r\nx=1\r\n[$CRC]\r\n$CRC=5\r\n", 14187},
        {"\xCF\xF0\xE8\xE2\xE5\xF2 \xFF\x80", 9488},
        {std::string(1500, 'x'), 33514},
        {std::string(1023, 'x') + "$CRC", 17722},
        {"a\x1A" "b", 24576},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 40));
        EXPECT_EQ(Catalogue(dir.write("c.ini", c.bytes)).computeChecksum(), c.checksum);
    }
}

// The checksum covers the text up to a Ctrl-Z: a $CRC written after it would never be seen.
TEST(CatalogueFile, ChecksumIsStoredWhereTheCheckFindsItOrRefused) {
    TempDir dir;
    struct Case {
        std::string bytes;
        bool stored;
        const char* why;  // part of the reason when refused
    };
    const Case cases[] = {
        {"[a]\r\nx=1\r\n\x1A[b]\r\ny=2\r\n", false, "Ctrl-Z"},
        {"[a]\r\nx=1\r\n\x1A", false, "позиции 10"},
        {"[a]\r\nx=1\r\n[$CRC]\r\n$CRC=5\r\n\x1A", false, "Ctrl-Z"},  // stale value before it
        {"[a]\r\nx=1\r\n", true, ""},
        {"[a]\r\nx=1\r\n[$CRC]\r\n$CRC=5\r\n", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::string path = dir.write("c.ini", c.bytes);
        Catalogue catalogue(path);
        std::string why;
        EXPECT_EQ(catalogue.refreshChecksum(&why), c.stored);
        RecordingHost host;
        EXPECT_EQ(catalogue.check(host), c.stored);
        if (c.stored) continue;
        EXPECT_EQ(dir.read("c.ini"), c.bytes);  // refused: not a byte changed
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
    // A Ctrl-Z after a checksum that already matches is left alone: nothing needs writing.
    const std::string path = dir.write("c.ini", "[a]\r\nx=1\r\n");
    ASSERT_TRUE(Catalogue(path).refreshChecksum());
    const std::string withEof = dir.read("c.ini") + "\x1A" + "junk";
    dir.write("c.ini", withEof);
    EXPECT_TRUE(Catalogue(path).refreshChecksum());
    EXPECT_EQ(dir.read("c.ini"), withEof);
}

// Blank lines are not counted by the checksum: a catalogue padded with a few megabytes of them
// still passes and must read as the same catalogue (in time and memory of its size).
TEST(CatalogueFile, BlankLinePaddingReadsAsTheSameCatalogue) {
    TempDir dir;
    const std::string text = shipped();
    const Catalogue plain(dir.write("plain.ini", text));
    const std::size_t middle = text.find("[SmsString]");
    ASSERT_NE(middle, std::string::npos);
    std::string padded = text;
    padded.insert(middle, std::string(1500000, '\n'));  // inside the section before it
    padded.insert(0, std::string(500000, '\n'));
    padded += std::string(500000, '\n');
    ASSERT_LE(padded.size(), kMaxProfileFileSize);
    const Catalogue big(dir.write("padded.ini", padded));
    // Written long ago, as a catalogue is: one reading serves the whole operation.
    const time_t then = ::time(nullptr) - 60;
    const utimbuf times{then, then};
    ::utime(big.path().c_str(), &times);
    RecordingHost host;
    ASSERT_TRUE(big.check(host));
    EXPECT_EQ(datOf(big), datOf(plain));
    EXPECT_TRUE(big.check(host));  // building rewrote nothing it should not have
}

// Readers keep up with the file when it changes between operations, even within the same
// second and at the same size.
TEST(CatalogueFile, ReadersSeeTheFileAsItIsNow) {
    TempDir dir;
    const std::string path = dir.write("c.ini", "[defEvent]\r\nName1=aaa\r\n");
    Catalogue catalogue(path);
    for (const char* name : {"bbb", "ccc", "ddd"}) {
        std::vector<EventRecord> events;
        catalogue.loadEvents(events);
        ASSERT_EQ(events.size(), 1u);
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);  // in place
            out << "[defEvent]\r\nName1=" << name << "\r\n";
        }
        catalogue.loadEvents(events);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].text, name);
    }
    // Its own writes are seen at once too.
    ASSERT_TRUE(catalogue.writeString("defEvent", "Name2", "eee"));
    std::vector<EventRecord> events;
    catalogue.loadEvents(events);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].text, "eee");
    EXPECT_EQ(dir.read("c.ini"), "[defEvent]\r\nName1=ddd\r\nName2=eee\r\n");
}

}  // namespace
}  // namespace orl
