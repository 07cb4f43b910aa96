// The port connection: OpenPort / ClosePort messages and results, the fake line's time-outs,
// and the byte trace.
#include <gtest/gtest.h>

#include <sstream>

#include "core/device/fake_port.h"
#include "core/device/protocol.h"

using namespace orl;
using Bytes = std::vector<uint8_t>;

namespace {
// Two failures after the open itself, reading the line state and setting it, both report this
// text; only their result codes tell them apart.
const std::string kConfigError = "Ошибка в конфигурирование COM - порта!";
}

TEST(ProtocolPort, OpenConfiguresLineAndCommandTimeouts) {
    FakePort port;
    RecordingHost host;
    PortChoice choice;
    choice.index = 2;
    choice.baudRate = 9600;
    // The zero-based index names the port, so index 2 opens COM3.
    ASSERT_EQ(OpenPort(port, choice, host), kPortOpen);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.openedName, "COM3");
    EXPECT_EQ(port.line.baudRate, 9600);
    // The fake records the time-outs it is given; the read test below shows these command
    // time-outs give n × 1 + 100 ms for an n-byte read.
    EXPECT_EQ(port.timeouts, (PortTimeouts{100, 1, 100, 1, 1}));
    ASSERT_FALSE(port.purges.empty());
    // Opening clears both directions of the line, so bytes left from an earlier session cannot be
    // read as a reply.
    EXPECT_EQ(port.purges.back(), unsigned(kPurgeTxClear | kPurgeRxClear));

    choice.loaderShown = true;
    choice.baudRate = 2400;
    ASSERT_EQ(OpenPort(port, choice, host), kPortOpen);
    // The loader flag overrides the chosen rate only while it is set; reopening without it goes
    // back to the chosen 2400.
    EXPECT_EQ(port.line.baudRate, 115200) << "the loader always runs at 115200";
    choice.loaderShown = false;
    ASSERT_EQ(OpenPort(port, choice, host), kPortOpen);
    EXPECT_EQ(port.line.baudRate, 2400);
}

TEST(ProtocolPort, FailuresReportAndLeaveThePortClosed) {
    struct Case {
        const char* what;
        bool failOpen, failRead, failSet;
        std::string detail;
        int result;
        std::string text;
    };
    const std::string missing =
        "Не удаётся обнаружить COM8\nВозможно ресурс используется другой программой.";
    // Index 7 names COM8. An open failure's detail, when it is not empty, follows the missing-port
    // text on a new line.
    const Case cases[] = {
        {"no such port", true, false, false, "", kPortCannotOpen, missing},
        {"no access", true, false, false, "Нет доступа к /dev/ttyUSB0", kPortCannotOpen,
         missing + "\nНет доступа к /dev/ttyUSB0"},
        {"state unreadable", false, true, false, "", kPortCannotReadState, kConfigError},
        {"state refused", false, false, true, "", kPortCannotSetState, kConfigError},
    };
    for (const auto& c : cases) {
        FakePort port;
        port.failOpen = c.failOpen;
        port.openDetail = c.detail;
        port.failReadState = c.failRead;
        port.failSetLine = c.failSet;
        RecordingHost host;
        PortChoice choice;
        choice.index = 7;
        EXPECT_EQ(OpenPort(port, choice, host), c.result) << c.what;
        ASSERT_EQ(host.messages.size(), 1u) << c.what;
        EXPECT_EQ(host.messages[0], (Message{MessageKind::Error, "Ошибка", c.text})) << c.what;
        // Every failure leaves exactly one error message and a closed port, also when the open
        // itself had succeeded before the line state failed.
        EXPECT_FALSE(port.isOpen()) << c.what;
    }
}

TEST(ProtocolPort, ClosePortAlwaysRunsTheAfterCloseHook) {
    FakePort port;
    RecordingHost host;
    int enabled = 0;
    port.afterClose = [&] { ++enabled; };
    EXPECT_EQ(ClosePort(port), 0) << "safe with no connection";
    EXPECT_EQ(enabled, 1);
    ASSERT_EQ(OpenPort(port, {}, host), kPortOpen);
    // OpenPort runs the close step before opening, so the hook fires here even though nothing was
    // open yet.
    EXPECT_EQ(enabled, 2) << "opening closes a connection left open first";
    ASSERT_EQ(OpenPort(port, {}, host), kPortOpen);
    EXPECT_EQ(port.openCount, 2);
    ClosePort(port);
    EXPECT_FALSE(port.isOpen());
}

