// orlicon-cli firmware, flash and terminal as processes, against kedr-sim on a pty.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>

#include "core/tools/firmware_file.h"
#include "tests/link/sim_support.h"
#include "tests/support/firmware_fixture.h"

using namespace orl;
using namespace orl::e2e;

namespace {

struct Result {
    // Stays -1 both when runCli kills the run at its time limit and when the program ends by a
    // signal, because only a normal exit gives a status.
    int code = -1;  // exit code; -1 when it did not end on its own
    std::string out, err;
};

// Runs orlicon-cli with `args`, `input` on its standard input; `interruptAfterMs` >= 0 sends
// SIGINT after that long.
Result runCli(const std::vector<std::string>& args, const test::TempDir& dir,
              const std::string& input = {}, int interruptAfterMs = -1) {
    // execv does not search PATH, so argv[0] must be the program's full path under binDir().
    std::vector<std::string> all{binDir() + "/orlicon-cli"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The char pointers point into the strings of `all`, so `all` must not change until execv has
    // used them.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Standard input always comes from a file, even an empty one, so the program reaches end of
    // input at once instead of reading the test's own terminal.
    const std::string in = dir.write("stdin.txt", input);
    const std::string out = dir.path("stdout.txt"), err = dir.path("stderr.txt");
    const pid_t pid = ::fork();
    // In the child the three files replace the standard streams before execv; if execv returns,
    // the program could not start and the child exits with 127, which the parent reports as code
    // 127.
    if (pid == 0) {
        const int i = ::open(in.c_str(), O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(i, STDIN_FILENO);
        ::dup2(o, STDOUT_FILENO);
        ::dup2(e, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // If the time limit ends the run, r is returned as it is here: code -1, with out and err left
    // empty.
    Result r;
    int status = 0;
    const auto start = std::chrono::steady_clock::now();
    bool interrupted = false;
    for (;;) {
        // WNOHANG polls without blocking, so the same 5 ms loop can send the SIGINT on time and
        // enforce the limit.
        const pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid) break;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start).count();
        // SIGINT goes only once, at the first poll where ms has reached the delay; with 1500 it
        // arrives somewhat after 1.5 s, never before.
        if (interruptAfterMs >= 0 && !interrupted && ms >= interruptAfterMs) {
            ::kill(pid, SIGINT);
            interrupted = true;
        }
        // After 120 s the child is killed and reaped, so no zombie is left, and its output files
        // are not read.
        if (ms > 120000) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The files are read only after the child has been reaped, so they hold all it wrote.
    r.out = dir.read("stdout.txt");
    r.err = dir.read("stderr.txt");
    return r;
}

// Each test gets its own temporary folder, checked in SetUp, and a SimProcess that only some tests
// start; when the fixture is destroyed, the simulator is stopped.
class FirmwareCli : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.ok()); }
    test::TempDir dir;
    SimProcess sim;
    // Tests that start the simulator pass it --log with this file.
    std::string simLog() const { return dir.read("sim.log"); }
};

}  // namespace

TEST_F(FirmwareCli, FirmwareReportsAGoodFileAndRefusesADamagedOne) {
    const std::string good = dir.write("fw.hex", test::hexText(0x200, test::programBytes(100, 1)));
    firmware::Image image;
    firmware::Refusal why;
    // The expected CRC comes from loading the same file through the library, so the CLI's report
    // is checked against the library, not against a fixed number.
    ASSERT_TRUE(firmware::LoadFirmware(good, image, why));
    char crc[8];
    // %04X gives at least four uppercase hex digits, padded with zeros; crc has room for those and
    // the terminator.
    std::snprintf(crc, sizeof crc, "%04X", image.crc);
    auto r = runCli({"firmware", good}, dir);
    EXPECT_EQ(r.code, 0) << r.err;
    // 100 bytes from 0x200 end at 0x200 + 99 = 0x263.
    EXPECT_EQ(r.out, "format: Intel HEX\nbytes loaded: 100\nbytes skipped: 0\npending blocks: 13\n"
                     "address range: 0x0200..0x0263\nimage CRC: 0x" + std::string(crc) + "\n");
    struct Case {
        const char* name;
        std::string content;
        const char* says;
    };
    // Each case gives a file name, its content, and a phrase the refusal must contain.
    const Case cases[] = {
        {"cut.hex", test::hexText(0x400, test::programBytes(64), "\n", false), "нет записи конца"},
        {"low.hex", test::hexText(0, test::programBytes(64)), "Ошибка адреса"},
        {"bad.hwr", std::string("Hwr\x01\xFF\0\0\0\0", 9), "нет программы"},
    };
    // A refusal must exit with 1, give both the reason and the file name on standard error, and
    // print nothing on standard output.
    for (const auto& c : cases) {
        r = runCli({"firmware", dir.write(c.name, c.content)}, dir);
        EXPECT_EQ(r.code, 1) << c.name;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.name), std::string::npos) << c.name << ": the file is named";
        EXPECT_TRUE(r.out.empty()) << c.name;
    }
}

