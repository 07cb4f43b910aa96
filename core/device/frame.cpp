/*
 * Builds and takes apart protocol frames. encode lays out the header, code, data and checksum.
 * parse checks a byte stream step by step so that a reader can tell an incomplete frame from a bad
 * one. decode accepts a buffer only if it is exactly one valid frame.
 */
#include "core/device/frame.h"

namespace orl::frame {

uint16_t checksum(const uint8_t* bytes, std::size_t n) {
    uint16_t sum = 0;
    // The cast after each addition wraps the sum modulo 65536.
    for (std::size_t i = 0; i < n; ++i) sum = static_cast<uint16_t>(sum + bytes[i]);
    return sum;
}

bool headerValid(const uint8_t* header) {
    return header[0] == kStart && header[1] == static_cast<uint8_t>(header[2] ^ 0xFF);
}

std::vector<uint8_t> encode(uint8_t code, const uint8_t* data, std::size_t n) {
    if (n > kMaxData) return {};
    std::vector<uint8_t> f;
    f.reserve(n + kOverhead);
    // L counts the code byte too, so an empty data block gives L = 1. The kMaxData check keeps L
    // within one byte.
    const auto len = static_cast<uint8_t>(n + 1);
    f.push_back(kStart);
    f.push_back(len);
    f.push_back(static_cast<uint8_t>(len ^ 0xFF));
    f.push_back(code);
    if (n) f.insert(f.end(), data, data + n);
    // The sum covers start, L, ~L, code and data. For command 0x2F without data, 00 01 FE 2F sums
    // to 0x12E, giving 01 2E.
    const uint16_t sum = checksum(f.data(), f.size());
    f.push_back(static_cast<uint8_t>(sum >> 8));
    f.push_back(static_cast<uint8_t>(sum & 0xFF));
    return f;
}

ParseResult parse(const uint8_t* bytes, std::size_t n) {
    ParseResult r;
    // A wrong first byte is reported as soon as one byte is present. Zero bytes still count as
    // NeedMore.
    if (n >= 1 && bytes[0] != kStart) { r.status = ParseStatus::BadHeader; return r; }
    if (n < kHeaderSize) return r;
    if (!headerValid(bytes)) { r.status = ParseStatus::BadHeader; return r; }
    const std::size_t len = bytes[1];
    // L = 0 cannot hold the code byte: no frame has it.
    if (len == 0) { r.status = ParseStatus::BadHeader; return r; }
    // A whole frame is L + 5 bytes: three header bytes, L bytes of code and data, and two checksum
    // bytes.
    const std::size_t total = len + 5;
    if (n < total) return r;
    // used is set before the checksum is tested, so a BadChecksum result still tells the caller
    // how many bytes to skip.
    r.used = total;
    const uint16_t sum = checksum(bytes, len + 3);
    if (bytes[len + 3] != (sum >> 8) || bytes[len + 4] != (sum & 0xFF)) {
        r.status = ParseStatus::BadChecksum;
        return r;
    }
    r.status = ParseStatus::Ok;
    r.frame.code = bytes[3];
    r.frame.data.assign(bytes + 4, bytes + 3 + len);
    return r;
}

std::optional<Decoded> decode(const std::vector<uint8_t>& bytes) {
    auto r = parse(bytes.data(), bytes.size());
    // Trailing bytes after the frame make decode fail as well.
    if (r.status != ParseStatus::Ok || r.used != bytes.size()) return std::nullopt;
    return std::move(r.frame);
}

}  // namespace orl::frame
