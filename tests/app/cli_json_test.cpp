// orlicon-cli export / import / diff, the usage of every verb, --version, and where the program
// keeps its catalogue when its own folder is read-only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "tests/app/fixture_catalogue.h"

namespace {

namespace fs = std::filesystem;
using orl::test::ScratchDir;

// Result of one CLI run. The code stays -1 when the process did not exit normally, for example
// when a signal killed it, so no expected 0, 1 or 2 can match by accident.
struct Outcome {
    int code = -1;
    std::string out, err;
};

// Each test gets its own ScratchDir holding a private copy of the catalogue, which runs are
// allowed to rewrite. cli is a plain member so that a test can point run at a relocated copy of
// the binary.
class CliJson : public ::testing::Test {
protected:
    ScratchDir dir;
    std::string catalogue;
    std::string cli = std::string(ORLICON_BIN_DIR) + "/orlicon-cli";

    void SetUp() override {
        catalogue = dir.path("VovOduv.ini");
        fs::copy_file(std::string(ORLICON_SOURCE_DIR) + "/data/VovOduv.ini", catalogue);
    }
    // `env` goes in front of the command (VAR=value ...).
    Outcome run(const std::string& args, const std::string& env = "") {
        // Both streams go to the same two scratch files on every run, overwriting the previous
        // contents, and are read back into the Outcome before run returns.
        const std::string out = dir.path("stdout"), err = dir.path("stderr");
        // The line goes through the shell unquoted, so paths and arguments must not contain spaces
        // or shell metacharacters. An env of "VAR=value" becomes an assignment that applies only
        // to this one command.
        const std::string cmd = env + " " + cli + " " + args + " >" + out + " 2>" + err;
        Outcome r;
        int status = std::system(cmd.c_str());
        // std::system returns a wait status, not the exit code. WEXITSTATUS is valid only after
        // WIFEXITED.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = dir.read("stdout");
        r.err = dir.read("stderr");
        return r;
    }
    // The leading space lets it be appended straight after the last argument.
    std::string cat() const { return " --catalogue " + catalogue; }
};

TEST_F(CliJson, ExportImportGivesTheSameFileAndDiffTellsTheChanges) {
    const std::string dat = dir.path("site.dat");
    // These steps use ASSERT because each one needs the file the step before it wrote.
    ASSERT_EQ(run("new -o " + dat + cat()).code, 0);
    Outcome r = run("export " + dat + " -o " + dir.path("site.json") + cat());
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(run("import " + dir.path("site.json") + " -o " + dir.path("back.dat") + cat()).code, 0);
    // Byte-for-byte comparison: export followed by import must lose nothing and reorder nothing.
    EXPECT_EQ(dir.read("back.dat"), dir.read("site.dat"));

    // Without -o the JSON goes to standard output.
    r = run("export " + dat + cat());
    // The JSON written to stdout must be identical to what -o wrote.
    EXPECT_EQ(r.out, dir.read("site.json"));

    // The JSON gives only two fields. The expected diff names only ownNumber and index 2 of
    // zoneEntryDelay, so the omitted fields and the other three listed delays must equal the new
    // file's defaults.
    dir.write("changed.json", R"({"format": 1, "ownNumber": "+79001234567",
                                  "general": {"zoneEntryDelay": [15, 15, 20, 8]}})");
    // Any stderr contains the empty string, so err "" is not checked.
    struct Case {
        std::string args;
        int code;
        std::string out;  // expected standard output ("" = nothing)
        std::string err;  // part of standard error
    };
    // Exit codes: 0 for equal, 1 for different, 2 for a missing file, a refused JSON value or a
    // wrong argument count. .dat and .json inputs can be mixed, and swapping the operands swaps
    // the arrow direction.
    const Case cases[] = {
        {"diff " + dat + " " + dir.path("back.dat"), 0, "", ""},
        {"diff " + dir.path("site.json") + " " + dat, 0, "", ""},
        {"diff " + dat + " " + dir.path("changed.json"), 1,
         "general.zoneEntryDelay[2]: 8 → 20\nownNumber: \"\" → \"+79001234567\"\n", ""},
        {"diff " + dir.path("changed.json") + " " + dat, 1,
         "general.zoneEntryDelay[2]: 20 → 8\nownNumber: \"+79001234567\" → \"\"\n", ""},
        {"diff " + dat + " " + dir.path("missing.dat"), 2, "", "missing.dat"},
        {"diff " + dat + " " + dir.write("bad.json", R"({"format": 1, "simPin": "12"})"), 2, "",
         "bad.json: simPin: the PIN is empty or four digits"},
        {"diff " + dat, 2, "", "usage:\n  orlicon-cli diff A B"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.args);
        r = run(k.args + cat());
        EXPECT_EQ(r.code, k.code) << r.err;
        EXPECT_EQ(r.out, k.out);
        EXPECT_NE(r.err.find(k.err), std::string::npos) << r.err;
    }
}

