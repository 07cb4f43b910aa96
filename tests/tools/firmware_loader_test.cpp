// The bootloader frames and the loader engine against a scripted bootloader (and modem) on a
// fake line with a virtual clock.
#include <gtest/gtest.h>

#include <map>

#include "core/device/fake_port.h"
#include "core/tools/boot_frame.h"
#include "core/tools/firmware_loader.h"
#include "tests/support/firmware_fixture.h"
#include "tests/support/temp_dir.h"

using namespace orl;
using Bytes = std::vector<uint8_t>;

// --- Frames -------------------------------------------------------------------------------------

TEST(BootFrame, WriteBlockAt5250IsStuffed) {
    // Address 0x5250 and data starting 0xDA 0x52 make every host escape appear. On the wire, 0x52
    // goes as 52 00 and 0xDA goes as 52 88, both in the address and in the data. The length byte
    // stays 0x0A, the unstuffed count of 2 address bytes plus 8 data bytes.
    const uint8_t data[8] = {0xDA, 0x52, 1, 2, 3, 4, 5, 6};
    const Bytes f = boot::writeBlockFrame(0x5250, data);
    const Bytes head{0xDA, 0x0A, 0x21, 0x52, 0x00, 0x50, 0x52, 0x88, 0x52, 0x00, 1, 2};
    ASSERT_GE(f.size(), head.size());
    EXPECT_EQ(Bytes(f.begin(), f.begin() + head.size()), head);
    // The check: ~CRC over the unstuffed start, L, command and data.
    const uint8_t raw[13] = {0xDA, 0x0A, 0x21, 0x52, 0x50, 0xDA, 0x52, 1, 2, 3, 4, 5, 6};
    // frameCheck takes the start byte, the command and the 10 unstuffed address and data bytes
    // (raw + 3). It must equal the inverted XMODEM CRC over the whole unstuffed head.
    EXPECT_EQ(boot::frameCheck(0xDA, 0x21, raw + 3, 10),
              static_cast<uint16_t>(~firmware::crc16Xmodem(raw, 13)));
}

// Device frames start with 0xAD, so their stuffing differs from host frames. The decoder must
// resynchronise on each 0xAD and yield exactly one frame per wire frame.
TEST(BootFrame, DeviceAnswersStuffedAndDecoded) {
    struct Case {
        const char* what;
        Bytes data;
    };
    const Case cases[] = {
        {"plain", {0x02, 0x00}},
        {"0xAD in the body", {0xAD, 0x08}},
        {"0x52 in the body", {0x52, 0x50}},
        {"no data", {}},
    };
    for (const auto& c : cases) {
        // Each case is encoded with command 0x21, then decoded after a burst of leading noise.
        const Bytes wire = boot::deviceFrame(0x21, c.data);
        for (std::size_t i = 1; i < wire.size(); ++i)
            EXPECT_NE(wire[i], 0xAD) << c.what << ": only the start byte is 0xAD";
        boot::Decoder d(boot::kDeviceStart);
        boot::Frame f;
        int frames = 0;
        // Garbage and a half frame in front: the start byte begins anew.
        for (uint8_t b : Bytes{0x11, 0xAD, 0x05, 0x21}) frames += d.feed(b, f);
        for (uint8_t b : wire) frames += d.feed(b, f);
        EXPECT_EQ(frames, 1) << c.what;
        EXPECT_TRUE(f.valid) << c.what;
        EXPECT_EQ(f.data, c.data) << c.what;
    }
    // For data {0xAD, 0x52}, byte 0 is the start and byte 2 the command, so the stuffed data
    // begins at index 3: 52 FF, then 52 00.
    EXPECT_EQ(boot::deviceFrame(0x21, {0xAD, 0x52})[3], 0x52);
    EXPECT_EQ(boot::deviceFrame(0x21, {0xAD, 0x52})[4], 0xFF) << "0xAD goes as 52 FF";
    EXPECT_EQ(boot::deviceFrame(0x21, {0xAD, 0x52})[6], 0x00) << "0x52 goes as 52 00";
    // A frame is whole after L + 5 bytes: the next frame's start is not swallowed.
    Bytes two = boot::deviceFrame(0x21, {2, 0});
    const Bytes second = boot::deviceFrame(0x21, {2, 8});
    two.insert(two.end(), second.begin(), second.end());
    boot::Decoder d(boot::kDeviceStart);
    boot::Frame f;
    std::vector<Bytes> got;
    for (uint8_t b : two)
        if (d.feed(b, f)) got.push_back(f.data);
    EXPECT_EQ(got, (std::vector<Bytes>{{2, 0}, {2, 8}}));
    // A flipped bit fails the check.
    Bytes bad = boot::deviceFrame(0x20, {0});
    // Byte 3 is the single data byte of this frame. Flipping it makes the check mismatch.
    bad[3] ^= 0x01;
    boot::Decoder d2(boot::kDeviceStart);
    bool done = false;
    // feed still reports the frame as finished, but marks it invalid rather than dropping it
    // silently.
    for (uint8_t b : bad) done = d2.feed(b, f) || done;
    EXPECT_TRUE(done);
    EXPECT_FALSE(f.valid);
}

