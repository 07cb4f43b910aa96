// The command protocol against a scripted device on the fake line: retries, every message,
// memory pieces, password packing, the voice and key commands.
#include <gtest/gtest.h>

#include <numeric>

#include "core/device/fake_port.h"
#include "core/device/protocol.h"

using namespace orl;
using Bytes = std::vector<uint8_t>;

namespace {

// This text is reported once a command has run out of tries without a usable reply.
const char* kNoLink = "Отсутствие связи с устройством";

class PumpCountingHost : public RecordingHost {
public:
    // Counts how often the link hands control back to the host during long transfers.
    int pumps = 0;
    void pump() override { ++pumps; }
};

class Protocol : public ::testing::Test {
protected:
    void SetUp() override {
        // The fake device answers every write to the port. The default choice opens COM1.
        port.responder = kedr.responder();
        ASSERT_EQ(OpenPort(port, {}, host), kPortOpen);
    }
    // Requests with the given command the device received.
    std::vector<frame::Decoded> requests(uint8_t command) const {
        // Decodes every frame the device received and keeps the requests with this command code;
        // frames that do not decode are skipped.
        std::vector<frame::Decoded> out;
        for (const auto& w : kedr.requests)
            if (auto d = frame::decode(w); d && d->code == command) out.push_back(*d);
        return out;
    }
    // Spoils the answer to every request of `command` (or to the first `times` of them).
    void spoil(uint8_t command, std::function<Bytes(const Bytes&)> how, int times = 1000) {
        // count lives inside the stored lambda, so each spoil call replaces any earlier tamper and
        // starts counting from zero. Replies to other commands, and the ones past `times`, pass
        // through untouched.
        kedr.tamper = [=, count = 0](const Bytes& req, const Bytes& reply) mutable -> Bytes {
            auto d = frame::decode(req);
            if (!d || d->code != command || count >= times) return reply;
            ++count;
            return how(reply);
        };
    }
    Message error(const std::string& text) const { return {MessageKind::Error, "Ошибка", text}; }

    FakeKedr kedr;
    FakePort port;
    PumpCountingHost host;
    // Declared last, so the port and host it binds are already built when it is constructed.
    DeviceLink link{port, host};
};

}  // namespace

TEST_F(Protocol, ModemModeWritesTheBareFrame) {
    // SetUp's OpenPort purged the line; clearing the record shows that ModemMode adds no purge of
    // its own.
    port.purges.clear();
    link.ModemMode();
    ASSERT_EQ(port.writes.size(), 1u);
    EXPECT_EQ(port.writes[0], (Bytes{0x00, 0x01, 0xFE, 0x2F, 0x01, 0x2E}));
    EXPECT_TRUE(port.purges.empty()) << "no purge, no reply wait";
    EXPECT_TRUE(kedr.modemMode);
}

TEST(ProtocolPassword, PacksDigitsAsBcd) {
    struct Case {
        std::string text;
        std::array<uint8_t, 3> packed;
    };
    // Each byte holds two digits, the first in the high nibble, and unused nibbles are 0xF:
    // "12345" ends in 0x5F, and an empty password is all 0xFF.
    const Case cases[] = {
        {"123456", {0x12, 0x34, 0x56}}, {"12345", {0x12, 0x34, 0x5F}},
        {"1234", {0x12, 0x34, 0xFF}},   {"1", {0x1F, 0xFF, 0xFF}},
        {"", {0xFF, 0xFF, 0xFF}},       {"090807", {0x09, 0x08, 0x07}},
        {"1234567", {0x12, 0x34, 0x56}},  // nothing beyond the sixth character
    };
    for (const auto& c : cases) EXPECT_EQ(PackPassword(c.text), c.packed) << c.text;
}

