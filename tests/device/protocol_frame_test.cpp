// Frames of the device protocol: building, checksum, stream parsing.
#include <gtest/gtest.h>

#include "core/device/frame.h"

using namespace orl;
using Bytes = std::vector<uint8_t>;

// Frame bytes are start 0x00, L, ~L, the code, the data, then a 16-bit sum of L, ~L, code and data
// stored high byte first: here 0x01 + 0xFE + 0x2F = 0x12E, which gives the last two bytes 0x01
// 0x2E.
TEST(ProtocolFrame, ModemModeFrameExample) {
    EXPECT_EQ(frame::encode(0x2F), (Bytes{0x00, 0x01, 0xFE, 0x2F, 0x01, 0x2E}));
}

TEST(ProtocolFrame, LayoutAndSixteenBitChecksum) {
    Bytes data(254, 0xFF);  // the largest frame; its sum passes 0xFFFF
    Bytes f = frame::encode(0x22, data);
    // L counts the code plus the data, 1 + 254 = 255, so the frame is 3 header bytes, 255 counted
    // bytes and 2 checksum bytes: 260.
    ASSERT_EQ(f.size(), 260u);
    EXPECT_EQ(f[1], 255);
    EXPECT_EQ(f[2], 0x00);
    EXPECT_EQ(f[3], 0x22);
    const unsigned sum = (0xFF + 0x00 + 0x22 + 254u * 0xFF) & 0xFFFF;
    // The sum includes L and its complement as well as the code and data bytes.
    EXPECT_EQ(f[258], sum >> 8);
    EXPECT_EQ(f[259], sum & 0xFF);
    EXPECT_TRUE(frame::encode(0x22, Bytes(255, 0)).empty()) << "L would not fit in a byte";
}

// parse reports how many bytes it consumed. That is none while a frame is incomplete or its header
// is bad, and exactly one frame's length when a whole frame is there, even with more bytes behind
// it. It is also the whole frame's length when only the checksum fails, so a reader can step past
// that frame.
TEST(ProtocolFrame, ParseStatuses) {
    const Bytes good = frame::encode(0xA1, {0, 1, 2, 3});
    struct Case {
        const char* what;
        Bytes bytes;
        frame::ParseStatus status;
        std::size_t used;
    };
    Bytes badSum = good;
    // Flipping one bit of the low checksum byte leaves the header and length intact.
    badSum.back() ^= 1;
    Bytes twoFrames = good;
    twoFrames.insert(twoFrames.end(), good.begin(), good.end());
    const Case cases[] = {
        {"empty", {}, frame::ParseStatus::NeedMore, 0},
        {"header only", Bytes(good.begin(), good.begin() + 3), frame::ParseStatus::NeedMore, 0},
        {"half frame", Bytes(good.begin(), good.begin() + 6), frame::ParseStatus::NeedMore, 0},
        {"whole", good, frame::ParseStatus::Ok, good.size()},
        {"two frames", twoFrames, frame::ParseStatus::Ok, good.size()},
        {"start byte not 0", {0x01, 0x05, 0xFA}, frame::ParseStatus::BadHeader, 0},
        {"no complement", {0x00, 0x05, 0xFB}, frame::ParseStatus::BadHeader, 0},
        {"L = 0", {0x00, 0x00, 0xFF, 0, 0}, frame::ParseStatus::BadHeader, 0},
        {"checksum", badSum, frame::ParseStatus::BadChecksum, good.size()},
    };
    for (const auto& c : cases) {
        auto r = frame::parse(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.used, c.used) << c.what;
    }
    auto d = frame::decode(good);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->code, 0xA1);
    EXPECT_EQ(d->data, (Bytes{0, 1, 2, 3}));
    // decode accepts a buffer only when it is exactly one whole frame.
    EXPECT_FALSE(frame::decode(twoFrames)) << "decode takes exactly one frame";
}
