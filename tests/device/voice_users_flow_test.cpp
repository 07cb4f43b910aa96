// The voice, users and key reader flows against the simulated device's engine on a virtual
// clock: what goes over the line, what the model holds afterwards, and what the user is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/app/text.h"
#include "core/device/fake_port.h"
#include "core/device/frame.h"
#include "core/device/memory_map.h"
#include "core/device/user_ops.h"
#include "core/device/voice_ops.h"
#include "core/editor/voice.h"
#include "sim/device_engine.h"
#include "sim/eeprom.h"

namespace orl {
namespace {

using Bytes = std::vector<uint8_t>;

// Waits on the port's virtual clock; asks to stop once `stopWhen` says so.
struct ClockWaiter : VoiceWaiter {
    // Waiting advances the port's virtual clock instead of sleeping, so timed flows finish at once
    // and stay repeatable.
    explicit ClockWaiter(VirtualClock& c) : clock(c) {}
    VirtualClock& clock;
    // By default a stop is never requested.
    std::function<bool(uint64_t now)> stopWhen = [](uint64_t) { return false; };
    // Counted so that tests can show a refused flow never waited.
    int waits = 0;
    void wait(uint32_t ms) override {
        ++waits;
        clock.sleepMs(ms);
    }
    // The stop decision gets the virtual time, so tests can stop a flow at a set number of
    // milliseconds.
    bool stopRequested() override { return stopWhen(clock.now); }
};

struct VoiceFlows : ::testing::Test {
    kedr::Eeprom eeprom;
    kedr::EngineSettings settings;
    // Created only on the first device() call, so each test can write the EEPROM first;
    // engine.reset() makes the next call build a fresh engine from the EEPROM as it then stands.
    std::optional<kedr::DeviceEngine> engine;
    FakePort port;
    RecordingHost host;
    PortChoice choice;
    Configuration model;

