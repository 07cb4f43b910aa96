// Firmware files: HEX and the packed container into the image, and every kind of damage refused.
#include <gtest/gtest.h>

#include <zlib.h>

#include "core/tools/firmware_file.h"
#include "tests/support/firmware_fixture.h"
#include "tests/support/temp_dir.h"

using namespace orl;
using namespace orl::firmware;
using orl::test::hexRecord;
using orl::test::hexText;
using orl::test::programBytes;
using Bytes = std::vector<uint8_t>;

namespace {

// Turns the bytes into a string of the same bytes, so that a packed container can be handed to
// TempDir::write, which takes a string.
std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A zlib stream of `payload` as the container carries it.
Bytes deflate(const Bytes& payload) {
    // compressBound gives the worst-case size for the buffer; compress2 at level 9 then lowers n
    // to the length it actually wrote, and the resize trims the buffer to that.
    uLongf n = ::compressBound(static_cast<uLong>(payload.size()));
    Bytes z(n);
    ::compress2(z.data(), &n, payload.data(), static_cast<uLong>(payload.size()), 9);
    z.resize(n);
    return z;
}

// A container with the given directory entries in front of the type-1 entry and its data.
Bytes container(const Bytes& zdata, uint32_t declared, const Bytes& before = {}) {
    // The layout built here is the magic "Hwr" and a 0x01 byte, then any extra directory entries,
    // then the program entry: 0x01, 0x00 and the declared length in three big-endian bytes,
    // followed by the zlib data. For example, declared 300 = 0x00012C gives 0x00, 0x01, 0x2C, and
    // any bits above 24 are dropped.
    Bytes f{'H', 'w', 'r', 0x01};
    f.insert(f.end(), before.begin(), before.end());
    f.insert(f.end(), {0x01, 0x00, uint8_t(declared >> 16), uint8_t(declared >> 8), uint8_t(declared)});
    f.insert(f.end(), zdata.begin(), zdata.end());
    return f;
}

// The inflated payload starts with a three-byte big-endian length m and then the HEX text. m may
// differ from the text's size, which lets the tests declare more or less than is really there. For
// example, m = 1000 gives 0x00, 0x03, 0xE8.
Bytes withLength(const std::string& hex, uint32_t m) {
    Bytes p(hex.size() + 3);
    p[0] = uint8_t(m >> 16), p[1] = uint8_t(m >> 8), p[2] = uint8_t(m);
    std::copy(hex.begin(), hex.end(), p.begin() + 3);
    return p;
}

}  // namespace

// 0x31C3 is the published CRC-16/XMODEM check value for the nine ASCII digits "123456789".
TEST(FirmwareCrc, XmodemCheckValue) {
    const std::string s = "123456789";
    EXPECT_EQ(crc16Xmodem(reinterpret_cast<const uint8_t*>(s.data()), s.size()), 0x31C3);
}

// Two records place 40 bytes at 0x10..0x37, which makes 0x10 the lowest address. The program
// covers 0x400..0x7E7, so the highest is 0x400 + 999. The 1000 program bytes make 1000 / 8 = 125
// pending blocks.
TEST(FirmwareHex, GoodFilesWithEitherLineEnd) {
    const Bytes low = programBytes(40, 3);      // below 512: loaded, never sent
    const Bytes prog = programBytes(1000, 5);  // from 0x0400
    for (const char* eol : {"\r\n", "\n"}) {
        std::string text = hexRecord(0x04, 0, {0, 0}, eol);
        text += hexRecord(0x00, 0x0010, Bytes(low.begin(), low.begin() + 16), eol);
        text += hexRecord(0x00, 0x0020, Bytes(low.begin() + 16, low.end()), eol);
        text += eol;  // a blank line between records
        text += hexText(0x0400, prog, eol);
        Image image;
        Refusal why;
        ASSERT_TRUE(HexReader().read(Bytes(text.begin(), text.end()), image, why)) << why.reason;
        EXPECT_EQ(image.loaded, low.size() + prog.size());
        EXPECT_EQ(image.skipped, 0u);
        EXPECT_EQ(image.lowest, 0x10u);
        EXPECT_EQ(image.highest, 0x0400u + prog.size() - 1);
        EXPECT_TRUE(std::equal(low.begin(), low.end(), image.bytes.begin() + 0x10));
        EXPECT_TRUE(std::equal(prog.begin(), prog.end(), image.bytes.begin() + 0x400));
        // A byte that no record wrote keeps the erased value 0xFF.
        EXPECT_EQ(image.bytes[0x400 + prog.size()], 0xFF);
        // Blocks below 512 are never counted; 0x400.. holds 125 blocks of 8.
        EXPECT_EQ(image.pendingBlocks(), 125u);
    }
}

