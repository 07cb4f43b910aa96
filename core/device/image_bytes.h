// Bounded access to the device's configuration memory image.
//
// Everything read from the device is untrusted: every table address and length is checked
// against the configuration area before a byte is touched. A read outside it throws
// ImageError, which turns into the failure of the whole reading.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace orl {

// A table lies (partly) outside the configuration area, or a table's own data is impossible.
struct ImageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The configuration area as read from the device: the bytes from E[1] (its `base` EEPROM
// address) up to, not including, E[40].
class AreaView {
public:
    AreaView(const uint8_t* data, std::size_t size, uint16_t base)
        : data_(data), size_(size), base_(base) {}
    uint16_t base() const { return base_; }
    std::size_t size() const { return size_; }
    bool contains(uint32_t address, std::size_t length) const {
        return address >= base_ && address - base_ <= size_ && length <= size_ - (address - base_);
    }
    // Byte at an EEPROM address.
    uint8_t at(uint32_t address) const {
        if (!contains(address, 1)) throw ImageError("address outside the configuration area");
        return data_[address - base_];
    }
    // `length` bytes from an EEPROM address.
    std::vector<uint8_t> bytes(uint32_t address, std::size_t length) const {
        if (!contains(address, length)) throw ImageError("table runs outside the configuration area");
        return std::vector<uint8_t>(data_ + (address - base_), data_ + (address - base_) + length);
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    uint16_t base_;
};

// A forward cursor over the area, starting at a table's address.
class AreaCursor {
public:
    AreaCursor(const AreaView& area, uint32_t address) : area_(area), pos_(address) {}
    uint8_t u8() { return area_.at(pos_++); }
    uint8_t peek() const { return area_.at(pos_); }
    uint16_t u16le() { uint16_t lo = u8(); return static_cast<uint16_t>(lo | (u8() << 8)); }
    std::vector<uint8_t> bytes(std::size_t n) { auto b = area_.bytes(pos_, n); pos_ += n; return b; }
    void skip(std::size_t n) { area_.bytes(pos_, n); pos_ += static_cast<uint32_t>(n); }
    uint32_t position() const { return pos_; }
    bool atEnd() const { return !area_.contains(pos_, 1); }

private:
    const AreaView& area_;
    uint32_t pos_;
};

}  // namespace orl