// --- A scripted bootloader ------------------------------------------------------------------------

namespace {

// Emulates the bootloader behind the FakePort. It decodes host frames, applies them to a 32 KiB
// flash image and answers with device frames. Switches make it drop, spoil or withhold answers.
struct FakeBootloader {
    // Starts as all 0xFF, like erased flash. Only bytes from 512 up are ever erased.
    std::array<uint8_t, 0x8000> flash;
    int erases = 0, completes = 0;
    // Counts the writes per block address, including writes whose acknowledgement is then
    // withheld.
    std::map<uint16_t, int> blockWrites;
    bool answerErase = true, answerComplete = true, answerBlocks = true;
    std::map<uint16_t, int> dropAcks;     // acknowledgements of these blocks to leave out
    std::function<Bytes(Bytes)> tamper;   // spoils an answer
    // When at least 0, the block writes already counted are compared with this value. From then on
    // every block write is ignored and unanswered.
    long silentAfterBlocks = -1;
    uint32_t delayMs = 1;
    bool connected = true;                // the modem has a call
    // Kept across receive calls, so a frame split over several port writes still decodes.
    boot::Decoder decoder{boot::kHostStart};

    FakeBootloader() { flash.fill(0xFF); }

    // Invalid frames, unknown commands and write frames without exactly 2 address + 8 data bytes
    // get no answer.
    Bytes handle(const boot::Frame& f) {
        if (!f.valid) return {};
        if (f.command == boot::kErase) {
            ++erases;
            // The erase leaves the first 512 bytes untouched. The tests therefore compare flash
            // from 512 upward only.
            std::fill(flash.begin() + 512, flash.end(), 0xFF);
            return answerErase ? boot::deviceFrame(boot::kErase, {0}) : Bytes{};
        }
        if (f.command == boot::kComplete) {
            ++completes;
            return answerComplete ? boot::deviceFrame(boot::kComplete) : Bytes{};
        }
        // A write frame carries a big-endian address followed by 8 bytes. For example, data 02 08
        // … writes flash at 0x0208.
        if (f.command == boot::kWriteBlock && f.data.size() == 10) {
            const uint16_t a = uint16_t(f.data[0] << 8 | f.data[1]);
            long total = 0;
            for (auto& [k, v] : blockWrites) total += v;
            // Checked before the write is recorded. With silentAfterBlocks = 5, blocks 1 to 5 are
            // stored and acknowledged, and everything after vanishes.
            if (silentAfterBlocks >= 0 && total >= silentAfterBlocks) return {};
            ++blockWrites[a];
            // The data is stored before any decision to drop the acknowledgement. A resend
            // therefore writes the same bytes again.
            std::copy(f.data.begin() + 2, f.data.end(), flash.begin() + a);
            if (!answerBlocks) return {};
            // operator[] inserts 0 for unlisted addresses, so only the listed blocks lose
            // acknowledgements.
            if (dropAcks[a] > 0) {
                --dropAcks[a];
                return {};
            }
            Bytes ack = boot::deviceFrame(boot::kWriteBlock, {f.data[0], f.data[1]});
            return tamper ? tamper(ack) : ack;
        }
        return {};
    }
    // Every frame completed by this write is answered, the answers are joined, and the whole reply
    // arrives after delayMs of virtual time.
    FakePort::Reply receive(const Bytes& w) {
        Bytes out;
        boot::Frame f;
        for (uint8_t b : w)
            if (decoder.feed(b, f)) {
                Bytes a = handle(f);
                out.insert(out.end(), a.begin(), a.end());
            }
        return {out, delayMs};
    }
    FakePort::Responder responder() {
        return [this](const Bytes& w) { return receive(w); };
    }
    int totalBlockWrites() const {
        int n = 0;
        for (auto& [k, v] : blockWrites) n += v;
        return n;
    }
};

// A GSM modem in front of the bootloader: AT commands in command mode, the call in data mode.
struct FakeModem {
    explicit FakeModem(FakeBootloader& d) : device(d) {}
    FakeBootloader& device;
    std::string pin = "1234";    // empty: no PIN asked
    bool pinGiven = false;
    bool puk = false;
    std::vector<std::string> dialAnswers{"\r\n+WIND: 2\r\n", "\r\nCONNECT 9600\r\n"};
    bool lateOkAfterCpin = false;  // an extra "OK" that arrives just after the answer
    bool windError = false;        // at+wind=255 is refused
    bool hangUpRefused = false;    // ath never answers OK
    bool inCall = false;
    long dropCallAfterBlocks = -1;
    int dials = 0, hangups = 0;
    std::vector<std::string> commands;
    std::string line;

