// The fault matrix: programming and reading over the real serial port against kedr-sim with
// one kind of fault at a time (lost byte, flipped byte, late answer, error 2, silence) and a
// few seeds. Each flow either succeeds with exactly the right content - the EEPROM byte for
// byte as a clean programming leaves it, the model as a clean reading gives it - or fails with
// one of the link's own messages. Success with wrong data is the one outcome never allowed.
//
// The larger configuration (tests/fixtures/rich.dat: 8 destinations, 60 SMS strings, 120
// substrings) runs with the seeds that once ended in success with wrong data; the other
// cases use the smaller full model of the end-to-end tests to keep the run short.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <sys/wait.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <map>

#include "core/app/settings_file.h"
#include "core/device/device_ops.h"
#include "port/serial_port.h"
#include "tests/link/qt_app.h"
#include "tests/link/sim_support.h"

using namespace orl;
using namespace orl::e2e;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr const char* kPassword = kSimPassword;
const ProgrammingMoment kMoment{2026, 3, 14, 9, 26};

Bytes fileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string richDat() { return std::string(ORLICON_SOURCE_DIR) + "/tests/fixtures/rich.dat"; }

// The messages a flow may fail with: those of the link, the device's own error texts (error
// 2 that persists ends in "?"), and the read-back's.
bool allowedFailure(const std::string& text) {
    static const char* const exact[] = {
        "Отсутствие связи с устройством",
        "Ошибка: получен неверный ответ",
        "Ошибка: полученно меньше байт чем запрошено",
        "TakeAccess: ?",
        "AddressTable: ?",
        "ReadEEPROM: ?",
        "WriteEEPROM: ?",
    };
    for (const char* e : exact)
        if (text == e) return true;
    return text.rfind("Проверка записи: по адресу ", 0) == 0;
}

struct Outcome {
    bool ok = false;
    std::string failure;  // the one error message of a failed flow
    std::string what() const { return ok ? "ok" : "failed: " + failure; }
};

// One flow's messages: success has none but the confirmation; failure exactly one allowed
// error, never the success confirmation.
Outcome judge(bool ok, const RecordingHost& host, const char* confirmation) {
    Outcome out;
    out.ok = ok;
    std::vector<std::string> errors;
    bool confirmed = false;
    for (const auto& m : host.messages) {
        if (m.kind == MessageKind::Info && m.text == confirmation) confirmed = true;
        else if (m.kind == MessageKind::Error || m.kind == MessageKind::Fatal) errors.push_back(m.text);
        else ADD_FAILURE() << "unexpected message: [" << m.caption << "] " << m.text;
    }
    if (ok) {
        EXPECT_TRUE(confirmed) << "success without " << confirmation;
        EXPECT_TRUE(errors.empty()) << "success after the error " << errors.front();
    } else {
        EXPECT_FALSE(confirmed) << "failure that reported " << confirmation;
        EXPECT_EQ(errors.size(), 1u) << "a failure reports one message";
        if (!errors.empty()) {
            out.failure = errors.front();
            EXPECT_TRUE(allowedFailure(errors.front())) << errors.front();
        }
    }
    return out;
}

// What a clean line gives for one configuration: the EEPROM after programming it with
// kMoment, and the settings file bytes and VGR/VGT of reading that EEPROM back.
struct Reference {
    Bytes eeprom;
    std::string settings;
    int vgr = 0, vgt = 0;
};

struct Case {
    const char* fault;
    std::vector<std::string> options;
    bool rich;
};

std::string caseName(const Case& c) {
    std::string name = std::string(c.fault) + (c.rich ? "_rich" : "");
    for (std::size_t i = 0; i + 1 < c.options.size(); i += 2) {
        if (c.options[i] == "--seed") name += "_seed" + c.options[i + 1];
        if (c.options[i] == "--silent-after") name += "_after" + c.options[i + 1];
    }
    return name;
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.fault << (c.rich ? " (rich.dat)" : "");
    for (const auto& o : c.options) *os << " " << o;
}

