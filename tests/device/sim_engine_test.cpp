// The simulated device: protocol engine driven by request frames, its EEPROM and factory layout,
// and one exchange with the real kedr-sim program on a pty.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/device/frame.h"
#include "core/device/memory_map.h"
#include "sim/device_engine.h"
#include "sim/eeprom.h"

namespace fr = orl::frame;
using Bytes = std::vector<uint8_t>;

namespace {

// Fixture for the engine tests: each test starts from a factory-reset EEPROM and default settings.
// The engine is built on first use, so fields a test sets in settings before its first request are
// in place when the engine is constructed.
class SimEngine : public ::testing::Test {
protected:
    // The factory reset runs before every test, so layout and default-value checks never see bytes
    // left by another test.
    void SetUp() override { eeprom.resetToFactory({}); }

    // Built once per test by emplace; every later call returns the same engine, so access, modem
    // mode, presented keys and recording state carry over between the asks of one test.
    kedr::DeviceEngine& engine() {
        if (!engine_) engine_.emplace(eeprom, settings);
        return *engine_;
    }

    // Sends one request frame at `now`; returns the single answer (nullopt when none came).
    std::optional<fr::Decoded> ask(uint8_t code, const Bytes& data = {}, uint64_t now = 1000) {
        // The engine may answer nothing at all (while restarting, when silenced, in modem mode),
        // which is why an empty list maps to nullopt rather than a failure.
        auto out = engine().receive(fr::encode(code, data), now);
        if (out.empty()) return std::nullopt;
        // One request is expected to give one transmission; if more come, the mismatch is reported
        // but only the first is decoded.
        EXPECT_EQ(out.size(), 1u);
        // A reply that does not decode is reported here and still returned as nullopt, so callers'
        // ASSERT_TRUE stops the test.
        auto d = fr::decode(out[0].bytes);
        EXPECT_TRUE(d.has_value()) << "the answer is not a valid frame";
        return d;
    }
    // An error answer carries two data bytes: the code of the refused command, then the error
    // code.
    void expectError(const std::optional<fr::Decoded>& r, uint8_t command, uint8_t code) {
        ASSERT_TRUE(r);
        EXPECT_EQ(r->code, fr::kReplyError);
        EXPECT_EQ(r->data, (Bytes{command, code}));
    }
    // With no argument this packs the empty password, which the write and restart tests rely on
    // succeeding against default settings.
    void login(const std::string& password = "") {
        const auto p = kedr::PackEngineerPassword(password);
        // The request is the fixed first byte followed by the three packed password bytes.
        auto r = ask(fr::kTakeAccess, {0x1F, p[0], p[1], p[2]});
        ASSERT_TRUE(r);
        ASSERT_EQ(r->code, fr::kReplyOk);
    }
    // Address goes high byte first, then low byte, then the count; for example 0x7F38 and 200 give
    // {0x7F, 0x38, 200}. The answer carries one leading byte before the n EEPROM bytes, hence n +
    // 1 and the skip of data[0].
    Bytes readEeprom(uint16_t address, uint8_t n) {
        auto r = ask(fr::kReadEeprom, {uint8_t(address >> 8), uint8_t(address & 0xFF), n});
        EXPECT_TRUE(r && r->code == fr::kReplyEeprom && r->data.size() == n + 1u);
        // A malformed answer yields an empty vector, so callers fail on size checks instead of
        // indexing past the end.
        if (!r || r->data.size() != n + 1u) return {};
        return Bytes(r->data.begin() + 1, r->data.end());
    }