TEST(ProtocolPort, DevicePathOverridesThePortNumber) {
    PortChoice choice;
    choice.index = 4;
    EXPECT_EQ(portDeviceName(choice), "COM5");
    choice.device = "/dev/pts/7";
    // A non-empty device path takes precedence over the index.
    EXPECT_EQ(portDeviceName(choice), "/dev/pts/7");
}

// Reads end on the total time-out, on the interval time-out after the first byte, or when all
// bytes are there.
TEST(ProtocolPort, FakeLineFollowsReadTimeouts) {
    FakePort port;
    OpenFailure why;
    std::string detail;
    ASSERT_TRUE(port.open("COM1", why, detail));
    port.setTimeouts(kCommandTimeouts);
    uint8_t buf[16];

    // The fake advances a virtual clock instead of sleeping, so the elapsed times below are exact.
    uint64_t t0 = port.virtualClock.now;
    // With nothing on the line the read waits out the whole total time-out, 3 × 1 + 100 = 103 ms,
    // and returns 0.
    EXPECT_EQ(port.read(buf, 3), 0u);
    EXPECT_EQ(port.virtualClock.now - t0, 103u) << "n x 1 + 100 ms";

    // inject takes the bytes, the delay to the first one and the gap between them: here they
    // arrive at 10, 40, 70 and 100 ms, and the read ends when the fourth lands.
    port.inject({1, 2, 3, 4}, 10, 30);  // bytes 30 ms apart: within the interval
    t0 = port.virtualClock.now;
    EXPECT_EQ(port.read(buf, 4), 4u);
    EXPECT_EQ(port.virtualClock.now - t0, 100u);

    // These bytes arrive at 10, 60, 110 and 160 ms; the total time-out of 4 × 1 + 100 = 104 ms
    // ends the read holding two of them.
    port.inject({1, 2, 3, 4}, 10, 50);  // the last bytes come after the total time-out
    t0 = port.virtualClock.now;
    EXPECT_EQ(port.read(buf, 4), 2u);
    EXPECT_EQ(port.virtualClock.now - t0, 104u);
    // Moving the clock past every injected byte between two purges lets the next case start on an
    // empty line.
    port.purge(kPurgeAll);
    port.virtualClock.now += 1000;
    port.purge(kPurgeAll);

    port.inject({1, 2}, 0, 150);  // the second byte comes too late for the interval time-out
    // The first byte arrives at once; the 150 ms gap ends the read on the interval time-out, and
    // the second byte stays queued.
    EXPECT_EQ(port.read(buf, 2), 1u);
    EXPECT_EQ(port.read(buf, 2), 1u) << "the late byte is read by the next read";

    port.setTimeouts(kTerminalTimeouts);
    t0 = port.virtualClock.now;
    EXPECT_EQ(port.read(buf, 10), 0u);
    // Terminal time-outs allow an empty read only 10 ms.
    EXPECT_EQ(port.virtualClock.now - t0, 10u);
}

TEST(ProtocolPort, TraceLogsEveryByteInHex) {
    FakeKedr kedr;
    FakePort inner(kedr.responder());
    std::ostringstream log;
    // TracePort passes each call on to the inner port and logs opens, writes and reads with their
    // bytes in hex.
    TracePort port(inner, log);
    RecordingHost host;
    ASSERT_EQ(OpenPort(port, {}, host), kPortOpen);
    DeviceLink link(port, host);
    link.ModemMode();
    // TakeAccess returns false when access is granted, and the fake device accepts "1234".
    ASSERT_FALSE(link.TakeAccess("1234"));
    const std::string text = log.str();
    EXPECT_NE(text.find("open COM1"), std::string::npos) << text;
    EXPECT_NE(text.find("TX 00 01 FE 2F 01 2E"), std::string::npos) << text;
    EXPECT_NE(text.find("TX 00 05 FA 20 1F 12 34 FF"), std::string::npos) << text;
    // A read line shows the bytes received over the bytes asked for; here that is the reply's
    // 3-byte header.
    EXPECT_NE(text.find("RX 3/3 00 01 FE"), std::string::npos) << text;
}
