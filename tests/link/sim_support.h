// Shared by the end-to-end tests and the transfer benchmark: kedr-sim as a child process on a
// pseudo-terminal, and a configuration with every list filled.
#pragma once

#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/editor/zones.h"
#include "core/app/configuration.h"
#include "core/app/model.h"
#include "core/app/text.h"
#include "core/catalogue/catalogue.h"
#include "core/device/device_ops.h"

namespace orl::e2e {

// Where the programs are: $ORLICON_BIN_DIR, the build's bin folder, or beside this program.
inline std::string binDir() {
    if (const char* env = std::getenv("ORLICON_BIN_DIR"); env && *env) return env;
#ifdef ORLICON_BIN_DIR
    return ORLICON_BIN_DIR;
#else
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
#endif
}

// Runs a program, its output (both streams) into `output`; the exit code, or -1 when it did not
// end on its own within a minute.
inline int runProgram(const std::vector<std::string>& args, std::string& output, const std::string& outFile) {
    std::vector<std::string> all = args;
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int fd = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = ::open("/dev/null", O_RDONLY);
        if (in >= 0) ::dup2(in, STDIN_FILENO);
        if (fd >= 0) {
            ::dup2(fd, STDOUT_FILENO);
            ::dup2(fd, STDERR_FILENO);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pid_t r = 0;
    while ((r = ::waitpid(pid, &status, WNOHANG)) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::ifstream f(outFile, std::ios::binary);
    output.assign(std::istreambuf_iterator<char>(f), {});
    return r == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using orl::test::TempDir;

// The engineer password the end-to-end tests give the simulator.
constexpr const char* kSimPassword = "4321";

// kedr-sim's options for a device at 115200 baud with kSimPassword, its EEPROM and log in the
// given files, followed by `extra` (faults and the like).
inline std::vector<std::string> SimOptions(const std::string& eeprom, const std::string& log,
                                           const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{"--eeprom", eeprom, "--baud", "115200", "--password",
                                  kSimPassword, "--log", log};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// A session on the simulator's line at 115200 baud.
inline DeviceSession SimSession(const std::string& port, const std::string& password = kSimPassword) {
    DeviceSession s;
    s.port.device = port;
    s.port.baudRate = 115200;
    s.password = password;
    s.remote = {64, 128, 7, 45};
    return s;
}

// kedr-sim running on a pty: start() waits for the terminal path it prints; stop() (and the
// destructor) ends it with SIGTERM and reaps it.
class SimProcess {
public:
    SimProcess() = default;
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    ~SimProcess() { stop(); }

    // `args` are the simulator's options; its standard error goes to `logFile` (or nowhere).
    bool start(const std::vector<std::string>& args, const std::string& logFile = {}) {
        stop();
        error_.clear();
        const std::string program = binDir() + "/kedr-sim";
        if (::access(program.c_str(), X_OK) != 0) {
            error_ = "no simulator at " + program;
            return false;
        }
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            error_ = "pipe failed";
            return false;
        }
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid < 0) {
            ::close(out[0]);
            ::close(out[1]);
            error_ = "fork failed";
            return false;
        }
        if (pid == 0) {
            const int in = ::open("/dev/null", O_RDONLY);
            const int err = logFile.empty() ? ::open("/dev/null", O_WRONLY)
                                            : ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (in >= 0) ::dup2(in, STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            if (err >= 0) ::dup2(err, STDERR_FILENO);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        pid_ = pid;
        ::close(out[1]);
        // The first line is the terminal's path.
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (line.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            pollfd p{out[0], POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
            char buf[256];
            const ssize_t r = ::read(out[0], buf, sizeof buf);
            if (r <= 0) break;
            line.append(buf, static_cast<std::size_t>(r));
        }
        ::close(out[0]);
        const auto nl = line.find('\n');
        if (nl == std::string::npos || nl == 0) {
            error_ = "the simulator printed no terminal path";
            stop();
            return false;
        }
        path_ = line.substr(0, nl);
        return true;
    }

    // Ends the simulator; true when it exited on its own after SIGTERM with status 0.
    bool stop() {
        if (pid_ <= 0) return true;
        ::kill(pid_, SIGTERM);
        int status = 0;
        bool clean = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
                break;
            }
            if (r < 0) break;
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pid_ = -1;
        path_.clear();
        return clean;
    }

    bool running() const { return pid_ > 0; }
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }

private:
    pid_t pid_ = -1;
    std::string path_;
    std::string error_;
};

// ---------------------------------------------------------------------------------------------
// A configuration with every list filled, all within what the device image carries.

// Lays the zone events out behind the first `common` events, named as reading names them.
inline void layOutZoneEvents(Configuration& c, int common) {
    c.events.resize(common);
    for (int z = 0; z < 4; ++z) {
        const std::string zone = toCp1251("Шлейф") + std::to_string(z + 1);
        c.general.zoneEventIndex[z] = static_cast<uint8_t>(c.events.size());
        EventRecord own;
        own.name() = zone + toCp1251(": Норма");
        own.eventCode() = 130 + z;
        own.group() = z + 1;
        own.zone() = z + 1;
        own.qualifier() = kEventHasRestore;
        own.extra() = 0x80 >> z;
        c.events.push_back(own);
        c.general.zoneFirstIntervalEvent[z] = static_cast<uint8_t>(c.events.size());
        const int def = c.general.zoneIntervalDef[z];
        const int count = c.intervalDefs[def].v[Item::IntervalCount];
        int added = 0;
        for (int k = 1; k < count; ++k, ++added) {
            EventRecord e;
            e.name() = zone + ": " +
                       c.intervalDescriptions[def].pairs[k][zones::stateOf(zones::kindOf(c.general.zoneMode[z]))].name;
            e.eventCode() = 110 + k;
            e.group() = z + 1;
            e.zone() = z + 1;
            e.smsTextA() = k;
            e.nibbleLow() = k % 16;
            c.events.push_back(e);
        }
        for (; added < (z < 2 ? 2 : 3); ++added) {
            EventRecord e;
            e.name() = toCp1251("Событие неопределено");
            c.events.push_back(e);
        }
    }
}

// The default configuration of `catalogue` with every list filled in.
inline Configuration FullModel(const Catalogue& catalogue) {
    Configuration c;
    NewConfiguration(c, catalogue);
    GeneralBlock& g = c.general;
    g.testPeriod1 = 0x81;
    g.testPeriod2 = 0x0C;
    g.lineCheckPeriod = 45;
    g.priorityDialTime = 5;
    g.lineDialDelay = 7;
    g.lineFlags = LineFlag::ToneDialling | LineFlag::ModemProtocol;
    g.gsmFlags = GsmFlag::Emulate | GsmFlag::TimeFromBalance | GsmFlag::ForwardUnknownSms;
    for (int i = 0; i < 16; ++i) g.voiceRepeatTable[i] = static_cast<uint8_t>(5 + 7 * i);
    g.voiceMessageCount = 3;
    for (int i = 0; i < 3; ++i) {
        g.voiceLengthHigh[i] = static_cast<uint8_t>(i);
        g.voiceLengthLow[i] = static_cast<uint8_t>(40 + i);
    }
    g.zoneMode[0] = 0x18;
    g.zoneMode[1] = 0x19;  // fire, powered by relay 2 (which then has no lists of its own)
    g.zoneMode[2] = 0x10;  // control input
    g.zoneMode[3] = 0x08;
    for (int z = 0; z < 4; ++z) {
        g.zoneCommonMask[z] = static_cast<uint8_t>(1 << z);
        g.zoneReactionTime[z] = static_cast<uint8_t>(2 + z);
        g.zoneEntryDelay[z] = static_cast<uint8_t>(10 + z);
        g.zoneExitDelay[z] = static_cast<uint8_t>(20 + z);
    }
    g.relayType[0] = 1;

    // A custom interval definition used by zone 4, described as reading describes one it does
    // not know (the text block brings back the name only).
    ItemRecord def;
    def.v[Item::IntervalFlag] = 1;
    def.v[Item::IntervalCount] = 4;
    const int values[8] = {3, 9, 12, 20, 25, 33, 40, 60};
    for (int i = 0; i < 8; ++i) def.v[Item::IntervalFirstValue + i] = values[i];
    c.intervalDefs.push_back(def);
    IntervalDescription desc;
    desc.flags = 70 + 16;
    desc.name = toCp1251("Мой набор");
    for (int s = 0; s < 3; ++s) {
        desc.pairs[0][s] = {toCp1251("норма"), "0, 000,00,000, 16,16, 0,0, 0"};
        for (int k = 1; k <= 4; ++k)
            desc.pairs[k][s] = {toCp1251("Интервал ") + std::to_string(k),
                                "0, 000,00,000, 16,16, 0,0, 0"};
    }
    c.intervalDescriptions.push_back(desc);
    g.zoneIntervalDef[3] = static_cast<uint8_t>(c.intervalDefs.size() - 1);
    int common = 255;
    for (int z = 0; z < 4; ++z) common = std::min<int>(common, g.zoneEventIndex[z]);
    layOutZoneEvents(c, common);

    c.ownNumber = "+79001234567";
    c.smsCentreNumber = "+79168999100";
    c.balanceOutNumber = "*100#";
    c.balanceInNumber = "111";
    for (int i = 0; i < 8; ++i) c.remotePhones[i] = i % 3 == 2 ? "" : "8916555" + std::to_string(1000 + i);
    c.remotePhones[7] = "???";
    c.simPin = "1234";
    c.deviceAddress = "4321";
    c.cusdForwardNumber = "89035550000";
    c.remotePhoneModes = {0x81, 0x82, 0x80, 0x03, 0x80, 0x80, 0x11, 0x80};
    c.zoneLatchRearm = {1, 2, 3, 4, 5, 6, 7, 8};
    c.relayWorkLimit = {3, 9};
    c.indicationFlags = 0x5A;
    for (std::size_t i = 0; i < c.specialCommands.size() && i < 6; ++i)
        c.specialCommands[i].v[Item::CommandMask] = static_cast<int32_t>(0x11 * (i + 1));
    for (std::size_t i = 0; i < c.commands.size(); ++i) {
        c.commands[i].v[Item::CommandMask] = static_cast<int32_t>((i * 37) & 0xFF);
        c.commands[i].text = std::to_string(100000 + i * 1111).substr(0, 1 + i % 6);
    }

    // Destinations: default names and custom ones, each with phones.
    const char* phones[] = {"8916123456", "t495p1234", "*55#", "+7903", "8495111223"};
    for (int d = 0; d < 4; ++d) {
        Destination dest;
        dest.number = d % 2 == 0 ? d + 1 : 0;
        dest.name = dest.number ? toCp1251("Адресат") + std::to_string(d + 1)
                                : toCp1251("Охрана ") + std::to_string(d);
        dest.deliveryLimit = d + 1;
        dest.confirmWait = 15 + d;
        dest.flags = 0x88 ^ d;
        for (int k = 0; k <= d % 3; ++k) {
            Phone p;
            p.number = k == 1 ? 0 : k + 1;
            p.name = p.number ? toCp1251("Телефон ") + std::to_string(k + 1)
                              : toCp1251("Дежурный");
            p.formats = 0x21 + k;
            p.options = 0xF0 | (k + d) % 16;
            p.phoneNumber = phones[(d + k) % 5];
            p.gsmPrefix = k == 0 ? "" : "8";
            p.linePrefix = k == 2 ? "9p" : "";
            dest.phones.push_back(p);
        }
        c.destinations.push_back(dest);
    }
    g.nextDestinationNumber = 5;

    // Relay events in every group of relay 1 (relay 2 powers the fire zone).
    for (int r = 0; r < 1; ++r)
        for (int group = 0; group < 5; ++group) {
            static const int named[] = {20, 27, 35, 40, 41};
            for (int i = 0; i <= (group + r) % 2; ++i) {
                RelayEventEntry e;
                e.key = group < 4 ? i + 1 : named[(i + r) % 5];
                e.reaction = (group + i) % 7 | (i ? 0x80 : 0x40);
                e.priority = (group + i + r) % 10;
                c.relayEvents[r][group].push_back(e);
            }
        }

    // Users with keys and passwords; the engineer keeps slot 32.
    for (auto& u : c.users)
        if (u.slot() == 32) u.password() = "246810";
    for (int s : {1, 4, 17}) {
        UserRecord u;
        u.slot() = s;
        u.attributes() = 0x83 ^ s;
        u.password() = std::to_string(1000 + s * 7);
        if (s != 4) {
            u.hasKey() = 1;
            for (int i = 0; i < 6; ++i) u.keyByte(i) = (s * 31 + i * 17) & 0xFF;
            u.keyByte(0) |= 1;
        }
        c.users.push_back(u);
    }

    // Time-scheduled events.
    for (int i = 0; i < 3; ++i) {
        ItemRecord t;
        t.v[Item::TimeDay] = i * 9;
        t.v[Item::TimeHour] = 6 + i * 5;
        t.v[Item::TimeMinute] = 15 * i;
        t.v[Item::TimeEvent] = 1 + i * 3;
        c.timeEntries.push_back(t);
    }

    // SMS texts: one of each list changed.
    if (!c.smsStrings.empty()) c.smsStrings[0].text = toCp1251("Тревога на объекте");
    if (!c.smsProfileTexts.empty()) c.smsProfileTexts[0].text = "Balance";
    if (!c.smsSubstrings.empty()) c.smsSubstrings[0].text = toCp1251("Шлейф");
    return c;
}

}  // namespace orl::e2e