    // The fixture owns the EEPROM the engine works on, so tests can inspect and preset bytes
    // directly.
    kedr::Eeprom eeprom;
    kedr::EngineSettings settings;
    // Declared after eeprom and settings, so it is destroyed before them.
    std::optional<kedr::DeviceEngine> engine_;
};

// --- Factory layout -----------------------------------------------------------------------------

TEST_F(SimEngine, FactoryLayoutPlacesEveryTableInsideTheAreaWithoutOverlap) {
    namespace E = orl::Entry;
    namespace S = orl::TableSize;
    // The address table sits at the fixed layout address, not wherever the configuration area
    // happens to put it.
    ASSERT_EQ(eeprom.addressTableAddress(), kedr::layout::kAddressTable);
    // The byte just before the table must be zero in a factory image.
    EXPECT_EQ(eeprom.at(eeprom.addressTableAddress() - 1u), 0) << "write-in-progress byte";
    EXPECT_EQ(eeprom.at(eeprom.entry(E::Identification)), 0x11);
    EXPECT_EQ(eeprom.at(eeprom.entry(E::Identification) + 1u), 9);

    // The configuration area runs from the SimPin entry up to AreaEnd; every device table below
    // must lie in [start, end).
    const uint16_t start = eeprom.entry(E::SimPin), end = eeprom.entry(E::AreaEnd);
    ASSERT_LT(start, end);
    // end may equal the EEPROM size but not exceed it.
    ASSERT_LE(end, kedr::kEepromSize);
    // The identification and the address table lie outside the configuration area.
    EXPECT_LE(eeprom.entry(E::Identification) + 2u, start);
    // The address table is 86 bytes long, the same length the address-table test reads back.
    EXPECT_LE(eeprom.addressTableAddress() + 86u, start);

    // Each entry is paired with its size; Voice is checked with its read size and Commands with
    // the room the layout reserves for it.
    struct T { int entry; std::size_t size; };
    const std::vector<T> device = {
        {E::SimPin, S::SimPin}, {E::General, S::General}, {E::Voice, S::VoiceRead},
        {E::VoiceRepeat, S::VoiceRepeat}, {E::UserAttributes, S::UserAttributes},
        {E::ZoneModes, S::ZoneModes}, {E::CommonZoneMasks, S::CommonZoneMasks},
        {E::ZoneEventIndices, S::ZoneEventIndices}, {E::ZoneReactionTimes, S::ZoneReactionTimes},
        {E::ZoneDelays, S::ZoneDelays}, {E::UserPasswords, S::UserPasswords}, {E::Names, S::Names},
        {E::DestinationOptions, S::DestinationOptions}, {E::DeliveryLimits, S::DeliveryLimits},
        {E::TestPeriods, S::TestPeriods}, {E::ZoneFirstIntervalEvents, S::ZoneFirstIntervalEvents},
        {E::Keys, S::Keys}, {E::Reserved, S::Reserved}, {E::RemotePhoneModes, S::RemotePhoneModes},
        {E::LatchRearm, S::LatchRearm}, {E::Commands, kedr::layout::kCommandsRoom}};
    // Half-open spans [a, a + size) held in 32 bits, so an end at the very top of memory cannot
    // wrap.
    std::vector<std::pair<uint32_t, uint32_t>> spans;
    for (const auto& t : device) {
        const uint32_t a = eeprom.entry(t.entry);
        EXPECT_GE(a, start) << "entry " << t.entry;
        EXPECT_LE(a + t.size, end) << "entry " << t.entry;
        spans.push_back({a, a + static_cast<uint32_t>(t.size)});
    }
    // Once sorted by start, checking each neighbour pair is enough to prove no two spans overlap
    // anywhere.
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i)
        EXPECT_LE(spans[i - 1].second, spans[i].first) << "tables overlap";
    // Commands come last of the device's tables: their length is open-ended.
    EXPECT_EQ(spans.back().first, eeprom.entry(E::Commands));
    // Every programming-placed table lies behind them, inside the area.
    for (int e : {E::Events, E::IntervalDefs, E::Relays, E::RelayPatterns, E::Destinations,
                  E::SmsTexts, E::TimeEntries}) {
        // Each of these tables must start at or after the end of the room reserved for Commands
        // and still inside the area.
        EXPECT_GE(eeprom.entry(e), spans.back().second) << "entry " << e;
        EXPECT_LT(eeprom.entry(e), end) << "entry " << e;
    }
    // A few factory values the configurator relies on when it reads a new device.
    EXPECT_EQ(eeprom.at(eeprom.entry(E::UserAttributes) + 31u), 0x80);
    // A zero first byte means the commands list is empty.
    EXPECT_EQ(eeprom.at(eeprom.entry(E::Commands)), 0) << "empty commands list";
    // The default voice capacity is stored high byte first at Voice + 32 and Voice + 33.
    EXPECT_EQ(eeprom.at(eeprom.entry(E::Voice) + 32u) * 256 + eeprom.at(eeprom.entry(E::Voice) + 33u),
              kedr::layout::kDefaultVoiceCapacity);
}

