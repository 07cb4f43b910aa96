// End to end: the programming tab's flows and orlicon-cli over the real serial port against
// kedr-sim on a pseudo-terminal - a full configuration programmed and read back, the device's
// refusals, a silent and a faulty line, an interrupted programming, and the command line.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/app/settings_file.h"
#include "core/device/device_ops.h"
#include "port/serial_port.h"
#include "tests/link/device_data_expect.h"
#include "tests/link/qt_app.h"
#include "tests/link/sim_support.h"

using namespace orl;
using namespace orl::e2e;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr const char* kNoLink = "Отсутствие связи с устройством";
constexpr const char* kProgrammed = "Устройство запрограммированно";
constexpr const char* kPassword = kSimPassword;
// The simulator's firmware keeps its address table at 0x0010, the write-in-progress byte just
// before it.
constexpr std::size_t kTableAt = 0x0010;
constexpr std::size_t kWriteInProgressAt = kTableAt - 1;

Bytes fileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

std::string messagesOf(const RecordingHost& host) {
    std::string all;
    for (const auto& m : host.messages) all += "[" + m.caption + "] " + m.text + "\n";
    return all;
}

std::vector<std::string> errorsOf(const RecordingHost& host) {
    std::vector<std::string> out;
    for (const auto& m : host.messages)
        if (m.kind == MessageKind::Error || m.kind == MessageKind::Fatal) out.push_back(m.text);
    return out;
}

class SimEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureQtApplication(); }

    void SetUp() override { ASSERT_TRUE(dir.ok()); }

    // Starts the simulator on the test's EEPROM file, at 115200 baud, with the engineer
    // password and `extra` options.
    void startSim(const std::vector<std::string>& extra = {}) {
        ASSERT_TRUE(sim.start(SimOptions(eepromFile(), dir.file("sim.log"), extra))) << sim.error();
    }

    DeviceSession session(const std::string& password = kPassword) const {
        return SimSession(sim.path(), password);
    }

    Configuration freshModel() const {
        Configuration c;
        NewConfiguration(c, catalogue);
        return c;
    }

    std::string eepromFile() const { return dir.file("eeprom.bin"); }
    std::string simLog() const {
        std::ifstream f(dir.file("sim.log"));
        return std::string(std::istreambuf_iterator<char>(f), {});
    }

    // Programs `model`; true = success.
    bool program(Configuration& model, RecordingHost& host, const std::string& password = kPassword) {
        DeviceSession s = session(password);
        return ProgramButton(port, model, s, host);
    }
    bool read(Configuration& model, RecordingHost& host, DeviceSession* used = nullptr) {
        DeviceSession s = session();
        const bool ok = ReadButton(port, model, catalogue, s, host);
        if (used) *used = s;
        return ok;
    }

    TempDir dir;
    Catalogue catalogue{std::string(ORLICON_SOURCE_DIR) + "/data/VovOduv.ini"};
    SimProcess sim;
    SerialPort port;
};

TEST_F(SimEndToEnd, FullConfigurationIsProgrammedAndReadBack) {
    startSim();
    Configuration written = FullModel(catalogue);
    RecordingHost host;
    ASSERT_TRUE(program(written, host)) << messagesOf(host);
    EXPECT_EQ(host.messages.back(), (Message{MessageKind::Info, "", kProgrammed}));
    EXPECT_EQ(errorsOf(host), std::vector<std::string>{});
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(fileBytes(eepromFile()).at(kWriteInProgressAt), 0);

    Configuration back = freshModel();
    RecordingHost readHost;
    DeviceSession used;
    ASSERT_TRUE(read(back, readHost, &used)) << messagesOf(readHost);
    EXPECT_EQ(readHost.messages.back(), (Message{MessageKind::Info, "", "Настройки считаны"}));
    EXPECT_EQ(back.fileName, "Read");
    EXPECT_EQ(used.remote.vgr, 7);
    EXPECT_EQ(used.remote.vgt, 45);
    expectSameDeviceData(written, back);
}

// The identification at E[0] is checked before anything is written; a reading of such a
// device leaves the default configuration.
TEST_F(SimEndToEnd, OtherDevicesAndFirmwareAreRefusedWithNothingWritten) {
    const struct {
        std::vector<std::string> options;
        const char* message;
    } cases[] = {
        {{"--type", "0x12"}, "Необходимо обновить версию Орликона.\nCвяжитесь с производителем."},
        {{"--version", "8"}, "Необходимо обновить версию программного обеспечения устройства."},
        {{"--type", "0x30"},
         "Данная версия конфигуратора не предназначенна для приборов данного типа .\nCвяжитесь с "
         "производителем."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options[0] + " " + c.options[1]);
        std::filesystem::remove(eepromFile());
        startSim(c.options);
        const Bytes before = fileBytes(eepromFile());
        ASSERT_EQ(before.size(), 0x8000u);

        Configuration model = FullModel(catalogue);
        RecordingHost host;
        EXPECT_FALSE(program(model, host));
        EXPECT_EQ(errorsOf(host), std::vector<std::string>{c.message});
        EXPECT_TRUE(fileBytes(eepromFile()) == before) << "the EEPROM was written";

        Configuration read = FullModel(catalogue);
        RecordingHost readHost;
        EXPECT_FALSE(this->read(read, readHost));
        EXPECT_EQ(errorsOf(readHost), std::vector<std::string>{c.message});
        EXPECT_EQ(read.fileName, freshModel().fileName);
        EXPECT_TRUE(read.destinations.empty()) << "the previous model survived a failed reading";
        EXPECT_FALSE(port.isOpen());
        sim.stop();
    }
}