    // In a call, bytes go straight to the bootloader, except for an exact "+++" write, which ends
    // the call. Otherwise bytes build AT lines until CR or LF.
    FakePort::Reply receive(const Bytes& w) {
        if (inCall) {
            if (std::string(w.begin(), w.end()) == "+++") {
                inCall = false;  // the guard times are the host's business here
                return {Bytes{'\r', '\n', 'O', 'K', '\r', '\n'}, 5};
            }
            auto r = device.receive(w);
            // One-shot: once the bootloader has seen dropCallAfterBlocks block writes, the call
            // ends. NO CARRIER follows the bootloader's own reply to the same write.
            if (dropCallAfterBlocks >= 0 && device.totalBlockWrites() >= dropCallAfterBlocks) {
                dropCallAfterBlocks = -1;
                inCall = false;
                r.bytes.insert(r.bytes.end(), {'\r', '\n'});
                const std::string nc = "NO CARRIER\r\n";
                r.bytes.insert(r.bytes.end(), nc.begin(), nc.end());
            }
            return r;
        }
        std::string out;
        for (uint8_t b : w) {
            if (b == '\r' || b == '\n') {
                // Empty lines are skipped, so "at…\r\n" gives one answer, not two.
                if (!line.empty()) out += answer(line);
                line.clear();
            } else {
                line += char(b);
            }
        }
        // AT answers arrive 10 ms after the command, the escape's OK after 5 ms.
        return {Bytes(out.begin(), out.end()), 10};
    }
    std::string answer(std::string cmd) {
        // Anything before "at" is cut off, and only the trimmed command is recorded. A line with
        // no "at" gets ERROR and is not recorded.
        const auto at = cmd.find("at");
        if (at == std::string::npos) return "\r\nERROR\r\n";
        cmd = cmd.substr(at);
        commands.push_back(cmd);
        if (cmd == "at+cpin?") {
            if (puk) return "\r\n+CPIN: SIM PUK\r\n\r\nOK\r\n";
            // With lateOkAfterCpin, the SIM PIN line goes without its OK. The test's responder
            // then delivers the OK later.
            if (!pin.empty() && !pinGiven)
                return std::string("\r\n+CPIN: SIM PIN\r\n") + (lateOkAfterCpin ? "" : "\r\nOK\r\n");
            return "\r\n+CPIN: READY\r\n\r\nOK\r\n";
        }
        if (cmd.rfind("at+cpin=", 0) == 0) {
            // substr(8) is everything after "at+cpin=". For "at+cpin=0000" against pin "1234", the
            // answer is +CME ERROR: 16.
            if (cmd.substr(8) == pin) {
                pinGiven = true;
                return "\r\nOK\r\n";
            }
            return "\r\n+CME ERROR: 16\r\n";
        }
        if (cmd == "at+wind=255") return windError ? "\r\nERROR\r\n" : "\r\nOK\r\n";
        if (cmd.rfind("atd", 0) == 0) {
            ++dials;
            std::string a;
            for (auto& s : dialAnswers) a += s;
            // The call is only up if some dial answer contains CONNECT. BUSY, NO CARRIER or a lone
            // +WIND leave the modem in command mode.
            inCall = a.find("CONNECT") != std::string::npos;
            return a;
        }
        if (cmd == "ath") {
            ++hangups;
            return hangUpRefused ? "\r\nERROR\r\n" : "\r\nOK\r\n";
        }
        return "\r\nERROR\r\n";
    }
};

// Wires a FirmwareLoader to a FakePort and a RecordingHost. Step texts and the latest bad-frame
// count are captured through the Display callbacks.
struct LoaderRun {
    FakePort port;
    RecordingHost host;
    std::vector<std::string> steps;
    long bad = 0;
    // Declared after port, host, steps and bad, so all of them exist before the engine is built
    // around them.
    loader::FirmwareLoader engine{port, host,
                                  loader::Display{[this](const std::string& s) { steps.push_back(s); },
                                                  [this](long n) { bad = n; }, nullptr}};
    LoaderRun() {
        std::string why;
        OpenFailure f;
        // The line is opened up front, because transfer works on an already open port.
        port.open("COM1", f, why);
    }
    const Message* last() const { return host.messages.empty() ? nullptr : &host.messages.back(); }
};

// Places n program bytes at offset base in an otherwise default image. storeCrc is called after
// the copy, so the stored CRC covers the final contents.
firmware::Image imageOf(std::size_t base, std::size_t n, uint32_t seed = 3) {
    firmware::Image image;
    const Bytes p = test::programBytes(n, seed);
    std::copy(p.begin(), p.end(), image.bytes.begin() + base);
    image.storeCrc();
    return image;
}

// Compares from offset 512 only, since neither the erase nor the loader touches the first 512
// bytes.
bool programmedEqual(const FakeBootloader& d, const firmware::Image& image) {
    return std::equal(image.bytes.begin() + 512, image.bytes.end(), d.flash.begin() + 512);
}

}  // namespace

