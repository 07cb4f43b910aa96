// Codings of the memory map and the device-placed tables.
#include <gtest/gtest.h>

#include "core/device/memory_map.h"
#include "core/device/variable_tables.h"
#include "tests/device/plan_fixture.h"

namespace orl {
namespace {

using testing_image::cp;
using Bytes = std::vector<uint8_t>;

// The cases probe each edge of the type ranges. Types 0x10 and 0x11 need version 9 or more. Types
// 0x12, 0x1F, 0x21 and 0x2F ask for a newer configurator at version 9. Type 0x20 is accepted at
// both 0 and 255. Types 0x0F, 0x00 and 0x30 belong to another device.
TEST(MemoryMapIdentification, AcceptedAndRefusedDevices) {
    struct Case { uint8_t type, version; Identification id; };
    const Case cases[] = {
        {0x10, 9, Identification::Accepted},        {0x11, 9, Identification::Accepted},
        {0x11, 8, Identification::FirmwareTooOld},  {0x10, 0, Identification::FirmwareTooOld},
        {0x12, 50, Identification::ConfiguratorTooOld},
        {0x1F, 9, Identification::ConfiguratorTooOld},
        {0x20, 0, Identification::Accepted},        {0x20, 255, Identification::Accepted},
        {0x21, 9, Identification::ConfiguratorTooOld},
        {0x2F, 9, Identification::ConfiguratorTooOld},
        {0x30, 9, Identification::OtherDevice},     {0x0F, 9, Identification::OtherDevice},
        {0x00, 0, Identification::OtherDevice},
    };
    // The streamed type and version name the failing row, which the loop alone would not show.
    for (const auto& c : cases)
        EXPECT_EQ(Identify(c.type, c.version), c.id) << int(c.type) << "/" << int(c.version);
}

// Each refusal must reach the host as exactly one error with the caption and text shown. An
// accepted device must leave the host without any message.
TEST(MemoryMapIdentification, RefusalsReportTheirMessage) {
    struct Case { uint8_t type, version; const char* text; };
    const Case cases[] = {
        {0x11, 8, "Необходимо обновить версию программного обеспечения устройства."},
        {0x12, 9, "Необходимо обновить версию Орликона.\nCвяжитесь с производителем."},
        {0x30, 9, "Данная версия конфигуратора не предназначенна для приборов данного типа .\n"
                  "Cвяжитесь с производителем."},
    };
    for (const auto& c : cases) {
        RecordingHost host;
        EXPECT_FALSE(CheckIdentification(c.type, c.version, host));
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0], (Message{MessageKind::Error, "Ошибка", c.text}));
    }
    RecordingHost host;
    EXPECT_TRUE(CheckIdentification(0x11, 9, host));
    EXPECT_TRUE(host.messages.empty());
}

// Digits pack two per byte, high nibble first. From these rows, '*' codes as D, '0' as A, '#' as
// F, 't' as B, 'p' as C and '+' as E, and unused nibbles and bytes stay 0. So "*100#" in three
// bytes gives D1 AA F0, and every spelling of a dialling mark reads back as Latin lower-case t or
// p.
TEST(MemoryMapCoding, PhoneNumbers) {
    struct Case { const char* utf8; std::size_t size; Bytes bytes; const char* back; };
    const Case cases[] = {
        {"*100#", 3, {0xD1, 0xAA, 0xF0}, "*100#"},
        {"8t9p", 2, {0x8B, 0x9C}, "8t9p"},
        // every spelling of the two dialling marks codes alike
        {"тгТГtT", 3, {0xBB, 0xBB, 0xBB}, "tttttt"},
        {"пПpP", 2, {0xCC, 0xCC}, "pppp"},
        {"+7", 2, {0xE7, 0x00}, "+7"},
        {"12 34", 3, {0x12, 0x00, 0x00}, "12"},    // a space ends the number
        {"123456", 2, {0x12, 0x34}, "1234"},        // cut at the field's size
        {"12?4", 3, {0xBC, 0x00, 0x00}, "???"},     // any number
        {"", 2, {0x00, 0x00}, ""},
    };
    for (const auto& c : cases) {
        Bytes b = EncodePhone(cp(c.utf8), c.size);
        EXPECT_EQ(b, c.bytes) << c.utf8;
        EXPECT_EQ(DecodePhone(b.data(), b.size()), c.back) << c.utf8;
    }
    // A full field has no ending nibble, so the decoder must stop after two characters per byte
    // instead of reading on.
    const uint8_t full[2] = {0x12, 0x34};
    EXPECT_EQ(DecodePhone(full, 2), "1234");  // stops after 2n characters
}