TEST_F(Protocol, TakeAccessSendsTagAndPackedPassword) {
    // TakeAccess returns false on success; the fake device accepts "1234" until its password is
    // changed.
    EXPECT_FALSE(link.TakeAccess("1234"));
    auto sent = requests(frame::kTakeAccess);
    ASSERT_EQ(sent.size(), 1u);
    // The tag byte 0x1F comes before the three packed password bytes.
    EXPECT_EQ(sent[0].data, (Bytes{0x1F, 0x12, 0x34, 0xFF}));

    kedr.password = "";
    EXPECT_FALSE(link.TakeAccess(""));
    EXPECT_EQ(requests(frame::kTakeAccess).back().data, (Bytes{0x1F, 0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(host.messages.empty());

    // A refused password returns true and shows the text DeviceErrorText gives for command 0x20
    // with code 16.
    EXPECT_TRUE(link.TakeAccess("9999"));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], error("TakeAccess: неверный пароль или ошибка доступа"));
}

TEST_F(Protocol, ReadMemoryInPiecesOf200) {
    // Each byte's value depends on its address, so a piece read from the wrong place shows up as a
    // mismatch.
    for (std::size_t i = 0; i < kedr.memory.size(); ++i) kedr.memory[i] = uint8_t(i * 7);
    // 200 fills one piece exactly, 201 leaves a 1-byte second piece, and 450 makes pieces of 200,
    // 200 and 50.
    for (std::size_t length : {200u, 201u, 450u}) {
        kedr.requests.clear();
        host.progressCalls.clear();
        link.setProgress(0, long(length));
        Bytes out(length);
        ASSERT_EQ(link.ReadMemory(out.data(), 0x1234, length), 0);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), kedr.memory.begin() + 0x1234)) << length;
        auto sent = requests(frame::kReadEeprom);
        // The piece count is length / 200 rounded up: 1, 2 and 3 requests for these lengths.
        ASSERT_EQ(sent.size(), (length + 199) / 200) << length;
        std::size_t total = 0;
        for (auto& r : sent) {
            // A read request carries the address high byte first, then the piece length; each
            // piece starts where the one before ended.
            const unsigned address = (r.data[0] << 8) | r.data[1];
            EXPECT_EQ(address, 0x1234 + total);
            total += r.data[2];
        }
        EXPECT_EQ(total, length);
        EXPECT_EQ(sent.back().data[2], length % 200 ? length % 200 : 200);
        // Progress is reported once per piece and ends at (length, length) after setProgress(0,
        // length).
        ASSERT_EQ(host.progressCalls.size(), sent.size());
        EXPECT_EQ(host.progressCalls.back(), (std::pair<long, long>(long(length), long(length))));
    }
    // The three lengths make 1 + 2 + 3 = 6 pieces.
    EXPECT_GE(host.pumps, 6) << "the window is pumped after every piece";
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(Protocol, WriteMemoryInPiecesOf50) {
    Bytes data(51);
    std::iota(data.begin(), data.end(), 1);
    // WriteMemory takes the address and length before the data pointer, in a different order from
    // ReadMemory.
    ASSERT_EQ(link.WriteMemory(0x0200, data.size(), data.data()), 0);
    auto sent = requests(frame::kWriteEeprom);
    // 51 bytes make one 50-byte piece and one 1-byte piece.
    ASSERT_EQ(sent.size(), 2u);
    // Two address bytes and a count byte come before the 50 data bytes.
    EXPECT_EQ(sent[0].data.size(), 53u);
    EXPECT_EQ((Bytes{sent[0].data[0], sent[0].data[1], sent[0].data[2]}), (Bytes{0x02, 0x00, 50}));
    // The second piece starts at 0x0200 + 50 = 0x0232 and carries the 51st byte, whose value is
    // 51.
    EXPECT_EQ((Bytes{sent[1].data[0], sent[1].data[1], sent[1].data[2], sent[1].data[3]}),
              (Bytes{0x02, 0x32, 1, 51}));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), kedr.memory.begin() + 0x0200));
}