// The directory name carries the process id so concurrent test runs do not share files.
TEST(SimEeprom, FileIsCreatedKeptAndAWrongSizedFileIsLeftAlone) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("sim_eeprom_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "kedr.eep").string();
    std::string error;
    bool created = false;
    {
        kedr::Eeprom e;
        // A missing file is created and reported through created; the first byte of the given
        // settings is what reads back later as the identification at entry 0.
        ASSERT_TRUE(e.attach(path, {0x20, 3, 100}, created, error)) << error;
        EXPECT_TRUE(created);
        const uint8_t b[3] = {7, 8, 9};
        // Three bytes at 0x7FFD fill 0x7FFD to 0x7FFF, the last address; the same three at 0x7FFE
        // would need 0x8000 and are refused.
        ASSERT_TRUE(e.write(0x7FFD, b, 3));
        EXPECT_FALSE(e.write(0x7FFE, b, 3)) << "beyond the end";
    }
    {
        kedr::Eeprom e;
        // With the file present, created stays false and the identification written on the first
        // run is kept rather than replaced by the empty settings.
        ASSERT_TRUE(e.attach(path, {}, created, error)) << error;
        EXPECT_FALSE(created);
        EXPECT_EQ(e.at(e.entry(0)), 0x20) << "identification of the first run kept";
        EXPECT_EQ(e.at(0x7FFD), 7);
        EXPECT_EQ(e.at(0x7FFF), 9);
    }
    const std::string small = (dir / "small.eep").string();
    { std::ofstream(small) << "not an eeprom"; }
    kedr::Eeprom e;
    // Attaching must fail, say the file was left untouched, and indeed leave its size at 13 bytes.
    EXPECT_FALSE(e.attach(small, {}, created, error));
    EXPECT_NE(error.find("left untouched"), std::string::npos) << error;
    EXPECT_EQ(std::filesystem::file_size(small), 13u);
    std::filesystem::remove_all(dir);
}

// --- Commands -----------------------------------------------------------------------------------

TEST_F(SimEngine, TakeAccessChecksThePackedPassword) {
    // Set before the first ask, so the engine is built with this password.
    settings.password = "1234";
    struct Case { Bytes data; bool granted; uint8_t error; };
    // "1234" packs to 0x12 0x34 0xFF. The cases change one digit, send the packed empty password,
    // change the first byte to 0x1E, and drop the last byte; the last two are malformed rather
    // than wrong.
    const Case cases[] = {
        {{0x1F, 0x12, 0x34, 0xFF}, true, 0},
        {{0x1F, 0x12, 0x35, 0xFF}, false, fr::kErrAccess},
        {{0x1F, 0xFF, 0xFF, 0xFF}, false, fr::kErrAccess},  // empty password
        {{0x1E, 0x12, 0x34, 0xFF}, false, fr::kErrBadParameters},
        {{0x1F, 0x12, 0x34}, false, fr::kErrBadParameters},
    };
    for (const auto& c : cases) {
        auto r = ask(fr::kTakeAccess, c.data);
        ASSERT_TRUE(r);
        if (c.granted) {
            EXPECT_EQ(r->code, fr::kReplyOk);
        } else {
            expectError(r, fr::kTakeAccess, c.error);
        }
        // accessGranted follows the latest attempt: the refused cases after the granted one leave
        // it false, so a failed attempt drops earlier access.
        EXPECT_EQ(engine().accessGranted(), c.granted);
    }
}