TEST(MemoryMapCoding, NumberThatWouldReadAsAnyNumberIsRefused) {
    // "t" then "p" packs to 0xBC, the device's mark for "???" (any number).
    for (const char* n : {"tp123", "ТП5", "гп"}) EXPECT_THROW(EncodePhone(cp(n), 8), TableError) << n;
    EXPECT_NO_THROW(EncodePhone(cp("pt123"), 8));
    EXPECT_NO_THROW(EncodePhone(cp("???"), 8));
}

// Each number the phone rule passes must decode to as many characters as it has. A space or a "tp"
// pair that ended or changed the coding early would fail this.
TEST(MemoryMapCoding, PhoneRuleAndCodingAgree) {
    // Whatever the number rule accepts codes without cutting the number short.
    for (const char* n : {"8г123", "8Т12", "+7912п5", "*#0", "T1P2"}) {
        std::string text = cp(n);
        ASSERT_TRUE(isValidPhoneNumber(text, 15)) << n;
        Bytes b = EncodePhone(text, 8);
        EXPECT_EQ(DecodePhone(b.data(), b.size()).size(), text.size()) << n;
    }
}

TEST(MemoryMapCoding, Passwords) {
    struct Case { const char* text; std::array<uint8_t, 3> bytes; const char* back; };
    const Case cases[] = {
        {"123", {0x12, 0x3F, 0xFF}, "123"},
        {"", {0xFF, 0xFF, 0xFF}, ""},
        {"1234", {0x12, 0x34, 0xFF}, "1234"},
        {"12345", {0x12, 0x34, 0x5F}, "12345"},
        {"098765", {0x09, 0x87, 0x65}, "098765"},
        {"1234567", {0x12, 0x34, 0x56}, "123456"},
        {"12a4", {0x12, 0xFF, 0xFF}, "12"},
        {"???", {0xBC, 0xFF, 0xFF}, "???"},  // the device's hidden password is kept
    };
    for (const auto& c : cases) {
        auto b = EncodePassword(c.text);
        EXPECT_EQ(b, c.bytes) << c.text;
        EXPECT_EQ(DecodePassword(b.data()), c.back) << c.text;
    }
    // Both nibble 0 and nibble A read as digit 0, so A0 gives "00", then 1F adds "1" and stops at
    // the F.
    const uint8_t tenIsZero[3] = {0xA0, 0x1F, 0xFF};
    EXPECT_EQ(DecodePassword(tenIsZero), "001");
}

// The address is stored low byte first: "1234" gives 0x34 then 0x12. Decoding reads the high
// byte's nibbles first and takes A as 0, so 0x0A, 0x90 gives "9000".
TEST(MemoryMapCoding, DeviceAddressAndZoneModes) {
    auto a = EncodeDeviceAddress("1234");
    EXPECT_EQ(a[0], 0x34);
    EXPECT_EQ(a[1], 0x12);
    EXPECT_EQ(DecodeDeviceAddress(0x34, 0x12), "1234");
    EXPECT_EQ(DecodeDeviceAddress(0x0A, 0x90), "9000");

    struct Case { uint8_t model, device; };
    // ZoneModeCoding maps each model code onto its device code and back, so one function serves
    // both building and parsing.
    for (auto c : {Case{0x18, 0xBC}, Case{0x19, 0xDD}, Case{0x04, 0xA0}, Case{0x05, 0xC1}}) {
        EXPECT_EQ(ZoneModeCoding(c.model), c.device);
        EXPECT_EQ(ZoneModeCoding(c.device), c.model);
    }
}

// Parses one table from its own bytes placed at `address`.
template <class Parse>
void parseAt(const Bytes& bytes, Parse parse, Configuration& c, uint16_t address = 0x200) {
    // The view starts at `address` and the parser gets that same address, so the table is read
    // from the first byte of its own bytes.
    AreaView area(bytes.data(), bytes.size(), address);
    parse(area, address, c);
}