TEST_F(Protocol, WriteMemoryStopsAtTheEndOfMemory) {
    Bytes data(10, 0xAB);
    // 0x7FF6 + 10 ends at 0x8000, the first address past memory, and is accepted.
    ASSERT_EQ(link.WriteMemory(0x8000 - 10, 10, data.data()), 0) << "ending exactly at 0x8000";
    EXPECT_EQ(kedr.memory[0x7FFF], 0xAB);
    kedr.requests.clear();
    // 0x7FF7 + 10 runs one byte past the end. The range is checked before anything is sent, the
    // call returns 1 and one error message is shown.
    EXPECT_EQ(link.WriteMemory(0x8000 - 9, 10, data.data()), 1);
    EXPECT_TRUE(kedr.requests.empty()) << "nothing is sent";
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], error("Переполнение памяти"));
}

TEST_F(Protocol, LoadAddressTableFillsTheModel) {
    kedr.addressTableAddress = 0x0321;
    for (int k = 0; k < 43; ++k) kedr.setEntry(k, uint16_t(0x0400 + 3 * k));
    Configuration config;
    // LoadAddressTable returns false on success. It reads where the table lies and then reads the
    // table from there.
    ASSERT_FALSE(link.LoadAddressTable(config));
    EXPECT_EQ(config.addressTableAddress, 0x0321);
    ASSERT_TRUE(config.addressTable);
    for (int k = 0; k < 43; ++k) EXPECT_EQ(TableAddress(config, k), 0x0400 + 3 * k);
    // 43 two-byte entries are read as one 86-byte piece at 0x0321.
    EXPECT_EQ(requests(frame::kReadEeprom).back().data, (Bytes{0x03, 0x21, 86}));
}

TEST_F(Protocol, ErrorCode18FailsSilently) {
    std::array<uint8_t, 6> key{};
    // While no key is present the device answers with an error reply. ReadKey gives up after five
    // requests and shows nothing.
    EXPECT_EQ(ReadKey(link, key), kTransactDeviceError);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(requests(frame::kReadKey).size(), 5u) << "the error reply is not 6 data bytes";

    kedr.keyPresent = true;
    kedr.key = {1, 2, 3, 4, 5, 6};
    // With a key present, the six reply bytes are copied into key.
    EXPECT_EQ(ReadKey(link, key), kTransactOk);
    EXPECT_EQ(key, kedr.key);
}

TEST_F(Protocol, BusyErrorIsRetriedThenReported) {
    // A reply with code 0x86 carries the failed command and an error code; this one is retried
    // until the tries run out.
    spoil(frame::kReadEeprom, [](const Bytes&) { return frame::encode(0x86, {0x22, 2}); });
    Bytes out(4);
    EXPECT_EQ(link.ReadMemory(out.data(), 0, 4), 1);
    EXPECT_EQ(requests(frame::kReadEeprom).size(), 5u);
    ASSERT_EQ(host.messages.size(), 1u);
    // Code 2 has no text of its own, so only the command's name is shown.
    EXPECT_EQ(host.messages[0], error("ReadEEPROM: ?"));
}