// Two digits per byte, first digit in the high nibble, unused nibbles 0xF: "12345" gives 0x12 0x34
// 0x5F, and six digits fill all three bytes.
TEST(SimPassword, PacksLikeTheConfigurator) {
    EXPECT_EQ(kedr::PackEngineerPassword(""), (std::array<uint8_t, 3>{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(kedr::PackEngineerPassword("1234"), (std::array<uint8_t, 3>{0x12, 0x34, 0xFF}));
    EXPECT_EQ(kedr::PackEngineerPassword("12345"), (std::array<uint8_t, 3>{0x12, 0x34, 0x5F}));
    EXPECT_EQ(kedr::PackEngineerPassword("907012"), (std::array<uint8_t, 3>{0x90, 0x70, 0x12}));
}

TEST_F(SimEngine, AddressTableAnswerPointsAtTheTableThatReadEepromReturns) {
    auto r = ask(fr::kAddressTable);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->code, fr::kReplyAddressTable);
    ASSERT_EQ(r->data.size(), 2u);
    // The answer carries the address high byte first: 0x12, 0x34 gives 0x1234.
    const uint16_t a = uint16_t(r->data[0] << 8 | r->data[1]);
    EXPECT_EQ(a, eeprom.addressTableAddress());
    const Bytes table = readEeprom(a, 86);
    ASSERT_EQ(table.size(), 86u);
    // Inside the table, entry 40 occupies bytes 80 and 81 and is read low byte first, unlike the
    // address in the answer itself.
    EXPECT_EQ(table[2 * 40] | table[2 * 40 + 1] << 8, eeprom.entry(orl::Entry::AreaEnd));
    // The voice tab reads without logging in: no access needed for reading.
    EXPECT_FALSE(engine().accessGranted());
}

// 0x7F38 + 200 ends exactly at 0x8000; starting one later overruns, 201 exceeds the count limit, 0
// is refused, and a missing count byte is refused.
TEST_F(SimEngine, ReadEepromChecksCountAndRange) {
    const Bytes last = readEeprom(0x7F38, 200);
    ASSERT_EQ(last.size(), 200u);
    EXPECT_TRUE(std::equal(last.begin(), last.end(), eeprom.data() + 0x7F38));
    expectError(ask(fr::kReadEeprom, {0x7F, 0x39, 200}), fr::kReadEeprom, fr::kErrBadParameters);
    expectError(ask(fr::kReadEeprom, {0x00, 0x00, 201}), fr::kReadEeprom, fr::kErrBadParameters);
    expectError(ask(fr::kReadEeprom, {0x00, 0x00, 0}), fr::kReadEeprom, fr::kErrBadParameters);
    expectError(ask(fr::kReadEeprom, {0x00, 0x00}), fr::kReadEeprom, fr::kErrBadParameters);
}

TEST_F(SimEngine, WriteEepromNeedsAccessAndStopsAt7FFF) {
    // Values 1 to 50, so a partial or shifted write would show.
    Bytes fifty(50);
    for (int i = 0; i < 50; ++i) fifty[i] = uint8_t(i + 1);
    // Write request layout: address high, address low, count, then the bytes.
    auto request = [&](uint16_t address, const Bytes& bytes) {
        Bytes d{uint8_t(address >> 8), uint8_t(address & 0xFF), uint8_t(bytes.size())};
        d.insert(d.end(), bytes.begin(), bytes.end());
        return d;
    };
    // Without login the write is refused with an access error and memory stays at the factory
    // value.
    expectError(ask(fr::kWriteEeprom, request(0x1000, fifty)), fr::kWriteEeprom, fr::kErrAccess);
    EXPECT_EQ(eeprom.at(0x1000), 0xFF) << "nothing written without access";

    login();
    struct Case { uint16_t address; std::size_t n; bool stored; };
    // 0x7FCE + 50 is 0x8000, the exact end; 0x7FCF + 50 is one past it; 51 bytes exceeds the
    // 50-byte limit per request.
    const Case cases[] = {
        {0x7FCE, 50, true},   // ends exactly at 0x7FFF
        {0x7FCF, 50, false},  // one byte beyond
        {0x7FFF, 1, true},
        {0x2000, 51, false},  // more than 50 bytes a request
    };
    for (const auto& c : cases) {
        Bytes bytes(c.n, 0xA5);
        // A full snapshot so a refused write can be shown to leave every byte as it was.
        const Bytes before(eeprom.data(), eeprom.data() + kedr::kEepromSize);
        auto r = ask(fr::kWriteEeprom, request(c.address, bytes));
        ASSERT_TRUE(r);
        if (c.stored) {
            EXPECT_EQ(r->code, fr::kReplyOk) << std::hex << c.address;
            EXPECT_TRUE(std::all_of(eeprom.data() + c.address, eeprom.data() + c.address + c.n,
                                    [](uint8_t b) { return b == 0xA5; }));
        } else {
            expectError(r, fr::kWriteEeprom, fr::kErrBadParameters);
            EXPECT_TRUE(std::equal(before.begin(), before.end(), eeprom.data()))
                << "a refused write changes nothing";
        }
    }
    // A count that does not match the bytes sent is refused.
    Bytes bad = request(0x1000, fifty);
    // The count still says 50 but only 49 bytes follow.
    bad.pop_back();
    expectError(ask(fr::kWriteEeprom, bad), fr::kWriteEeprom, fr::kErrBadParameters);
}

TEST_F(SimEngine, ReadKeyAnswers18UntilAKeyIsPresentedAndOneTouchGivesOneReading) {
    // The key bytes are arbitrary test data.
    const std::array<uint8_t, 6> key{0x01, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
    // Repeated polls without a key keep answering the no-key error; a presented key is returned
    // once and then consumed.
    for (int i = 0; i < 3; ++i) expectError(ask(fr::kReadKey), fr::kReadKey, fr::kErrNoKey);
    engine().presentKey(key);
    auto r = ask(fr::kReadKey);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code, fr::kReplyData);
    EXPECT_EQ(r->data, Bytes(key.begin(), key.end()));
    expectError(ask(fr::kReadKey), fr::kReadKey, fr::kErrNoKey);
}

TEST_F(SimEngine, KeyComesByItselfAfterTheGivenNumberOfPolls) {
    // With two, the first two polls answer no key and the third returns the configured key without
    // presentKey.
    settings.keyAfterPolls = 2;
    expectError(ask(fr::kReadKey), fr::kReadKey, fr::kErrNoKey);
    expectError(ask(fr::kReadKey), fr::kReadKey, fr::kErrNoKey);
    auto r = ask(fr::kReadKey);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, Bytes(settings.key.begin(), settings.key.end()));
}

// Restart needs access, answers OK, drops access, and then ignores requests until the reply delay
// plus restart time have passed since the request at 1000.
TEST_F(SimEngine, RestartNeedsAccessThenTheDeviceIsDeafForAWhile) {
    expectError(ask(fr::kRestart), fr::kRestart, fr::kErrAccess);
    login();
    auto r = ask(fr::kRestart, {}, 1000);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code, fr::kReplyOk);
    EXPECT_FALSE(engine().accessGranted());
    EXPECT_FALSE(ask(fr::kAddressTable, {}, 1100)) << "no answer while restarting";
    EXPECT_TRUE(ask(fr::kAddressTable, {}, 1000 + settings.replyDelayMs + settings.restartMs + 1));
}

