// orlicon-cli as a user runs it: exit codes, what it prints, what it writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include "tests/app/fixture_catalogue.h"

namespace {

using orl::test::ScratchDir;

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

    Outcome run(const std::string& args) {
        const std::string out = dir.path("stdout"), err = dir.path("stderr");
        const std::string cmd = std::string(ORLICON_BIN_DIR) + "/orlicon-cli " + args + " >" +
                                out + " 2>" + err;
        Outcome r;
        int status = std::system(cmd.c_str());
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = dir.read("stdout");
        r.err = dir.read("stderr");
        return r;
    }
    std::string cat() const { return " --catalogue " + catalogue; }
};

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
        std::ofstream(catalogue, std::ios::app) << "[0]\r\nServNum=+79990000000\r\n";
    }
    ASSERT_EQ(run("crc --update " + catalogue).code, 0);
    const std::string before = dir.read("VovOduv.ini");
    Outcome r = run("show " + dat + cat());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(dir.read("VovOduv.ini"), before);
    for (const char* text : {"lineCheckPeriod", "spareCode", "\"24681357\"", "users",
                             "Шлейф1: Норма"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
}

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

TEST_F(Cli, BrokenCatalogueIsRefused) {
    dir.write("broken.ini", "[defEvent]\nName1=x\n[$CRC]\n$CRC=1\n");
    Outcome r = run("new -o " + dir.path("x.dat") + " --catalogue " + dir.path("broken.ini"));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Конфигурационный файл нарушен"), std::string::npos) << r.err;
}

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

}  // namespace