TEST_F(Protocol, BusyErrorOnceThenSuccess) {
    // Only the first reply is spoiled, so the second try succeeds and the byte is written.
    spoil(frame::kWriteEeprom, [](const Bytes&) { return frame::encode(0x86, {0x23, 2}); }, 1);
    const uint8_t b = 0x5A;
    EXPECT_EQ(link.WriteMemory(0x10, 1, &b), 0);
    EXPECT_EQ(requests(frame::kWriteEeprom).size(), 2u);
    EXPECT_EQ(kedr.memory[0x10], 0x5A);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(Protocol, DeviceErrorTexts) {
    struct Case {
        uint8_t command, code;
        std::string text;
    };
    const Case cases[] = {
        {0x22, 0, "ReadEEPROM: неизвестная комманда"},
        {0x23, 1, "WriteEEPROM: недопустимые параметры комманды"},
        {0x24, 13, "AddressTable: комманда недопустима в текушем режиме работы"},
        {0x20, 16, "TakeAccess: неверный пароль или ошибка доступа"},
        {0x24, 17, "AddressTable: ошибка таблицы адресации"},
        {0x28, 99, "??? : ?"},
    };
    for (const auto& c : cases) EXPECT_EQ(DeviceErrorText(c.command, c.code), c.text);

    // An error reply too short to name the command and the code.
    spoil(frame::kRestart, [](const Bytes&) { return frame::encode(0x86); });
    EXPECT_EQ(Restart(link), kTransactDeviceError);
    ASSERT_EQ(host.messages.size(), 1u);
    // Without data bytes, neither the command nor the code can be named.
    EXPECT_EQ(host.messages[0], error("??? : ?"));
}

// A bad reply once is retried and the command succeeds; a bad reply every time ends in
// "no connection" after five tries, within the port's time-outs.
TEST_F(Protocol, DamagedRepliesAreRetried) {
    struct Case {
        const char* what;
        std::function<Bytes(const Bytes&)> how;
    };
    const Case cases[] = {
        {"silence", [](const Bytes&) { return Bytes{}; }},
        {"start byte", [](Bytes r) { r[0] = 0x55; return r; }},
        {"complement", [](Bytes r) { r[2] ^= 0x10; return r; }},
        {"checksum", [](Bytes r) { r.back() ^= 1; return r; }},
        {"half frame", [](Bytes r) { r.resize(r.size() / 2 + 1); return r; }},
        {"header only", [](Bytes r) { r.resize(3); return r; }},
        {"two bytes", [](Bytes r) { r.resize(2); return r; }},
        {"garbage", [](const Bytes&) { return Bytes{0xDE, 0xAD, 0xBE, 0xEF, 0x13, 0x37, 0x42}; }},
        {"L = 0", [](const Bytes&) { return Bytes{0x00, 0x00, 0xFF, 0x00, 0xFF}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.messages.clear();
        kedr.requests.clear();
        // First round: one damaged reply, then a good one on the retry.
        spoil(frame::kAddressTable, c.how, 1);
        Configuration config;
        EXPECT_FALSE(link.LoadAddressTable(config));
        // The first try and one retry.
        EXPECT_EQ(requests(frame::kAddressTable).size(), 2u);
        EXPECT_TRUE(host.messages.empty());

        kedr.requests.clear();
        // Second round: every reply is damaged, and the new spoil call restarts the count.
        spoil(frame::kAddressTable, c.how);
        const uint64_t t0 = port.virtualClock.now;
        // true means the load failed.
        EXPECT_TRUE(link.LoadAddressTable(config));
        EXPECT_EQ(requests(frame::kAddressTable).size(), 5u);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0], error(kNoLink));
        // Five tries of (2 ms + one header read of at most 103 ms + one body read) and the
        // pauses between them: the link gives up in about a second, then waits out the answers
        // a stalled device may still owe (silence: the whole window) before the next command.
        EXPECT_LT(port.virtualClock.now - t0,
                  5u * (2 + 103 + 110) + 4 * 2 + kOwedAnswerWindowMs);
    }
}

TEST_F(Protocol, WrongReplyCodeAndWrongLength) {
    // 0xA2 is a well-formed reply, but not the one Restart expects.
    spoil(frame::kRestart, [](const Bytes&) { return frame::encode(0xA2, {0, 0}); });
    EXPECT_EQ(Restart(link), kTransactDeviceError);
    EXPECT_EQ(requests(frame::kRestart).size(), 5u)
        << "a valid reply of the wrong kind may be another request's late answer: asked again";
    ASSERT_EQ(host.messages.size(), 1u);
    // After five tries the message names a wrong reply rather than lost contact.
    EXPECT_EQ(host.messages[0], error("Ошибка: получен неверный ответ"));

    host.messages.clear();
    // The reply stays a valid frame but holds one data byte fewer, so it decodes yet carries fewer
    // than the 10 bytes asked for.
    spoil(frame::kReadEeprom, [](const Bytes& r) {
        auto d = frame::decode(r);
        d->data.pop_back();
        return frame::encode(d->code, d->data);
    });
    Bytes out(10);
    EXPECT_EQ(link.ReadMemory(out.data(), 0, 10), 1);
    EXPECT_EQ(requests(frame::kReadEeprom).size(), 5u);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], error("Ошибка: полученно меньше байт чем запрошено"));
}

