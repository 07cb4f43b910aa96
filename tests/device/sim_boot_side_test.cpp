// The simulator's bootloader and GSM modem without a pty: the escape needs its guard times,
// plus signs inside the frames of a call are data.
#include <gtest/gtest.h>

#include "core/tools/boot_frame.h"
#include "sim/boot_side.h"

using namespace kedr;
using Bytes = std::vector<uint8_t>;

namespace {

std::string textOf(const std::vector<Transmission>& out) {
    std::string s;
    for (auto& t : out) s.append(t.bytes.begin(), t.bytes.end());
    return s;
}

std::vector<Transmission> send(BootSide& side, const std::string& s, uint64_t at) {
    return side.receive(reinterpret_cast<const uint8_t*>(s.data()), s.size(), at);
}

}  // namespace

TEST(SimBootSide, EscapeNeedsSilenceOnBothSides) {
    BootSettings s;
    s.bootloader = true;
    s.gsmModem = true;
    s.guardMs = 1000;
    BootSide side(s);
    EXPECT_NE(textOf(send(side, "at+cpin?\r", 0)).find("READY"), std::string::npos);
    EXPECT_NE(textOf(send(side, "atd123\r", 10)).find("CONNECT"), std::string::npos);
    // In the call: "+++" right after data is data, and so is "+++" followed by more bytes.
    const Bytes erase = orl::boot::hostFrame(orl::boot::kErase);
    side.receive(erase.data(), erase.size(), 2000);
    send(side, "+++", 2100);
    EXPECT_TRUE(side.tick(4000).empty());
    send(side, "+++", 6000);
    send(side, "x", 6500);
    EXPECT_TRUE(side.tick(8000).empty());
    // Silence, "+++", silence: back to commands.
    send(side, "+++", 10000);
    EXPECT_TRUE(side.tick(10500).empty());
    EXPECT_NE(textOf(side.tick(11100)).find("OK"), std::string::npos);
    EXPECT_NE(textOf(send(side, "ath\r", 11200)).find("OK"), std::string::npos);
}

TEST(SimBootSide, BlocksGoIntoTheImageAndRefusedAddressesAreNotAcknowledged) {
    BootSettings s;
    s.bootloader = true;
    BootSide side(s);
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        uint16_t address;
        bool acknowledged;
    };
    const Case cases[] = {{0x0200, true}, {0x7FF8, true}, {0x01F8, false}, {0x0204, false}};
    for (const auto& c : cases) {
        const Bytes f = orl::boot::writeBlockFrame(c.address, data);
        const auto out = side.receive(f.data(), f.size(), 0);
        EXPECT_EQ(!out.empty(), c.acknowledged) << c.address;
        if (c.acknowledged) {
            EXPECT_EQ(out[0].bytes, orl::boot::deviceFrame(orl::boot::kWriteBlock,
                                                           {uint8_t(c.address >> 8), uint8_t(c.address)}));
            EXPECT_EQ(side.image()[c.address + 7], 8);
        }
    }
    EXPECT_EQ(side.image()[0x01F8], 0xFF);
}