TEST(FirmwareLoader, LoadsEveryPendingBlockAndCompletes) {
    LoaderRun run;
    FakeBootloader dev;
    run.port.responder = dev.responder();
    // 0x800 bytes from 0x100 end at 0x900. The part from 0x100 to 0x1FF lies in the region the
    // loader must skip.
    const auto image = imageOf(0x100, 0x800);  // some bytes below 512: never sent
    EXPECT_EQ(run.engine.transfer(image, {}), loader::Outcome::Programmed);
    EXPECT_EQ(dev.erases, 1);
    EXPECT_EQ(dev.completes, 1);
    EXPECT_TRUE(programmedEqual(dev, image));
    for (auto& [a, n] : dev.blockWrites) {
        EXPECT_GE(a, 512) << "nothing below 512 is sent";
        EXPECT_EQ(n, 1) << "block " << a << " sent once on a clean line";
    }
    // One distinct address per pending block, and each was written once, so nothing extra was
    // sent.
    EXPECT_EQ(long(dev.blockWrites.size()), long(image.pendingBlocks()));
    ASSERT_NE(run.last(), nullptr);
    EXPECT_EQ(run.last()->text, "Устройство запрограммированно");
    EXPECT_EQ(run.last()->caption, "");
    EXPECT_EQ(run.host.progressCalls.back(),
              std::make_pair(long(image.pendingBlocks()), long(image.pendingBlocks())));
    // The empty last step clears the displayed step text when the run ends.
    EXPECT_EQ(run.steps, (std::vector<std::string>{"Стираем память", "Программируем", ""}));
    EXPECT_EQ(run.port.timeouts, loader::kLoaderTimeouts);
}