TEST_F(Protocol, FailedPieceStopsTheTransfer) {
    spoil(frame::kWriteEeprom, [](const Bytes&) { return Bytes{}; });
    // Let the first piece through.
    kedr.tamper = [inner = kedr.tamper, n = 0](const Bytes& q, const Bytes& r) mutable {
        return n++ < 1 ? r : inner(q, r);
    };
    // 120 bytes make pieces of 50, 50 and 20 at 0x100, 0x132 and 0x164.
    Bytes data(120, 0x11);
    EXPECT_EQ(link.WriteMemory(0x100, data.size(), data.data()), 1);
    EXPECT_EQ(kedr.memory[0x100 + 49], 0x11) << "the first piece stays written";
    // 0x100 + 100 is the first byte of the third piece, which still holds 0xFF.
    EXPECT_EQ(kedr.memory[0x100 + 100], 0xFF) << "the third piece is never sent";
    EXPECT_EQ(requests(frame::kWriteEeprom).size(), 6u) << "one piece, then five tries of the next";
    EXPECT_TRUE(host.has(kNoLink));
}

TEST_F(Protocol, TooLongRequestIsRefused) {
    // 255 data bytes would need L = 256, which does not fit the frame's length byte, so
    // ExchangeFrame refuses before writing anything.
    Bytes big(255);
    EXPECT_EQ(link.ExchangeFrame(0x23, big.data(), big.size(), link.replyBuffer.data()),
              kExchangeNoBuffer);
    EXPECT_TRUE(port.writes.empty());
}

TEST_F(Protocol, VoiceCommandsWaitLongerForTheReply) {
    kedr.replyDelayMs = 700;  // far beyond one read's time-out, within the voice reply wait
    // PlayMessage waits longer than usual for its reply and puts replyTimeout back to the default
    // afterwards.
    EXPECT_EQ(PlayMessage(link, 3), kTransactOk);
    EXPECT_EQ(requests(frame::kPlayMessage).back().data, (Bytes{3}));
    EXPECT_EQ(link.replyTimeout, kDefaultReplyTimeout);

    kedr.replyDelayMs = 5;
    host.messages.clear();
    spoil(frame::kPlayMessage, [](const Bytes&) { return Bytes{}; });
    const uint64_t t0 = port.virtualClock.now;
    EXPECT_EQ(PlayMessage(link, 1), kTransactNoLink);
    // One request from the first call, plus two tries of this one.
    EXPECT_EQ(requests(frame::kPlayMessage).size(), 3u) << "two tries";
    // Each try waits at least 2000 ms; the upper bound allows up to 200 ms more per try, plus the
    // owed-answer window.
    EXPECT_GE(port.virtualClock.now - t0, 2u * 2000);
    EXPECT_LT(port.virtualClock.now - t0, 2u * 2200 + kOwedAnswerWindowMs);
    // The default is restored after a failure too.
    EXPECT_EQ(link.replyTimeout, kDefaultReplyTimeout);

    port.writes.clear();
    StopPlayback(port);
    // StopPlayback writes three raw characters straight to the port, not a frame.
    EXPECT_EQ(port.writes.back(), (Bytes{'>', '>', '>'}));

    EXPECT_EQ(DeleteMessages(link, 2), kTransactOk);
    EXPECT_EQ(requests(frame::kDeleteMessages).back().data, (Bytes{2}));
}

