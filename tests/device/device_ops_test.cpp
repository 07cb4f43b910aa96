// The flows of "Загрузить" and "Считать" on the scripted device (virtual clock): a full
// configuration programmed and read back, the voice table fetch of a new configuration, a
// failed reading leaving the default configuration, and a refusal before the first write.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/app/configuration.h"
#include "core/device/device_ops.h"
#include "core/device/fake_port.h"
#include "tests/device/fake_device_fixture.h"
#include "tests/device/plan_fixture.h"
#include "tests/link/device_data_expect.h"
#include "tests/link/sim_support.h"

namespace orl {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint16_t kTableAt = testing_image::kTableAddress;

struct DeviceFlows : testing_image::FakeDeviceFixture {
    // The WriteEEPROM requests the device received: address and data.
    std::vector<std::pair<unsigned, Bytes>> writes() const {
        std::vector<std::pair<unsigned, Bytes>> out;
        for (const auto& r : kedr.requests) {
            auto f = frame::decode(r);
            if (f && f->code == frame::kWriteEeprom)
                out.push_back({unsigned(f->data[0] << 8 | f->data[1]),
                               Bytes(f->data.begin() + 3, f->data.end())});
        }
        return out;
    }
    bool readRequested(uint16_t address, uint8_t count) const {
        for (const auto& r : kedr.requests) {
            auto f = frame::decode(r);
            if (f && f->code == frame::kReadEeprom &&
                f->data == Bytes{uint8_t(address >> 8), uint8_t(address & 0xFF), count})
                return true;
        }
        return false;
    }
};

using testing_image::errorsOf;

TEST_F(DeviceFlows, ProgrammedConfigurationReadsBackEqual) {
    Configuration written = e2e::FullModel(catalogue);
    DeviceSession s = session();
    RecordingHost host;
    ASSERT_TRUE(ProgramButton(port, written, s, host)) << ::testing::PrintToString(errorsOf(host));
    EXPECT_EQ(errorsOf(host), std::vector<std::string>{});
    EXPECT_EQ(host.messages.back(), (Message{MessageKind::Info, "", "Устройство запрограммированно"}));
    EXPECT_FALSE(port.isOpen());

    // The write-in-progress byte brackets everything; the address table is the last table.
    const auto w = writes();
    ASSERT_GE(w.size(), 4u);
    EXPECT_EQ(w.front(), (std::pair<unsigned, Bytes>{kTableAt - 1u, {1}}));
    EXPECT_EQ(w.back(), (std::pair<unsigned, Bytes>{kTableAt - 1u, {0}}));
    EXPECT_EQ(w[w.size() - 3].first, kTableAt);
    EXPECT_EQ(w[w.size() - 2].first, kTableAt + 50u);
    EXPECT_EQ(kedr.memory[kTableAt - 1], 0);

    Configuration back = fresh();
    DeviceSession r = session();
    RecordingHost readHost;
    ASSERT_TRUE(ReadButton(port, back, catalogue, r, readHost))
        << ::testing::PrintToString(errorsOf(readHost));
    EXPECT_EQ(readHost.messages.back(), (Message{MessageKind::Info, "", "Настройки считаны"}));
    EXPECT_EQ(back.fileName, "Read");
    e2e::expectSameDeviceData(written, back);
}

// The window rebuilds its caption from the hook, before the success message is shown: the hook
// sees the model in its new state and no success message yet.
TEST_F(DeviceFlows, SuccessHookRunsWithTheNewModelBeforeTheMessage) {
    Configuration model = e2e::FullModel(catalogue);
    RecordingHost host;
    DeviceSession s = session();
    std::string stampSeen = "none";
    std::size_t messagesSeen = 99;
    s.beforeSuccessMessage = [&] {
        stampSeen = model.programmedStamp;
        messagesSeen = host.messages.size();
    };
    model.programmedStamp.clear();
    ASSERT_TRUE(ProgramButton(port, model, s, host));
    EXPECT_FALSE(stampSeen.empty());
    EXPECT_EQ(stampSeen, model.programmedStamp);
    EXPECT_EQ(messagesSeen, 0u);
    EXPECT_EQ(host.messages.size(), 1u);

    Configuration back = fresh();
    RecordingHost readHost;
    std::string nameSeen;
    s.beforeSuccessMessage = [&] {
        nameSeen = back.fileName;
        messagesSeen = readHost.messages.size();
    };
    ASSERT_TRUE(ReadButton(port, back, catalogue, s, readHost));
    EXPECT_EQ(nameSeen, "Read");
    EXPECT_EQ(messagesSeen, 0u);
    EXPECT_EQ(readHost.messages.back().text, "Настройки считаны");
}

// The window's page control: opening the line runs ClosePort first (which enables it), so the
// buttons disable it once the line is open; it stays disabled through every transfer piece and
// is enabled again when the line closes, whichever way the flow ends.
TEST_F(DeviceFlows, PageControlStaysDisabledWhileTheLineIsOpen) {
    struct PageHost : RecordingHost {
        bool* enabled = nullptr;
        int pumps = 0, pumpsEnabled = 0;
        void pump() override {
            ++pumps;
            if (*enabled) ++pumpsEnabled;
        }
    };
    bool enabled = true;
    port.afterClose = [&] { enabled = true; };
    DeviceSession s = session();
    s.portOpened = [&] { enabled = false; };

    Configuration model = e2e::FullModel(catalogue);
    PageHost program;
    program.enabled = &enabled;
    ASSERT_TRUE(ProgramButton(port, model, s, program));
    EXPECT_GT(program.pumps, 0);
    EXPECT_EQ(program.pumpsEnabled, 0) << "programming ran with the page control enabled";
    EXPECT_TRUE(enabled);

    Configuration back = fresh();
    PageHost read;
    read.enabled = &enabled;
    ASSERT_TRUE(ReadButton(port, back, catalogue, s, read));
    EXPECT_GT(read.pumps, 0);
    EXPECT_EQ(read.pumpsEnabled, 0) << "reading ran with the page control enabled";
    EXPECT_TRUE(enabled);

    DeviceSession refused = s;
    refused.password = "9999";
    RecordingHost host;
    EXPECT_FALSE(ReadButton(port, back, catalogue, refused, host));
    EXPECT_TRUE(enabled) << "a refused login closes the line and enables the page control";
}

// A new configuration does not know the device's voice messages: programming reads them first
// and writes them back unchanged.
TEST_F(DeviceFlows, NewConfigurationTakesTheVoiceTableFromTheDevice) {
    const uint16_t general = layout.entry(Entry::General);
    const uint16_t voice = layout.entry(Entry::Voice);
    kedr.memory[general + 8] = 5;
    Bytes pairs;
    for (int i = 0; i < 16; ++i) {
        pairs.push_back(static_cast<uint8_t>(i + 2));  // length high + 1
        pairs.push_back(static_cast<uint8_t>(10 * i));
    }
    std::copy(pairs.begin(), pairs.end(), kedr.memory.begin() + voice);
    kedr.memory[voice + 32] = 0x12;
    kedr.memory[voice + 33] = 0x34;

    Configuration model = fresh();
    ASSERT_EQ(model.general.voiceMessageCount, 0);
    DeviceSession s = session();
    RecordingHost host;
    ASSERT_TRUE(ProgramButton(port, model, s, host)) << ::testing::PrintToString(errorsOf(host));
    EXPECT_TRUE(readRequested(general, 10));
    EXPECT_TRUE(readRequested(voice, 34));
    EXPECT_EQ(model.general.voiceMessageCount, 5);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(model.general.voiceLengthHigh[i], i + 1) << i;
        EXPECT_EQ(model.general.voiceLengthLow[i], 10 * i) << i;
    }
    EXPECT_EQ(model.voiceCapacity, 0x1234);
    EXPECT_TRUE(std::equal(pairs.begin(), pairs.end(), kedr.memory.begin() + voice));
    EXPECT_EQ(kedr.memory[general + 8], 5);