    VoiceFlows() {
        eeprom.resetToFactory({});
        // The device password; ReadUsersButton with "1234" passes the login, while "0000" does
        // not.
        settings.password = "1234";
        choice.device = "/dev/kedr-sim";
        // Each write goes to the engine with the current virtual time; all its transmissions are
        // joined into one reply, whose delay comes from the first transmission carrying bytes.
        port.responder = [this](const Bytes& written) {
            FakePort::Reply r;
            for (auto& t : device().receive(written, port.virtualClock.now)) {
                if (r.bytes.empty()) r.delayMs = t.delayMs;
                r.bytes.insert(r.bytes.end(), t.bytes.begin(), t.bytes.end());
            }
            return r;
        };
    }
    kedr::DeviceEngine& device() {
        if (!engine) engine.emplace(eeprom, settings);
        return *engine;
    }
    // The EEPROM's own entry table gives where the general and voice tables start.
    uint16_t generalAt() const { return eeprom.entry(Entry::General); }
    uint16_t voiceAt() const { return eeprom.entry(Entry::Voice); }
    // Messages in the device, lengths in 50 ms units.
    void deviceMessages(std::initializer_list<int> lengths, int capacity = 4800) {
        const uint8_t count = static_cast<uint8_t>(lengths.size());
        eeprom.write(generalAt() + 8u, &count, 1);
        int s = 0;
        for (int len : lengths) {
            const uint8_t p[2] = {uint8_t((len >> 8) + 1), uint8_t(len & 0xFF)};
            eeprom.write(voiceAt() + 2u * s++, p, 2);
        }
        const uint8_t cap[2] = {uint8_t(capacity >> 8), uint8_t(capacity & 0xFF)};
        eeprom.write(voiceAt() + 32u, cap, 2);
    }
    int deviceLength(int s) const {
        // The inverse of deviceMessages for a 1-based message number s: {2, 44} gives (2 − 1) ×
        // 256 + 44 = 300.
        return (eeprom.at(voiceAt() + 2u * (s - 1)) - 1) * 256 + eeprom.at(voiceAt() + 2u * (s - 1) + 1);
    }
    int deviceCount() const { return eeprom.at(generalAt() + 8u); }
    // The model knows what the device holds.
    void readTable() {
        ASSERT_TRUE(ReadVoiceButton(port, choice, model, host));
        ASSERT_TRUE(host.messages.empty());
        // Later calls of requests() then see only the flow under test.
        port.writes.clear();
    }
    // Data of every request with this command code.
    std::vector<Bytes> requests(uint8_t code) const {
        std::vector<Bytes> out;
        for (const auto& w : port.writes)
            if (auto f = frame::decode(w); f && f->code == code) out.push_back(f->data);
        return out;
    }
    bool stopBytesSent() const {
        // The stop is the raw bytes ">>>", not a frame.
        return std::any_of(port.writes.begin(), port.writes.end(),
                           [](const Bytes& w) { return w == Bytes{'>', '>', '>'}; });
    }
};

TEST_F(VoiceFlows, ReadingTheTableFillsCountLengthsAndCapacity) {
    deviceMessages({20, 100, 300}, 2000);
    // Reading the table leaves the message names alone.
    model.voiceMessageNames[0] = "kept";
    ASSERT_TRUE(ReadVoiceButton(port, choice, model, host));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(model.general.voiceMessageCount, 3);
    EXPECT_EQ(model.voiceCapacity, 2000);
    // lengthUnits takes a 1-based message number.
    EXPECT_EQ(voice::lengthUnits(model, 2), 100);
    EXPECT_EQ(voice::lengthUnits(model, 3), 300);
    EXPECT_EQ(model.voiceMessageNames[0], "kept");
    EXPECT_FALSE(model.addressTable) << "the model's address table copy stays as it was";
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(requests(frame::kTakeAccess).empty()) << "no login for the voice table";
}

TEST_F(VoiceFlows, ABadOrSilentDeviceLeavesTheModelAlone) {
    const uint8_t count = 40;
    // A count of 40, which the reading rejects with one message.
    eeprom.write(generalAt() + 8u, &count, 1);
    const Configuration before = model;
    EXPECT_FALSE(ReadVoiceButton(port, choice, model, host));
    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(model.general.voiceMessageCount, before.general.voiceMessageCount);
    // The capacity keeps its unread value of −1.
    EXPECT_EQ(model.voiceCapacity, -1);

    host.messages.clear();
    // With no responder the device stays silent.
    port.responder = nullptr;
    EXPECT_FALSE(ReadVoiceButton(port, choice, model, host));
    EXPECT_TRUE(host.has("Отсутствие связи с устройством"));
    EXPECT_EQ(model.voiceCapacity, -1);
    EXPECT_FALSE(port.isOpen());
}

TEST_F(VoiceFlows, DeleteSendsTheNumberOfMessagesToKeep) {
    deviceMessages({20, 40, 60});
    readTable();
    int selected = 3;
    // Deleting message 3 of 3 sends the number to keep, 2, and moves the selection to 2.
    ASSERT_TRUE(DeleteLastMessage(port, choice, model, host, &selected));
    EXPECT_EQ(requests(frame::kDeleteMessages), (std::vector<Bytes>{{2}}));
    EXPECT_EQ(model.general.voiceMessageCount, 2);
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(deviceCount(), 2);

    port.writes.clear();
    ASSERT_TRUE(DeleteAllMessages(port, choice, model, host, &selected));
    EXPECT_EQ(requests(frame::kDeleteMessages), (std::vector<Bytes>{{0}}));
    EXPECT_EQ(model.general.voiceMessageCount, 0);
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(deviceCount(), 0);
    // With no messages left, there is nothing to delete: false, with no message.
    EXPECT_FALSE(DeleteLastMessage(port, choice, model, host)) << "nothing left to delete";
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(VoiceFlows, PlaySendsOneFrameAndTheStopBytesOnlyOnStop) {
    deviceMessages({20, 40});
    readTable();
    ASSERT_EQ(OpenPort(port, choice, host), kPortOpen);
    DeviceLink link(port, host);
    ClockWaiter waiter(port.virtualClock);
    bool sawPlaying = false;
    // Message 2 is 40 units, about 2 s, so at 5 s it has finished on its own.
    const uint64_t stopAt = port.virtualClock.now + 5000;  // longer than the message itself
    waiter.stopWhen = [&](uint64_t now) {
        if (now < stopAt) {
            sawPlaying = sawPlaying || device().playing();
            EXPECT_FALSE(stopBytesSent()) << "no stop bytes before the stop";
            return false;
        }
        return true;
    };
    // Returns kTransactOk only after the stop; the last write is then ">>>".
    EXPECT_EQ(PlayVoiceMessage(link, 2, waiter), kTransactOk);
    EXPECT_TRUE(sawPlaying);
    EXPECT_EQ(requests(frame::kPlayMessage), (std::vector<Bytes>{{2}}));
    ASSERT_FALSE(port.writes.empty());
    EXPECT_EQ(port.writes.back(), (Bytes{'>', '>', '>'}));
    // The link's reply timeout is back at its default after playback.
    EXPECT_EQ(link.replyTimeout, kDefaultReplyTimeout);

    // A refused playback sends no stop bytes and does not wait.
    port.writes.clear();
    waiter.waits = 0;
    // Message 9 does not exist: the device refuses, one message is shown, and no waiting happens.
    EXPECT_EQ(PlayVoiceMessage(link, 9, waiter), kTransactDeviceError);
    EXPECT_FALSE(stopBytesSent());
    EXPECT_EQ(waiter.waits, 0);
    EXPECT_EQ(host.messages.size(), 1u);
    ClosePort(port);
}

// Re-recordings of a list of three: what the start carries, what the recorder shows and what
// the model holds afterwards.
TEST_F(VoiceFlows, ReRecordingTheLastAndTheFirstOfThree) {
    struct Case {
        int s;
        Bytes start;
        bool stoppable;
        int expectedLength;  // -1: whatever the stop left
    };
    const Case cases[] = {
        {3, {0, 2, 3, 0}, true, -1},
        {1, {0, 3, 1, 1}, false, 20},  // an inner message fills its old length
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.s);
        // A fresh engine per case, built from the rewritten EEPROM.
        engine.reset();
        deviceMessages({20, 40, 60});
        readTable();
        ASSERT_EQ(OpenPort(port, choice, host), kPortOpen);
        DeviceLink link(port, host);
        ClockWaiter waiter(port.virtualClock);
        // The stop is asked for 1.5 s after the start.
        const uint64_t stopAt = port.virtualClock.now + 1500;
        waiter.stopWhen = [&](uint64_t now) { return now >= stopAt; };
        std::vector<long> shown;
        std::optional<bool> stoppable;
        RecordingHooks hooks;
        hooks.started = [&](bool s) { stoppable = s; };
        hooks.progress = [&](const RecordingProgress& p) { shown.push_back(p.position); };

        const auto outcome =
            RecordVoiceMessage(link, model, k.s, toCp1251("Новое"), waiter, hooks);
        ClosePort(port);
        ASSERT_EQ(outcome, RecordOutcome::Finished);
        // The first record request is the start; its data is compared as given.
        EXPECT_EQ(requests(frame::kRecordMessage).front(), k.start);
        EXPECT_EQ(stoppable, k.stoppable);
        EXPECT_EQ(model.general.voiceMessageCount, 3);
        EXPECT_EQ(deviceCount(), 3);
        EXPECT_EQ(toUtf8(model.voiceMessageNames[k.s - 1]), "Новое");
        // The model's length must equal what the device stored.
        EXPECT_EQ(voice::lengthUnits(model, k.s), deviceLength(k.s));
        if (k.expectedLength >= 0) EXPECT_EQ(deviceLength(k.s), k.expectedLength);
        else EXPECT_GT(deviceLength(k.s), 0);
        ASSERT_GE(shown.size(), 3u);
        EXPECT_EQ(shown.front(), 0);
        EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << "the shown value counts up";
        EXPECT_GT(shown.back(), 0);
        // The stop request goes out only in a continuing recording the user may stop.
        const auto polls = requests(frame::kRecordMessage);
        // Polls after the start whose first byte is 2 count as stop requests.
        const bool stopSent = std::any_of(polls.begin() + 1, polls.end(),
                                          [](const Bytes& p) { return p[0] == 2; });
        EXPECT_EQ(stopSent, k.stoppable);
        EXPECT_TRUE(host.messages.empty());
    }
}

TEST_F(VoiceFlows, ANewMessageRecordsUntilStoppedWithTheLevelRising) {
    // 100 units of 50 ms.
    deviceMessages({}, 100);  // 5 seconds of room
    readTable();
    ASSERT_EQ(OpenPort(port, choice, host), kPortOpen);
    DeviceLink link(port, host);
    ClockWaiter waiter(port.virtualClock);
    std::vector<RecordingProgress> shown;
    RecordingHooks hooks;
    hooks.progress = [&](const RecordingProgress& p) { shown.push_back(p); };
    // Nobody stops it: the device ends the recording when its memory is full.
    EXPECT_EQ(RecordVoiceMessage(link, model, 1, "m", waiter, hooks), RecordOutcome::Finished);
    EXPECT_EQ(model.general.voiceMessageCount, 1);
    EXPECT_EQ(voice::lengthUnits(model, 1), 100);
    EXPECT_EQ(deviceLength(1), 100);
    ASSERT_FALSE(shown.empty());
    // The scale of the last progress report equals the capacity.
    EXPECT_EQ(shown.back().scale, 100);
    const auto polls = requests(frame::kRecordMessage);
    ASSERT_GE(polls.size(), 3u);
    EXPECT_EQ(polls[1], (Bytes{1, 0x80})) << "the first poll at position 0";
    EXPECT_EQ(polls.back(), (Bytes{1, 0xF0})) << "near the end, the top level";
    // Full memory: the next start is refused without a message and changes nothing.
    EXPECT_EQ(RecordVoiceMessage(link, model, 2, "m", waiter, hooks), RecordOutcome::Refused);
    EXPECT_EQ(model.general.voiceMessageCount, 1);
    EXPECT_TRUE(host.messages.empty());
    ClosePort(port);
}

TEST_F(VoiceFlows, RefusedStartLeavesTheCountLoweredAndShowsNothing) {
    deviceMessages({40, 20, 60}, 68);  // 40 + 20 + 4 × 2: no room for a new last message
    readTable();
    ASSERT_EQ(OpenPort(port, choice, host), kPortOpen);
    DeviceLink link(port, host);
    ClockWaiter waiter(port.virtualClock);
    bool started = false;
    RecordingHooks hooks;
    hooks.started = [&](bool) { started = true; };
    // Refused before hooks.started, and the count stays lowered to 2.
    EXPECT_EQ(RecordVoiceMessage(link, model, 3, "x", waiter, hooks), RecordOutcome::Refused);
    EXPECT_FALSE(started);
    EXPECT_EQ(model.general.voiceMessageCount, 2);
    // Only the start was sent.
    EXPECT_EQ(requests(frame::kRecordMessage).size(), 1u);
    EXPECT_TRUE(host.messages.empty());

    // Numbers 5 and 0 are rejected before anything is sent.
    EXPECT_EQ(RecordVoiceMessage(link, model, 5, "x", waiter, hooks), RecordOutcome::Invalid);
    EXPECT_EQ(RecordVoiceMessage(link, model, 0, "x", waiter, hooks), RecordOutcome::Invalid);
    EXPECT_EQ(requests(frame::kRecordMessage).size(), 1u) << "nothing sent for a wrong number";
    ClosePort(port);
}

TEST_F(VoiceFlows, ALinkLostWhileRecordingStoresNothing) {
    deviceMessages({}, 1000);
    readTable();
    ASSERT_EQ(OpenPort(port, choice, host), kPortOpen);
    DeviceLink link(port, host);
    ClockWaiter waiter(port.virtualClock);
    int polls = 0;
    RecordingHooks hooks;
    hooks.progress = [&](const RecordingProgress&) {
        // Progress reports come from polls, so the line dies after the third one.
        if (++polls == 3) port.responder = nullptr;  // the line goes dead
    };
    // Nothing is stored: the count stays 0, the link-loss message is shown, and the reply timeout
    // is reset.
    EXPECT_EQ(RecordVoiceMessage(link, model, 1, "x", waiter, hooks), RecordOutcome::Failed);
    EXPECT_EQ(model.general.voiceMessageCount, 0);
    EXPECT_TRUE(host.has("Отсутствие связи с устройством"));
    EXPECT_EQ(link.replyTimeout, kDefaultReplyTimeout);
    ClosePort(port);
}

// --- Users and keys -----------------------------------------------------------------------------

TEST_F(VoiceFlows, ReadingTheUsersRebuildsTheListFromTheThreeTables) {
    const uint16_t attrAt = eeprom.entry(Entry::UserAttributes), keysAt = eeprom.entry(Entry::Keys),
                   pwAt = eeprom.entry(Entry::UserPasswords);
    // Place n's attributes are at attrAt + n − 1; place 32's byte is written below.
    const uint8_t used[] = {0x28, 0x40, 0x40, 0x0F};  // places 1 and 4 in use
    eeprom.write(attrAt, used, sizeof used);
    const uint8_t engineer = 0x81;
    eeprom.write(attrAt + 31u, &engineer, 1);
    const uint8_t key4[6] = {1, 2, 3, 4, 5, 6};
    // Keys take 6 bytes per place, so +18 is place 4.
    eeprom.write(keysAt + 18u, key4, 6);
    // Passwords take 3 bytes per place: +0 is place 1, +9 place 4, +93 place 32. The rows below
    // give what each of them reads as.
    const uint8_t pw1[3] = {0x12, 0x34, 0xFF}, pw4[3] = {0xBC, 0xFF, 0xFF}, pw32[3] = {0x98, 0x76, 0x54};
    eeprom.write(pwAt, pw1, 3);
    eeprom.write(pwAt + 9u, pw4, 3);
    eeprom.write(pwAt + 93u, pw32, 3);

    // Five stale entries show that the reading replaces the list.
    model.users.resize(5);
    ASSERT_TRUE(ReadUsersButton(port, choice, "1234", model, host));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(port.isOpen());
    ASSERT_EQ(model.users.size(), 3u);
    struct Row { int slot; int attributes; const char* password; int hasKey; };
    // The expected order is place 32 first, then places 1 and 4.
    const Row rows[] = {{32, 0x81, "987654", 0}, {1, 0x28, "1234", 0}, {4, 0x0F, "???", 1}};
    for (int i = 0; i < 3; ++i) {
        const auto& u = model.users[i];
        EXPECT_EQ(u.slot(), rows[i].slot);
        EXPECT_EQ(u.attributes(), rows[i].attributes);
        EXPECT_EQ(u.password(), rows[i].password);
        EXPECT_EQ(u.hasKey(), rows[i].hasKey);
    }
    // Key byte 5 is the last of place 4's six key bytes.
    EXPECT_EQ(model.users[2].keyByte(5), 6);

    // A wrong password: the list stays as it was.
    const auto before = model.users;
    // The login fails, so the list is kept and the port is closed again.
    EXPECT_FALSE(ReadUsersButton(port, choice, "0000", model, host));
    EXPECT_TRUE(host.has("TakeAccess: неверный пароль или ошибка доступа"));
    EXPECT_EQ(model.users, before);
    EXPECT_FALSE(port.isOpen());
}

TEST_F(VoiceFlows, KeyPollsAreSilentUntilAKeyComesAndStopWhenTheLinkIsLost) {
    ASSERT_EQ(OpenPort(port, choice, host), kPortOpen);
    DeviceLink link(port, host);
    std::array<uint8_t, 6> key{};
    // Without a key, every poll returns NoKey without a message.
    for (int i = 0; i < 51; ++i) ASSERT_EQ(PollKey(link, key), KeyPoll::NoKey);
    EXPECT_TRUE(host.messages.empty()) << "error 18 shows nothing";
    device().presentKey({9, 8, 7, 6, 5, 4});
    ASSERT_EQ(PollKey(link, key), KeyPoll::Key);
    EXPECT_EQ(key, (std::array<uint8_t, 6>{9, 8, 7, 6, 5, 4}));
    // Once the line is silent, a poll reports the link lost and shows the message.
    port.responder = nullptr;
    EXPECT_EQ(PollKey(link, key), KeyPoll::LinkLost);
    EXPECT_TRUE(host.has("Отсутствие связи с устройством"));
    ClosePort(port);
}

// Answers that are not what the command expects: the flows fail with a message and the model
// keeps what it had.
TEST_F(VoiceFlows, GarbageAnswersChangeNothing) {
    struct Case {
        const char* what;
        Bytes answer;
        bool playAccepted;  // PlayMessage uses no reply data
    };
    const Case cases[] = {
        {"noise", {0xFF, 0x13, 0x37, 0x00, 0x42, 0x17}, false},
        {"a reply of the wrong kind", frame::encode(frame::kReplyOk), false},
        {"a data reply too short", frame::encode(frame::kReplyData, {0}), true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Every write gets the same fixed answer.
        port.responder = [&](const Bytes&) { return FakePort::Reply{k.answer, 2, 0}; };
        port.writes.clear();
        Configuration before;
        before.users.resize(2);
        // The model starts from defaults with two users in each case.
        model = before;

        host.messages.clear();
        EXPECT_FALSE(ReadVoiceButton(port, choice, model, host));
        EXPECT_FALSE(host.messages.empty());
        EXPECT_FALSE(ReadUsersButton(port, choice, "1234", model, host));
        EXPECT_EQ(model.users, before.users);
        EXPECT_EQ(model.voiceCapacity, -1);

        ASSERT_EQ(OpenPort(port, choice, host), kPortOpen);
        DeviceLink link(port, host);
        ClockWaiter waiter(port.virtualClock);
        host.messages.clear();
        // Fails at the start, so no waiting happens and nothing is stored.
        EXPECT_EQ(RecordVoiceMessage(link, model, 1, "x", waiter), RecordOutcome::Failed);
        EXPECT_EQ(model.general.voiceMessageCount, 0);
        EXPECT_EQ(voice::lengthUnits(model, 1), 0);
        EXPECT_FALSE(host.messages.empty());
        EXPECT_EQ(waiter.waits, 0);
        const uint64_t stopAt = port.virtualClock.now + 1000;
        waiter.stopWhen = [&](uint64_t now) { return now >= stopAt; };
        // Only the short data reply is accepted for play, since play uses no reply data; only then
        // are stop bytes sent.
        EXPECT_EQ(PlayVoiceMessage(link, 1, waiter) == kTransactOk, k.playAccepted);
        EXPECT_EQ(stopBytesSent(), k.playAccepted);
        std::array<uint8_t, 6> key{};
        // No answer here yields a key.
        EXPECT_NE(PollKey(link, key), KeyPoll::Key);
        EXPECT_EQ(link.replyTimeout, kDefaultReplyTimeout);
        ClosePort(port);
    }
}

}  // namespace
}  // namespace orl