TEST(FirmwareLoader, LostAcknowledgementsAreResentAndBadFramesCounted) {
    LoaderRun run;
    FakeBootloader dev;
    // Block 0x0208 loses two acknowledgements, so 3 writes; block 0x0400 loses one, so 2 writes.
    dev.dropAcks = {{0x0208, 2}, {0x0400, 1}};
    int spoiled = 0;
    dev.tamper = [&](Bytes ack) {
        // Byte 4 of an unstuffed ack for 0x0218 is its low address byte, 0x18. Byte 5 is the first
        // check byte. Spoiling it once forces one resend and one bad frame.
        if (ack[4] == 0x18 && spoiled++ == 0) ack[5] ^= 0x40;  // block 0x0218: check spoiled once
        return ack;
    };
    run.port.responder = dev.responder();
    const auto image = imageOf(520, 0x400);
    EXPECT_EQ(run.engine.transfer(image, {}), loader::Outcome::Programmed);
    EXPECT_EQ(dev.blockWrites[0x0208], 3);
    EXPECT_EQ(dev.blockWrites[0x0400], 2);
    EXPECT_EQ(dev.blockWrites[0x0218], 2);
    // A neighbouring block with a clean line is sent only once, so the resends stay confined to
    // the affected blocks.
    EXPECT_EQ(dev.blockWrites[0x0210], 1);
    EXPECT_EQ(run.bad, 1);
    EXPECT_TRUE(programmedEqual(dev, image));
}

TEST(FirmwareLoader, BadAcknowledgedAddressesAcknowledgeNothing) {
    // Answers for addresses outside the blocks sent, or not at a block start, only count as bad.
    struct Case {
        uint16_t address;
        long bad;
    };
    // The image covers 520 to 584. Each case injects a stray ack ahead of the real ack of the
    // first block. Every case must still finish with matching flash, so the stray ack confirms no
    // block. The bad count each case expects comes from the table: 0x8000 adds none, the others
    // add one.
    const Case cases[] = {{0x0100, 1}, {0x0204, 1}, {0x8000, 0}, {0x8008, 1}};
    for (const auto& c : cases) {
        LoaderRun run;
        FakeBootloader dev;
        bool once = true;
        dev.tamper = [&](Bytes ack) {
            if (!once) return ack;
            once = false;
            Bytes extra = boot::deviceFrame(boot::kWriteBlock, {uint8_t(c.address >> 8), uint8_t(c.address)});
            extra.insert(extra.end(), ack.begin(), ack.end());
            return extra;
        };
        run.port.responder = dev.responder();
        const auto image = imageOf(520, 64);
        EXPECT_EQ(run.engine.transfer(image, {}), loader::Outcome::Programmed) << c.address;
        EXPECT_EQ(run.bad, c.bad) << c.address;
        EXPECT_TRUE(programmedEqual(dev, image)) << c.address;
    }
}

