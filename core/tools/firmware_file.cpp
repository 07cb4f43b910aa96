/*
 * Loads a firmware file into the 32 KB image and checks it. LoadFirmware reads the file, picks a
 * reader from the extension, and lets it fill the image: HexReader parses the text directly, while
 * HwrReader first walks the container directory and inflates the type-1 entry, then hands its text
 * to the same HEX parser. Only after a successful read is the CRC stored and the presence of
 * program data checked. Every failure fills a Refusal instead of throwing. PackHwr builds a
 * container that HwrReader reads back.
 */
#include "core/tools/firmware_file.h"

#include "core/app/files.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace orl::firmware {

// Bitwise, most significant bit first. Passing a previous result as `crc` continues the checksum
// over further bytes, as frameCheck does.
uint16_t crc16Xmodem(const uint8_t* data, std::size_t n, uint16_t crc) {
    for (std::size_t i = 0; i < n; ++i) {
        crc = static_cast<uint16_t>(crc ^ (data[i] << 8));
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<uint16_t>(crc << 1);
    }
    return crc;
}

bool Image::blockPending(std::size_t address) const {
    // A block that would run past 0x7FFF is never pending.
    if (address + kBlockSize > kImageSize) return false;
    for (std::size_t i = 0; i < kBlockSize; ++i)
        if (bytes[address + i] != 0xFF) return true;
    return false;
}

std::size_t Image::pendingBlocks() const {
    std::size_t n = 0;
    // Covers at most (0x8000 - 512) / 8 = 4032 blocks.
    for (std::size_t a = kFirstSentAddress; a < kImageSize; a += kBlockSize)
        if (blockPending(a)) ++n;
    return n;
}

bool Image::hasProgram() const {
    // The CRC bytes at 518/519 lie below 520, so calling this after storeCrc is not affected by
    // them.
    return std::any_of(bytes.begin() + kProgramStart, bytes.end(),
                       [](uint8_t b) { return b != 0xFF; });
}

void Image::storeCrc() {
    // The CRC covers 0x8000 - 520 = 32248 bytes and overwrites whatever the file put at 518/519.
    crc = crc16Xmodem(bytes.data() + kProgramStart, kImageSize - kProgramStart);
    bytes[kCrcAddress] = static_cast<uint8_t>(crc >> 8);
    bytes[kCrcAddress + 1] = static_cast<uint8_t>(crc & 0xFF);
}

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Always returns false, so callers can write `return refuse(...)`.
bool refuse(Refusal& why, const char* text, std::string reason) {
    why.caption = "Внимание";
    why.text = text;
    why.reason = std::move(reason);
    return false;
}

std::string hex2(unsigned v) {
    static const char* d = "0123456789ABCDEF";
    // Only the low byte counts: 0x0A gives "0A".
    return {d[(v >> 4) & 15], d[v & 15]};
}

