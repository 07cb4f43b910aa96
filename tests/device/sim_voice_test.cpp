// The simulated device's voice memory: a recording runs in 50 ms units until it is stopped or
// the memory is full, a full memory refuses the start with status 2, and the voice table in its
// EEPROM follows every recording and deletion.
#include <gtest/gtest.h>

#include "core/device/frame.h"
#include "core/device/memory_map.h"
#include "sim/device_engine.h"
#include "sim/eeprom.h"

namespace fr = orl::frame;
using Bytes = std::vector<uint8_t>;

namespace {

struct SimVoice : ::testing::Test {
    kedr::Eeprom eeprom;
    kedr::EngineSettings settings;
    std::optional<kedr::DeviceEngine> engine;

    void SetUp() override {
        kedr::FactorySettings factory;
        factory.voiceCapacity = 100;  // five seconds
        eeprom.resetToFactory(factory);
        engine.emplace(eeprom, settings);
    }
    // The status byte and the position of a RecordMessage answer at `now`.
    std::pair<int, int> record(const Bytes& data, uint64_t now) {
        auto out = engine->receive(fr::encode(fr::kRecordMessage, data), now);
        if (out.size() != 1) return {-1, -1};
        auto d = fr::decode(out[0].bytes);
        if (!d || d->code != fr::kReplyData || d->data.size() != 3) return {-1, -1};
        return {d->data[0], ((d->data[1] & 0x7F) - 1) * 256 + d->data[2]};
    }
    int count() const { return eeprom.at(eeprom.entry(orl::Entry::General) + 8u); }
    int length(int s) const {
        const uint16_t at = eeprom.entry(orl::Entry::Voice) + 2u * (s - 1);
        return (eeprom.at(at) - 1) * 256 + eeprom.at(at + 1u);
    }
};

TEST_F(SimVoice, RecordingFillsTheMemoryThenTheNextStartIsRefused) {
    ASSERT_EQ(record({0, 0, 1, 0}, 1000).first, 0);
    const uint64_t t0 = 1000 + settings.recordStartMs;
    struct Poll { uint64_t at; int status; int position; };
    const Poll polls[] = {
        {t0 + 49, 0, 0}, {t0 + 50, 0, 1}, {t0 + 2500, 0, 50}, {t0 + 4999, 0, 99},
        {t0 + 5000, 1, 100},  // full: finished with the whole room
    };
    for (const auto& p : polls) {
        auto [status, position] = record({1, 0x80}, p.at);
        EXPECT_EQ(status, p.status) << p.at - t0;
        EXPECT_EQ(position, p.position) << p.at - t0;
    }
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(length(1), 100);
    EXPECT_EQ(record({0, 1, 2, 0}, t0 + 6000).first, 2) << "no room left";
    EXPECT_EQ(count(), 1);
    EXPECT_FALSE(engine->recording());
}

TEST_F(SimVoice, ReRecordingTheLastMessageReusesItsRoom) {
    ASSERT_EQ(record({0, 0, 1, 0}, 1000).first, 0);
    EXPECT_EQ(record({2, 0x80}, 1000 + settings.recordStartMs + 3000).first, 1);
    ASSERT_EQ(length(1), 60);
    // The configurator lowers the count first: message 1 of 0 again, with all the room.
    ASSERT_EQ(record({0, 0, 1, 0}, 10000).first, 0);
    auto [status, position] = record({1, 0x80}, 10000 + settings.recordStartMs + 4500);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(position, 90) << "more than the 40 units left beside the old recording";
    EXPECT_EQ(record({2, 0x80}, 10000 + settings.recordStartMs + 4600).first, 1);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(length(1), 92);
}

TEST_F(SimVoice, DeletingAllEmptiesTheTableAndFreesTheRoom) {
    ASSERT_EQ(record({0, 0, 1, 0}, 1000).first, 0);
    EXPECT_EQ(record({2, 0x80}, 1000 + settings.recordStartMs + 5000).first, 1);
    auto out = engine->receive(fr::encode(fr::kDeleteMessages, {0}), 20000);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(fr::decode(out[0].bytes)->code, fr::kReplyOk);
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(length(1), 0);
    EXPECT_EQ(record({0, 0, 1, 0}, 21000).first, 0) << "the room is free again";
}

}  // namespace