TEST(FirmwareLoader, FailuresAndTheirMessages) {
    struct Case {
        const char* what;
        std::function<void(FakeBootloader&)> setup;
        loader::Outcome outcome;
        const char* message;
        int erases;
    };
    // The erase count shows the retries: an unanswered erase is sent 10 times. Failures after the
    // erase leave it at 1.
    const Case cases[] = {
        {"no answer to the erase", [](FakeBootloader& d) { d.answerErase = false; },
         loader::Outcome::Failed, "Нет связи.", 10},
        {"silence after some blocks", [](FakeBootloader& d) { d.silentAfterBlocks = 5; },
         loader::Outcome::Failed, "Потеря связи.", 1},
        {"blocks never acknowledged", [](FakeBootloader& d) { d.answerBlocks = false; },
         loader::Outcome::Failed, "Потеря связи.", 1},
        {"no answer to complete", [](FakeBootloader& d) { d.answerComplete = false; },
         loader::Outcome::Failed, "Нет связи.", 1},
    };
    for (const auto& c : cases) {
        LoaderRun run;
        FakeBootloader dev;
        c.setup(dev);
        run.port.responder = dev.responder();
        const uint64_t t0 = run.port.virtualClock.now;
        EXPECT_EQ(run.engine.transfer(imageOf(520, 256), {}), c.outcome) << c.what;
        ASSERT_NE(run.last(), nullptr) << c.what;
        EXPECT_EQ(run.last()->text, c.message) << c.what;
        EXPECT_EQ(run.last()->caption, "Ошибка") << c.what;
        EXPECT_EQ(dev.erases, c.erases) << c.what;
        EXPECT_EQ(run.host.messages.size(), 1u) << c.what;
        // Only the lost-link cases wait out kLinkLostMs of virtual time before giving up.
        if (std::string(c.message) == "Потеря связи.") {
            EXPECT_GE(run.port.virtualClock.now - t0, loader::kLinkLostMs) << c.what;
        }
        // No hang-up sequence on a local line.
        for (auto& w : run.port.writes) EXPECT_NE(std::string(w.begin(), w.end()), "+++") << c.what;
    }
}

TEST(FirmwareLoader, CancelEndsWithoutAMessage) {
    // At 0, the erase is never answered and cancel comes on the 3rd write, among the erase
    // retries. At 1, cancel comes on the 5th write, after blocks have started.
    for (int at : {0, 1}) {  // during the erase, during the blocks
        LoaderRun run;
        FakeBootloader dev;
        dev.answerErase = at != 0;
        int writes = 0;
        run.port.responder = [&](const Bytes& w) {
            if (++writes == (at == 0 ? 3 : 5)) run.engine.cancel();
            return dev.receive(w);
        };
        EXPECT_EQ(run.engine.transfer(imageOf(520, 4096), {}), loader::Outcome::Cancelled) << at;
        // The streamed text is only evaluated when the check fails, and by then the message list
        // is not empty.
        EXPECT_TRUE(run.host.messages.empty()) << at << ": " << run.last()->text;
        EXPECT_EQ(dev.completes, 0);
        // Cancelling must stop the erase retries early, well short of the 10 seen without a
        // cancel.
        EXPECT_LE(dev.erases, 3);
    }
}

// --- Through the GSM modem ------------------------------------------------------------------------

namespace {
loader::Settings remote() {
    loader::Settings s;
    s.remote = true;
    // Matches FakeModem's default PIN, so the PIN step succeeds unless a case changes it.
    s.pin = "1234";
    s.phone = "89161234567";
    return s;
}
}  // namespace

