// orlicon-cli as a user runs it: exit codes, what it prints, what it writes.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "core/app/files.h"

#include "tests/app/fixture_catalogue.h"

namespace {

using orl::test::ScratchDir;

// Result of one CLI run, with -1 when the process ended without a normal exit.
struct Outcome {
    int code = -1;
    std::string out, err;
};

class Cli : public ::testing::Test {
protected:
    ScratchDir dir;
    std::string catalogue;

    void SetUp() override {
        // A copy of the shipped catalogue: building a configuration rewrites its section "0".
        catalogue = dir.path("VovOduv.ini");
        std::filesystem::copy_file(std::string(ORLICON_SOURCE_DIR) + "/data/VovOduv.ini", catalogue);
    }

    // stdin comes from /dev/null, so any prompt reads end-of-file at once instead of waiting on
    // the terminal.
    Outcome run(const std::string& args) {
        const std::string out = dir.path("stdout"), err = dir.path("stderr");
        // A command that waits for something that never comes fails (124) instead of hanging.
        const std::string cmd = "timeout 30 " + std::string(ORLICON_BIN_DIR) + "/orlicon-cli " +
                                args + " >" + out + " 2>" + err + " </dev/null";
        Outcome r;
        int status = std::system(cmd.c_str());
        // When timeout kills the CLI, timeout itself exits normally with 124, so a hang shows up
        // here as 124, not -1.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = dir.read("stdout");
        r.err = dir.read("stderr");
        return r;
    }
    std::string cat() const { return " --catalogue " + catalogue; }
};

// The checksum of the three bytes "abc" is expected to print as 9422. --check accepts the shipped
// catalogue, and for abc.ini it exits 1 with a message that quotes the computed value 9422. A
// missing file argument is a usage error (2).
TEST_F(Cli, CrcPrintsAndChecks) {
    const std::string abc = dir.write("abc.ini", "abc");
    Outcome r = run("crc " + abc);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "9422\n");

    EXPECT_EQ(run("crc --check " + catalogue).code, 0);
    r = run("crc --check " + abc);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Ошибка Crc: 9422: Конфигурационный файл нарушен"), std::string::npos)
        << r.err;
    EXPECT_EQ(run("crc").code, 2);
}

TEST_F(Cli, NewThenShowDumpsTheDefaultConfiguration) {
    const std::string dat = dir.path("default.dat");
    ASSERT_EQ(run("new -o " + dat + cat()).code, 0);
    ASSERT_TRUE(std::filesystem::exists(dat));
    // Numbers typed under "Другой" stay in the catalogue until a new configuration is built;
    // looking at a file is not building one.
    ASSERT_EQ(run("crc --update " + catalogue).code, 0);
    {
        // Appending a section "0" with a number changes the catalogue's content, so the following
        // crc --update reseals it; otherwise show would refuse the catalogue for its checksum.
        std::ofstream(catalogue, std::ios::app) << "[0]\r\nServNum=+79990000000\r\n";
    }
    ASSERT_EQ(run("crc --update " + catalogue).code, 0);
    const std::string before = dir.read("VovOduv.ini");
    Outcome r = run("show " + dat + cat());
    ASSERT_EQ(r.code, 0) << r.err;
    // show must leave the catalogue byte-for-byte as it was, including the appended section.
    EXPECT_EQ(dir.read("VovOduv.ini"), before);
    for (const char* text : {"lineCheckPeriod", "spareCode", "\"24681357\"", "users",
                             "Шлейф1: Норма"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
}

// Exit code 2 means the command line was refused before any work began, and 1 means the work
// failed: a missing or junk input, or an output folder that does not exist. COM9 is refused as a
// port while COM1 is accepted, so the baud case fails on the baud alone.
TEST_F(Cli, FailuresAndUsage) {
    struct Case { std::string args; int code; };
    const Case cases[] = {
        {"", 2},
        {"frobnicate", 2},
        {"new", 2},                                         // no -o
        {"show " + dir.path("missing.dat") + cat(), 1},
        {"show " + dir.write("junk.dat", "Ver") + cat(), 1},
        {"new -o " + dir.path("no/such/folder/x.dat") + cat(), 1},
        {"read --port COM9 -o x.dat", 2},
        {"read --port COM1 --baud 1234 -o x.dat", 2},
        {"restart --port COM1 --password 12a", 2},
        {"sms decode ZZ" + cat(), 2},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.args).code, c.code) << c.args;
}

// The stored $CRC does not match the content, so the catalogue is refused with exit 1 before
// anything is built.
TEST_F(Cli, BrokenCatalogueIsRefused) {
    dir.write("broken.ini", "[defEvent]\nName1=x\n[$CRC]\n$CRC=1\n");
    Outcome r = run("new -o " + dir.path("x.dat") + " --catalogue " + dir.path("broken.ini"));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Конфигурационный файл нарушен"), std::string::npos) << r.err;
}

// Decoding the compiled bytes must give back the original template. render replaces insEvNum with
// the sample text "ccc".
TEST_F(Cli, SmsCompileDecodeRender) {
    Outcome r = run("sms compile 'Т%(insCmd)'" + cat());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("D2 8B FF"), std::string::npos) << r.out;
    r = run("sms decode 'D2 8B FF'" + cat());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Т%(insCmd)\n");
    r = run("sms render 'x%(insEvNum)y'" + cat());
    EXPECT_EQ(r.out, "xcccy\n");
}