// Reads Intel HEX text record by record.
bool readHexText(const char* text, std::size_t size, Image& image, Refusal& why) {
    uint32_t upper = 0;
    bool ended = false;
    std::size_t lineNo = 0;
    std::size_t pos = 0;
    while (pos < size) {
        std::size_t end = pos;
        while (end < size && text[end] != '\n') ++end;
        std::string line(text + pos, end - pos);
        // lineNo counts blank lines too, so messages refer to the file's own line numbers.
        pos = end + 1;
        ++lineNo;
        // CRLF or LF line ends; blanks around a record are harmless.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        std::size_t first = 0;
        while (first < line.size() && (line[first] == ' ' || line[first] == '\t')) ++first;
        line.erase(0, first);
        if (line.empty()) continue;
        const std::string where = "строка " + std::to_string(lineNo) + ": ";
        // Once the end record has been seen, only blank lines may follow it.
        if (ended) return refuse(why, kBadFormat, where + "запись после записи конца файла");
        if (line[0] != ':') return refuse(why, kBadFormat, where + "запись не начинается с ':'");
        const std::size_t digits = line.size() - 1;
        // Ten digits is the smallest record: count, two address bytes, type and checksum.
        if (digits % 2 != 0 || digits < 10)
            return refuse(why, kBadFormat, where + "неполная запись");
        std::vector<uint8_t> rec(digits / 2);
        for (std::size_t i = 0; i < rec.size(); ++i) {
            const int h = hexDigit(line[1 + 2 * i]), l = hexDigit(line[2 + 2 * i]);
            if (h < 0 || l < 0) return refuse(why, kBadFormat, where + "не шестнадцатеричный знак");
            rec[i] = static_cast<uint8_t>(h * 16 + l);
        }
        const std::size_t n = rec[0];
        if (rec.size() != n + 5)
            return refuse(why, kBadFormat,
                          where + "длина записи " + std::to_string(n) + " не совпадает с данными");
        uint8_t sum = 0;
        // All bytes, checksum included, must sum to 0 modulo 256. For example, ":00000001FF" gives
        // 0x01 + 0xFF = 0x100.
        for (uint8_t b : rec) sum = static_cast<uint8_t>(sum + b);
        if (sum != 0) return refuse(why, kBadFormat, where + "неверная контрольная сумма записи");
        const uint32_t address = (uint32_t(rec[1]) << 8) | rec[2];
        const uint8_t type = rec[3];
        const uint8_t* data = rec.data() + 4;
        switch (type) {
        case 0x00:
            for (std::size_t i = 0; i < n; ++i) {
                const uint32_t a = address + static_cast<uint32_t>(i);
                // Data under a nonzero upper address, or at 0x8000 and above (0xFFFF + 1 is
                // reached as 0x10000 in 32 bits), is counted in skipped rather than stored.
                if (upper != 0 || a >= kImageSize) {
                    ++image.skipped;
                    continue;
                }
                if (image.loaded == 0 || a < image.lowest) image.lowest = a;
                if (image.loaded == 0 || a > image.highest) image.highest = a;
                // A byte given twice keeps the later value and is counted twice in loaded.
                image.bytes[a] = data[i];
                ++image.loaded;
            }
            break;
        case 0x01:
            if (n != 0) return refuse(why, kBadFormat, where + "запись конца файла с данными");
            ended = true;
            break;
        case 0x04:
            if (n != 2) return refuse(why, kBadFormat, where + "неверная запись старшего адреса");
            // Any nonzero upper address makes the following data records count as skipped, until a
            // later 04 record sets it back to 0.
            upper = (uint32_t(data[0]) << 8) | data[1];
            break;
        case 0x03:
        case 0x05:
            break;  // the start address: the bootloader has no use for it
        default:
            // Type 02 and any other unlisted type are refused.
            return refuse(why, kBadFormat, where + "неподдерживаемый тип записи " + hex2(type));
        }
    }
    // This check is reached only after the whole text has been read, so it has no line number.
    if (!ended) return refuse(why, kBadFormat, "нет записи конца файла");
    return true;
}

}  // namespace

bool HexReader::read(const std::vector<uint8_t>& file, Image& image, Refusal& why) const {
    return readHexText(reinterpret_cast<const char*>(file.data()), file.size(), image, why);
}

bool HwrReader::read(const std::vector<uint8_t>& file, Image& image, Refusal& why) const {
    // Byte 3 is not read; PackHwr writes 1 there.
    if (file.size() < 3 || file[0] != 'H' || file[1] != 'w' || file[2] != 'r')
        return refuse(why, kBadFormat, "нет заголовка \"Hwr\"");
    std::size_t at = 4;
    for (;;) {
        if (at + 5 > file.size())
            return refuse(why, kBadFormat, "каталог файла обрывается на смещении " + std::to_string(at));
        const uint8_t type = file[at];
        // Each directory entry has 5 bytes: the type, one byte that is not read, and a 24-bit
        // big-endian length.
        const std::size_t length = (std::size_t(file[at + 2]) << 16) |
                                   (std::size_t(file[at + 3]) << 8) | file[at + 4];
        if (type == 0xFF) return refuse(why, kBadFormat, "в каталоге файла нет программы");
        if (type != 1) {
            // Only the 5 header bytes are stepped over; the length of an entry of another type is
            // not used.
            at += 5;
            continue;
        }
        const std::size_t start = at + 5;
        // Written as a subtraction, which cannot underflow because the bound check above
        // guarantees start <= size.
        if (length > file.size() - start)
            return refuse(why, kBadFormat,
                          "программа длиной " + std::to_string(length) + " байт длиннее файла");
        std::vector<uint8_t> out(kMaxInflated);
        uLongf outLen = static_cast<uLongf>(out.size());
        const int z = ::uncompress(out.data(), &outLen, file.data() + start,
                                   static_cast<uLong>(length));
        if (z != Z_OK) {
            return refuse(why, kBadCompression,
                          z == Z_BUF_ERROR ? "данные не распаковываются в " +
                                                 std::to_string(kMaxInflated) + " байт"
                                           : "данные повреждены");
        }
        if (outLen < 3)
            return refuse(why, kBadFormat, "распакованные данные короче своего заголовка");
        // The inflated payload starts with a 24-bit big-endian length of the HEX text. Any bytes
        // after that length are ignored.
        const std::size_t m = (std::size_t(out[0]) << 16) | (std::size_t(out[1]) << 8) | out[2];
        if (m > outLen - 3)
            return refuse(why, kBadFormat,
                          "распакованный текст короче своей длины (" + std::to_string(outLen - 3) +
                              " из " + std::to_string(m) + " байт)");
        return readHexText(reinterpret_cast<const char*>(out.data() + 3), m, image, why);
    }
}