TEST(FirmwareLoaderRemote, DialsLoadsAndHangsUp) {
    LoaderRun run;
    FakeBootloader dev;
    FakeModem modem(dev);
    run.port.responder = [&](const Bytes& w) { return modem.receive(w); };
    const auto image = imageOf(520, 512);
    EXPECT_EQ(run.engine.transfer(image, remote()), loader::Outcome::Programmed);
    EXPECT_TRUE(programmedEqual(dev, image));
    // The PIN is only sent after at+cpin? reports SIM PIN. Hang-up (ath) is the last command,
    // after programming.
    EXPECT_EQ(modem.commands, (std::vector<std::string>{"at+cpin?", "at+cpin=1234", "at+wind=255",
                                                        "atd89161234567", "ath"}));
    EXPECT_EQ(run.last()->text, "Устройство запрограммированно");
    EXPECT_EQ(run.steps, (std::vector<std::string>{"Инициализация Sim", "Набор номера",
                                                   "Ожидаем соединение", "Стираем память",
                                                   "Программируем", "Завершаем соединение", ""}));
}

TEST(FirmwareLoaderRemote, NoCarrierMidwayRedialsAndFinishes) {
    LoaderRun run;
    FakeBootloader dev;
    FakeModem modem(dev);
    // The call drops once 20 block writes have reached the bootloader, in the middle of the
    // 2048-byte image.
    modem.dropCallAfterBlocks = 20;
    run.port.responder = [&](const Bytes& w) { return modem.receive(w); };
    const auto image = imageOf(520, 2048);
    EXPECT_EQ(run.engine.transfer(image, remote()), loader::Outcome::Programmed) << run.last()->text;
    EXPECT_EQ(modem.dials, 2);
    EXPECT_EQ(run.engine.redials(), 1);
    // The second call resumes without a new erase, and the final flash still matches.
    EXPECT_EQ(dev.erases, 1) << "the new call goes on where the old one stopped";
    EXPECT_TRUE(programmedEqual(dev, image));
}

TEST(FirmwareLoaderRemote, DialFailuresAndTheirMessages) {
    struct Case {
        const char* what;
        std::function<void(FakeModem&, loader::Settings&)> setup;
        const char* message;
    };
    const Case cases[] = {
        {"PUK", [](FakeModem& m, loader::Settings&) { m.puk = true; },
         "Sim карта заблокирована - нужен PUK код."},
        {"wrong PIN", [](FakeModem&, loader::Settings& s) { s.pin = "0000"; }, "Pin код неверен"},
        {"wrong PIN, a late OK of at+cpin? pending",
         [](FakeModem& m, loader::Settings& s) {
             s.pin = "0000";
             m.lateOkAfterCpin = true;
         },
         "Pin код неверен"},
        {"busy", [](FakeModem& m, loader::Settings&) { m.dialAnswers = {"\r\nBUSY\r\n"}; }, "Номер занят"},
        {"modem refuses at+wind", [](FakeModem& m, loader::Settings&) { m.windError = true; },
         "Ошибка инициализации модема"},
        {"no carrier", [](FakeModem& m, loader::Settings&) { m.dialAnswers = {"\r\nNO CARRIER\r\n"}; },
         "Абонент не в зоне действия"},
        {"dial error", [](FakeModem& m, loader::Settings&) { m.dialAnswers = {"\r\nERROR\r\n"}; },
         "Ошибка инициализации звонка"},
        {"rings, never connects", [](FakeModem& m, loader::Settings&) { m.dialAnswers = {"\r\n+WIND: 2\r\n"}; },
         "Неудаётся установить соединение"},
    };
    for (const auto& c : cases) {
        LoaderRun run;
        FakeBootloader dev;
        FakeModem modem(dev);
        loader::Settings s = remote();
        c.setup(modem, s);
        run.port.responder = [&](const Bytes& w) {
            auto r = modem.receive(w);
            // Simulates a late OK: the SIM PIN line is injected after 10 ms, and the OK is the
            // reply 40 ms after the write. The loader must not take this OK as the answer to the
            // wrong at+cpin=0000.
            if (modem.lateOkAfterCpin && std::string(w.begin(), w.end()) == "at+cpin?\r\n") {
                // The "OK" of at+cpin? comes a little after its answer line.
                run.port.inject(r.bytes, 10);
                const std::string ok = "\r\nOK\r\n";
                return FakePort::Reply{Bytes(ok.begin(), ok.end()), 40};
            }
            return r;
        };
        EXPECT_EQ(run.engine.transfer(imageOf(520, 64), s), loader::Outcome::Failed) << c.what;
        ASSERT_FALSE(run.host.messages.empty()) << c.what;
        EXPECT_EQ(run.host.messages[0].text, c.message) << c.what;
        // Every case fails before the call reaches the bootloader, so nothing is erased.
        EXPECT_EQ(dev.erases, 0) << c.what;
        EXPECT_GE(modem.hangups, 1) << c.what << ": the modem is always hung up";
    }
}