// The program fills 520..0x7FFF, and its CRC is expected big-endian at 518..519. The block
// 512..519 counts as pending along with the rest, which gives (0x8000 - 512) / 8 = 4032 blocks.
TEST(FirmwareHex, CrcAtFiveEighteenCoversTheProgram) {
    test::TempDir dir;
    const Bytes prog = programBytes(0x8000 - 520, 9);
    const std::string path = dir.write("full.hex", hexText(520, prog));
    Image image;
    Refusal why;
    ASSERT_TRUE(LoadFirmware(path, image, why)) << why.text;
    const uint16_t crc = crc16Xmodem(prog.data(), prog.size());
    EXPECT_EQ(image.crc, crc);
    EXPECT_EQ(image.bytes[518], crc >> 8);
    EXPECT_EQ(image.bytes[519], crc & 0xFF);
    EXPECT_EQ(image.pendingBlocks(), (0x8000u - 512) / 8) << "the CRC block is pending too";
    EXPECT_EQ(image.format, "Intel HEX");
}

// The 12 loaded bytes are 8 at 0x7FF8..0x7FFF plus 4 at 0x800. The 24 skipped bytes are 16 under
// upper address 0x0001 plus 8 past 0x7FFF. Because of that skip, 0x1000 stays 0xFF.
TEST(FirmwareHex, UpperAddressAndBeyondTheImageAreSkippedAndCounted) {
    std::string text = hexRecord(0x04, 0, {0x00, 0x01});  // upper 0x0001: skipped
    text += hexRecord(0x00, 0x1000, programBytes(16));
    text += hexRecord(0x04, 0, {0x00, 0x00});
    text += hexRecord(0x00, 0x7FF8, programBytes(16));  // 8 in, 8 beyond 0x7FFF
    text += hexRecord(0x00, 0x0800, programBytes(4));
    text += hexRecord(0x03, 0, {0, 0, 0x02, 0});        // start address: ignored
    text += hexRecord(0x01, 0, {});
    Image image;
    Refusal why;
    ASSERT_TRUE(HexReader().read(Bytes(text.begin(), text.end()), image, why)) << why.reason;
    EXPECT_EQ(image.loaded, 12u);
    EXPECT_EQ(image.skipped, 24u);
    EXPECT_EQ(image.bytes[0x1000], 0xFF);
}

