// Firmware files shaped like the real ones, for the tests and the benchmark: Intel HEX with
// 16-byte data records, an upper-address record, the start-address record and the end record.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace orl::test {

// One HEX record with its checksum; `eol` ends the line.
inline std::string hexRecord(uint8_t type, uint16_t address, const std::vector<uint8_t>& data,
                             const char* eol = "\r\n") {
    std::string s = ":";
    char buf[8];
    uint8_t sum = 0;
    auto put = [&](uint8_t b) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        s += buf;
        sum = static_cast<uint8_t>(sum + b);
    };
    put(static_cast<uint8_t>(data.size()));
    put(static_cast<uint8_t>(address >> 8));
    put(static_cast<uint8_t>(address));
    put(type);
    for (uint8_t b : data) put(b);
    put(static_cast<uint8_t>(-sum));
    return s + eol;
}

// A program's bytes: a reproducible pattern that never leaves whole blocks at 0xFF.
inline std::vector<uint8_t> programBytes(std::size_t n, uint32_t seed = 7) {
    std::vector<uint8_t> out(n);
    uint32_t x = seed;
    for (auto& b : out) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
        if (b == 0xFF) b = 0x5A;
    }
    return out;
}

// HEX text of `bytes` placed at `base`, 16 bytes a record, with the usual framing records.
inline std::string hexText(uint32_t base, const std::vector<uint8_t>& bytes,
                           const char* eol = "\r\n", bool withEnd = true) {
    std::string s = hexRecord(0x04, 0, {0, 0}, eol);
    for (std::size_t i = 0; i < bytes.size(); i += 16) {
        const std::size_t n = std::min<std::size_t>(16, bytes.size() - i);
        s += hexRecord(0x00, static_cast<uint16_t>(base + i),
                       std::vector<uint8_t>(bytes.begin() + i, bytes.begin() + i + n), eol);
    }
    s += hexRecord(0x05, 0, {0, 0, 0x02, 0x00}, eol);
    if (withEnd) s += hexRecord(0x01, 0, {}, eol);
    return s;
}

}  // namespace orl::test
