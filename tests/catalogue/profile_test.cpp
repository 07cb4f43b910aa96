// The profile-file layer: lookup rules and byte-preserving writes.
#include <string>

#include <gtest/gtest.h>

#include "core/app/text.h"
#include "core/catalogue/profile.h"
#include "tests/support/temp_dir.h"

namespace orl {
namespace {

using test::TempDir;

TEST(Profile, LookupRules) {
    ProfileFile p = ProfileFile::fromText(toCp1251(
        "key=outside\r\n"
        "[Sec]\r\n"
        "KeY = first \r\n"
        "key=second\r\n"
        "empty=\r\n"
        "quoted=\"  spaced  \"\r\n"
        "noequals\r\n"
        "[sec]\r\n"
        "other=in duplicate\r\n"
        " [ Профиль ] \r\n"
        "Имя=Значение\r\n"));
    EXPECT_EQ(p.get("SEC", "key", "d"), "first");              // case, first key, trimmed
    EXPECT_EQ(p.get("sec", "other", "d"), "d");               // duplicate section is never read
    EXPECT_EQ(p.get("sec", "empty", "d"), "");                // present but empty
    EXPECT_EQ(p.get("sec", "missing", "d"), "d");
    EXPECT_EQ(p.get("nosuch", "key", "d"), "d");
    EXPECT_EQ(p.get("sec", "quoted", "d"), "  spaced  ");
    EXPECT_EQ(p.get("sec", "noequals", "d"), "d");
    EXPECT_EQ(p.get(toCp1251("ПРОФИЛЬ"), toCp1251("имя"), ""), toCp1251("Значение"));
    EXPECT_TRUE(p.hasSection(toCp1251("профиль")));
}

TEST(Profile, Integers) {
    ProfileFile p = ProfileFile::fromText("[s]\na=12abc\nb=-3\nc=x\nd=\n");
    EXPECT_EQ(p.getInt("s", "a", 7), 12);
    EXPECT_EQ(p.getInt("s", "b", 7), -3);
    EXPECT_EQ(p.getInt("s", "c", 7), 0);
    EXPECT_EQ(p.getInt("s", "d", 7), 0);
    EXPECT_EQ(p.getInt("s", "e", 7), 7);
}

TEST(Profile, WriteInPlaceKeepsEveryOtherByte) {
    const std::string before =
        "; comment\r\n"
        "[A]\r\n"
        "  Name =  old value \r\n"
        "x=1\n"                       // a lone LF line stays as it is
        "\r\n"
        "[B]\r\n"
        "name=b\r\n"
        "trailing";                   // no line end at the very end
    ProfileFile p = ProfileFile::fromText(before);
    ASSERT_TRUE(p.set("a", "NAME", "new"));
    EXPECT_EQ(p.text(),
              "; comment\r\n[A]\r\nName=new\r\nx=1\n\r\n[B]\r\nname=b\r\ntrailing");
    // Writing the same value again changes nothing.
    ProfileFile q = ProfileFile::fromText(p.text());
    ASSERT_TRUE(q.set("A", "name", "new"));
    EXPECT_FALSE(q.modified());
}

TEST(Profile, AppendKeyAndSection) {
    ProfileFile p = ProfileFile::fromText("[A]\r\nx=1\r\n\r\n[B]\r\ny=2");
    ASSERT_TRUE(p.set("A", "z", "3"));     // after the last non-blank line of its section
    ASSERT_TRUE(p.set("B", "w", "4"));     // the last line gets its line end first
    ASSERT_TRUE(p.set("C", "v", "5"));     // a new section at the end
    EXPECT_EQ(p.text(), "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\nw=4\r\n[C]\r\nv=5\r\n");

    ProfileFile lf = ProfileFile::fromText("[A]\nx=1\n");
    ASSERT_TRUE(lf.set("A", "y", "2"));
    EXPECT_EQ(lf.text(), "[A]\nx=1\ny=2\n");
}

// Reads after edits of the same profile find the sections where the edits moved them.
TEST(Profile, ReadsFollowEdits) {
    ProfileFile p = ProfileFile::fromText("[A]\r\nx=1\r\n[B]\r\ny=2\r\n[C]\r\nz=3\r\n");
    EXPECT_EQ(p.get("C", "z", "-"), "3");
    ASSERT_TRUE(p.set("A", "n", "4"));  // a line inserted ahead of B and C
    EXPECT_EQ(p.get("B", "y", "-"), "2");
    EXPECT_EQ(p.get("A", "n", "-"), "4");
    EXPECT_EQ(p.get("B", "n", "-"), "-");  // A's new key stays in A
    p.eraseSection("B");
    EXPECT_EQ(p.get("C", "z", "-"), "3");
    EXPECT_EQ(p.get("B", "y", "-"), "-");
    ASSERT_TRUE(p.set("D", "w", "5"));
    EXPECT_EQ(p.get("D", "w", "-"), "5");
    EXPECT_EQ(p.get("C", "w", "-"), "-");  // C ends where D begins
    ASSERT_TRUE(p.set("C", "w", "6"));
    EXPECT_EQ(p.get("C", "w", "-"), "6");
    EXPECT_EQ(p.get("D", "w", "-"), "5");
}

TEST(Profile, EraseSection) {
    ProfileFile p = ProfileFile::fromText("[0]\r\nName=x\r\n[1]\r\nName=y\r\n[0]\r\nServNum=1\r\n");
    p.eraseSection("0");
    EXPECT_EQ(p.text(), "[1]\r\nName=y\r\n");
    EXPECT_TRUE(p.modified());
    ProfileFile q = ProfileFile::fromText("[1]\r\n");
    q.eraseSection("0");
    EXPECT_FALSE(q.modified());
}

TEST(Profile, RefusesTextThatWouldBreakTheFile) {
    ProfileFile p = ProfileFile::fromText("[A]\r\nx=1\r\n");
    EXPECT_FALSE(p.set("A", "x", "1\r\n[B]"));
    EXPECT_FALSE(p.set("A", "k=v", "1"));
    EXPECT_FALSE(p.set("A]", "x", "1"));
    EXPECT_FALSE(p.set("", "x", "1"));
    EXPECT_FALSE(p.set("A", " ", "1"));
    EXPECT_FALSE(p.modified());
    EXPECT_EQ(p.text(), "[A]\r\nx=1\r\n");
}

TEST(Profile, FileWritesAreSafe) {
    TempDir dir;
    std::string path = dir.path("p.ini");
    // A missing file is created by the first write.
    EXPECT_EQ(readProfileString(path, "A", "x", "d"), "d");
    ASSERT_TRUE(writeProfileString(path, "A", "x", "1"));
    ASSERT_TRUE(writeProfileString(path, "A", "y", "2"));
    EXPECT_EQ(dir.read("p.ini"), "[A]\r\nx=1\r\ny=2\r\n");
    ASSERT_TRUE(eraseProfileSection(path, "a"));
    EXPECT_EQ(dir.read("p.ini"), "");
    EXPECT_EQ(dir.files(), std::vector<std::string>{"p.ini"});  // no temporary file left behind

    // A path that cannot be read as a file is never written.
    std::filesystem::create_directory(dir.path("sub.ini"));
    EXPECT_FALSE(writeProfileString(dir.path("sub.ini"), "A", "x", "1"));
    EXPECT_FALSE(eraseProfileSection(dir.path("sub.ini"), "A"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path("sub.ini")));
    // Nor is a file in a folder that does not exist.
    EXPECT_FALSE(writeProfileString(dir.path("no/such.ini"), "A", "x", "1"));
}

}  // namespace
}  // namespace orl