class FaultMatrix : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() { ensureQtApplication(); }

    void SetUp() override { ASSERT_TRUE(dir.ok()); }

    std::string eeprom() const { return dir.file("eeprom.bin"); }

    void startSim(const std::vector<std::string>& faults) {
        ASSERT_TRUE(sim.start(SimOptions(eeprom(), dir.file("sim.log"), faults))) << sim.error();
    }

    DeviceSession session() const { return SimSession(sim.path()); }

    // The programming tab's flow with a fixed moment, so that the EEPROM can be compared byte
    // for byte with the reference.
    bool program(Configuration model, RecordingHost& host) {
        DeviceSession s = session();
        if (OpenPort(port, s.port, host) != kPortOpen) return false;
        DeviceLink link(port, host);
        const bool ok = !link.TakeAccess(s.password) && ProgramDevice(link, model, s, kMoment);
        ClosePort(port);
        return ok;
    }

    bool read(Configuration& model, RecordingHost& host, DeviceSession& s) {
        NewConfiguration(model, catalogue);
        s = session();
        return ReadButton(port, model, catalogue, s, host);
    }

    static std::string settingsBytes(const Configuration& c) {
        std::string bytes;
        EXPECT_EQ(SettingsFileBytes(c, bytes), "");
        return bytes;
    }

    Configuration model(bool rich) {
        if (!rich) return FullModel(catalogue);
        Configuration c;
        NewConfiguration(c, catalogue);
        RecordingHost host;
        EXPECT_TRUE(LoadSettingsFile(c, richDat(), catalogue, host)) << richDat();
        return c;
    }

    // Programmed and read on a clean line, once for each configuration.
    const Reference& reference(bool rich) {
        static std::map<bool, Reference> made;
        auto it = made.find(rich);
        if (it != made.end()) return it->second;
        Reference r;
        std::filesystem::remove(eeprom());
        startSim({});
        RecordingHost host;
        EXPECT_TRUE(program(model(rich), host));
        sim.stop();
        r.eeprom = fileBytes(eeprom());
        startSim({});
        Configuration back;
        DeviceSession s;
        EXPECT_TRUE(read(back, host, s));
        sim.stop();
        r.settings = settingsBytes(back);
        r.vgr = s.remote.vgr;
        r.vgt = s.remote.vgt;
        return made.emplace(rich, std::move(r)).first->second;
    }

    TempDir dir;
    Catalogue catalogue{std::string(ORLICON_SOURCE_DIR) + "/data/VovOduv.ini"};
    SimProcess sim;
    SerialPort port;
};

TEST_P(FaultMatrix, SucceedsWithTheRightContentOrFailsWithTheLinksMessage) {
    const Case& c = GetParam();
    const Reference& ref = reference(c.rich);
    ASSERT_EQ(ref.eeprom.size(), 0x8000u);

    // Programming from the factory EEPROM.
    std::filesystem::remove(eeprom());
    startSim(c.options);
    RecordingHost programHost;
    const Outcome programmed =
        judge(program(model(c.rich), programHost), programHost, "Устройство запрограммированно");
    sim.stop();
    if (programmed.ok) {
        const Bytes got = fileBytes(eeprom());
        ASSERT_EQ(got.size(), ref.eeprom.size());
        std::size_t differ = 0, first = 0;
        for (std::size_t i = 0; i < got.size(); ++i)
            if (got[i] != ref.eeprom[i] && differ++ == 0) first = i;
        EXPECT_EQ(differ, 0u) << "programming reported success, yet " << differ
                              << " bytes differ, the first at 0x" << std::hex << first;
    }

    // Reading the reference EEPROM.
    writeFile(eeprom(), ref.eeprom);
    startSim(c.options);
    RecordingHost readHost;
    Configuration back;
    DeviceSession s;
    const Outcome readOutcome = judge(read(back, readHost, s), readHost, "Настройки считаны");
    sim.stop();
    if (readOutcome.ok) {
        EXPECT_TRUE(settingsBytes(back) == ref.settings) << "reading reported success with other data";
        EXPECT_EQ(s.remote.vgr, ref.vgr);
        EXPECT_EQ(s.remote.vgt, ref.vgt);
    }
    EXPECT_FALSE(port.isOpen());

    // The command line on a silent line: one message, with one prefix.
    if (std::string(c.fault) == "silence") {
        writeFile(eeprom(), ref.eeprom);
        startSim(c.options);
        std::string out;
        EXPECT_EQ(runProgram({binDir() + "/orlicon-cli", "read", "--catalogue", catalogue.path(),
                              "--port", sim.path(), "--password", kPassword, "-o",
                              dir.file("back.dat")},
                             out, dir.file("cli.out")),
                  readOutcome.ok ? 0 : 1);
        sim.stop();
        if (!readOutcome.ok) {
            EXPECT_EQ(out, "Ошибка: " + readOutcome.failure + "\n");
        }
    }
    std::cout << "[ matrix ] " << caseName(c) << ": program " << programmed.what() << "; read "
              << readOutcome.what() << "\n";
}

std::vector<Case> cases() {
    std::vector<Case> out;
    const struct {
        const char* fault;
        const char* option;
        const char* rate;
    } kinds[] = {
        {"drop", "--drop-rate", "0.1"},
        {"flip", "--flip-rate", "0.1"},
        {"late", "--late-rate", "0.1"},
        {"error2", "--error2-rate", "0.2"},
    };
    for (const auto& k : kinds)
        for (const char* seed : {"1", "2", "3"})
            out.push_back({k.fault, {k.option, k.rate, "--seed", seed}, false});
    // The device stops answering after that many commands: at once, during the first writes
    // or reads, late in the transfer.
    for (const char* after : {"0", "9", "40"})
        out.push_back({"silence", {"--silent-after", after}, false});
    // Answers so late that they come during later commands, with error 2 hiding behind them:
    // only the read-back finds the writes the device did not execute.
    for (const char* seed : {"1", "4"})
        out.push_back({"late700_error2",
                       {"--late-rate", "0.1", "--late-ms", "700", "--error2-rate", "0.1", "--seed", seed},
                       false});
    // Late answers and error 2 together, with the seeds that once ended in success with wrong
    // data on the larger configuration.
    for (const char* seed : {"2", "13", "14"})
        out.push_back({"late_error2",
                       {"--late-rate", "0.05", "--error2-rate", "0.1", "--seed", seed},
                       true});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return caseName(info.param); });

}  // namespace