TEST_F(FirmwareCli, FlashLoadsAndDamageNeverReachesTheLine) {
    ASSERT_TRUE(sim.start({"--bootloader", "--firmware", dir.path("flash.bin"), "--log", dir.path("sim.log")}));
    // 520 is decimal, 0x208, so the program starts just past 512.
    const std::string file = dir.write("fw.hex", test::hexText(520, test::programBytes(3000, 2)));
    auto r = runCli({"flash", "--port", sim.path(), file}, dir);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("Устройство запрограммированно"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Стираем память"), std::string::npos) << r.err;

    std::string bad = test::hexText(520, test::programBytes(3000, 2));
    bad.erase(bad.size() - 13);  // the end record is gone
    // The Erase lines logged so far are the baseline; the log is read again on each step, and `at`
    // moves one past each match.
    const std::size_t erases = [&] {
        std::size_t n = 0;
        for (std::size_t at = 0; (at = simLog().find("Erase", at)) != std::string::npos; ++at) ++n;
        return n;
    }();
    r = runCli({"flash", "--port", sim.path(), dir.write("bad.hex", bad)}, dir);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("bad.hex"), std::string::npos) << r.err;
    std::size_t after = 0;
    // If this count equals the baseline, the refused file made the simulator erase nothing.
    for (std::size_t at = 0; (at = simLog().find("Erase", at)) != std::string::npos; ++at) ++after;
    EXPECT_EQ(after, erases) << "no Erase for a damaged file";
}

TEST_F(FirmwareCli, FlashCancelsCleanlyAtCtrlC) {
    // The block delay slows the transfer, so 30000 bytes are still being sent when SIGINT arrives
    // at 1.5 s.
    ASSERT_TRUE(sim.start({"--bootloader", "--block-delay", "2", "--log", dir.path("sim.log")}));
    const std::string file = dir.write("fw.hex", test::hexText(520, test::programBytes(30000, 4)));
    auto r = runCli({"flash", "--port", sim.path(), file}, dir, {}, 1500);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("cancelled"), std::string::npos) << r.err;
    // The simulator never logs Complete, so the cancelled load did not finish.
    EXPECT_EQ(simLog().find("Complete"), std::string::npos);
}

TEST_F(FirmwareCli, UsageErrors) {
    struct Case {
        std::vector<std::string> args;
    };
    // Each case is a usage error. None of them starts the simulator or needs a real port.
    const Case cases[] = {
        {{"terminal", "--port", "/dev/null", "--baud", "115200x"}},
        {{"terminal", "--port", "/dev/null", "--baud", "1234"}},
        {{"terminal", "--port", "/dev/null", "--quiet", "5s"}},
        {{"terminal", "--port", "/dev/null", "--append"}},
        {{"terminal", "--port", "COM9"}},
        {{"flash", "--port", "COM1", "--remote", "fw.hex"}},
        {{"flash", "--port", "COM1", "--remote", "--phone", "1", "--pin", "12a4", "fw.hex"}},
        {{"flash", "--port", "COM1"}},
        {{"firmware"}},
    };
    for (const auto& c : cases) {
        auto r = runCli(c.args, dir);
        // Usage errors exit with 2; the last argument identifies the failing case.
        EXPECT_EQ(r.code, 2) << c.args.back() << ": " << r.err;
    }
}

TEST_F(FirmwareCli, TerminalTalksToTheModemAndCaptures) {
    ASSERT_TRUE(sim.start({"--log", dir.path("sim.log")}));
    const std::string cap = dir.path("t.cap");
    // The old content is there so --append can be checked: the capture must come after it, not
    // replace it.
    dir.write("t.cap", "old\n");
    auto r = runCli({"terminal", "--port", sim.path(), "--at", "--capture", cap, "--append", "--quiet",
                     "300"},
                    dir, "ATI\r");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("ATI\r"), std::string::npos) << "the modem's echo, unchanged: " << r.out;
    EXPECT_NE(r.out.find("\r\nOK\r\n"), std::string::npos) << r.out;
    const std::string captured = dir.read("t.cap");
    // rfind with position 0 tests for a prefix: the old text is kept, followed by a blank line and
    // the capture header.
    EXPECT_EQ(captured.rfind("old\n\n[Capture: ", 0), 0u) << captured;
    // Everything the terminal printed must appear in the capture.
    EXPECT_NE(captured.find(r.out), std::string::npos) << "the capture holds the raw bytes";
    EXPECT_NE(captured.find("\n[End: "), std::string::npos);
    EXPECT_EQ(captured.back(), '\n');
}
