// End to end: the firmware loader over the real serial port against kedr-sim --bootloader on a
// pseudo-terminal, locally and through its GSM modem.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <fstream>
#include <iterator>

#include "core/tools/firmware_loader.h"
#include "port/serial_port.h"
#include "tests/link/qt_app.h"
#include "tests/link/sim_support.h"
#include "tests/support/firmware_fixture.h"

using namespace orl;
using namespace orl::e2e;
using Bytes = std::vector<uint8_t>;

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
Bytes fileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Records the messages and cancels the run once `cancelAt` blocks are acknowledged.
class CancellingHost : public RecordingHost {
public:
    // run() sets this for each call, to a loader that exists only during that call.
    loader::FirmwareLoader* engine = nullptr;
    long cancelAt = -1;
    // Cancelling from inside the progress callback means the loader must notice cancel() between
    // blocks; with cancelAt at -1 it never cancels.
    void progress(long p, long m) override {
        RecordingHost::progress(p, m);
        // Once p reaches cancelAt, cancel is asked again on each later progress call.
        if (engine && cancelAt >= 0 && p >= cancelAt) engine->cancel();
    }
};

class FirmwareEndToEnd : public ::testing::Test {
protected:
    // The Qt serial port needs an application object; one is made for the whole suite.
    static void SetUpTestSuite() { ensureQtApplication(); }
    void SetUp() override { ASSERT_TRUE(dir.ok()); }

    // The simulator always runs as a bootloader, with its flash in flash.bin and its log in
    // sim.log; test-specific options come after these.
    void startSim(const std::vector<std::string>& extra) {
        std::vector<std::string> args{"--bootloader", "--firmware", image(), "--log", dir.file("sim.log")};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(sim.start(args)) << sim.error();
    }
    std::string image() const { return dir.file("flash.bin"); }
    std::string simLog() const {
        std::ifstream f(dir.file("sim.log"));
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    // A firmware file of `n` program bytes from 520 up.
    std::string firmwareFile(std::size_t n, const std::string& name = "fw.hex") {
        return dir.write(name, test::hexText(520, test::programBytes(n, 17)));
    }
    // Each call makes a fresh port and loader. The block and redial counts are copied into fields
    // before the loader is destroyed, so tests can check them afterwards.
    loader::Outcome run(const std::string& file, const loader::Settings& s = {}, long cancelAt = -1) {
        SerialPort port;
        loader::FirmwareLoader engine(port, host);
        host.engine = &engine;
        host.cancelAt = cancelAt;
        PortChoice choice;
        choice.device = sim.path();
        choice.baudRate = 2400;  // the loader opens the line at 115200 whatever is chosen
        const auto o = engine.programFile(file, choice, s);
        sent = engine.blocksSent();
        redials = engine.redials();
        return o;
    }
    // The image the device holds equals the file's from 512 up (the CRC block included).
    void expectLoaded(const std::string& file) {
        // The file is loaded again through the library, so the expected bytes are exactly what the
        // loader should have written.
        firmware::Image expected;
        ASSERT_TRUE(firmware::LoadFirmware(file, expected, host));
        const Bytes flash = fileBytes(image());
        // The size check comes first, so that flash.begin() + 512 is valid for the comparison that
        // follows.
        ASSERT_EQ(flash.size(), firmware::kImageSize);
        EXPECT_TRUE(std::equal(expected.bytes.begin() + 512, expected.bytes.end(), flash.begin() + 512));
    }
    // Gives an empty string when no message was recorded.
    std::string lastText() const { return host.messages.empty() ? "" : host.messages.back().text; }

    test::TempDir dir;
    SimProcess sim;
    CancellingHost host;
    long sent = 0;
    long redials = 0;
};

}  // namespace

TEST_F(FirmwareEndToEnd, LoadsTheFileLocally) {
    startSim({});
    const std::string file = firmwareFile(6000);
    EXPECT_EQ(run(file), loader::Outcome::Programmed) << lastText();
    EXPECT_EQ(lastText(), "Устройство запрограммированно");
    expectLoaded(file);
    EXPECT_NE(simLog().find("image CRC right"), std::string::npos) << simLog();
}

TEST_F(FirmwareEndToEnd, LostAndSpoiledAcknowledgementsAreResent) {
    // A fixed seed makes the 5% of dropped and flipped acknowledgements fall the same way on every
    // run.
    startSim({"--drop-rate", "0.05", "--flip-rate", "0.05", "--seed", "5"});
    // The file is created empty, then overwritten with the packed .hwr bytes, so the loader sees
    // the packed format.
    const std::string file = dir.write("fw.hwr", "");
    {
        std::ofstream f(file, std::ios::binary);
        const Bytes packed = firmware::PackHwr(test::hexText(520, test::programBytes(4000, 23)));
        f.write(reinterpret_cast<const char*>(packed.data()), std::streamsize(packed.size()));
    }
    EXPECT_EQ(run(file), loader::Outcome::Programmed) << lastText();
    expectLoaded(file);
    firmware::Image image;
    ASSERT_TRUE(firmware::LoadFirmware(file, image, host));
    // The loader sent more blocks than the image needs, so some blocks were sent again.
    EXPECT_GT(sent, long(image.pendingBlocks())) << "lost acknowledgements mean blocks sent again";
}