TEST_F(Protocol, RecordMessageStatus) {
    // Every record request is answered with code 0xA3: status 0 to the start request (first data
    // byte 0) and 1 to any other, followed by two length bytes.
    kedr.tamper = [](const Bytes& q, const Bytes& r) {
        auto d = frame::decode(q);
        if (d && d->code == frame::kRecordMessage)
            return frame::encode(0xA3, {d->data[0] == 0 ? uint8_t(0) : uint8_t(1), 0x83, 0x10});
        return r;
    };
    VoiceStatus st;
    EXPECT_EQ(RecordMessageStart(link, 2, 3, true, st), kTransactOk);
    // The start request sends subcommand 0, the two numbers, and then the flag as 1.
    EXPECT_EQ(requests(frame::kRecordMessage).back().data, (Bytes{0, 2, 3, 1}));
    EXPECT_EQ(st.status, 0);
    EXPECT_EQ(RecordMessagePoll(link, false, 0xC0, st), kTransactOk);
    // The poll request sends subcommand 2 and the given byte.
    EXPECT_EQ(requests(frame::kRecordMessage).back().data, (Bytes{2, 0xC0}));
    EXPECT_EQ(st.status, 1);
    EXPECT_EQ(st.lengthHigh, 2);
    EXPECT_EQ(st.lengthLow, 0x10);
    // length() joins the two bytes: 2 × 256 + 0x10 = 0x210.
    EXPECT_EQ(st.length(), 0x210);
}

TEST(ProtocolRestart, RestartButtonRoad) {
    FakeKedr kedr;
    FakePort port(kedr.responder());
    RecordingHost host;
    int enabled = 0;
    port.afterClose = [&] { ++enabled; };
    // RestartDevice opens the port, takes access with the password, restarts the device and closes
    // the port; success shows one info message.
    EXPECT_EQ(RestartDevice(port, {}, "1234", host), 0);
    EXPECT_TRUE(kedr.restarted);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], (Message{MessageKind::Info, "", "Команда выполнена"}));
    EXPECT_FALSE(port.isOpen());

    kedr.restarted = false;
    host.messages.clear();
    // A refused password skips the restart and returns 1.
    EXPECT_EQ(RestartDevice(port, {}, "0000", host), 1);
    EXPECT_FALSE(kedr.restarted);
    EXPECT_TRUE(host.has("TakeAccess: неверный пароль"));
    EXPECT_FALSE(port.isOpen());
    // Each call runs the hook at least twice: once in OpenPort's close step and once when it
    // closes at the end.
    EXPECT_GE(enabled, 4) << "every road ends in ClosePort";
}

TEST(ProtocolWriteList, ImagePointerBelowTheImageIsFatal) {
    Configuration config;
    SetTableAddress(config, 1, 0x200);
    SetTableAddress(config, 5, 0x250);
    SetTableAddress(config, 6, 0x1FF);
    RecordingHost host;
    // The pointer is entry 5's address minus entry 1's: 0x250 - 0x200 = 0x50.
    EXPECT_EQ(ImagePointer(config, 5, host), std::optional<std::size_t>(0x50));
    // 0x1FF lies below entry 1's 0x200, so no pointer is returned and a Fatal message is shown
    // instead.
    EXPECT_FALSE(ImagePointer(config, 6, host));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], (Message{MessageKind::Fatal, "Неисправимая ошибка",
                                         "адрес при операции чтения отрицательный"}));
}

