// Shared pieces of the fuzz entries: a scratch folder of this process, files written into it,
// a small catalogue with a valid checksum, and the scripted line's clock-free helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/app/messages.h"
#include "core/catalogue/catalogue.h"

namespace orl::fuzz {

// Aborts with a line on stderr: a broken property is a crash for the fuzzer.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}
inline void require(bool ok, const char* what) {
    if (!ok) fail(what);
}

// With ORLICON_FUZZ_VERBOSE set, the entries tell what happened (for looking at one input).
inline bool verbose() {
    static const bool on = std::getenv("ORLICON_FUZZ_VERBOSE") != nullptr;
    return on;
}
inline void tell(const std::string& what, const RecordingHost& host) {
    if (!verbose()) return;
    std::fprintf(stderr, "%s\n", what.c_str());
    for (const auto& m : host.messages)
        std::fprintf(stderr, "  message: %s: %s\n", m.caption.c_str(), m.text.c_str());
}

// A folder of this process, removed at exit.
inline const std::filesystem::path& scratchFolder() {
    struct Folder {
        std::filesystem::path path;
        Folder() {
            path = std::filesystem::temp_directory_path() /
                   ("orlicon-fuzz-" + std::to_string(::getpid()));
            std::filesystem::create_directories(path);
        }
        ~Folder() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static const Folder folder;
    return folder.path;
}

inline std::string scratchPath(const std::string& name) {
    return (scratchFolder() / name).string();
}

inline void writeFile(const std::string& path, const void* data, std::size_t size) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A small catalogue (cp1251) with a bit of every section: common events, an interval set, SMS
// texts with substrings and code definitions, commands, an operator profile. Its $CRC matches.
inline const std::string& catalogueText() {
    static const std::string text =
        "[1]\r\nName=\xcc\xd2\xd1\r\nServNum=+79001234567\r\nOutNum=*100#\r\nInbNum=\r\n"
        "[IntervalDef1]\r\nName=\xd8\xeb\xe5\xe9\xf4\r\nType=1\r\nVal1=0,20\r\nVal1_Name=Norm\r\n"
        "Val2=21,80\r\nVal2_NameGuard=Alarm\r\nVal2_CodeGuard=64, 130,01,001, 1,2, 0,0, 255\r\n"
        "[IntervalDef2]\r\nName=Guard\r\nType=0\r\nVal1=0,40\r\nVal2=41,255\r\n"
        "[IntervalDef3]\r\nName=Fire\r\nVal1=0,10\r\nVal1_NameFire=Fire\r\n"
        "[IntervalCustom1]\r\nName=Custom\r\nVal1=5,6\r\nVal1_CodeCont=1, 2\r\n"
        "[IntervalCustom2]\r\nName=Custom 2\r\nVal1=7,8\r\n"
        "[RelayReaction]\r\nName1=On\r\nVal1=1, 153\r\n"
        "[defEvent]\r\nName1=Test1\r\nEvent1=0, 601,00,000, 0,0, 0,0, 0\r\n"
        "Name2=Arm\r\nEvent2=64, 401,01,000, 1,2, 0,0, 255\r\nName3=\xc0\xe2\xe0\xf0\xe8\xff\r\n"
        "[SmsProfile]\r\ns_1=%(insCmd) %s[1]\r\n"
        "[SmsSubString]\r\ns_1=Zone %(insEvZone)\r\ns_2=%s[1] and %d[3]\r\ns_3=\xff\xe4\xf0\xee\r\n"
        "[SmsString]\r\ns_1=Alarm %r[1]\r\ns_2=%(c_151)%c[65]\r\n"
        "[CodeDefine]\r\nc_151=\xb9\r\nc_152=<ext>\r\n"
        "[Command]\r\nName1=Arm\r\nForm1=ARM %s\r\n[Control]\r\nName1=Pin\r\nForm1=PIN\r\n";
    return text;
}

// The catalogue above on disk (written once, $CRC refreshed), read-only for the entries.
inline const Catalogue& catalogue() {
    static const Catalogue cat = [] {
        const std::string path = scratchPath("VovOduv.ini");
        writeFile(path, catalogueText().data(), catalogueText().size());
        Catalogue c(path);
        if (!c.refreshChecksum()) fail("the fuzz catalogue cannot be written");
        c.setReadOnly(true);
        return c;
    }();
    return cat;
}

}  // namespace orl::fuzz
