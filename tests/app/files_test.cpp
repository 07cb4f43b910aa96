// Reading and replacing files: special files refused, temporaries of interrupted saves removed,
// numbers read strictly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "core/app/configuration.h"
#include "core/app/files.h"
#include "core/app/text.h"
#include "core/app/settings_file.h"
#include "core/catalogue/catalogue.h"
#include "tests/app/fixture_catalogue.h"

namespace {

using namespace orl;
using orl::test::ScratchDir;

// lstat does not follow links, so this reports whether the path itself is still a FIFO.
bool isFifo(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Counts the entries of dir that IsTemporaryOf accepts for base. Each bool adds 0 or 1.
std::size_t temporariesOf(const ScratchDir& dir, const std::string& base) {
    std::size_t n = 0;
    for (const auto& name : dir.files()) n += IsTemporaryOf(name, base);
    return n;
}

// Sets both access and modification time to that many seconds ago, so a save sees the file as that
// old.
void age(const std::string& path, int seconds) {
    const time_t then = ::time(nullptr) - seconds;
    utimbuf times{then, then};
    ::utime(path.c_str(), &times);
}

// Each case gives a size limit. Four bytes against a limit of 3 fail and an empty file passes.
// Special files fail with a reason naming their kind, and a missing file fails with the system's
// error text.
TEST(ReadRegularFile, RefusesWhatIsNotARegularFileAtOnce) {
    ScratchDir dir;
    const std::string fifo = dir.path("f.dat");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ::mkdir(dir.path("sub").c_str(), 0700);
    struct Case {
        std::string path;
        std::size_t max;
        bool ok;
        const char* reason;  // part of the reason
    };
    const Case cases[] = {
        {dir.write("a.dat", "abc"), 3, true, ""},
        {dir.write("b.dat", "abcd"), 3, false, "слишком большой"},
        {dir.write("e.dat", ""), 3, true, ""},
        {fifo, 100, false, "канал (FIFO)"},  // no writer: opening it must not wait for one
        {dir.path("sub"), 100, false, "папка"},
        {"/dev/null", 100, false, "устройство"},
        {"/dev/zero", 100, false, "устройство"},  // endless data
        {dir.path("missing.dat"), 100, false, "No such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // out starts as "old", so a success must replace it, even when the file is empty.
        std::string out = "old", reason;
        EXPECT_EQ(ReadRegularFile(c.path, c.max, out, reason), c.ok);
        if (c.ok) EXPECT_EQ(out, dir.read(std::filesystem::path(c.path).filename().string()));
        else EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}

// FIFOs, links to them, folders and devices are refused by both OutputPathProblem and
// WriteFileAtomically. Afterwards each is still what it was, and no temporary is left beside the
// FIFO.
TEST(WriteFileAtomically, RefusesSpecialFilesAndLeavesThemAlone) {
    ScratchDir dir;
    const std::string fifo = dir.path("f.dat");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ::mkdir(dir.path("sub").c_str(), 0700);
    ::symlink(fifo.c_str(), dir.path("link.dat").c_str());
    struct Case {
        std::string path;
        const char* reason;  // "" = written
    };
    const Case cases[] = {
        {dir.path("new.dat"), ""},
        {dir.write("old.dat", "old"), ""},
        {fifo, "канал (FIFO)"},
        {dir.path("link.dat"), "канал (FIFO)"},  // through a link to a FIFO
        {dir.path("sub"), "папка"},
        {"/dev/null", "устройство"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(OutputPathProblem(c.path).empty(), std::string(c.reason).empty());
        const std::string reason = WriteFileAtomically(c.path, "new");
        // An empty reason marks a case that must be written.
        if (*c.reason == 0) {
            EXPECT_EQ(reason, "");
            EXPECT_EQ(dir.read(std::filesystem::path(c.path).filename().string()), "new");
        } else {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        }
    }
    EXPECT_TRUE(isFifo(fifo));
    EXPECT_EQ(temporariesOf(dir, "f.dat"), 0u);
    struct stat st;
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A save of x.dat removes only those temporaries that match x.dat's naming pattern, are a minute
// old and are not locked.
TEST(WriteFileAtomically, ASaveRemovesTheStaleTemporariesOfItsFile) {
    ScratchDir dir;
    const std::string target = dir.write("x.dat", "old");
    struct Case {
        const char* name;
        int ageSeconds;
        bool locked;   // a save that is still running holds it
        bool removed;
    };
    const Case cases[] = {
        {"x.dat.tmp123456", 60, false, true},  // left by a killed save
        {"x.dat.tmp7", 60, false, true},       // older saves did not pad the number
        {"x.dat.tmp000001", 0, false, false},  // just made: its save may not hold it yet
        {"x.dat.tmp000002", 60, true, false},  // another save is writing it
        {"x.dat.tmp1234567", 60, false, false},  // not a name a save gives
        {"x.dat.tmpabc", 60, false, false},
        {"y.dat.tmp123456", 60, false, false},   // another file's
        {"x.dat.tmp", 60, false, false},
    };
    // The descriptor stays open, and the lock stays held, until after the save has run.
    int held = -1;
    for (const auto& c : cases) {
        const std::string p = dir.write(c.name, "partial");
        age(p, c.ageSeconds);
        if (c.locked) {
            held = ::open(p.c_str(), O_RDONLY);
            // With LOCK_NB the test fails instead of waiting when the lock cannot be taken.
            ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        }
    }
    ASSERT_EQ(WriteFileAtomically(target, "new"), "");
    EXPECT_EQ(dir.read("x.dat"), "new");
    for (const auto& c : cases)
        EXPECT_EQ(std::filesystem::exists(dir.path(c.name)), !c.removed) << c.name;
    ::close(held);
}

// A temporary is the exact file name, then ".tmp", then one to six decimal digits. Seven digits, a
// sign, letters or another base name are refused.
TEST(WriteFileAtomically, TemporaryNamesArePatternOfTheirFile) {
    struct Case {
        const char* name;
        bool temporary;
    };
    const Case cases[] = {
        {"a.dat.tmp0", true},       {"a.dat.tmp999999", true}, {"a.dat.tmp", false},
        {"a.dat.tmp1000000", false}, {"a.dat.tmp12a", false},   {"a.dat", false},
        {"b.dat.tmp1", false},       {"aa.dat.tmp1", false},    {"a.dat.tmp-1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsTemporaryOf(c.name, "a.dat"), c.temporary) << c.name;
}

// A save killed by SIGTERM or SIGINT takes its temporary file along; the old file stays whole.
// The kill comes once the temporary file exists (a large save keeps it there a while).
TEST(WriteFileAtomically, ASaveEndedBySignalLeavesNoTemporary) {
    // Each signal gets up to ten attempts, because a kill may land before the temporary exists or
    // after the save has finished.
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        ScratchDir dir;
        const std::string target = dir.write("x.dat", "old");
        bool caught = false;
        for (int attempt = 0; attempt < 10 && !caught; ++attempt) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // 32u << 20 is 33554432 bytes, enough to keep the save running long enough to be
                // caught midway.
                const std::string big(32u << 20, 'z');
                WriteFileAtomically(target, big);
                ::_exit(0);
            }
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            // Polls every 200 microseconds until a temporary appears, the child exits or 20
            // seconds pass.
            while (temporariesOf(dir, "x.dat") == 0 && std::chrono::steady_clock::now() < deadline) {
                int status;
                if (::waitpid(child, &status, WNOHANG) == child) break;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            ::kill(child, sig);
            int status = 0;
            ::waitpid(child, &status, 0);
            // An attempt counts only when the signal ended the child and x.dat still holds the old
            // text, which means the kill came before the save replaced it.
            if (WIFSIGNALED(status) && WTERMSIG(status) == sig && dir.read("x.dat") == "old") {
                caught = true;  // killed while saving
                EXPECT_EQ(temporariesOf(dir, "x.dat"), 0u);
            }
            // x.dat is reset so the next attempt starts from the same old file.
            dir.write("x.dat", "old");
        }
        EXPECT_TRUE(caught) << "no save could be interrupted";
    }
}

// A program that handles the signal itself goes on, and so does the save.
volatile sig_atomic_t gSignalled = 0;
void onSignal(int) { gSignalled = 1; }

// The child installs its own SIGTERM handler, and a detached thread sends SIGTERM during a 16 MiB
// save. The child exits 0 only if the save finished and that handler is installed afterwards.
TEST(WriteFileAtomically, AProgramsOwnHandlerKeepsTheSaveGoing) {
    ScratchDir dir;
    const std::string target = dir.path("x.dat");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGTERM, &sa, nullptr);
        const std::string big(16u << 20, 'z');
        const pid_t self = ::getpid();
        std::thread([self] { ::kill(self, SIGTERM); }).detach();
        const bool saved = WriteFileAtomically(target, big).empty();
        while (!gSignalled) ::usleep(1000);
        struct sigaction now {};
        ::sigaction(SIGTERM, nullptr, &now);
        ::_exit(saved && now.sa_handler == onSignal ? 0 : 1);  // the handler is back in place
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // 16u << 20 is 16777216 bytes, so the whole content reached the target.
    EXPECT_EQ(std::filesystem::file_size(target), 16u << 20);
    EXPECT_EQ(temporariesOf(dir, "x.dat"), 0u);
}

// ParseDecimal takes only plain digits whose value is at most max. Signs, spaces, prefixes,
// exponents and overflow all fail, and on failure the output keeps its sentinel 12345.
TEST(ParseDecimal, OnlyWholeNumbers) {
    struct Case {
        const char* text;
        std::uint64_t max;
        bool ok;
        std::uint64_t value;
    };
    // 18446744073709551616 is UINT64_MAX + 1, so it must be refused rather than wrap to 0.
    const Case cases[] = {
        {"115200", 115200, true, 115200}, {"0", 5, true, 0},          {"007", 10, true, 7},
        {"115200x", 1000000, false, 0},   {"x115200", 1000000, false, 0},
        {"", 10, false, 0},               {" 5", 10, false, 0},       {"5 ", 10, false, 0},
        {"+5", 10, false, 0},             {"-1", 10, false, 0},       {"1e3", 10000, false, 0},
        {"0x10", 100, false, 0},          {"11", 10, false, 0},
        {"18446744073709551615", UINT64_MAX, true, UINT64_MAX},
        {"18446744073709551616", UINT64_MAX, false, 0},  // one more would wrap
        {"99999999999999999999999", UINT64_MAX, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::uint64_t v = 12345;
        EXPECT_EQ(ParseDecimal(c.text, c.max, v), c.ok);
        EXPECT_EQ(v, c.ok ? c.value : 12345u);
    }
    // ParseDecimalOrHex also takes a 0x or 0X prefix with hex digits in either case. 0x100 is 256
    // and exceeds 255, while a bare 0x, a non-hex digit or a space after the prefix fails.
    const Case hex[] = {
        {"0x11", 255, true, 17}, {"0XfF", 255, true, 255}, {"0x100", 255, false, 0},
        {"0x", 255, false, 0},   {"0x1g", 255, false, 0},  {"17", 255, true, 17},
        {"0x 1", 255, false, 0},
    };
    for (const auto& c : hex) {
        SCOPED_TRACE(c.text);
        std::uint64_t v = 12345;
        EXPECT_EQ(ParseDecimalOrHex(c.text, c.max, v), c.ok);
        EXPECT_EQ(v, c.ok ? c.value : 12345u);
    }
}

// The settings file and the firmware files are read through the same door.
TEST(SettingsFileSpecialFiles, LoadAndSaveRefuseWhatIsNotARegularFile) {
    ScratchDir dir;
    const Catalogue catalogue = test::writeFixtureCatalogue(dir);
    const std::string fifo = dir.path("f.dat");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Configuration c;
    NewConfiguration(c, catalogue);
    // ownNumber gets a non-default value, so any partial load would show in the copy.
    c.ownNumber = "123";
    // dir.path("") names the scratch folder itself, so the cases are a FIFO, an endless device and
    // a folder.
    for (const std::string& path : {fifo, std::string("/dev/zero"), dir.path("")}) {
        SCOPED_TRACE(path);
        RecordingHost host;
        Configuration loaded = c;
        EXPECT_FALSE(LoadSettingsFile(loaded, path, catalogue, host));
        EXPECT_EQ(loaded.ownNumber, "123");
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_NE(host.messages[0].text.find("а не "), std::string::npos) << host.messages[0].text;
    }
    for (const std::string& path : {fifo, std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        RecordingHost host;
        EXPECT_FALSE(SaveSettingsFile(c, path, host));
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_NE(host.messages[0].text.find("Не удалось сохранить"), std::string::npos);
    }
    // The FIFO is still a FIFO after the refused save.
    EXPECT_TRUE(isFifo(fifo));
}

}  // namespace