// 0x21 is answered with the unknown-command error, not with silence.
TEST_F(SimEngine, UnknownCommandIsError0) {
    expectError(ask(0x21), 0x21, fr::kErrUnknownCommand);
}

// --- The byte stream ----------------------------------------------------------------------------

TEST_F(SimEngine, FramesSurviveSplittingNoiseAndBadChecksums) {
    const Bytes req = fr::encode(fr::kAddressTable);
    // Split across three arrivals.
    EXPECT_TRUE(engine().receive(Bytes(req.begin(), req.begin() + 2), 1000).empty());
    EXPECT_TRUE(engine().receive(Bytes(req.begin() + 2, req.begin() + 4), 1001).empty());
    EXPECT_EQ(engine().receive(Bytes(req.begin() + 4, req.end()), 1002).size(), 1u);

    // Noise before a frame, and a frame with a bad checksum followed by a good one.
    Bytes bad = req;
    // Flipping the low bit of the last byte spoils the frame so it must be dropped.
    bad.back() ^= 1;
    Bytes stream = {0x55, 0xAA, 0x00, 0x07};  // 0x00 0x07 is no header (complement missing)
    stream.insert(stream.end(), bad.begin(), bad.end());
    stream.insert(stream.end(), req.begin(), req.end());
    auto out = engine().receive(stream, 2000);
    // The noise and the damaged frame get no error answer; only the intact frame is answered.
    ASSERT_EQ(out.size(), 1u) << "only the good frame is answered";
    EXPECT_EQ(fr::decode(out[0].bytes)->code, fr::kReplyAddressTable);

    // A frame cut short and abandoned does not swallow the next one.
    EXPECT_TRUE(engine().receive(Bytes(req.begin(), req.begin() + 3), 3000).empty());
    // Waiting longer than frameGapMs makes the parser abandon the three-byte fragment, so the full
    // frame that follows is recognised.
    EXPECT_EQ(engine().receive(req, 3000 + settings.frameGapMs + 1).size(), 1u);
}