// Bit 4 of the model flags also sets bit 5 in the device byte, so 0x10 goes out as 0x30. Parsing
// drops bit 5 when bit 4 is set, so a model value of 0x30 reads back as 0x10, while 0x20 alone
// survives.
TEST(MemoryMapTables, GsmFlagsBit4SetsBit5OnlyInTheDevice) {
    struct Case { uint8_t model, device; };
    for (auto cs : {Case{0x10, 0x30}, Case{0x20, 0x20}, Case{0x30, 0x30}, Case{0x00, 0x00}}) {
        Configuration c;
        c.general.gsmFlags = cs.model;
        Bytes b = BuildGeneralTable(c, {});
        EXPECT_EQ(b[2], cs.device);
        Configuration back;
        parseAt(b, [](auto& a, auto at, auto& m) { ParseGeneralTable(a, at, m); }, back);
        EXPECT_EQ(back.general.gsmFlags, cs.model == 0x30 ? 0x10 : cs.model);
    }
}

// Offsets 5 and 6 carry the device address low byte first. The first five special-command masks
// fill offsets 11 to 15. The four values passed to BuildGeneralTable land at offsets 18 to 21, and
// the parser returns the last two as vgr and vgt.
TEST(MemoryMapTables, GeneralTableLayout) {
    Configuration c;
    c.deviceAddress = "1234";
    c.general.lineFlags = 0x84;
    c.general.voiceMessageCount = 3;
    c.indicationFlags = 0x7E;
    c.relayWorkLimit = {0x3, 0xA};
    for (int i = 0; i < 6; ++i) {
        ItemRecord r;
        r.v[Item::CommandMask] = 0x80 >> i;
        c.specialCommands.push_back(r);
    }
    Bytes b = BuildGeneralTable(c, {64, 128, 7, 99});
    const Bytes expected = {0, 0x84, 0, 8, 30, 0x34, 0x12, 2, 3, 0x7E, 10,
                            0x80, 0x40, 0x20, 0x10, 0x08, 0xFF, 30, 64, 128, 7, 99,
                            30, 31, 0x40, 0xFF, 0x04, 0x3A};
    EXPECT_EQ(b, expected);

    Configuration back;
    // The parse is given six special-command records to fill, matching the six that were built.
    back.specialCommands.resize(6);
    RemoteProgrammingValues rp;
    parseAt(b, [&](auto& a, auto at, auto& m) { ParseGeneralTable(a, at, m, &rp); }, back);
    EXPECT_EQ(rp.vgr, 7);
    EXPECT_EQ(rp.vgt, 99);
    EXPECT_EQ(back.deviceAddress, "1234");
    EXPECT_EQ(back.relayWorkLimit, c.relayWorkLimit);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(back.specialCommands[i].v[Item::CommandMask], 0x80 >> i);
}

// Attributes take one byte per slot at slot minus one, so slot 5 lands at index 4 and the engineer
// of slot 32 at 31. Passwords take three bytes per slot, putting slot 5 at 12 to 14 and leaving
// unused slot 1 as FF.
TEST(MemoryMapTables, UsersAttributesPasswordsAndKeys) {
    Configuration c = testing_image::MakeModel();
    UserRecord u;
    u.slot() = 5;
    u.attributes() = 0x03;
    u.password() = "4711";
    u.hasKey() = 1;
    for (int i = 0; i < 6; ++i) u.keyByte(i) = 0x10 + i;
    c.users.push_back(u);
    u = UserRecord{};
    u.slot() = 2;
    u.password() = "";
    c.users.push_back(u);

    Bytes attrs = BuildUserAttributes(c);
    EXPECT_EQ(attrs[0], 0x40);
    EXPECT_EQ(attrs[1], 0x00);
    EXPECT_EQ(attrs[4], 0x03);
    EXPECT_EQ(attrs[31], 0x80);
    Bytes pw = BuildUserPasswords(c);
    EXPECT_EQ(Bytes(pw.begin() + 12, pw.begin() + 15), (Bytes{0x47, 0x11, 0xFF}));
    EXPECT_EQ(pw[0], 0xFF);

    Configuration back;
    parseAt(attrs, ParseUserAttributes, back);
    ASSERT_EQ(back.users.size(), 3u);  // slot 32 first, then in slot order
    EXPECT_EQ(back.users[0].slot(), 32);
    EXPECT_EQ(back.users[1].slot(), 2);
    EXPECT_EQ(back.users[2].slot(), 5);
    EXPECT_EQ(back.users[2].password(), "???");
    parseAt(BuildKeys(c), ParseKeys, back);
    parseAt(pw, ParseUserPasswords, back);
    EXPECT_EQ(back.users[2].password(), "4711");
    EXPECT_EQ(back.users[2].hasKey(), 1);
    EXPECT_EQ(back.users[2].keyByte(5), 0x15);
    EXPECT_EQ(back.users[1].hasKey(), 0);
    EXPECT_EQ(back.users[0].password(), "");
}

