// Never success with wrong data: the link on a faulty line (virtual clock). A damaged answer is
// not retried into its own tail, bytes nobody asked for are thrown away, an answer that cannot
// be the request's is asked again; after anything went wrong, programming reads back and
// rewrites what the device does not hold, and reading reads again until two readings agree.
// On a clean line none of that costs a single extra request.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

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

std::optional<frame::Decoded> decoded(const Bytes& request) { return frame::decode(request); }

bool isCommand(const Bytes& request, uint8_t command) {
    auto f = decoded(request);
    return f && f->code == command;
}

unsigned addressOf(const frame::Decoded& f) { return unsigned(f.data[0] << 8 | f.data[1]); }

using testing_image::errorsOf;

struct LinkIntegrity : testing_image::FakeDeviceFixture {
    std::size_t count(uint8_t command) const {
        return std::count_if(kedr.requests.begin(), kedr.requests.end(),
                             [&](const Bytes& r) { return isCommand(r, command); });
    }
    // Answers the n-th request of `command` (1-based) with `bytes` instead of its answer.
    void spoilOnce(uint8_t command, int n, Bytes bytes) {
        kedr.tamper = [=, seen = 0](const Bytes& request, const Bytes& reply) mutable {
            return isCommand(request, command) && ++seen == n ? bytes : reply;
        };
    }
    // Programs `model` on a clean copy of this device and returns the memory it leaves.
    std::array<uint8_t, 0x8000> cleanlyProgrammed(Configuration model, const ProgrammingMoment& when) {
        FakeKedr clean = kedr;
        clean.tamper = nullptr;
        FakePort line(clean.responder());
        RecordingHost host;
        DeviceSession s = session();
        EXPECT_EQ(OpenPort(line, s.port, host), kPortOpen);
        DeviceLink link(line, host);
        EXPECT_FALSE(link.TakeAccess(s.password));
        EXPECT_TRUE(ProgramDevice(link, model, s, when));
        return clean.memory;
    }
};

const ProgrammingMoment kWhen{2026, 5, 6, 7, 8};
const Bytes kGarbage{0x13, 0x37, 0x42};