TEST_F(SimEngine, ModemModeTurnsTheLineIntoAnAtDialogueUntilItIsClosed) {
    // The switch itself sends nothing back; from now on the line carries text commands.
    auto out = engine().receive(fr::encode(fr::kModemMode), 1000);
    EXPECT_TRUE(out.empty()) << "ModemMode has no answer";
    ASSERT_TRUE(engine().modemMode());

    auto text = [](const std::vector<kedr::Transmission>& t) {
        std::string s;
        for (const auto& x : t) s.append(x.bytes.begin(), x.bytes.end());
        return s;
    };
    const std::string at = "AT\r";
    // Each command is echoed before its result until ATE0, which is itself still echoed; lower
    // case is accepted and an unknown command gives ERROR.
    EXPECT_EQ(text(engine().receive(Bytes(at.begin(), at.end()), 1100)), "AT\r\r\nOK\r\n");
    const std::string e0 = "ATE0\r";
    EXPECT_EQ(text(engine().receive(Bytes(e0.begin(), e0.end()), 1200)), "ATE0\r\r\nOK\r\n");
    const std::string csq = "at+csq\r";
    EXPECT_EQ(text(engine().receive(Bytes(csq.begin(), csq.end()), 1300)),
              "\r\n+CSQ: 21,0\r\n\r\nOK\r\n") << "no echo after ATE0";
    const std::string bogus = "ATXYZ\r";
    EXPECT_EQ(text(engine().receive(Bytes(bogus.begin(), bogus.end()), 1400)), "\r\nERROR\r\n");

    // Closing the line leaves modem mode, so frames are handled again.
    engine().lineClosed(1500);
    EXPECT_FALSE(engine().modemMode());
    EXPECT_TRUE(ask(fr::kAddressTable, {}, 1600)) << "frames again after the client reopened";
}

// --- Voice --------------------------------------------------------------------------------------

TEST_F(SimEngine, RecordingANewMessageStoresItsLengthAndCount) {
    // The first answer byte 0 means recording has begun.
    auto r = ask(fr::kRecordMessage, {0, 0, 1, 0}, 1000);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->code, fr::kReplyData);
    ASSERT_EQ(r->data.size(), 3u);
    EXPECT_EQ(r->data[0], 0) << "recording";
    // Recording time is counted from the end of the start delay.
    const uint64_t started = 1000 + settings.recordStartMs;

    // A position is sent as (high + 1 with the top bit set, low): 0x81, 0x0A gives 10. Per the
    // test, 500 ms is 10 units, so 3000 ms gives 60.
    auto position = [](const fr::Decoded& d) { return ((d.data[1] & 0x7F) - 1) * 256 + d.data[2]; };
    r = ask(fr::kRecordMessage, {1, 0x80}, started + 500);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data[0], 0);
    EXPECT_EQ(position(*r), 10) << "500 ms = 10 units";
    // This request ends the recording; answer byte 1 means finished, at 60 units.
    r = ask(fr::kRecordMessage, {2, 0xC0}, started + 3000);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data[0], 1) << "finished";
    EXPECT_EQ(position(*r), 60);

    const uint16_t general = eeprom.entry(orl::Entry::General), voice = eeprom.entry(orl::Entry::Voice);
    EXPECT_EQ(eeprom.at(general + 8u), 1) << "message count";
    // The length is stored with the same high + 1 encoding: (1, 60) means 60 units.
    EXPECT_EQ(eeprom.at(voice), 1) << "length high + 1";
    EXPECT_EQ(eeprom.at(voice + 1u), 60);
    // Once finished, a further progress request is refused with the wrong-mode error.
    expectError(ask(fr::kRecordMessage, {1, 0x80}, started + 3100), fr::kRecordMessage,
                fr::kErrWrongMode);
}

TEST_F(SimEngine, InnerReRecordingCountsTheRemainingRoomDown) {
    const uint16_t general = eeprom.entry(orl::Entry::General), voice = eeprom.entry(orl::Entry::Voice);
    // Three messages of (1, 40), (1, 20), (2, 0): 40, 20 and 256 units in the high + 1 encoding.
    const uint8_t count = 3, pairs[6] = {1, 40, 1, 20, 2, 0};
    eeprom.write(general + 8u, &count, 1);
    eeprom.write(voice, pairs, 6);
    auto r = ask(fr::kRecordMessage, {0, 3, 1, 1}, 1000);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data[0], 0);
    const uint64_t started = 1000 + settings.recordStartMs;
    r = ask(fr::kRecordMessage, {1, 0x80}, started + 500);
    ASSERT_TRUE(r);
    // Re-recording counts down from the old length: 10 units into a 40-unit message leaves 30.
    EXPECT_EQ(((r->data[1] & 0x7F) - 1) * 256 + r->data[2], 30) << "40 - 10 units left";
    r = ask(fr::kRecordMessage, {1, 0x80}, started + 2500);
    ASSERT_TRUE(r);
    // 2500 ms would be 50 units, more than the old 40, so recording ends and the stored length and
    // count stay unchanged.
    EXPECT_EQ(r->data[0], 1) << "ends when the old length is filled";
    EXPECT_EQ(eeprom.at(voice + 1u), 40);
    EXPECT_EQ(eeprom.at(general + 8u), 3);

    // A place behind the end of the list is refused.
    r = ask(fr::kRecordMessage, {0, 3, 5, 0}, 10000);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data[0], 2);
}

