// Frames of the bootloader protocol (its own, not the command protocol of the configuration).
//
//   start    0xDA from the host, 0xAD from the device
//   L        number of data bytes
//   command  0x20 Erase, 0x21 WriteBlock, 0x22 Complete
//   data     L bytes
//   check    2 bytes, high first: the one's complement of CRC-16/XMODEM over start, L, command
//            and data
//
// After the start byte every byte equal to 0x52 or to the sender's start byte goes as 0x52 and
// the byte XOR 0x52. The host stuffs 0xDA and 0x52, the device 0xAD and 0x52; a received start
// byte always begins a new frame. A frame is whole when L + 5 bytes (start byte included) have
// been stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orl::boot {

constexpr uint8_t kHostStart = 0xDA;
constexpr uint8_t kDeviceStart = 0xAD;
constexpr uint8_t kEscape = 0x52;

constexpr uint8_t kErase = 0x20;
constexpr uint8_t kWriteBlock = 0x21;
constexpr uint8_t kComplete = 0x22;

// The check of a frame: ~CRC-16/XMODEM over start, L, command and data.
uint16_t frameCheck(uint8_t start, uint8_t command, const uint8_t* data, std::size_t n);

// A whole frame on the wire, stuffed. `start` is kHostStart or kDeviceStart.
std::vector<uint8_t> encode(uint8_t start, uint8_t command, const std::vector<uint8_t>& data);
inline std::vector<uint8_t> hostFrame(uint8_t command, const std::vector<uint8_t>& data = {}) {
    return encode(kHostStart, command, data);
}
inline std::vector<uint8_t> deviceFrame(uint8_t command, const std::vector<uint8_t>& data = {}) {
    return encode(kDeviceStart, command, data);
}
// WriteBlock of the 8 bytes at `address`.
std::vector<uint8_t> writeBlockFrame(uint16_t address, const uint8_t* bytes);

struct Frame {
    uint8_t command = 0;
    std::vector<uint8_t> data;
    bool valid = false;  // the check bytes matched
};

// Collects frames that begin with `start` from a byte stream.
class Decoder {
public:
    explicit Decoder(uint8_t start) : start_(start) {}
    // Feeds one byte; true when it completed a frame, which is then in `out`.
    bool feed(uint8_t byte, Frame& out);
    // Forgets a frame begun.
    void reset() { inFrame_ = false; escape_ = false; buf_.clear(); }
    bool inFrame() const { return inFrame_; }

private:
    uint8_t start_;
    bool inFrame_ = false;
    bool escape_ = false;
    std::vector<uint8_t> buf_;  // unstuffed, the start byte first
};

// Text lines of the modem among the frame bytes: CR or LF ends a line; a line that grows
// beyond `limit` characters is emptied.
class LineCollector {
public:
    explicit LineCollector(std::size_t limit) : limit_(limit) {}
    // true when `byte` ended a line that is not empty; it is then in `line`.
    bool feed(uint8_t byte, std::string& line);
    void reset() { text_.clear(); }

private:
    std::size_t limit_;
    std::string text_;
};

}  // namespace orl::boot