// The phone number "12-34" is refused. The error gives the full JSON path with indexes, and no
// output file is created, not even a partial one.
TEST_F(CliJson, ImportRefusalNamesThePathAndWritesNothing) {
    dir.write("in.json", R"({"format": 1, "destinations": [{"phones": [{"phoneNumber": "12-34"}]}]})");
    Outcome r = run("import " + dir.path("in.json") + " -o " + dir.path("out.dat") + cat());
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("destinations[0].phones[0].phoneNumber"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.path("out.dat")));
}

TEST_F(CliJson, EveryVerbHasItsUsage) {
    for (const char* verb : {"crc", "new", "show", "sms", "read", "program", "restart", "export",
                             "import", "diff"}) {
        SCOPED_TRACE(verb);
        Outcome r = run(std::string(verb) + " --help");
        EXPECT_EQ(r.code, 0);
        // rfind with position 0 can match only at the start, so this is a starts-with test.
        EXPECT_EQ(r.out.rfind("usage:\n", 0), 0u) << r.out;
        // The trailing space requires the whole verb followed by its arguments.
        EXPECT_NE(r.out.find(std::string("orlicon-cli ") + verb + " "), std::string::npos) << r.out;
        Outcome all = run("--help");
        EXPECT_NE(all.out.find(std::string("orlicon-cli ") + verb + " "), std::string::npos);
    }
    // A usage error shows the usage of its own verb.
    Outcome r = run("import " + dir.path("x.json") + cat());
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("import: -o OUT.dat is missing\nusage:\n  orlicon-cli import IN.json"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("orlicon-cli crc"), std::string::npos) << r.err;

    r = run("--version");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "orlicon-cli 3.1\n");
}

// An installed program's folder is read-only: the CLI copies the catalogue into the XDG data
// folder and works from there; a portable copy keeps using its own folder.
TEST_F(CliJson, ReadOnlyProgramFolderUsesTheUsersDataFolder) {
    // Root bypasses permission bits, so the read-only setup below would have no effect.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    // The binary and catalogue are copied into a folder the test can lock, so the build directory
    // is never made read-only.
    const fs::path program = dir.dir() / "program";
    fs::create_directories(program);
    fs::copy_file(cli, program / "orlicon-cli");
    fs::copy_file(catalogue, program / "VovOduv.ini");
    const std::string env = "XDG_DATA_HOME=" + dir.path("xdg");

    cli = (program / "orlicon-cli").string();
    // While the folder is writable the CLI runs portable: it creates Settings next to itself and
    // never creates XDG_DATA_HOME.
    ASSERT_EQ(run("new -o " + dir.path("portable.dat"), env).code, 0);
    EXPECT_TRUE(fs::is_directory(program / "Settings"));
    EXPECT_FALSE(fs::exists(dir.path("xdg")));

    fs::permissions(program / "VovOduv.ini", fs::perms::owner_read, fs::perm_options::replace);
    // Only read and execute permissions remain, so the binary still runs but nothing can be
    // created beside it.
    fs::permissions(program, fs::perms::owner_read | fs::perms::owner_exec,
                    fs::perm_options::replace);
    Outcome r = run("new -o " + dir.path("installed.dat"), env);
    // Permissions are restored before the ASSERT, so the scratch folder can still be removed if
    // the run failed.
    fs::permissions(program, fs::perms::owner_all, fs::perm_options::replace);
    ASSERT_EQ(r.code, 0) << r.err;
    // The installed layout lives under $XDG_DATA_HOME/orlicon: a copied catalogue plus three
    // working folders.
    const fs::path data = dir.dir() / "xdg" / "orlicon";
    EXPECT_TRUE(fs::exists(data / "VovOduv.ini"));
    for (const char* folder : {"Settings", "Capture", "Firmware"})
        EXPECT_TRUE(fs::is_directory(data / folder)) << folder;
    // Both layouts must build the same default configuration.
    EXPECT_EQ(dir.read("installed.dat"), dir.read("portable.dat"));
}

}  // namespace
