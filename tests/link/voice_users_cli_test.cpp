// orlicon-cli users / key / voice as processes against kedr-sim on a pty: the users stored in
// the device, a key read at the reader, and messages listed, recorded, played and deleted, with
// Enter and Ctrl-C stopping a running recording or playback.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>

#include "core/app/settings_file.h"
#include "core/app/text.h"
#include "core/device/device_ops.h"
#include "core/editor/users.h"
#include "core/editor/voice.h"
#include "port/serial_port.h"
#include "tests/link/qt_app.h"
#include "tests/link/sim_support.h"

using namespace orl;
using namespace orl::e2e;

namespace {

// The password the simulator is started with, which every command passes to the device; the "1111"
// run further down differs from it on purpose, so the device refuses access.
constexpr const char* kPassword = "2580";

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, so a log
// that does not exist yet counts as size 0.
std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// A program run with its standard input on a pipe that the test may write to.
class Child {
public:
    // Forks and execs args[0] with stdin on the read end of a new pipe, and with stdout and stderr
    // both on outFile, which is truncated on every run. O_CLOEXEC closes the original pipe ends at
    // exec. dup2 clears that flag on the copy, so stdin survives the exec.
    Child(const std::vector<std::string>& args, const std::string& outFile) : outFile_(outFile) {
        int in[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return;
        // execv needs non-const char*, so argv points into this local copy, which lives until
        // after the fork.
        std::vector<std::string> all = args;
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            // Both output streams share one descriptor, so their text is interleaved in the file
            // in the order it was written.
            const int fd = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(fd, STDOUT_FILENO);
            ::dup2(fd, STDERR_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        // The parent keeps only the write end. Closing it later gives the child end-of-file on
        // stdin.
        input_ = in[1];
    }
    // Closes stdin first, then kills and reaps a child that wait() never collected, so a failed
    // ASSERT does not leave the program running.
    ~Child() {
        if (input_ >= 0) ::close(input_);
        if (pid_ > 0 && code_ == kRunning) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // The write result is discarded. The `(void)!` form silences warn_unused_result.
    void type(const std::string& text) { (void)!::write(input_, text.data(), text.size()); }
    // Tests use SIGINT here to stand for Ctrl-C typed at the program.
    void signal(int sig) { ::kill(pid_, sig); }
    // The exit code, or -1 when it did not end within a minute (then it is killed).
    int wait() {
        // Polls with WNOHANG rather than blocking, so that a hung program can be killed at this
        // deadline.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int status = 0;
        while (code_ == kRunning) {
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            // A normal exit keeps its 0..255 code. Death by a signal maps to -100 minus the signal
            // number, e.g. SIGKILL (9) gives -109, which collides neither with -1 nor with
            // kRunning.
            if (r == pid_) code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -100 - WTERMSIG(status);
            else if (r < 0 || std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                // A waitpid error and a timeout both end as -1 after the kill.
                code_ = -1;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        // Once set, code_ is returned at once by later calls without waiting again.
        return code_;
    }
    // Reads the file at the time of the call; before wait() returns it may hold only part of the
    // output.
    std::string output() const { return readAll(outFile_); }

private:
    // Sentinel that lies outside every value wait() can store, marking a child not yet reaped.
    static constexpr int kRunning = -1000;
    pid_t pid_ = -1;
    int input_ = -1;
    int code_ = kRunning;
    std::string outFile_;
};

// Each test gets its own temporary directory, its own simulator process and the catalogue from the
// source tree.
class CliAgainstSim : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureQtApplication(); }
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        // The CLI binary must exist and be executable; otherwise the failure message names its
        // path.
        ASSERT_EQ(::access(cli.c_str(), X_OK), 0) << cli;
    }
    // The EEPROM image and the log live in the test's directory; extra options such as a key or a
    // voice capacity go after the defaults.
    void startSim(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{"--eeprom", dir.file("eeprom.bin"), "--password", kPassword,
                                      "--log", dir.file("sim.log")};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(sim.start(args)) << sim.error();
    }
    // Builds the argument list as binary, verb words, then catalogue and port. Callers append
    // their own options and the settings file after that.
    std::vector<std::string> command(std::initializer_list<std::string> verb) const {
        std::vector<std::string> out{cli};
        out.insert(out.end(), verb.begin(), verb.end());
        out.insert(out.end(), {"--catalogue", catalogue.path(), "--port", sim.path()});
        return out;
    }
    // Blocks until the program exits or 60 s pass. Every call reuses out.txt, so each run
    // overwrites the output of the one before.
    int run(std::initializer_list<std::string> verb, std::initializer_list<std::string> more,
            std::string& output) {
        auto args = command(verb);
        args.insert(args.end(), more.begin(), more.end());
        Child child(args, dir.file("out.txt"));
        const int code = child.wait();
        output = child.output();
        return code;
    }
    // From now on simLogged looks only at what the simulator logs afterwards.
    void markLog() { logMark = readAll(dir.file("sim.log")).size(); }
    // Waits until the simulator's log holds `text` behind the mark (at most 20 s).
    bool simLogged(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The search starts at logMark, so text logged before markLog never matches. The whole log
        // is reread every 10 ms.
        while (readAll(dir.file("sim.log")).find(text, logMark) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    // Writes a default configuration that the CLI commands then read from and update.
    std::string newFile(const std::string& name) {
        Configuration c;
        NewConfiguration(c, catalogue);
        RecordingHost host;
        EXPECT_TRUE(SaveSettingsFile(c, dir.file(name), host));
        return dir.file(name);
    }
    // Uses EXPECT, not ASSERT, so a failed load still returns the default configuration and the
    // test goes on.
    Configuration load(const std::string& path) {
        Configuration c;
        NewConfiguration(c, catalogue);
        RecordingHost host;
        EXPECT_TRUE(LoadSettingsFile(c, path, catalogue, host));
        return c;
    }

    std::size_t logMark = 0;
    TempDir dir;
    // ORLICON_SOURCE_DIR is a build-time macro giving the source tree.
    Catalogue catalogue{std::string(ORLICON_SOURCE_DIR) + "/data/VovOduv.ini"};
    SimProcess sim;
    const std::string cli = binDir() + "/orlicon-cli";
};

TEST_F(CliAgainstSim, UsersFromTheDeviceAndAKeyMovedToAnotherUser) {
    startSim({"--key", "0A0B0C0D0E0F", "--key-after", "2"});
    // The device gets three users: the engineer, place 5 with a hidden password, place 2 with
    // the key that will be read.
    Configuration stored;
    // The users are written straight into the device with ProgramButton, so the CLI "users"
    // command then reads data it did not write itself.
    NewConfiguration(stored, catalogue);
    stored.users[0].password() = "123456";
    users::addUser(stored, 5);
    stored.users[1].password() = "???";
    stored.users[1].attributes() = 0x08;
    users::addUser(stored, 2);
    users::storeKey(stored, 2, {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F});
    {
        SerialPort port;
        RecordingHost host;
        DeviceSession s;
        s.port.device = sim.path();
        s.password = kPassword;
        // The session is scoped so the port is closed before the CLI opens the same pty.
        ASSERT_TRUE(ProgramButton(port, stored, s, host));
    }

    const std::string file = newFile("users.dat");
    std::string out;
    ASSERT_EQ(run({"users"}, {"--password", kPassword, file}, out), 0) << out;
    Configuration read = load(file);
    ASSERT_EQ(read.users.size(), 3u);
    EXPECT_EQ(read.users[0].slot(), 32);
    EXPECT_EQ(read.users[0].password(), "123456");
    // Place 5 was added before place 2 but comes back after it, because users are sorted by place
    // behind the engineer on place 32.
    EXPECT_EQ(read.users[1].slot(), 2) << "places in order after the engineer";
    EXPECT_EQ(read.users[1].hasKey(), 1);
    EXPECT_EQ(read.users[2].slot(), 5);
    EXPECT_EQ(read.users[2].password(), "???");
    EXPECT_EQ(read.users[2].attributes(), 0x08);

    // The key at the reader goes to place 5 and leaves place 2.
    ASSERT_EQ(run({"key"}, {"--user", "5", "--timeout", "20", file}, out), 0) << out;
    // The output must show the read key in the form 000F0E0D0C0B0A.
    EXPECT_NE(out.find("000F0E0D0C0B0A"), std::string::npos) << out;
    read = load(file);
    EXPECT_EQ(read.users[2].hasKey(), 1);
    // Index 1 is place 2, which loses the key to place 5.
    EXPECT_EQ(read.users[1].hasKey(), 0);

    // Wrong password: nothing saved, the device's message, exit 1.
    const std::string before = readAll(file);
    // Exit 1 means the device refused; the byte comparison proves the file was not rewritten.
    ASSERT_EQ(run({"users"}, {"--password", "1111", file}, out), 1) << out;
    EXPECT_NE(out.find("TakeAccess: неверный пароль или ошибка доступа"), std::string::npos) << out;
    EXPECT_EQ(readAll(file), before);

    // Usage errors: 2, nothing touched.
    for (auto bad : {std::vector<std::string>{"--user", "33", file},
                     {"--user", "5x", file},
                     {"--user", "5", "--timeout", "1x", file},
                     {"--user", "5", "--baud", "115200x", file}}) {
        // Covers an out-of-range place and trailing junk after the user, timeout and baud numbers;
        // each must give exit 2.
        auto args = command({"key"});
        args.insert(args.end(), bad.begin(), bad.end());
        Child child(args, dir.file("out.txt"));
        EXPECT_EQ(child.wait(), 2) << bad[1] << " " << child.output();
    }
    EXPECT_EQ(readAll(file), before);
    // Valid syntax for an empty place is a runtime failure (1), not a usage error (2).
    ASSERT_EQ(run({"key"}, {"--user", "9", file}, out), 1) << "no user on place 9: " << out;
}

TEST_F(CliAgainstSim, KeyReaderGivesUpAfterItsTimeOrAtCtrlC) {
    startSim();  // nobody holds a key to the reader
    const std::string file = newFile("k.dat");
    const std::string before = readAll(file);
    std::string out;
    // With a one-second timeout the reader gives up, prints "no key" and exits 1.
    EXPECT_EQ(run({"key"}, {"--user", "32", "--timeout", "1", file}, out), 1) << out;
    EXPECT_NE(out.find("no key"), std::string::npos) << out;

    // Without --timeout the reader keeps polling until it is interrupted.
    auto args = command({"key"});
    args.insert(args.end(), {"--user", "32", file});
    markLog();
    Child polling(args, dir.file("out2.txt"));
    // Waits until the simulator has logged a poll, so the SIGINT arrives while the reader is
    // actually polling.
    ASSERT_TRUE(simLogged("no key at the reader"));
    polling.signal(SIGINT);
    EXPECT_EQ(polling.wait(), 1) << polling.output();
    EXPECT_NE(polling.output().find("interrupted"), std::string::npos) << polling.output();
    EXPECT_EQ(readAll(file), before);
}

TEST_F(CliAgainstSim, VoiceMessagesListedRecordedPlayedAndDeleted) {
    startSim({"--voice-capacity", "400"});
    const std::string file = newFile("voice.dat");
    std::string out;
    ASSERT_EQ(run({"voice", "list"}, {file}, out), 0) << out;
    // A capacity of 400 is shown as 20.00c, and a one-second recording below measures 1 to 20
    // units.
    EXPECT_NE(out.find("count 0\ncapacity 400 (20.00c)"), std::string::npos) << out;

    // Recorded for a second: a new first message with its length.
    ASSERT_EQ(run({"voice", "record"}, {"--message", "1", "--seconds", "1", "--name", "Вход", file},
                  out),
              0)
        << out;
    Configuration c = load(file);
    EXPECT_EQ(c.general.voiceMessageCount, 1);
    EXPECT_GT(voice::lengthUnits(c, 1), 0);
    EXPECT_LE(voice::lengthUnits(c, 1), 20);
    EXPECT_NE(out.find("Вход"), std::string::npos) << out;

    // Enter stops the second recording.
    {
        // Without --seconds the recording runs until it is stopped.
        auto args = command({"voice", "record"});
        args.insert(args.end(), {"--message", "2", file});
        markLog();
        Child rec(args, dir.file("rec.txt"));
        ASSERT_TRUE(simLogged("start message 2 of 1: recording"));
        // Enter arrives through the stdin pipe.
        rec.type("\n");
        ASSERT_EQ(rec.wait(), 0) << rec.output();
    }
    // Still searches from the mark set before this recording started.
    EXPECT_TRUE(simLogged("stop, level"));
    c = load(file);
    EXPECT_EQ(c.general.voiceMessageCount, 2);

    // Ctrl-C stops a playback: the stop bytes reach the device, the line is released.
    {
        // Playback is given no settings file.
        auto args = command({"voice", "play"});
        args.insert(args.end(), {"--message", "2"});
        markLog();
        Child play(args, dir.file("play.txt"));
        ASSERT_TRUE(simLogged("message 2: playing"));
        play.signal(SIGINT);
        // A playback stopped by Ctrl-C still ends with exit 0.
        EXPECT_EQ(play.wait(), 0) << play.output();
    }
    EXPECT_TRUE(simLogged("\">>>\": playback of message 2 stopped"));

    // A message behind the end: refused before anything is sent.
    EXPECT_EQ(run({"voice", "record"}, {"--message", "4", file}, out), 1) << out;
    // Message 17 is rejected as a usage error (2), while message 4 above is refused with 1.
    EXPECT_EQ(run({"voice", "play"}, {"--message", "17"}, out), 2) << out;

    markLog();
    // --last removes message 2 of 2, so the simulator is told to keep 1.
    ASSERT_EQ(run({"voice", "delete"}, {"--last", file}, out), 0) << out;
    EXPECT_EQ(load(file).general.voiceMessageCount, 1);
    EXPECT_TRUE(simLogged("keep 1 messages"));
    ASSERT_EQ(run({"voice", "delete"}, {"--all", file}, out), 0) << out;
    EXPECT_EQ(load(file).general.voiceMessageCount, 0);
    // Giving --last and --all together is a usage error.
    EXPECT_EQ(run({"voice", "delete"}, {"--last", "--all", file}, out), 2) << out;

    // Ctrl-C stops a recording too, and what was recorded is kept.
    {
        auto args = command({"voice", "record"});
        args.insert(args.end(), {"--message", "1", file});
        markLog();
        Child rec(args, dir.file("rec.txt"));
        // The log now says "of 0" because every message was deleted.
        ASSERT_TRUE(simLogged("start message 1 of 0: recording"));
        rec.signal(SIGINT);
        ASSERT_EQ(rec.wait(), 0) << rec.output();
    }
    EXPECT_EQ(load(file).general.voiceMessageCount, 1);

    // No device: the message, exit 1, the file unchanged.
    const std::string before = readAll(file);
    // With the simulator stopped, the port given is a path that does not exist.
    sim.stop();
    // Built by hand because command() would insert the stopped simulator's port.
    auto args = std::vector<std::string>{cli, "voice", "list", "--catalogue", catalogue.path(),
                                         "--port", dir.file("no-such-port"), file};
    Child none(args, dir.file("none.txt"));
    EXPECT_EQ(none.wait(), 1) << none.output();
    EXPECT_EQ(readAll(file), before);
}

}  // namespace