TEST(FirmwareHex, DamageIsRefusedWithItsReason) {
    const std::string good = hexText(0x400, programBytes(64));
    std::string badSum = good;
    // Flips the low bit of the character 12 places after the first ":10", which falls inside the
    // data digits of the first 16-byte record.
    badSum[badSum.find(":10") + 12] ^= 1;  // a data digit changes, the checksum no longer fits
    std::string shortRec = hexRecord(0x00, 0x400, programBytes(16));
    // A record ends with two checksum digits and "\r\n", so the two characters starting six from
    // the end are the last data byte. Once they are gone, 15 bytes remain while the length field
    // still says 16.
    shortRec.erase(shortRec.size() - 6, 2);  // a byte is missing
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"record checksum", badSum, "контрольная сумма"},
        {"no end record", hexText(0x400, programBytes(64), "\r\n", false), "нет записи конца"},
        {"record after the end", good + hexRecord(0x00, 0x500, programBytes(16)), "после записи конца"},
        {"unknown type 02", hexRecord(0x02, 0, {0x10, 0}) + good, "тип записи 02"},
        {"unknown type 06", hexRecord(0x06, 0, {}) + good, "тип записи 06"},
        {"line without colon", "10040000" + good, "не начинается"},
        {"length and data differ", shortRec + good, "не совпадает"},
        {"odd digits", ":0004000" + std::string("\r\n") + good, "неполная"},
        {"not hex", ":10040000ZZ" + std::string(30, '0') + "\r\n" + good, "шестнадцатеричный"},
        {"end record with data", hexRecord(0x00, 0x400, programBytes(16)) + hexRecord(0x01, 0, {1}),
         "конца файла с данными"},
        {"upper record of 4 bytes", hexRecord(0x04, 0, {0, 0, 0, 0}) + good, "старшего адреса"},
        {"empty file", "", "нет записи конца"},
    };
    // Every HEX refusal carries the same kBadFormat text; only the reason tells the cases apart.
    for (const auto& c : cases) {
        Image image;
        Refusal why;
        EXPECT_FALSE(HexReader().read(Bytes(c.text.begin(), c.text.end()), image, why)) << c.what;
        EXPECT_EQ(why.text, kBadFormat) << c.what;
        EXPECT_NE(why.reason.find(c.reason), std::string::npos) << c.what << ": " << why.reason;
    }
}

// A file is refused with kBadAddress when nothing other than 0xFF lies at 520 or above. This
// covers data only below 512, data ending at 519, and an all-0xFF program.
TEST(FirmwareFile, WithoutProgramAboveTheCrcIsAnAddressError) {
    test::TempDir dir;
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"data below 512 only", hexText(0x0000, programBytes(300))},
        {"data up to 519 only", hexText(512, programBytes(8))},
        {"data at 520 all 0xFF", hexText(520, Bytes(64, 0xFF))},
        {"only the end record", hexRecord(0x01, 0, {})},
    };
    for (const auto& c : cases) {
        Image image;
        Refusal why;
        EXPECT_FALSE(LoadFirmware(dir.write("none.hex", c.text), image, why)) << c.what;
        EXPECT_EQ(why.caption, "Ошибка") << c.what;
        // rfind(prefix, 0) == 0 is a starts-with test: the message is kBadAddress, a newline and
        // then the file name.
        EXPECT_EQ(why.text.rfind(std::string(kBadAddress) + "\nnone.hex: ", 0), 0u)
            << c.what << ": " << why.text;
    }
    Image image;
    SilentHost silent;
    // A single program byte at 520 is already enough to pass the address check.
    EXPECT_TRUE(LoadFirmware(dir.write("one.hex", hexText(520, programBytes(1))), image, silent))
        << "one byte of program is enough";
}

TEST(FirmwareHwr, GoodContainerGivesTheSameImageAsItsHex) {
    test::TempDir dir;
    // The program starts at 0x200 (512), has 5000 bytes and uses "\n" line ends, so the container
    // path has to give the same bytes and the same CRC as the text path.
    const std::string hex = hexText(0x200, programBytes(5000, 11), "\n");
    Image fromHex, fromHwr;
    Refusal why;
    ASSERT_TRUE(LoadFirmware(dir.write("fw.hex", hex), fromHex, why)) << why.text;
    ASSERT_TRUE(LoadFirmware(dir.write("fw.hwr", str(PackHwr(hex))), fromHwr, why)) << why.text;
    EXPECT_EQ(fromHwr.bytes, fromHex.bytes);
    EXPECT_EQ(fromHwr.crc, fromHex.crc);
    EXPECT_EQ(fromHwr.format, "Hwr");
    // The extension decides: ".HEX" in any case is text, anything else the container.
    EXPECT_STREQ(readerFor("A.Hex")->format(), "Intel HEX");
    // As these names show, "a.hexfile" is read as text just like "A.Hex", while "a.bin" goes to
    // the container reader.
    EXPECT_STREQ(readerFor("a.hexfile")->format(), "Intel HEX");
    EXPECT_STREQ(readerFor("a.bin")->format(), "Hwr");
    // A length field shorter than the inflated text: the rest is not read.
    const Bytes z = deflate(withLength(hex + "garbage", uint32_t(hex.size())));
    Image tail;
    EXPECT_TRUE(HwrReader().read(container(z, uint32_t(z.size())), tail, why)) << why.reason;
    EXPECT_EQ(tail.loaded, fromHex.loaded);
}