TEST_F(SimEndToEnd, WrongPasswordIsRefusedWithNothingWritten) {
    startSim();
    const Bytes before = fileBytes(eepromFile());
    Configuration model = FullModel(catalogue);
    RecordingHost host;
    EXPECT_FALSE(program(model, host, "1111"));
    EXPECT_EQ(errorsOf(host),
              std::vector<std::string>{"TakeAccess: неверный пароль или ошибка доступа"});
    EXPECT_TRUE(fileBytes(eepromFile()) == before);
    EXPECT_FALSE(port.isOpen());
}

TEST_F(SimEndToEnd, SilentDeviceGivesNoLinkMessage) {
    startSim({"--silent-after", "0"});
    Configuration model = FullModel(catalogue);
    RecordingHost host;
    EXPECT_FALSE(program(model, host));
    EXPECT_EQ(errorsOf(host), std::vector<std::string>{kNoLink});
    Configuration read = freshModel();
    RecordingHost readHost;
    EXPECT_FALSE(this->read(read, readHost));
    EXPECT_EQ(errorsOf(readHost), std::vector<std::string>{kNoLink});
    EXPECT_FALSE(port.isOpen());
}

// At a low speed the long frames take longer on the line than the 1 ms a byte of the command
// time-outs: still every command is answered on its first try (a repeated request would be
// answered twice, and the surplus answer would arrive during a later exchange).
TEST_F(SimEndToEnd, LowSpeedCommandsSucceedOnTheirFirstTry) {
    startSim({"--baud", "4800"});
    PortChoice choice;
    choice.device = sim.path();
    choice.baudRate = 4800;
    RecordingHost host;
    ASSERT_EQ(OpenPort(port, choice, host), kPortOpen);
    DeviceLink link(port, host);
    Configuration config;
    EXPECT_FALSE(link.TakeAccess(kPassword));
    EXPECT_FALSE(link.LoadAddressTable(config));
    Bytes area(200);
    EXPECT_EQ(link.ReadMemory(area.data(), 0x0080, area.size()), 0);
    const Bytes data(50, 0xA5);
    EXPECT_EQ(link.WriteMemory(0x7000, data.size(), data.data()), 0);
    ClosePort(port);
    EXPECT_EQ(messagesOf(host), "");
    sim.stop();
    const std::string log = simLog();
    EXPECT_NE(log.find("#5 WriteEEPROM"), std::string::npos) << log;
    EXPECT_EQ(log.find("#6 "), std::string::npos) << "a command was sent again:\n" << log;
    const Bytes eeprom = fileBytes(eepromFile());
    ASSERT_EQ(eeprom.size(), 0x8000u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), eeprom.begin() + 0x7000));
}

// Error 2 ("busy") is asked again, five times in all; when it persists the command's prefix is
// followed by "?".
TEST_F(SimEndToEnd, PersistentErrorTwoIsRetriedThenReported) {
    startSim({"--error2-rate", "1"});
    Configuration model = FullModel(catalogue);
    RecordingHost host;
    EXPECT_FALSE(program(model, host));
    EXPECT_EQ(errorsOf(host), std::vector<std::string>{"TakeAccess: ?"});
    sim.stop();
    const std::string log = simLog();
    std::size_t attempts = 0;
    for (std::size_t at = log.find("error 2 (injected)"); at != std::string::npos;
         at = log.find("error 2 (injected)", at + 1))
        ++attempts;
    EXPECT_EQ(attempts, 5u) << log;
}

// Damaged, lost and late answers are asked again; whatever happens, the flows end, and they
// end either in success or with the link message.
TEST_F(SimEndToEnd, FaultyLineEndsInSuccessOrTheLinkMessage) {
    const std::vector<std::string> lines[] = {
        {"--seed", "11", "--flip-rate", "0.05", "--drop-rate", "0.05", "--error2-rate", "0.05"},
        {"--seed", "5", "--flip-rate", "0.5", "--drop-rate", "0.3"},
    };
    for (const auto& options : lines) {
        SCOPED_TRACE(options[1]);
        std::filesystem::remove(eepromFile());
        startSim(options);
        Configuration written = FullModel(catalogue);
        RecordingHost host;
        const bool programmed = program(written, host);
        if (!programmed) {
            EXPECT_EQ(errorsOf(host), std::vector<std::string>{kNoLink});
        } else {
            EXPECT_EQ(errorsOf(host), std::vector<std::string>{});
            Configuration back = freshModel();
            RecordingHost readHost;
            if (read(back, readHost))
                expectSameDeviceData(written, back);
            else
                EXPECT_EQ(errorsOf(readHost), std::vector<std::string>{kNoLink});
        }
        sim.stop();
    }
}