// Byte 88 starts the balance field and byte 103 tells its form. A number is phone-coded with 0 at
// byte 103, while empty or text balances are copied as cp1251 bytes with 15 there. An 18-digit
// number is too long for the phone coding, so it goes out as text and reads back cut to 14
// characters.
TEST(MemoryMapTables, NamesTableAndTheBalanceNumberForms) {
    struct Case { const char* balance; uint8_t byte88, byte103; const char* back; };
    const Case cases[] = {
        {"", 0, 15, ""},                       // empty: plain form
        {"*100#", 0xD1, 0, "*100#"},           // a number: phone coding
        {"Баланс", 0xC1, 15, "Баланс"},        // text: plain form
        {"123456789012345678", '1', 15, "12345678901234"},  // too long for a number
    };
    for (const auto& cs : cases) {
        Configuration c;
        c.balanceInNumber = cp(cs.balance);
        c.remotePhones[7] = "???";
        c.ownNumber = "+79001234567";
        c.cusdForwardNumber = "0t5";
        Bytes b = BuildNamesTable(c);
        ASSERT_EQ(b.size(), TableSize::Names);
        EXPECT_EQ(b[88], cs.byte88) << cs.balance;
        EXPECT_EQ(b[103], cs.byte103) << cs.balance;
        EXPECT_EQ(b[56], 0xBC);
        Configuration back;
        parseAt(b, ParseNamesTable, back);
        EXPECT_EQ(back.balanceInNumber, cp(cs.back));
        EXPECT_EQ(back.remotePhones[7], "???");
        EXPECT_EQ(back.ownNumber, c.ownNumber);
        EXPECT_EQ(back.cusdForwardNumber, c.cusdForwardNumber);
    }
}

// Options take four bytes per slot, starting with the flags and the confirmation wait, and the
// delivery limits start with the limit.
TEST(MemoryMapTables, DestinationSlotsFollowTheDestinationsTable) {
    Configuration c;
    Destination noPhones;
    noPhones.flags = 0x11;
    Destination d;
    d.flags = 0x22;
    d.confirmWait = 7;
    d.deliveryLimit = 3;
    d.phones.push_back(Phone{});
    c.destinations = {noPhones, d};
    Bytes options = BuildDestinationOptions(c);
    Bytes limits = BuildDeliveryLimits(c);
    // The destination without phones is not in the device; the next one takes slot 0.
    EXPECT_EQ(Bytes(options.begin(), options.begin() + 4), (Bytes{0x22, 7, 0x89, 30}));
    EXPECT_EQ(Bytes(limits.begin(), limits.begin() + 2), (Bytes{3, 1}));
}

// Common masks pack two zones per byte, first zone in the high nibble, so 1, 2, 4, 8 give 0x12 and
// 0x48. A zone mode of 0x05 goes out as 0xC1 through ZoneModeCoding.
TEST(MemoryMapTables, ZoneTables) {
    Configuration c;
    c.general.zoneMode[1] = 0x05;
    const uint8_t masks[4] = {0x1, 0x2, 0x4, 0x8};
    std::copy(masks, masks + 4, c.general.zoneCommonMask);
    EXPECT_EQ(BuildZoneModes(c), (Bytes{0xBC, 0xC1, 0xBC, 0xBC}));
    EXPECT_EQ(BuildCommonZoneMasks(c), (Bytes{0x12, 0x48}));
    EXPECT_EQ(BuildZoneDelays(c), (Bytes{15, 15, 8, 8, 30, 30, 8, 8}));
    Configuration back;
    parseAt(BuildZoneModes(c), ParseZoneModes, back);
    parseAt(BuildCommonZoneMasks(c), ParseCommonZoneMasks, back);
    EXPECT_EQ(back.general.zoneMode[1], 0x05);
    EXPECT_EQ(back.general.zoneCommonMask[3], 0x8);
}

