// Frames of the device command protocol.
//
// The same layout in both directions (all multi-byte numbers big-endian):
//   0        start byte 0x00
//   1        L = code byte + data bytes (data length + 1)
//   2        L ^ 0xFF
//   3        code (the command in a request, the reply code in a reply)
//   4..L+2   data (L - 1 bytes)
//   L+3,L+4  16-bit sum of bytes 0..L+2, high byte first
// Example: command 0x2F without data is 00 01 FE 2F 01 2E.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace orl::frame {

constexpr uint8_t kStart = 0x00;
constexpr std::size_t kHeaderSize = 3;         // start, L, ~L
constexpr std::size_t kOverhead = 6;           // header + code + 2 checksum bytes
constexpr std::size_t kMaxData = 254;          // L must fit in one byte
constexpr std::size_t kMaxFrame = kMaxData + kOverhead;

// Commands.
constexpr uint8_t kTakeAccess = 0x20;
constexpr uint8_t kReadEeprom = 0x22;
constexpr uint8_t kWriteEeprom = 0x23;
constexpr uint8_t kAddressTable = 0x24;
constexpr uint8_t kReadKey = 0x26;
constexpr uint8_t kRestart = 0x28;
constexpr uint8_t kRecordMessage = 0x2C;
constexpr uint8_t kPlayMessage = 0x2D;
constexpr uint8_t kDeleteMessages = 0x2E;
constexpr uint8_t kModemMode = 0x2F;

// Reply codes.
constexpr uint8_t kReplyOk = 0x85;
constexpr uint8_t kReplyError = 0x86;        // data: failed command, error code
constexpr uint8_t kReplyEeprom = 0xA1;       // data: one skipped byte, then the bytes read
constexpr uint8_t kReplyAddressTable = 0xA2; // data: address of the address table (hi, lo)
constexpr uint8_t kReplyData = 0xA3;         // key code, voice status

// Error codes of the error reply.
constexpr uint8_t kErrUnknownCommand = 0;
constexpr uint8_t kErrBadParameters = 1;
constexpr uint8_t kErrBusy = 2;              // retried by the configurator
constexpr uint8_t kErrWrongMode = 13;
constexpr uint8_t kErrAccess = 16;
constexpr uint8_t kErrAddressTable = 17;
constexpr uint8_t kErrNoKey = 18;            // silent (no key at the reader)

// Extra bytes the engineer-password request carries before the packed password.
constexpr uint8_t kTakeAccessTag = 0x1F;

// 16-bit sum of n bytes, carries above bit 15 dropped.
uint16_t checksum(const uint8_t* bytes, std::size_t n);

// True when three header bytes are a valid frame header (start 0x00, L and its complement).
bool headerValid(const uint8_t* header);

// Builds a complete frame. Returns an empty vector when n > kMaxData (no such frame exists).
std::vector<uint8_t> encode(uint8_t code, const uint8_t* data, std::size_t n);
inline std::vector<uint8_t> encode(uint8_t code, const std::vector<uint8_t>& data = {}) {
    return encode(code, data.data(), data.size());
}

// A frame taken apart.
struct Decoded {
    uint8_t code = 0;
    std::vector<uint8_t> data;
};

enum class ParseStatus {
    Ok,           // a whole valid frame; `used` bytes belong to it
    NeedMore,     // a valid beginning; more bytes are needed
    BadHeader,    // bytes 0..2 are not a frame header
    BadChecksum,  // the frame is complete but its checksum is wrong; `used` bytes belong to it
};

struct ParseResult {
    ParseStatus status = ParseStatus::NeedMore;
    std::size_t used = 0;
    Decoded frame;
};

// Looks for one frame at the start of `bytes` (a stream parser's step). Never reads past n.
ParseResult parse(const uint8_t* bytes, std::size_t n);

// Convenience for tests and the simulator: decodes exactly one whole frame or nothing.
std::optional<Decoded> decode(const std::vector<uint8_t>& bytes);

}  // namespace orl::frame