    // Once known, the model's own values are written without asking.
    kedr.requests.clear();
    model.general.voiceLengthLow[0] = 77;
    RecordingHost again;
    ASSERT_TRUE(ProgramButton(port, model, s, again));
    EXPECT_FALSE(readRequested(general, 10));
    EXPECT_EQ(kedr.memory[voice + 1], 77);
}

// Whatever stops a reading after the login, the model becomes the default configuration, not
// the previous one and not a half-read one.
TEST_F(DeviceFlows, FailedReadingLeavesTheDefaultConfiguration) {
    {
        Configuration written = e2e::FullModel(catalogue);
        DeviceSession s = session();
        RecordingHost host;
        ASSERT_TRUE(ProgramButton(port, written, s, host));
    }
    const Configuration defaults = fresh();
    const struct {
        const char* what;
        std::function<void()> spoil;
        std::string message;
    } cases[] = {
        {"line dies in the middle of the area",
         [this] {
             int pieces = 0;
             kedr.tamper = [pieces](const Bytes& request, const Bytes& reply) mutable {
                 auto f = frame::decode(request);
                 if (f && f->code == frame::kReadEeprom && f->data[2] == 200 && ++pieces > 1)
                     return Bytes{};
                 return reply;
             };
         },
         "Отсутствие связи с устройством"},
        {"another device type",
         [this] {
             kedr.tamper = nullptr;
             identify(0x30, 1);
         },
         "Данная версия конфигуратора не предназначенна для приборов данного типа .\nCвяжитесь с "
         "производителем."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        Configuration model = e2e::FullModel(catalogue);
        model.fileName = "mine.dat";
        DeviceSession s = session();
        RecordingHost host;
        EXPECT_FALSE(ReadButton(port, model, catalogue, s, host));
        EXPECT_EQ(errorsOf(host), std::vector<std::string>{c.message});
        EXPECT_EQ(model.fileName, defaults.fileName);
        EXPECT_TRUE(model.destinations.empty());
        EXPECT_EQ(model.users, defaults.users);
        EXPECT_EQ(model.events, defaults.events);
        EXPECT_EQ(model.timeEntries, defaults.timeEntries);
        EXPECT_FALSE(port.isOpen());
    }
}

// An SMS text of 200 characters or more cannot be compiled: programming stops before the
// write-in-progress byte, and the device is untouched.
TEST_F(DeviceFlows, LongSmsTextIsRefusedBeforeAnyWrite) {
    const auto before = kedr.memory;
    Configuration model = e2e::FullModel(catalogue);
    ASSERT_GE(model.smsStrings.size(), 2u);
    model.smsStrings[1].text = std::string(200, 'a');
    DeviceSession s = session();
    RecordingHost host;
    EXPECT_FALSE(ProgramButton(port, model, s, host));
    ASSERT_EQ(errorsOf(host).size(), 1u);
    EXPECT_NE(errorsOf(host)[0].find("Строка SMS 2"), std::string::npos) << errorsOf(host)[0];
    EXPECT_TRUE(writes().empty());
    EXPECT_TRUE(kedr.memory == before);
    EXPECT_TRUE(model.programmedStamp.empty());

    // One character less is a text the device takes.
    model.smsStrings[1].text = std::string(199, 'a');
    RecordingHost again;
    EXPECT_TRUE(ProgramButton(port, model, s, again)) << ::testing::PrintToString(errorsOf(again));
}

}  // namespace
}  // namespace orl