// A firmware file holds at most some hundred kilobytes (a HEX text of the whole flash included).
constexpr std::size_t kMaxFirmwareFileSize = 16u << 20;

std::unique_ptr<Reader> readerFor(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // Upper-casing makes ".hex" and ".HEX" equal. A name without an extension gets the container
    // reader.
    for (auto& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ext.find("HEX") != std::string::npos) return std::make_unique<HexReader>();
    return std::make_unique<HwrReader>();
}

bool LoadFirmware(const std::string& path, Image& image, Refusal& why) {
    // Resets the image, so counts and the range from an earlier load never carry over.
    image = Image();
    const std::string name = std::filesystem::path(path).filename().string();
    std::string content, reason;
    if (!ReadRegularFile(path, kMaxFirmwareFileSize, content, reason)) {
        why.caption = "Ошибка";
        // No reader is chosen, and image.format stays empty.
        why.text = "Cannot open file " + path;
        why.reason = reason;
        return false;
    }
    const std::vector<uint8_t> bytes(content.begin(), content.end());
    const auto reader = readerFor(path);
    image.format = reader->format();
    bool ok = reader->read(bytes, image, why);
    if (ok) {
        // The CRC is stored before the program check; since 518/519 lie below 520, the order does
        // not change the result.
        image.storeCrc();
        if (!image.hasProgram()) {
            why.caption = "Ошибка";
            why.text = kBadAddress;
            why.reason = "нет данных программы с адреса " + std::to_string(kProgramStart);
            ok = false;
        }
    }
    // The name and reason are appended only when a reason exists. A read error gives "Cannot open
    // file <path>\n<name>: <reason>".
    if (!ok && !why.reason.empty()) why.text += "\n" + name + ": " + why.reason;
    return ok;
}

bool LoadFirmware(const std::string& path, Image& image, Host& host) {
    Refusal why;
    if (LoadFirmware(path, image, why)) return true;
    // Only the caption and the text are reported; the reason is already part of the text.
    host.report({MessageKind::Error, why.caption, why.text});
    return false;
}

std::vector<uint8_t> PackHwr(const std::string& hexText) {
    std::vector<uint8_t> payload;
    const std::size_t m = hexText.size();
    // 24-bit big-endian length, the header that HwrReader reads after inflating.
    payload.push_back(static_cast<uint8_t>(m >> 16));
    payload.push_back(static_cast<uint8_t>(m >> 8));
    payload.push_back(static_cast<uint8_t>(m));
    payload.insert(payload.end(), hexText.begin(), hexText.end());
    uLongf zLen = ::compressBound(static_cast<uLong>(payload.size()));
    std::vector<uint8_t> z(zLen);
    ::compress2(z.data(), &zLen, payload.data(), static_cast<uLong>(payload.size()), 9);
    z.resize(zLen);
    // HwrReader reads this back as follows: the type-2 header at offset 4 is skipped, the type-1
    // header follows at 9, and the compressed data starts at 14. No 0xFF end entry is needed,
    // because reading stops at the type-1 entry.
    std::vector<uint8_t> file{'H', 'w', 'r', 1};
    // An entry of another type first (a version note), then the firmware.
    file.insert(file.end(), {0x02, 0, 0, 0, 4});
    file.insert(file.end(), {0x01, 0, static_cast<uint8_t>(zLen >> 16),
                             static_cast<uint8_t>(zLen >> 8), static_cast<uint8_t>(zLen)});
    file.insert(file.end(), z.begin(), z.end());
    return file;
}

}  // namespace orl::firmware
