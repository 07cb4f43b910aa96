// Firmware files: Intel HEX text ("*.hex") and the packed container ("*.hwr", a zlib-compressed
// HEX text behind a small directory), read into the 32 KB image that the loader sends.
//
// Every file is checked whole before anything is sent: a record with a bad checksum, an unknown
// record type, a missing end record, a truncated container or a payload that does not inflate is
// refused with the file's name and the reason. Only a file that passed is ever handed to the
// bootloader.
//
// The image: 0x0000..0x7FFF, 0xFF where the file has no data. Blocks are 8 bytes at multiples of
// 8; a block is pending when one of its bytes is not 0xFF. Only blocks from 512 up are sent
// (below lies the bootloader itself). Bytes 518 (high) and 519 (low) carry the CRC-16/XMODEM of
// bytes 520..0x7FFF.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/app/messages.h"

namespace orl::firmware {

constexpr std::size_t kImageSize = 0x8000;
constexpr std::size_t kBlockSize = 8;
constexpr std::size_t kFirstSentAddress = 512;  // blocks below belong to the bootloader
constexpr std::size_t kCrcAddress = 518;         // high byte; the low byte at 519
constexpr std::size_t kProgramStart = 520;       // the image CRC covers 520..0x7FFF
constexpr std::size_t kMaxInflated = 200000;     // the packed payload inflates to at most this

// The refusal texts.
inline constexpr const char* kBadFormat = "Формат не поддерживается или файл повреждён";
inline constexpr const char* kBadCompression = "Ошибка сжатия.\nФормат не поддерживается или файл повреждён";
inline constexpr const char* kBadAddress = "Ошибка адреса";

// CRC-16/XMODEM: polynomial 0x1021, initial value 0, no reflection, no final XOR.
uint16_t crc16Xmodem(const uint8_t* data, std::size_t n, uint16_t crc = 0);

struct Image {
    Image() { bytes.fill(0xFF); }

    std::array<uint8_t, kImageSize> bytes;
    std::string format;          // "Intel HEX" or "Hwr"
    std::size_t loaded = 0;      // data bytes stored into the image
    std::size_t skipped = 0;     // data bytes outside the image (upper address, beyond 0x7FFF)
    std::size_t lowest = 0;      // address range of the stored bytes (valid when loaded > 0)
    std::size_t highest = 0;
    uint16_t crc = 0;            // the image CRC, stored at 518/519

    // A block is pending when one of its 8 bytes is not 0xFF.
    bool blockPending(std::size_t address) const;
    // The pending blocks from 512 up.
    std::size_t pendingBlocks() const;
    // True when a byte at 520 or above is not 0xFF (the file carries a program).
    bool hasProgram() const;
    // Computes the CRC of 520..0x7FFF and stores it at 518/519.
    void storeCrc();
};

// Why a file was refused: the message to show (caption, text) and the reason in detail.
struct Refusal {
    std::string caption = "Внимание";
    std::string text;     // one of the texts above (or "Cannot open file ...")
    std::string reason;   // what exactly is wrong, with the record or offset
};

// One reader per file format; all give the same image.
class Reader {
public:
    virtual ~Reader() = default;
    virtual const char* format() const = 0;
    // Reads the file's bytes into `image` (which starts all 0xFF). false: `why` says why.
    virtual bool read(const std::vector<uint8_t>& file, Image& image, Refusal& why) const = 0;
};

class HexReader : public Reader {
public:
    const char* format() const override { return "Intel HEX"; }
    bool read(const std::vector<uint8_t>& file, Image& image, Refusal& why) const override;
};

class HwrReader : public Reader {
public:
    const char* format() const override { return "Hwr"; }
    bool read(const std::vector<uint8_t>& file, Image& image, Refusal& why) const override;
};

// The reader for a file name: HEX when the upper-cased extension contains "HEX", otherwise
// the container.
std::unique_ptr<Reader> readerFor(const std::string& path);

// Reads and checks a whole firmware file: the format's checks, then the image CRC, then that
// the file carries a program (data at 520 or above). false: `why` holds the message, whose text
// ends with the file name and the reason.
bool LoadFirmware(const std::string& path, Image& image, Refusal& why);
// The same, reporting a refusal to `host`.
bool LoadFirmware(const std::string& path, Image& image, Host& host);

// Builds a container around HEX text (type-1 entry, optional other entries before it).
std::vector<uint8_t> PackHwr(const std::string& hexText);

}  // namespace orl::firmware