TEST_F(FirmwareEndToEnd, SilenceIsLossOfLinkAndCancelEndsQuietly) {
    // The simulator stops answering after 30, and the loader must report loss of link rather than
    // wait forever.
    startSim({"--silent-after", "30"});
    EXPECT_EQ(run(firmwareFile(2000)), loader::Outcome::Failed);
    EXPECT_EQ(lastText(), "Потеря связи.");
    ASSERT_TRUE(sim.stop());
    startSim({"--block-delay", "1"});
    host.messages.clear();
    // Cancelling after 50 blocks must give Cancelled, no message, and no Complete in the log.
    EXPECT_EQ(run(firmwareFile(4000), {}, 50), loader::Outcome::Cancelled);
    EXPECT_TRUE(host.messages.empty()) << lastText();
    EXPECT_EQ(simLog().find("Complete"), std::string::npos);
}

TEST_F(FirmwareEndToEnd, DamagedFileNeverErases) {
    startSim({});
    std::string text = test::hexText(520, test::programBytes(3000, 5));
    // Changes one character in the middle of the text ('A' and 'B' swap, anything else becomes
    // 'A'), so one record no longer reads right.
    text[text.size() / 2] = text[text.size() / 2] == 'A' ? 'B' : 'A';  // one digit of a record
    const std::string file = dir.write("bad.hex", text);
    EXPECT_EQ(run(file), loader::Outcome::Failed);
    EXPECT_NE(lastText().find("bad.hex"), std::string::npos) << lastText();
    EXPECT_EQ(simLog().find("Erase"), std::string::npos) << simLog();
    // The file is refused before the port is even opened, so the device never sees a byte.
    EXPECT_EQ(simLog().find("client opened the line"), std::string::npos) << "the line is not even opened";
}

TEST_F(FirmwareEndToEnd, ThroughTheGsmModemWithABrokenCall) {
    // As a GSM modem the simulator needs PIN 1234 and drops the call after 100, so the loader has
    // to escape with +++, hang up and call again.
    startSim({"--gsm-modem", "--sim-pin", "1234", "--drop-carrier-after", "100", "--guard-ms", "200",
              "--connect-ms", "100"});
    loader::Settings s;
    s.remote = true;
    s.pin = "1234";
    s.phone = "89160000000";
    s.guardMs = 500;  // well beyond the modem's 200 ms, so a busy machine does not spoil the escape
    s.settleMs = 100;
    const std::string file = firmwareFile(3000);
    EXPECT_EQ(run(file, s), loader::Outcome::Programmed) << lastText() << "\n" << simLog();
    // Exactly one redial: the call breaks once and the second call finishes the load.
    EXPECT_EQ(redials, 1);
    expectLoaded(file);
    const std::string log = simLog();
    EXPECT_NE(log.find("the call breaks"), std::string::npos);
    EXPECT_NE(log.find("+++ -> OK"), std::string::npos) << log;
    EXPECT_NE(log.find("modem: ath"), std::string::npos) << log;
}

TEST_F(FirmwareEndToEnd, ModemRefusals) {
    struct Case {
        std::vector<std::string> sim;
        std::string pin;
        const char* message;
    };
    // Each case is a modem refusal: a wrong PIN for the SIM, or a busy number.
    const Case cases[] = {
        {{"--sim-pin", "1234"}, "4321", "Pin код неверен"},
        {{"--dial-answer", "busy"}, "", "Номер занят"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--gsm-modem", "--guard-ms", "100"};
        args.insert(args.end(), c.sim.begin(), c.sim.end());
        startSim(args);
        loader::Settings s;
        s.remote = true;
        s.pin = c.pin;
        s.phone = "112";
        s.guardMs = 400;
        host.messages.clear();
        // The refusal is the first message, checked next; later messages may follow it.
        EXPECT_EQ(run(firmwareFile(100), s), loader::Outcome::Failed);
        ASSERT_FALSE(host.messages.empty());
        EXPECT_EQ(host.messages.front().text, c.message);
        EXPECT_EQ(simLog().find("Erase"), std::string::npos);
        // The simulator is stopped so the next case starts a fresh one with its own options.
        sim.stop();
    }
}
