// libFuzzer entry: the command line's hex input ("orlicon-cli sms decode HEX..."), run through
// the command line's own entry point with a small catalogue.
//
// Input: a flag byte (bit 0: --raw), then the operands separated by line feeds. Inputs with an
// operand that looks like an option are left out (options are the command line's business).
//
// Property: operands of hex byte pairs (spaces, tabs and commas between pairs allowed) decode
// with exit code 0; anything else is a usage error, exit code 2; nothing else happens.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"

int orlicon_cli_main(int argc, char** argv);

namespace {

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The hex rule on its own: pairs of hex digits, separators between them.
bool wellFormed(const std::string& part) {
    std::size_t digits = 0;
    for (char c : part) {
        if (c == ' ' || c == '\t' || c == ',') {
            if (digits % 2) return false;
        } else if (isHexDigit(c)) {
            ++digits;
        } else {
            return false;
        }
    }
    return digits % 2 == 0;
}

// Silences std::cout and std::cerr while the command runs.
class Quiet {
public:
    Quiet() : out_(std::cout.rdbuf(sink_.rdbuf())), err_(std::cerr.rdbuf(sink_.rdbuf())) {}
    ~Quiet() {
        std::cout.rdbuf(out_);
        std::cerr.rdbuf(err_);
    }

private:
    std::ostringstream sink_;
    std::streambuf* out_;
    std::streambuf* err_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::vector<std::string> parts(1);
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == '\n') parts.emplace_back();
        else if (data[i] == 0) return 0;  // an argument cannot hold a zero byte
        else parts.back() += static_cast<char>(data[i]);
    }
    bool valid = true;
    for (const auto& p : parts) {
        if (p.size() >= 1 && p[0] == '-') return 0;
        valid = valid && wellFormed(p);
    }

    static const std::string catalogue = orl::fuzz::catalogue().path();
    std::vector<std::string> args{"orlicon-cli", "sms", "decode"};
    if (data[0] & 1) args.push_back("--raw");
    args.insert(args.end(), parts.begin(), parts.end());
    args.push_back("--catalogue");
    args.push_back(catalogue);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int code;
    {
        Quiet quiet;
        code = orlicon_cli_main(static_cast<int>(args.size()), argv.data());
    }
    orl::fuzz::require(code == (valid ? 0 : 2), "hex input: unexpected exit code");
    return 0;
}