TEST(FirmwareLoaderRemote, CancelledRunStillHangsUp) {
    LoaderRun run;
    FakeBootloader dev;
    FakeModem modem(dev);
    int blocks = 0;
    run.port.responder = [&](const Bytes& w) {
        // Counts writes starting with the host start byte 0xDA while in a call, and cancels on the
        // 10th.
        if (modem.inCall && !w.empty() && w[0] == 0xDA && ++blocks == 10) run.engine.cancel();
        return modem.receive(w);
    };
    EXPECT_EQ(run.engine.transfer(imageOf(520, 2048), remote()), loader::Outcome::Cancelled);
    EXPECT_EQ(modem.hangups, 1);
    // The escape ended the data call and ath was sent once, though the run was cancelled.
    EXPECT_FALSE(modem.inCall);
    EXPECT_TRUE(run.host.messages.empty());
}

TEST(FirmwareLoader, ProgramFileChecksFirstAndOpensTheLineAt115200) {
    orl::test::TempDir dir;
    LoaderRun run;
    // Closed so that programFile's own open and close can be observed through openCount and
    // isOpen.
    run.port.close();
    FakeBootloader dev;
    run.port.responder = dev.responder();
    PortChoice choice;
    choice.baudRate = 2400;
    const std::string good = dir.write("fw.hex", test::hexText(520, test::programBytes(300)));
    EXPECT_EQ(run.engine.programFile(good, choice, {}), loader::Outcome::Programmed);
    // The line runs at 115200 whatever baud rate the PortChoice asks for (2400 here).
    EXPECT_EQ(run.port.line.baudRate, 115200);
    EXPECT_FALSE(run.port.isOpen()) << "the line is closed after the run";
    const int opens = run.port.openCount;
    EXPECT_EQ(run.engine.programFile(dir.write("bad.hex", "garbage"), choice, {}), loader::Outcome::Failed);
    EXPECT_EQ(run.port.openCount, opens) << "a refused file never opens the line";
    // Only the good file reached the bootloader, and the bad one never erased anything.
    EXPECT_EQ(dev.erases, 1);
}

TEST(FirmwareLoaderRemote, HangUpThatNeverSucceedsIsReportedAfterThreeTries) {
    LoaderRun run;
    FakeBootloader dev;
    FakeModem modem(dev);
    modem.hangUpRefused = true;
    run.port.responder = [&](const Bytes& w) { return modem.receive(w); };
    const auto image = imageOf(520, 64);
    EXPECT_EQ(run.engine.transfer(image, remote()), loader::Outcome::Programmed);
    // Three ath attempts, each refused. The outcome stays Programmed, and the hang-up failure is
    // reported before the success message.
    EXPECT_EQ(modem.hangups, 3);
    ASSERT_EQ(run.host.messages.size(), 2u);
    EXPECT_EQ(run.host.messages[0].text, "Неудаётся завершить соединение");
    EXPECT_EQ(run.host.messages[1].text, "Устройство запрограммированно");
    int escapes = 0;
    // Each hang-up attempt is preceded by its own "+++" escape.
    for (auto& w : run.port.writes) escapes += std::string(w.begin(), w.end()) == "+++";
    EXPECT_EQ(escapes, 3);
}