// A device that now and then answers after the configurator stopped waiting: the retry gets
// the answer, and the late answer to the missed attempt is not taken for the next command's.
TEST_F(SimEndToEnd, LateAnswersAreNotTakenForTheNextCommand) {
    startSim();
    Configuration written = FullModel(catalogue);
    RecordingHost host;
    ASSERT_TRUE(program(written, host)) << messagesOf(host);
    sim.stop();

    startSim({"--late-rate", "0.1", "--late-ms", "150", "--seed", "4"});
    Configuration back = freshModel();
    RecordingHost readHost;
    ASSERT_TRUE(read(back, readHost)) << messagesOf(readHost);
    expectSameDeviceData(written, back);
}

// A programming cut off after a few writes leaves the write-in-progress byte at 1 and the old
// address table; the next programming puts everything right.
TEST_F(SimEndToEnd, InterruptedProgrammingLeavesTheOldTableAndCanBeRepeated) {
    startSim();
    sim.stop();  // the factory EEPROM file now exists
    const Bytes factory = fileBytes(eepromFile());
    ASSERT_EQ(factory.size(), 0x8000u);
    ASSERT_EQ(factory[kWriteInProgressAt], 0);

    // TakeAccess, AddressTable, the table, the identification, the write-in-progress byte:
    // then seven writes of tables, then silence.
    startSim({"--silent-after", "12"});
    Configuration written = FullModel(catalogue);
    RecordingHost host;
    EXPECT_FALSE(program(written, host));
    EXPECT_EQ(errorsOf(host), std::vector<std::string>{kNoLink});
    sim.stop();
    const Bytes cut = fileBytes(eepromFile());
    ASSERT_EQ(cut.size(), 0x8000u);
    EXPECT_EQ(cut[kWriteInProgressAt], 1);
    EXPECT_TRUE(std::equal(factory.begin() + kTableAt, factory.begin() + kTableAt + 86,
                           cut.begin() + kTableAt))
        << "the address table changed";
    EXPECT_FALSE(cut == factory) << "nothing was written before the silence";

    startSim();
    RecordingHost again;
    ASSERT_TRUE(program(written, again)) << messagesOf(again);
    EXPECT_EQ(fileBytes(eepromFile()).at(kWriteInProgressAt), 0);
    Configuration back = freshModel();
    RecordingHost readHost;
    ASSERT_TRUE(read(back, readHost)) << messagesOf(readHost);
    expectSameDeviceData(written, back);
}

TEST_F(SimEndToEnd, CommandLineProgramsReadsAndShows) {
    const std::string cli = binDir() + "/orlicon-cli";
    ASSERT_EQ(::access(cli.c_str(), X_OK), 0) << cli;
    const std::string cat = catalogue.path();
    startSim();

    Configuration written = FullModel(catalogue);
    RecordingHost host;
    ASSERT_TRUE(SaveSettingsFile(written, dir.file("in.dat"), host)) << messagesOf(host);

    std::string out;
    EXPECT_EQ(runProgram({cli, "program", "--catalogue", cat, "--port", sim.path(), "--password",
                          kPassword, dir.file("in.dat"), "--verify"},
                         out, dir.file("out.txt")),
              0)
        << out;
    EXPECT_NE(out.find(kProgrammed), std::string::npos) << out;

    EXPECT_EQ(runProgram({cli, "read", "--catalogue", cat, "--port", sim.path(), "--password",
                          kPassword, "-o", dir.file("back.dat")},
                         out, dir.file("out.txt")),
              0)
        << out;
    Configuration back = freshModel();
    ASSERT_TRUE(LoadSettingsFile(back, dir.file("back.dat"), catalogue, host)) << messagesOf(host);
    Configuration expected = freshModel();
    ASSERT_TRUE(LoadSettingsFile(expected, dir.file("in.dat"), catalogue, host));
    expectSameDeviceData(expected, back, false);

    EXPECT_EQ(runProgram({cli, "show", "--catalogue", cat, dir.file("back.dat")}, out,
                         dir.file("out.txt")),
              0)
        << out;
    EXPECT_NE(out.find("8916123456"), std::string::npos) << out;

    // Refused by the device: 1. Wrong use: 2.
    EXPECT_EQ(runProgram({cli, "read", "--catalogue", cat, "--port", sim.path(), "--password",
                          "999999", "-o", dir.file("no.dat")},
                         out, dir.file("out.txt")),
              1)
        << out;
    EXPECT_NE(out.find("TakeAccess: неверный пароль или ошибка доступа"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(dir.file("no.dat")));
    EXPECT_EQ(runProgram({cli, "program", "--catalogue", cat, "--port", dir.file("no-such-port"),
                          dir.file("in.dat")},
                         out, dir.file("out.txt")),
              1)
        << out;
    EXPECT_EQ(runProgram({cli, "read", "--catalogue", cat, "-o", dir.file("no.dat")}, out,
                         dir.file("out.txt")),
              2)
        << out;
}

}  // namespace