// lstat does not follow links, so a symlink to a FIFO is not counted. The result is false when the
// path does not exist.
bool isFifo(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Whatever is not a regular file is refused at once, as input and as output, and left as it is.
TEST_F(Cli, SpecialFilesAreRefusedEverywhere) {
    const std::string fifo = dir.path("f.dat");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.path("folder");
    std::filesystem::create_directory(folder);
    const std::string dat = dir.path("ok.dat");
    ASSERT_EQ(run("new -o " + dat + cat()).code, 0);
    const std::string json = dir.path("ok.json");
    ASSERT_EQ(run("export " + dat + " -o " + json + cat()).code, 0);
    struct Case {
        std::string args;
        int code;
        const char* says;  // part of stderr; "" = not checked (a build without a serial port)
    };
    // diff keeps its own code 2 for inputs it cannot read; every other verb exits 1. The "" cases
    // check only the exit code.
    const Case cases[] = {
        {"show " + fifo + cat(), 1, "канал (FIFO)"},
        {"show " + folder + cat(), 1, "папка"},
        {"show /dev/zero" + cat(), 1, "устройство"},
        {"program --port /dev/null " + fifo + cat(), 1, ""},
        {"new -o " + dir.path("x.dat") + " --catalogue " + fifo, 1, "канал (FIFO)"},
        {"new -o " + dir.path("x.dat") + " --catalogue /dev/zero", 1, "устройство"},
        {"sms render '%s[1]' --catalogue " + fifo, 1, "канал (FIFO)"},
        {"sms compile '%s[1]' --catalogue " + folder, 1, "папка"},
        {"export " + fifo + cat(), 1, "канал (FIFO)"},
        {"import " + fifo + " -o " + dir.path("x.dat") + cat(), 1, "канал (FIFO)"},
        {"diff " + fifo + " " + dat + cat(), 2, "канал (FIFO)"},
        {"diff " + dat + " " + dir.path("f.json") + cat(), 2, ""},
        {"firmware " + fifo, 1, "канал (FIFO)"},
        {"crc " + fifo, 1, "канал (FIFO)"},
        {"crc --check " + fifo, 1, "канал (FIFO)"},
        {"crc --update " + fifo, 1, ""},
        {"new -o " + fifo + cat(), 1, "канал (FIFO)"},
        {"new -o /dev/null" + cat(), 1, "устройство"},
        {"new -o " + folder + cat(), 1, "папка"},
        {"import " + json + " -o /dev/null" + cat(), 1, "устройство"},
        {"export " + dat + " -o " + fifo + cat(), 1, "канал (FIFO)"},
        {"read --port /dev/null -o " + fifo + cat(), 1, "канал (FIFO)"},
        {"read --port /dev/null --trace " + fifo + " -o " + dir.path("x.dat") + cat(), 1,
         "канал (FIFO)"},
        {"program --port /dev/null --trace /dev/null " + dat + cat(), 1, "устройство"},
        {"flash --port /dev/null --trace " + folder + " x.hex", 1, "папка"},
        {"terminal --port /dev/null --capture " + fifo, 1, "канал (FIFO)"},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
    }
    // The simulator's own files: its log, and the firmware image it rewrites in place.
    const std::string simErr = dir.path("sim.err");
    for (const std::string& args :
         {"--log " + fifo, "--log " + folder, "--bootloader --firmware " + fifo,
          std::string("--bootloader --firmware /dev/null"), "--bootloader --firmware " + folder}) {
        // The simulator is refused in the same way. It must exit 1 and name the problem in
        // English.
        const std::string cmd = "timeout 10 " + std::string(ORLICON_BIN_DIR) + "/kedr-sim " + args +
                                " >/dev/null 2>" + simErr + " </dev/null";
        const int status = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << args;
        std::ifstream in(simErr);
        const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(err.find("is not a regular file"), std::string::npos) << args << "\n" << err;
    }
    std::filesystem::remove(simErr);
    // None of the refused paths was replaced or removed: the FIFO is still a FIFO, /dev/null is
    // still a character device, and no ".tmp" file was left behind.
    EXPECT_TRUE(isFifo(fifo));
    struct stat st;
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    for (const auto& name : dir.files()) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// Every number on the command line is read whole: "115200x" is not 115200.
TEST_F(Cli, NumbersWithTrailingTextAreRefused) {
    const std::string dat = dir.path("ok.dat");
    ASSERT_EQ(run("new -o " + dat + cat()).code, 0);
    struct Case {
        std::string args;
        int code;
    };
    const Case cases[] = {
        {"read --port COM1 --baud 115200x -o x.dat", 2},
        {"read --port COM1 --baud ' 9600' -o x.dat", 2},
        {"read --port COM1 --baud +9600 -o x.dat", 2},
        {"read --port COM1 --baud 0x2580 -o x.dat", 2},
        {"read --port COM1 --baud 9600.0 -o x.dat", 2},
        {"program --port COM1 --baud 19200baud " + dat, 2},
        {"restart --port COM1 --baud 2400x", 2},
        {"users --port COM1 --baud 1x " + dat, 2},
        {"key --port COM1 --user 1x " + dat, 2},
        {"key --port COM1 --user 1 --timeout 5s " + dat, 2},
        {"voice play --port COM1 --message 1x", 2},
        {"voice play --port COM1 --message 1 --seconds 1.5", 2},
        {"terminal --port COM1 --baud 115200x", 2},
        {"terminal --port COM1 --quiet 5x", 2},
        {"restart --port /dev/null --baud 9600" + cat(), 1},  // whole: the usage is right
    };
    // The last case parses cleanly, so its exit code of 1 comes from the port, not from argument
    // parsing.
    for (const auto& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.err;
    }
    // The simulator reads its numbers the same way.
    const char* simCases[] = {
        "--baud 115200x", "--seed 1x", "--late-rate 0.1x", "--late-rate ' 0.1'", "--type 0x1G",
        "--erase-ms 5x", "--reply-delay -1", "--silent-after 1e3", "--block-delay ' 5'",
    };
    for (const char* args : simCases) {
        const std::string cmd = "timeout 10 " + std::string(ORLICON_BIN_DIR) + "/kedr-sim " + args +
                                " >/dev/null 2>&1 </dev/null";
        const int status = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << args;
    }
}

// A catalogue the window would refuse at start-up is refused by the SMS commands too, instead of
// compiling without its substrings.
TEST_F(Cli, SmsCommandsRefuseABrokenCatalogue) {
    const std::string folder = dir.path("folder");
    std::filesystem::create_directory(folder);
    // Doubling the bracket of [SmsSubString] changes the content without updating the stored
    // checksum. find must locate that section, because npos would make replace throw.
    std::string badSum = dir.read("VovOduv.ini");
    badSum.replace(badSum.find("[SmsSubString]"), 1, "[[");
    const std::string catalogues[] = {
        folder,
        dir.write("empty.ini", ""),
        dir.write("binary.ini", std::string("\x00\x01\xFE\x80\x1A\xFF", 6)),
        dir.write("badsum.ini", badSum),
    };
    for (const auto& catalogue : catalogues)
        for (const char* action : {"compile", "render"}) {
            const Outcome r = run(std::string("sms ") + action + " '%s[1]' --catalogue " + catalogue);
            // Each case must fail with nothing on stdout, so no partial compile or render is
            // printed.
            EXPECT_EQ(r.code, 1) << catalogue;
            EXPECT_EQ(r.out, "") << catalogue;
            EXPECT_NE(r.err.find("Конфигурационный файл нарушен"), std::string::npos) << r.err;
        }
}

TEST_F(Cli, SmsTextsThatCollideWithDeviceCodes) {
    struct Case {
        const char* tmpl;
        int code;
        const char* out;   // stdout for success
        const char* says;  // part of stderr for a refusal
    };
    // Typographic quotes, dashes and the ellipsis compile to plain characters, as the decode at
    // the end shows. %c takes a code from 0 to 255, and a larger or overflowing number is refused
    // by quoting the token. A character with no device code is refused, and the message quotes it
    // together with its code.
    const Case cases[] = {
        {"x“y”—z", 0, "78 22 79 22 2D 7A FF\n", ""},
        {"a…b – c", 0, "61 2E 2E 2E 62 20 2D 20 63 FF\n", ""},
        {"%c[65]", 0, "88 41 FF\n", ""},
        {"x™", 1, "", "\"™\" (код 153)"},
        {"%c[256]", 1, "", "%c[256]"},
        {"%c[100000000065]", 1, "", "%c[100000000065]"},
    };
    for (const auto& c : cases) {
        const Outcome r = run(std::string("sms compile '") + c.tmpl + "'" + cat());
        EXPECT_EQ(r.code, c.code) << c.tmpl << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << c.tmpl;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.tmpl << "\n" << r.err;
    }
    // What the device holds reads back as the plain text that compiled to it.
    const Outcome back = run("sms decode '78 22 79 22 2D 7A FF'" + cat());
    EXPECT_EQ(back.out, "x\"y\"-z\n");
}

TEST_F(Cli, CrcUpdateRefusesACatalogueWithCtrlZ) {
    // The Ctrl-Z byte sits between two sections. --update must refuse the file rather than rewrite
    // it, so the bytes read back unchanged.
    const std::string bytes = "[a]\r\nx=1\r\n\x1A[b]\r\ny=2\r\n";
    const std::string path = dir.write("z.ini", bytes);
    const Outcome r = run("crc --update " + path);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Ctrl-Z"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("z.ini"), bytes);
}

TEST_F(Cli, AbsurdCatalogueSizeIsRefused) {
    // 5u << 20 is 5,242,880 newline bytes, 5 MiB. The catalogue is refused by size before any
    // parsing, and no output is created.
    const std::string path = dir.write("huge.ini", std::string(5u << 20, '\n'));
    const Outcome r = run("new -o " + dir.path("x.dat") + " --catalogue " + path);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("слишком большой"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path("x.dat")));
}

// Killed at any moment while it saves, the CLI leaves no temporary file behind; one left by a
// SIGKILL goes with the next save of the same file.
TEST_F(Cli, InterruptedSavesLeaveNoTemporaries) {
    const std::string out = dir.path("x.dat");
    const std::string program = std::string(ORLICON_BIN_DIR) + "/orlicon-cli";
    // The fixed seed gives the same 40 delays on every run, so any failure can be repeated.
    std::mt19937 rng(3);
    for (int round = 0; round < 40; ++round) {
        // Even rounds send SIGTERM and odd rounds send SIGINT.
        const int sig = round % 2 ? SIGINT : SIGTERM;
        const char* argv[] = {program.c_str(), "new", "-o", out.c_str(), "--catalogue",
                              catalogue.c_str(), nullptr};
        pid_t child = 0;
        // Spawning the binary directly, not through a shell, makes the signal reach the CLI
        // itself.
        ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr,
                                const_cast<char* const*>(argv), environ),
                  0);
        // The delay ranges from 0 to 29,999 µs, so the signal lands at varying points: before,
        // during or after the save.
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 30000));
        ::kill(child, sig);
        int status = 0;
        ::waitpid(child, &status, 0);
        for (const auto& name : dir.files())
            ASSERT_FALSE(orl::IsTemporaryOf(name, "x.dat") || orl::IsTemporaryOf(name, "VovOduv.ini"))
                << name << " after round " << round;
    }
    // The ".tmp" name marks this file as a temporary of x.dat, and its timestamp is set back 60
    // seconds, as one left by an earlier killed run would be. The next save of x.dat must remove
    // it.
    const std::string stale = dir.write("x.dat.tmp424242", "partial");
    const time_t then = ::time(nullptr) - 60;
    const utimbuf times{then, then};
    ::utime(stale.c_str(), &times);
    ASSERT_EQ(run("new -o " + out + cat()).code, 0);
    EXPECT_FALSE(std::filesystem::exists(stale));
}

}  // namespace
