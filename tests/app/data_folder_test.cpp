// Where the program keeps its files: the program's own folder while it may write there, else
// the user's data folder with a copy of the catalogue.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <unistd.h>

#include "core/app/data_folder.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using orl::ChooseDataFolder;
using orl::test::TempDir;

// Each test starts with a program folder holding a shipped catalogue and a user folder that does
// not exist yet. writable answers false only for paths listed in locked, so tests can make the
// folder or the catalogue read-only without touching permissions.
class DataFolderTest : public ::testing::Test {
protected:
    TempDir dir;
    fs::path program, user;

    void SetUp() override {
        program = dir.dir() / "program";
        user = dir.dir() / "user" / "orlicon";
        fs::create_directories(program);
        dir.write("program/VovOduv.ini", "[defEvent]\r\nName1=shipped\r\n");
    }
    // Paths the program may not write (as an installed program's folder).
    std::vector<std::string> locked;
    // Matching is by exact string, so entries in locked must be spelled exactly as the paths
    // ChooseDataFolder asks about.
    std::function<bool(const std::string&)> writable = [this](const std::string& p) {
        for (const auto& l : locked)
            if (p == l) return false;
        return true;
    };
    bool hasFolders(const fs::path& p) {
        for (const char* name : {"Settings", "Capture", "Firmware"})
            if (!fs::is_directory(p / name)) return false;
        return true;
    }
};

// When the program folder and its catalogue can be written, nothing is copied and the user folder
// is never created.
TEST_F(DataFolderTest, WritableProgramFolderIsUsedAsItIs) {
    auto d = ChooseDataFolder(program.string(), user.string(), writable);
    EXPECT_EQ(d.folder, program.string());
    EXPECT_EQ(d.catalogue, (program / "VovOduv.ini").string());
    EXPECT_FALSE(d.copied);
    EXPECT_TRUE(hasFolders(program));
    EXPECT_FALSE(fs::exists(user));
}

TEST_F(DataFolderTest, ReadOnlyProgramOrCatalogueMovesToTheUsersFolder) {
    struct Case {
        const char* what;
        bool folderReadOnly, catalogueReadOnly;
    };
    for (const Case& k : {Case{"folder", true, false}, Case{"catalogue", false, true},
                          Case{"both", true, true}}) {
        SCOPED_TRACE(k.what);
        // Removing the user folder lets every case start without an earlier copy.
        fs::remove_all(dir.dir() / "user");
        locked.clear();
        if (k.catalogueReadOnly) locked.push_back((program / "VovOduv.ini").string());
        if (k.folderReadOnly) locked.push_back(program.string());

        auto d = ChooseDataFolder(program.string(), user.string(), writable);
        EXPECT_EQ(d.folder, user.string()) << d.error;
        EXPECT_TRUE(d.copied);
        EXPECT_EQ(dir.read("user/orlicon/VovOduv.ini"), dir.read("program/VovOduv.ini"));
        EXPECT_TRUE(hasFolders(user));
        // The copy takes the program's writes (profiles, $CRC).
        EXPECT_EQ(::access((user / "VovOduv.ini").c_str(), W_OK), 0);

        // The next start keeps the copy the program has written to.
        dir.write("user/orlicon/VovOduv.ini", "edited");
        d = ChooseDataFolder(program.string(), user.string(), writable);
        EXPECT_FALSE(d.copied);
        EXPECT_EQ(dir.read("user/orlicon/VovOduv.ini"), "edited");
    }
}

TEST_F(DataFolderTest, NoUsableFolderIsAnError) {
    locked = {program.string()};
    // With a locked program folder and an empty user path there is no choice left: folder stays
    // empty and error says why.
    auto d = ChooseDataFolder(program.string(), "", writable);
    EXPECT_TRUE(d.folder.empty());
    EXPECT_FALSE(d.error.empty());

    // A user folder that cannot be created: a file stands in its way.
    dir.write("blocked", "a file, not a folder");
    d = ChooseDataFolder(program.string(), (dir.dir() / "blocked" / "orlicon").string(), writable);
    EXPECT_TRUE(d.folder.empty());
    EXPECT_NE(d.error.find("blocked"), std::string::npos) << d.error;
}

// XDG_DATA_HOME counts only when it is a non-empty absolute path. Otherwise the folder lies under
// HOME, and with neither set the result is empty.
TEST(XdgDataFolder, FollowsXdgDataHomeThenHome) {
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    const char* oldHome = std::getenv("HOME");
    // The values are copied because a later setenv may overwrite the strings that getenv returned.
    const std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
    struct Case {
        const char* xdg;   // nullptr = unset
        const char* home;  // nullptr = unset
        const char* expected;
    };
    const Case cases[] = {
        {"/data", "/home/u", "/data/orlicon"},
        {nullptr, "/home/u", "/home/u/.local/share/orlicon"},
        {"relative/path", "/home/u", "/home/u/.local/share/orlicon"},
        {"", "/home/u", "/home/u/.local/share/orlicon"},
        {nullptr, nullptr, ""},
    };
    for (const auto& k : cases) {
        if (k.xdg) ::setenv("XDG_DATA_HOME", k.xdg, 1);
        else ::unsetenv("XDG_DATA_HOME");
        if (k.home) ::setenv("HOME", k.home, 1);
        else ::unsetenv("HOME");
        EXPECT_EQ(orl::XdgDataFolder(), k.expected) << (k.xdg ? k.xdg : "(unset)");
    }
    // The original environment is restored for the tests that run afterwards in the same process.
    if (oldXdg) ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
    if (oldHome) ::setenv("HOME", savedHome.c_str(), 1);
    else ::unsetenv("HOME");
}

}  // namespace