TEST_F(SimEngine, PlaybackStopsOnThreeArrowsOrByItself) {
    const uint16_t general = eeprom.entry(orl::Entry::General), voice = eeprom.entry(orl::Entry::Voice);
    // (1, 20) is 20 units, which the test calls one second.
    const uint8_t count = 1, pair[2] = {1, 20};  // one second
    eeprom.write(general + 8u, &count, 1);
    eeprom.write(voice, pair, 2);
    // Only one message exists, so playing number 2 is refused.
    expectError(ask(fr::kPlayMessage, {2}), fr::kPlayMessage, fr::kErrBadParameters);
    auto r = ask(fr::kPlayMessage, {1}, 1000);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code, fr::kReplyData);
    EXPECT_TRUE(engine().playing());
    // Three '>' bytes stop playback and produce no answer.
    EXPECT_TRUE(engine().receive(Bytes{'>', '>', '>'}, 1200).empty());
    EXPECT_FALSE(engine().playing());

    ask(fr::kPlayMessage, {1}, 2000);
    // Playback lasts the start delay plus the message length: 999 ms in it is still playing, at
    // 1000 ms it has stopped.
    engine().tick(2000 + settings.playStartMs + 999);
    EXPECT_TRUE(engine().playing());
    engine().tick(2000 + settings.playStartMs + 1000);
    EXPECT_FALSE(engine().playing());
}

TEST_F(SimEngine, DeleteMessagesKeepsTheFirstOnes) {
    const uint16_t general = eeprom.entry(orl::Entry::General), voice = eeprom.entry(orl::Entry::Voice);
    const uint8_t count = 3, pairs[6] = {1, 40, 1, 20, 2, 0};
    eeprom.write(general + 8u, &count, 1);
    eeprom.write(voice, pairs, 6);
    // Keeping one message sets the count to 1, leaves the first length (1, 40) intact and sets the
    // next slot to (1, 0), zero length in the high + 1 encoding.
    auto r = ask(fr::kDeleteMessages, {1});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code, fr::kReplyOk);
    EXPECT_EQ(eeprom.at(general + 8u), 1);
    EXPECT_EQ(eeprom.at(voice + 1u), 40);
    EXPECT_EQ(eeprom.at(voice + 2u), 1);
    EXPECT_EQ(eeprom.at(voice + 3u), 0);
}

// --- Faults -------------------------------------------------------------------------------------

std::vector<std::pair<Bytes, uint32_t>> runScript(uint64_t seed, kedr::FaultSettings f) {
    // Each run has its own EEPROM and engine, so only the seed and fault settings differ between
    // runs.
    kedr::Eeprom e;
    e.resetToFactory({});
    kedr::EngineSettings s;
    f.seed = seed;
    s.faults = f;
    kedr::DeviceEngine engine(e, s);
    std::vector<std::pair<Bytes, uint32_t>> answers;
    // Sixty reads from 0x0080 + i, counts cycling 1 to 50, 100 ms apart.
    for (int i = 0; i < 60; ++i) {
        const uint8_t n = uint8_t(1 + i % 50);
        auto out = engine.receive(fr::encode(fr::kReadEeprom, {0x00, uint8_t(0x80 + i), n}),
                                  1000u + 100u * i);
        // No answer is recorded as an empty pair; otherwise the bytes and their delay.
        answers.push_back(out.empty() ? std::pair<Bytes, uint32_t>{} : std::pair{out[0].bytes, out[0].delayMs});
    }
    return answers;
}