// Protocol level: each fault once, then the command goes through with the right answer.
TEST_F(LinkIntegrity, FaultsOnceAreRecoveredAndCounted) {
    for (std::size_t i = 0; i < kedr.memory.size(); ++i) kedr.memory[i] = uint8_t(i * 13 + 5);
    const struct {
        const char* what;
        std::function<void()> spoil;
        std::size_t requests;  // ReadEEPROM requests for the piece
    } cases[] = {
        // The first byte of a long answer is damaged while the rest is still coming in, a
        // byte a millisecond: asked again at once, the new try would read that tail as its
        // header, five times over.
        {"damaged head of a slow answer",
         [&] {
             port.responder = [&, first = true](const Bytes& written) mutable {
                 FakePort::Reply r{kedr.answer(written), 2, 1};
                 if (first && !r.bytes.empty()) r.bytes[0] ^= 0x40;
                 first = false;
                 return r;
             };
         },
         2},
        // Left from an earlier exchange: thrown away before the request goes out.
        {"bytes waiting before the request",
         [&] { port.inject(frame::encode(frame::kReplyEeprom, Bytes(201, 0xEE))); }, 1},
        // An answer to another request: of another kind, another length, an error reply that
        // names another command.
        {"answer of another kind", [&] { spoilOnce(frame::kReadEeprom, 1, frame::encode(0x85)); }, 2},
        {"answer of another length",
         [&] { spoilOnce(frame::kReadEeprom, 1, frame::encode(0xA1, Bytes(51, 0))); }, 2},
        {"error reply of another command",
         [&] { spoilOnce(frame::kReadEeprom, 1, frame::encode(0x86, {0x23, 16})); }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kedr.tamper = nullptr;
        port.responder = kedr.responder();
        RecordingHost host;
        ASSERT_EQ(OpenPort(port, {}, host), kPortOpen);
        DeviceLink link(port, host);
        c.spoil();
        kedr.requests.clear();
        Bytes out(200);
        ASSERT_EQ(link.ReadMemory(out.data(), 0x0300, out.size()), 0) << errorsOf(host).front();
        EXPECT_TRUE(std::equal(out.begin(), out.end(), kedr.memory.begin() + 0x0300));
        EXPECT_EQ(count(frame::kReadEeprom), c.requests);
        EXPECT_TRUE(host.messages.empty());
        EXPECT_GE(link.irregularities(), 1u);
        ClosePort(port);
    }
}

// An answer of another kind on every try still ends in the message, after five tries.
TEST_F(LinkIntegrity, ForeignAnswersEveryTimeEndInTheWrongReplyMessage) {
    kedr.tamper = [](const Bytes& request, const Bytes& reply) {
        return isCommand(request, frame::kRestart) ? frame::encode(0x86, {0x22, 16}) : reply;
    };
    RecordingHost host;
    ASSERT_EQ(OpenPort(port, {}, host), kPortOpen);
    DeviceLink link(port, host);
    EXPECT_EQ(Restart(link), kTransactDeviceError);
    EXPECT_EQ(count(frame::kRestart), 5u);
    EXPECT_EQ(errorsOf(host), std::vector<std::string>{"Ошибка: получен неверный ответ"});
}

TEST_F(LinkIntegrity, CleanLineCostsNothingExtra) {
    Configuration written = e2e::FullModel(catalogue);
    RecordingHost host;
    DeviceSession s = session();
    ASSERT_TRUE(ProgramButton(port, written, s, host));
    // Nothing is read once the writing began.
    const auto firstWrite = std::find_if(kedr.requests.begin(), kedr.requests.end(),
                                         [](const Bytes& r) { return isCommand(r, frame::kWriteEeprom); });
    EXPECT_TRUE(std::none_of(firstWrite, kedr.requests.end(),
                             [](const Bytes& r) { return isCommand(r, frame::kReadEeprom); }));

    kedr.requests.clear();
    Configuration back = fresh();
    DeviceSession r = session();
    ASSERT_TRUE(ReadButton(port, back, catalogue, r, host));
    const AreaRange area = ConfigurationArea(AddressTable::fromBytes(kedr.memory.data() + kTableAt));
    // The address table, the identification, then the area once.
    EXPECT_EQ(count(frame::kReadEeprom), 2 + (area.length + 199) / 200);
    EXPECT_EQ(port.pending(), 0u);
}

// The device said "done" to a write it never carried out (its error 2 lost behind an older
// answer). One retry elsewhere on the way is enough to have everything read back: the missing
// piece is written again, between the write-in-progress byte set and cleared.
TEST_F(LinkIntegrity, ProgrammingAfterTroubleReadsBackAndRewritesWhatIsMissing) {
    const Configuration model = e2e::FullModel(catalogue);
    const auto expected = cleanlyProgrammed(model, kWhen);
    unsigned skipped = 0;
    port.responder = [&, writes = 0, takeAccess = 0](const Bytes& written) mutable {
        FakePort::Reply r{{}, kedr.replyDelayMs, 0};
        auto f = decoded(written);
        if (f && f->code == frame::kTakeAccess && ++takeAccess == 1) {
            r.bytes = kGarbage;  // one damaged answer: the link has seen trouble
        } else if (f && f->code == frame::kWriteEeprom && ++writes == 6) {
            skipped = addressOf(*f);
            r.bytes = frame::encode(frame::kReplyOk);  // "done", and nothing stored
        } else {
            r.bytes = kedr.answer(written);
        }
        return r;
    };
    RecordingHost host;
    DeviceSession s = session();
    ASSERT_EQ(OpenPort(port, s.port, host), kPortOpen);
    DeviceLink link(port, host);
    ASSERT_FALSE(link.TakeAccess(s.password));
    Configuration c = model;
    ASSERT_TRUE(ProgramDevice(link, c, s, kWhen)) << errorsOf(host).front();
    EXPECT_EQ(errorsOf(host), std::vector<std::string>{});
    ASSERT_NE(skipped, 0u);
    EXPECT_TRUE(kedr.memory == expected) << "the device does not hold the programming";

    // The rewrite: the write-in-progress byte, the missing piece, the byte cleared.
    std::vector<std::pair<unsigned, std::size_t>> tail;
    for (const auto& r : kedr.requests)
        if (auto f = decoded(r); f && f->code == frame::kWriteEeprom) tail.push_back({addressOf(*f), f->data[2]});
    ASSERT_GE(tail.size(), 3u);
    EXPECT_EQ(tail[tail.size() - 3], (std::pair<unsigned, std::size_t>{kTableAt - 1u, 1}));
    EXPECT_EQ(tail[tail.size() - 2].first, skipped);
    EXPECT_EQ(tail.back(), (std::pair<unsigned, std::size_t>{kTableAt - 1u, 1}));
    EXPECT_EQ(kedr.memory[kTableAt - 1], 0);
}

// --verify reads back even on a clean line; a range the device never keeps ends in the
// read-back's message after the rewrites are used up, and without the success message.
TEST_F(LinkIntegrity, VerifyRepairsOrReportsWhatTheDeviceDoesNotKeep) {
    const Configuration model = e2e::FullModel(catalogue);
    const auto expected = cleanlyProgrammed(model, kWhen);
    for (const bool forever : {false, true}) {
        SCOPED_TRACE(forever ? "never kept" : "lost once");
        kedr.memory = FakeKedr().memory;
        std::copy(layout.bytes.begin(), layout.bytes.end(), kedr.memory.begin() + kTableAt);
        kedr.memory[kTableAt - 1] = 0;
        kedr.memory[layout.entry(Entry::Identification)] = 0x11;
        kedr.memory[layout.entry(Entry::Identification) + 1] = 9;
        // The fourth write is answered and not stored; when `forever`, so is every later write
        // to the same address.
        port.responder = [&, writes = 0, lost = -1](const Bytes& written) mutable {
            auto f = decoded(written);
            if (f && f->code == frame::kWriteEeprom) {
                const int at = int(addressOf(*f));
                if (++writes == 4 || (forever && at == lost)) {
                    lost = at;
                    return FakePort::Reply{frame::encode(frame::kReplyOk), kedr.replyDelayMs, 0};
                }
            }
            return FakePort::Reply{kedr.answer(written), kedr.replyDelayMs, 0};
        };
        RecordingHost host;
        DeviceSession s = session();
        s.verify = true;
        ASSERT_EQ(OpenPort(port, s.port, host), kPortOpen);
        DeviceLink link(port, host);
        ASSERT_FALSE(link.TakeAccess(s.password));
        Configuration c = model;
        const bool ok = ProgramDevice(link, c, s, kWhen);
        EXPECT_EQ(link.irregularities(), 0u);
        if (!forever) {
            EXPECT_TRUE(ok) << errorsOf(host).front();
            EXPECT_TRUE(kedr.memory == expected);
        } else {
            EXPECT_FALSE(ok);
            ASSERT_EQ(errorsOf(host).size(), 1u);
            EXPECT_EQ(errorsOf(host)[0].rfind("Проверка записи: по адресу 0x", 0), 0u) << errorsOf(host)[0];
            EXPECT_FALSE(host.has("Устройство запрограммированно"));
        }
        ClosePort(port);
    }
}

// After trouble, a piece answered with another piece's bytes (the late answer of another
// request, same length) is read again until two readings agree; a piece that never reads the
// same twice fails the reading, which leaves the default configuration.
TEST_F(LinkIntegrity, ReadingAfterTroubleReadsAgainUntilTwoReadingsAgree) {
    Configuration written = e2e::FullModel(catalogue);
    {
        RecordingHost host;
        DeviceSession s = session();
        ASSERT_TRUE(ProgramButton(port, written, s, host));
    }
    const AreaRange area = ConfigurationArea(AddressTable::fromBytes(kedr.memory.data() + kTableAt));
    ASSERT_GE(area.length, 400u);
    for (const bool wandering : {false, true}) {
        SCOPED_TRACE(wandering ? "never the same twice" : "misplaced once");
        kedr.requests.clear();
        port.responder = [&, first = true, addressTable = 0, reads = 0](const Bytes& w) mutable {
            FakePort::Reply r{kedr.answer(w), kedr.replyDelayMs, 0};
            auto f = decoded(w);
            if (f && f->code == frame::kAddressTable && ++addressTable == 1) r.bytes = kGarbage;
            if (f && f->code == frame::kReadEeprom && addressOf(*f) == area.start + 200u &&
                (first || wandering)) {
                first = false;
                // The bytes of the piece before it, or ever new ones.
                Bytes data{200};
                for (int i = 0; i < 200; ++i)
                    data.push_back(wandering ? uint8_t(++reads) : kedr.memory[area.start + i]);
                r.bytes = frame::encode(frame::kReplyEeprom, data);
            }
            return r;
        };
        Configuration back = fresh();
        DeviceSession s = session();
        RecordingHost host;
        const bool ok = ReadButton(port, back, catalogue, s, host);
        if (!wandering) {
            ASSERT_TRUE(ok) << errorsOf(host).front();
            e2e::expectSameDeviceData(written, back);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(errorsOf(host), std::vector<std::string>{"Ошибка: получен неверный ответ"});
            EXPECT_TRUE(back.destinations.empty()) << "the default configuration";
        }
    }
}

}  // namespace
}  // namespace orl
