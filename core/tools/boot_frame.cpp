/*
 * Builds and parses bootloader frames. encode wraps a command and its data with L and the check,
 * then stuffs every byte after the start byte; Decoder undoes the stuffing one byte at a time and
 * verifies each completed frame with the same frameCheck. LineCollector separately gathers
 * CR/LF-ended text lines from a byte stream.
 */
#include "core/tools/boot_frame.h"

#include "core/tools/firmware_file.h"

namespace orl::boot {

uint16_t frameCheck(uint8_t start, uint8_t command, const uint8_t* data, std::size_t n) {
    // L enters the check as a single byte, in wire order after the start byte.
    const uint8_t head[3] = {start, static_cast<uint8_t>(n), command};
    uint16_t crc = firmware::crc16Xmodem(head, 3);
    crc = firmware::crc16Xmodem(data, n, crc);
    return static_cast<uint16_t>(~crc);
}

std::vector<uint8_t> encode(uint8_t start, uint8_t command, const std::vector<uint8_t>& data) {
    const uint16_t check = frameCheck(start, command, data.data(), data.size());
    std::vector<uint8_t> body{static_cast<uint8_t>(data.size()), command};
    body.insert(body.end(), data.begin(), data.end());
    body.push_back(static_cast<uint8_t>(check >> 8));
    body.push_back(static_cast<uint8_t>(check & 0xFF));
    std::vector<uint8_t> out{start};
    out.reserve(body.size() * 2 + 1);
    for (uint8_t b : body) {
        // Example: 0xDA goes out as 0x52, 0x88 and 0x52 as 0x52, 0x00; the leading start byte is
        // never stuffed, so a receiver can resynchronise on it.
        if (b == start || b == kEscape) {
            out.push_back(kEscape);
            out.push_back(static_cast<uint8_t>(b ^ kEscape));
        } else {
            out.push_back(b);
        }
    }
    return out;
}

std::vector<uint8_t> writeBlockFrame(uint16_t address, const uint8_t* bytes) {
    // L is 10: the address high byte first, then exactly 8 bytes taken from `bytes`.
    std::vector<uint8_t> data{static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
    data.insert(data.end(), bytes, bytes + 8);
    return hostFrame(kWriteBlock, data);
}

bool Decoder::feed(uint8_t byte, Frame& out) {
    // This is tested before escape handling, so a start byte even right after 0x52 begins a new
    // frame.
    if (byte == start_) {
        inFrame_ = true;
        escape_ = false;
        buf_.assign(1, byte);
        return false;
    }
    if (!inFrame_) return false;
    if (byte == kEscape && !escape_) {
        escape_ = true;
        return false;
    }
    buf_.push_back(escape_ ? static_cast<uint8_t>(byte ^ kEscape) : byte);
    escape_ = false;
    // buf_[1] is L once two bytes are stored; with L = 10 the frame is whole at 15 bytes: start,
    // L, command, 10 data and 2 check.
    if (buf_.size() < 2 || buf_.size() < std::size_t(buf_[1]) + 5) return false;
    const std::size_t n = buf_[1];
    out.command = buf_[2];
    out.data.assign(buf_.begin() + 3, buf_.begin() + 3 + n);
    const uint16_t check = static_cast<uint16_t>((buf_[3 + n] << 8) | buf_[4 + n]);
    out.valid = check == frameCheck(start_, out.command, out.data.data(), n);
    // A frame whose check failed is still returned, with valid false.
    reset();
    return true;
}

bool LineCollector::feed(uint8_t byte, std::string& line) {
    if (byte == '\r' || byte == '\n') {
        // The second end of a CRLF pair finds the text empty and yields nothing.
        const bool whole = !text_.empty();
        if (whole) line.swap(text_);
        text_.clear();
        return whole;
    }
    text_.push_back(static_cast<char>(byte));
    // Bytes after the clear start a new text, so an overlong line comes back only as its tail.
    if (text_.size() > limit_) text_.clear();
    return false;
}

}  // namespace orl::boot