TEST(SimFaults, SameSeedSameFaultsAndEachKindShows) {
    kedr::FaultSettings f;
    f.dropRate = 0.2;
    f.flipRate = 0.2;
    f.lateRate = 0.2;
    f.error2Rate = 0.2;
    // Equal seeds must give identical answers, and a different seed a different sequence.
    const auto a = runScript(7, f), b = runScript(7, f), c = runScript(8, f);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);

    int dropped = 0, late = 0, error2 = 0, corrupt = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto& [bytes, delay] = a[i];
        // Any delay of at least lateMs counts as a late answer.
        if (delay >= f.lateMs) ++late;
        // A full reply is n EEPROM bytes, the one leading byte and the frame overhead; one byte
        // short counts as dropped, full length but undecodable counts as corrupt.
        const std::size_t full = (1 + i % 50) + 1 + fr::kOverhead;
        auto d = fr::decode(bytes);
        if (d && d->code == fr::kReplyError && d->data == Bytes{fr::kReadEeprom, 2})
            ++error2;
        else if (bytes.size() == full - 1)
            ++dropped;
        else if (bytes.size() == full && !d)
            ++corrupt;  // a flipped byte always spoils the header or the sum
    }
    EXPECT_GT(dropped, 0);
    EXPECT_GT(late, 0);
    EXPECT_GT(error2, 0);
    EXPECT_GT(corrupt, 0);
}

TEST_F(SimEngine, Error2DoesNotExecuteAndSilenceComesAfterNCommands) {
    // Every command draws the busy error, and the device goes silent after two answered commands.
    settings.faults.error2Rate = 1.0;
    settings.faults.silentAfter = 2;
    const auto p = kedr::PackEngineerPassword("");
    expectError(ask(fr::kTakeAccess, {0x1F, p[0], p[1], p[2]}), fr::kTakeAccess, fr::kErrBusy);
    // The busy answer means the command was not executed, so access stays off.
    EXPECT_FALSE(engine().accessGranted()) << "a busy device executed nothing";
    expectError(ask(fr::kAddressTable), fr::kAddressTable, fr::kErrBusy);
    EXPECT_FALSE(ask(fr::kAddressTable)) << "silent after two commands";
    EXPECT_FALSE(ask(fr::kAddressTable));
}

// --- The real program on a pty ------------------------------------------------------------------

TEST(SimProgram, AnswersOneFrameOnItsPtyAndLeavesCleanlyOnSigterm) {
    // ORLICON_BIN_DIR comes from the build; the test is skipped when the program is missing or not
    // executable.
    const std::string bin = std::string(ORLICON_BIN_DIR) + "/kedr-sim";
    if (::access(bin.c_str(), X_OK) != 0) GTEST_SKIP() << "kedr-sim is not built: " << bin;
    const auto dir = std::filesystem::temp_directory_path() /
                     ("sim_program_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string link = (dir / "ttyKEDR").string(), eep = (dir / "kedr.eep").string();

    // The child's standard output goes into this pipe so the slave path it prints can be read.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // Child: stdout to the pipe, stdin from /dev/null, then exec; _exit(127) is reached only if
    // exec fails.
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        const int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, STDIN_FILENO);
        ::execl(bin.c_str(), bin.c_str(), "--link", link.c_str(), "--eeprom", eep.c_str(),
                "--password", "42", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);

    // The first line of its output is the slave path.
    std::string path;
    char c;
    pollfd pf{out[0], POLLIN, 0};
    while (::poll(&pf, 1, 5000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') path.push_back(c);
    ::close(out[0]);
    ASSERT_FALSE(path.empty());
    struct stat st {};
    // lstat checks the link itself without following it.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // O_NOCTTY keeps the pty from becoming the test's controlling terminal.
    const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios tio{};
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);

    const auto p = kedr::PackEngineerPassword("42");
    const Bytes request = fr::encode(fr::kTakeAccess, {0x1F, p[0], p[1], p[2]});
    ASSERT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    Bytes reply;
    pollfd rf{fd, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Reads until at least six bytes have arrived or five seconds pass, polling in 100 ms steps.
    while (reply.size() < 6 && std::chrono::steady_clock::now() < deadline) {
        if (::poll(&rf, 1, 100) > 0) {
            uint8_t buf[64];
            const ssize_t r = ::read(fd, buf, sizeof buf);
            if (r > 0) reply.insert(reply.end(), buf, buf + r);
        }
    }
    ::close(fd);
    auto d = fr::decode(reply);
    ASSERT_TRUE(d) << "reply of " << reply.size() << " bytes";
    EXPECT_EQ(d->code, fr::kReplyOk);

    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // symlink_status also sees a dangling link, so the check proves the link itself is gone.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link))) << "link removed";
    EXPECT_EQ(std::filesystem::file_size(eep), kedr::kEepromSize);
    std::filesystem::remove_all(dir);
}

}  // namespace