// A device that answers its first request too late: the reply to the missed attempt comes after
// the retry's, while the next command waits for its own. It must not be taken for that one.
TEST(ProtocolLateReply, AReplyToAMissedAttemptIsNotTakenForTheNextCommand) {
    Bytes memory(0x400);
    // Each byte equals the low byte of its address, so data answering the wrong request is easy to
    // spot.
    std::iota(memory.begin(), memory.end(), 0);
    int requests = 0;
    FakePort port([&](const Bytes& written) {
        FakePort::Reply r;
        auto d = frame::decode(written);
        // Anything but a well-formed 3-byte read request gets no answer.
        if (!d || d->code != frame::kReadEeprom || d->data.size() != 3) return r;
        const std::size_t address = (d->data[0] << 8) | d->data[1], n = d->data[2];
        // The reply's data is the byte count followed by the bytes themselves.
        Bytes data{static_cast<uint8_t>(n)};
        data.insert(data.end(), memory.begin() + address, memory.begin() + address + n);
        r.bytes = frame::encode(frame::kReplyEeprom, data);
        // The first answer misses its wait (about 103 ms) and comes while the next command,
        // answered in 40 ms, is still waiting for its own.
        r.delayMs = ++requests == 1 ? 130 : 40;
        return r;
    });
    RecordingHost host;
    DeviceLink link(port, host);
    OpenPort(port, {}, host);
    Bytes first(4), second(4);
    // The first try's answer misses its wait, and the retry's answer, 40 ms after it, supplies the
    // data.
    ASSERT_EQ(link.ReadMemory(first.data(), 0x10, 4), 0);
    // The late answer to the first try arrives while this command waits; taking it would fill
    // second with bytes from 0x10.
    ASSERT_EQ(link.ReadMemory(second.data(), 0x20, 4), 0);
    EXPECT_EQ(first, (Bytes{0x10, 0x11, 0x12, 0x13}));
    EXPECT_EQ(second, (Bytes{0x20, 0x21, 0x22, 0x23}));
    EXPECT_TRUE(host.messages.empty());
}

// After tries that went unanswered, the wait for what a stalled device still owes ends only
// when whole answers came: noise, a damaged frame or a header that noise seemed to begin must
// not end it early, or the owed answer would meet the next command.
TEST(ProtocolOwedAnswers, OnlyWholeAnswersEndTheWait) {
    const Bytes owed = frame::encode(frame::kReplyOk);
    Bytes damaged = frame::encode(frame::kReplyEeprom, {4, 1, 2, 3, 4});
    damaged.back() ^= 0x40;
    struct Case {
        const char* what;
        Bytes before;     // comes first, slowly
        uint32_t gapMs;   // between the bytes of the owed answer
    };
    const Case cases[] = {
        {"nothing before", {}, 0},
        {"noise longer than the answer", {0xDE, 0xAD, 0xBE, 0xEF, 0x13, 0x37, 0x42, 0x99}, 0},
        {"noise that looks like a long frame's header", {0x00, 0x40, 0xBF, 0x23}, 0},
        {"a damaged frame", damaged, 0},
        {"a slow answer after noise", {0x55, 0x00, 0x00, 0x07}, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakePort port;
        RecordingHost host;
        DeviceLink link(port, host);
        ASSERT_EQ(OpenPort(port, {}, host), kPortOpen);
        const uint64_t t0 = port.virtualClock.now;
        // The noise starts at 50 ms, with its bytes 20 ms apart.
        if (!c.before.empty()) port.inject(c.before, 50, 20);
        // The owed answer starts at 600 ms.
        port.inject(owed, 600, c.gapMs);
        // All the noise ends before 600 ms; the owed frame is 6 bytes, so its last byte comes at
        // 600 + gap × 5: 600 in most cases and 635 in the slow one.
        const uint64_t lastByte = t0 + std::max<uint64_t>(600, 50 + 20 * c.before.size()) +
                                  c.gapMs * (owed.size() - 1);
        // Waits for one answer owed by an unanswered try.
        link.awaitOwedAnswers(1);
        EXPECT_GE(port.virtualClock.now, lastByte) << "the wait ended before the owed answer";
        EXPECT_LT(port.virtualClock.now, t0 + kOwedAnswerWindowMs) << "whole answer, wait over";
        EXPECT_EQ(port.pending(), 0u);
        // Even with nothing before it, the owed answer itself counts as an irregularity.
        EXPECT_GT(link.irregularities(), 0u);
        EXPECT_TRUE(host.messages.empty());
    }

    // Nothing whole comes: the whole window is waited out.
    FakePort port;
    RecordingHost host;
    DeviceLink link(port, host);
    ASSERT_EQ(OpenPort(port, {}, host), kPortOpen);
    const uint64_t t0 = port.virtualClock.now;
    // Only a damaged frame comes, with no whole answer after it.
    port.inject(damaged, 100);
    link.awaitOwedAnswers(1);
    EXPECT_GE(port.virtualClock.now, t0 + kOwedAnswerWindowMs);
}