// The SIM PIN is written only when it has exactly four characters, otherwise as four zeros. Stored
// bytes starting with 0 read back as an empty PIN, replacing the old value.
TEST(MemoryMapTables, SimPinAndVoice) {
    Configuration c;
    c.simPin = "1234";
    EXPECT_EQ(BuildSimPin(c), (Bytes{'1', '2', '3', '4'}));
    c.simPin = "123";
    EXPECT_EQ(BuildSimPin(c), (Bytes{0, 0, 0, 0}));
    Configuration back;
    back.simPin = "9999";
    parseAt(Bytes{0, '1', '2', '3'}, ParseSimPin, back);
    EXPECT_EQ(back.simPin, "");

    // The high voice length is stored plus one in a byte, so 2 becomes 3 and 255 wraps to 0.
    // Parsing takes the one off again and gives back 255.
    c.general.voiceLengthHigh[0] = 2;
    c.general.voiceLengthLow[0] = 9;
    c.general.voiceLengthHigh[15] = 255;
    Bytes v = BuildVoiceTable(c);
    EXPECT_EQ(v[0], 3);
    EXPECT_EQ(v[1], 9);
    EXPECT_EQ(v[30], 0);
    parseAt(v, ParseVoiceTable, back);
    EXPECT_EQ(back.general.voiceLengthHigh[0], 2);
    EXPECT_EQ(back.general.voiceLengthHigh[15], 255);

    // Fetched data come as ten general bytes and 34 voice bytes. General byte 8 is the message
    // count, voice bytes 32 and 33 form the capacity high byte first, and voice byte 0 is a stored
    // high length, so 1 gives 0.
    uint8_t general10[10] = {0, 0, 0, 0, 0, 0, 0, 0, 4, 0};
    uint8_t voice34[34] = {};
    voice34[0] = 1;
    voice34[32] = 0x12;
    voice34[33] = 0x34;
    ApplyFetchedVoice(back, general10, voice34);
    EXPECT_EQ(back.general.voiceMessageCount, 4);
    EXPECT_EQ(back.voiceCapacity, 0x1234);
    EXPECT_EQ(back.general.voiceLengthHigh[0], 0);
}

// The view covers 0x100 to 0x109. The four-byte SIM PIN fits from 0x106 up to the last byte, but
// from 0x107 it would run one byte past the end.
TEST(MemoryMapTables, ParsingOutsideTheAreaThrows) {
    Bytes area(10, 0);
    AreaView view(area.data(), area.size(), 0x100);
    Configuration c;
    EXPECT_THROW(ParseGeneralTable(view, 0x100, c), ImageError);   // runs past the end
    EXPECT_THROW(ParseSimPin(view, 0x0FF, c), ImageError);         // below the area
    EXPECT_THROW(ParseSimPin(view, 0x107, c), ImageError);
    EXPECT_NO_THROW(ParseSimPin(view, 0x106, c));                  // last four bytes
}

// The area runs from the SIM PIN entry up to the area end, so 0x100 to 0x180 gives 0x80 bytes. An
// end equal to the start, or one past the 32 KB memory at 0x8001, makes it invalid.
TEST(MemoryMapArea, ConfigurationAreaNeedsAnEndBehindItsStart) {
    AddressTable t;
    t.set(Entry::SimPin, 0x100);
    t.set(Entry::AreaEnd, 0x180);
    EXPECT_TRUE(ConfigurationArea(t).ok);
    EXPECT_EQ(ConfigurationArea(t).length, 0x80u);
    t.set(Entry::AreaEnd, 0x100);
    EXPECT_FALSE(ConfigurationArea(t).ok);
    t.set(Entry::AreaEnd, 0x8001);
    EXPECT_FALSE(ConfigurationArea(t).ok);
}

}  // namespace
}  // namespace orl