TEST(FirmwareHwr, DamageIsRefusedWithItsMessage) {
    const std::string hex = hexText(0x400, programBytes(256));
    const Bytes z = deflate(withLength(hex, uint32_t(hex.size())));
    const auto zlen = uint32_t(z.size());
    Bytes corrupt = container(z, zlen);
    // XOR-ing a byte ten from the end damages the compressed stream itself rather than the header.
    corrupt[corrupt.size() - 10] ^= 0x55;
    // A run of '0' compresses to very little yet inflates past kMaxInflated; the refusal reason
    // names 200000.
    Bytes huge(kMaxInflated + 10, '0');
    struct Case {
        const char* what;
        Bytes file;
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {"no Hwr", [&] { Bytes f = container(z, zlen); f[0] = 'h'; return f; }(), kBadFormat, "Hwr"},
        {"too short for Hwr", {'H', 'w'}, kBadFormat, "Hwr"},
        {"entry longer than the file", container(z, zlen + 1), kBadFormat, "длиннее файла"},
        {"directory ends (0xFF)", Bytes{'H', 'w', 'r', 1, 0x02, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0},
         kBadFormat, "нет программы"},
        {"directory runs off the file", Bytes{'H', 'w', 'r', 1, 0x02, 0, 0, 0, 0, 0x03, 0}, kBadFormat,
         "обрывается"},
        {"payload corrupted", corrupt, kBadCompression, "поврежд"},
        {"inflates beyond 200000", container(deflate(huge), uint32_t(deflate(huge).size())),
         kBadCompression, "200000"},
        {"shorter than its length field",
         container(deflate(withLength(hex, uint32_t(hex.size() + 1))),
                   uint32_t(deflate(withLength(hex, uint32_t(hex.size() + 1))).size())),
         kBadFormat, "короче своей длины"},
        {"damaged HEX inside",
         container(deflate(withLength(hex.substr(0, hex.size() - 13), uint32_t(hex.size() - 13))),
                   uint32_t(deflate(withLength(hex.substr(0, hex.size() - 13),
                                               uint32_t(hex.size() - 13))).size())),
         kBadFormat, "нет записи конца"},
    };
    for (const auto& c : cases) {
        Image image;
        Refusal why;
        EXPECT_FALSE(HwrReader().read(c.file, image, why)) << c.what;
        EXPECT_EQ(why.text, c.text) << c.what;
        EXPECT_NE(why.reason.find(c.reason), std::string::npos) << c.what << ": " << why.reason;
    }
}

// A format refusal goes to the host as a single Error message captioned "Внимание", whose text
// starts with kBadFormat and then the file name. A file that cannot be opened is reported instead
// as "Cannot open file" with its path, under the caption "Ошибка".
TEST(FirmwareFile, RefusalNamesTheFileAndMissingFileCannotOpen) {
    test::TempDir dir;
    RecordingHost host;
    Image image;
    EXPECT_FALSE(LoadFirmware(dir.write("broken.hwr", "Hwx"), image, host));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].caption, "Внимание");
    EXPECT_EQ(host.messages[0].kind, MessageKind::Error);
    EXPECT_EQ(host.messages[0].text.rfind(std::string(kBadFormat) + "\nbroken.hwr: ", 0), 0u);
    host.messages.clear();
    EXPECT_FALSE(LoadFirmware(dir.path("missing.hex"), image, host));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Cannot open file " + dir.path("missing.hex"));
    EXPECT_EQ(host.messages[0].caption, "Ошибка");
}
