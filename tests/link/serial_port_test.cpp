// The real serial line (Qt SerialPort) on a pseudo-terminal: opening by port number and by
// path, raw bytes both ways, read time-outs, and the command protocol against a scripted
// device on the other end.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "tests/link/qt_app.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "core/device/fake_port.h"
#include "core/device/protocol.h"
#include "port/serial_port.h"

using namespace orl;
using Bytes = std::vector<uint8_t>;

namespace {

// The far end of a pty pair.
class Pty {
public:
    // If any step of opening the master fails, path_ stays empty and ok() is false; ptsname gives
    // the slave's path, which SerialPort opens.
    Pty() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        path_ = ::ptsname(master_);
    }
    ~Pty() {
        if (master_ >= 0) ::close(master_);
    }
    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    int fd() const { return master_; }
    // A failed ASSERT here returns only from send, not from the test, but the failure is still
    // recorded.
    void send(const Bytes& b) { ASSERT_EQ(::write(master_, b.data(), b.size()), ssize_t(b.size())); }
    // Whatever arrives within `ms`.
    Bytes receive(std::size_t n, int ms = 1000) {
        Bytes out;
        while (out.size() < n) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, ms) <= 0) break;
            uint8_t buf[512];
            const ssize_t r = ::read(master_, buf, sizeof buf);
            if (r <= 0) break;
            out.insert(out.end(), buf, buf + r);
        }
        return out;
    }

private:
    int master_ = -1;
    std::string path_;
};

class SerialLink : public ::testing::Test {
protected:
    // Qt needs an application object before SerialPort is used; one is made for the whole suite.
    static void SetUpTestSuite() { app = e2e::ensureQtApplication(); }
    void SetUp() override { ASSERT_TRUE(pty.ok()) << "no pseudo-terminal"; }
    // Only the device is set, so the index and the baud rate keep their defaults.
    PortChoice onPty() const {
        PortChoice c;
        c.device = pty.path();
        return c;
    }
    static inline QCoreApplication* app = nullptr;
    Pty pty;
    SerialPort port;
    RecordingHost host;
};

}  // namespace

TEST_F(SerialLink, OpensAPtyByPathAndByPortNumber) {
    ASSERT_EQ(OpenPort(port, onPty(), host), kPortOpen) << (host.messages.empty() ? "" : host.messages[0].text);
    EXPECT_EQ(port.path(), pty.path());
    ClosePort(port);
    EXPECT_FALSE(port.isOpen());

    // With port 5 mapped, index 4 opens that mapping. The mapping is cleared afterwards with an
    // empty path, so later tests do not see it.
    SerialPort::mapPort(5, pty.path());
    PortChoice c;
    c.index = 4;
    ASSERT_EQ(OpenPort(port, c, host), kPortOpen);
    EXPECT_EQ(port.path(), pty.path());
    ClosePort(port);
    SerialPort::mapPort(5, "");

    ::setenv("ORLICON_COM6", pty.path().c_str(), 1);
    EXPECT_EQ(SerialPort::resolve("COM6"), pty.path());
    EXPECT_EQ(SerialPort::resolve("Com6"), pty.path());
    ::unsetenv("ORLICON_COM6");
    EXPECT_EQ(SerialPort::resolve("/dev/ttyXYZ"), "/dev/ttyXYZ");
    // None of these steps may report a message.
    EXPECT_TRUE(host.messages.empty());
}

// The port box names all eight entries with one search of the machine's ports; each entry
// must still be what resolving its own name gives: a mapping, the environment, or the n-th
// port found.
TEST(PortNumbers, AllEntriesAtOnceAgreeWithOneByOne) {
    // Port 2 comes from a mapping and port 7 from the environment; both are undone at the end, so
    // other tests are not affected.
    SerialPort::mapPort(2, "/dev/pts/4242");
    ::setenv("ORLICON_COM7", "/dev/ttyTest7", 1);
    const std::vector<std::string> all = SerialPort::resolveNumbered(8);
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(all[1], "/dev/pts/4242");
    EXPECT_EQ(all[6], "/dev/ttyTest7");
    const std::vector<std::string> found = SerialPort::discoveredPorts();
    // An unmapped COM1 with no environment variable is the first port found, or empty if none is
    // found.
    EXPECT_EQ(all[0], found.size() >= 1 ? found[0] : "");
    for (int n = 1; n <= 8; ++n) EXPECT_EQ(all[n - 1], SerialPort::resolve("COM" + std::to_string(n))) << n;
    SerialPort::mapPort(2, "");
    ::unsetenv("ORLICON_COM7");
    // Asking for zero entries gives an empty list.
    EXPECT_TRUE(SerialPort::resolveNumbered(0).empty());
}

TEST_F(SerialLink, EverySpeedOfTheSpeedBoxIsAccepted) {
    for (int baud : {2400, 4800, 9600, 19200, 28800, 38400, 57600, 115200}) {
        PortChoice c = onPty();
        c.baudRate = baud;
        EXPECT_EQ(OpenPort(port, c, host), kPortOpen) << baud;
    }
    EXPECT_TRUE(host.messages.empty()) << host.messages[0].text;
}

TEST_F(SerialLink, MissingPortsAreReportedByName) {
    // Both routes must fail the same way. Opening by index names the port COM8, while opening by
    // device names the path.
    SerialPort::mapPort(8, "/dev/orlicon-no-such-port");
    PortChoice c;
    c.index = 7;
    EXPECT_EQ(OpenPort(port, c, host), kPortCannotOpen);
    SerialPort::mapPort(8, "");
    c.device = "/dev/orlicon-no-such-port";
    EXPECT_EQ(OpenPort(port, c, host), kPortCannotOpen);
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0].text,
              "Не удаётся обнаружить COM8\nВозможно ресурс используется другой программой.");
    EXPECT_EQ(host.messages[1].text, "Не удаётся обнаружить /dev/orlicon-no-such-port\n"
                                     "Возможно ресурс используется другой программой.");
    EXPECT_FALSE(port.isOpen());
}

TEST_F(SerialLink, RawBytesBothWaysAndReadTimeouts) {
    ASSERT_EQ(OpenPort(port, onPty(), host), kPortOpen);
    // The bytes include CR, LF, XON 0x11, XOFF 0x13 and other control characters that a line not
    // in raw mode could change or act on.
    const Bytes raw{0x00, 0xFF, 0x0D, 0x0A, 0x03, 0x11, 0x13, 0x7F, 0x1A, 0x04};
    EXPECT_EQ(port.write(raw.data(), raw.size()), raw.size());
    EXPECT_EQ(pty.receive(raw.size()), raw) << "the line is raw: no byte is translated";

    pty.send(raw);
    Bytes in(raw.size());
    EXPECT_EQ(port.read(in.data(), in.size()), raw.size());
    EXPECT_EQ(in, raw);

    uint8_t buf[8];
    // Nothing is sent, so the read gives up at the total time-out with 0 bytes.
    EXPECT_EQ(port.read(buf, 3), 0u) << "silence ends with the total time-out";
    pty.send({0x00, 0x05});
    // Two of three bytes arrive and then nothing more, so the read returns 2 when the gap between
    // bytes runs out.
    EXPECT_EQ(port.read(buf, 3), 2u) << "half a header ends with the interval time-out";

    // The purge drops these three bytes before they are read.
    pty.send({1, 2, 3});
    port.purge(kPurgeAll);
    EXPECT_EQ(port.read(buf, 3), 0u) << "purged";
}

// Below about 10000 baud a byte takes longer than the 1 ms a byte of the command time-outs: a
// reply coming in at the line's pace is still read whole, and one that stops coming ends with
// the interval time-out.
TEST_F(SerialLink, SlowLineDeliversAWholeReadAtItsPace) {
    PortChoice c = onPty();
    c.baudRate = 4800;
    ASSERT_EQ(OpenPort(port, c, host), kPortOpen);
    // 120 bytes at 4800 baud need 250 ms; the total time-out of the read is 220 ms.
    Bytes sent(120);
    // i * 7 + 1 is cut to a byte: i = 40 gives 281, which becomes 25.
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = uint8_t(i * 7 + 1);
    // Sends the first `count` bytes at one byte per 10 bit times: 10,000,000 / 4800 = 2083 µs a
    // byte. The "1 +" sends the first byte at once; every 500 µs whatever is due goes out. 120
    // bytes take about 248 ms, and 30 take about 60 ms.
    const auto paced = [&](std::size_t count) {
        // The thread uses the fixture's pty and `sent` by reference, so each thread is joined
        // before the test goes on.
        return std::thread([this, &sent, count] {
            const auto t0 = std::chrono::steady_clock::now();
            const auto byteTime = std::chrono::microseconds(10'000'000 / 4800);
            std::size_t done = 0;
            while (done < count) {
                const auto due = std::min<std::size_t>(
                    count, 1 + (std::chrono::steady_clock::now() - t0) / byteTime);
                if (due > done) {
                    pty.send(Bytes(sent.begin() + long(done), sent.begin() + long(due)));
                    done = due;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    };
    Bytes in(sent.size());
    std::thread whole = paced(sent.size());
    // The whole 120 bytes come back even though they take longer than the 220 ms total time-out,
    // because bytes keep arriving.
    EXPECT_EQ(port.read(in.data(), in.size()), sent.size());
    whole.join();
    EXPECT_EQ(in, sent);

    std::thread stopping = paced(30);
    // After 30 bytes the line goes quiet, and the read ends at the interval time-out with those
    // 30.
    EXPECT_EQ(port.read(in.data(), in.size()), 30u);
    stopping.join();
}

// The whole protocol through the real line, against the scripted device on the pty's far end.
TEST_F(SerialLink, CommandProtocolOverThePty) {
    FakeKedr kedr;
    // Each byte is the low address byte XORed with the high one, so every block differs: 0x2001
    // gives 0x01 ^ 0x20 = 0x21.
    for (std::size_t i = 0; i < kedr.memory.size(); ++i) kedr.memory[i] = uint8_t(i ^ (i >> 8));
    std::atomic<bool> stop{false};
    // The 20 ms poll lets the thread see `stop` soon after it is set. Bytes build up in `buffer`
    // until a whole frame can be parsed.
    std::thread device([&] {
        Bytes buffer;
        while (!stop) {
            pollfd p{pty.fd(), POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            uint8_t chunk[512];
            const ssize_t r = ::read(pty.fd(), chunk, sizeof chunk);
            if (r <= 0) continue;
            buffer.insert(buffer.end(), chunk, chunk + r);
            for (;;) {
                auto parsed = frame::parse(buffer.data(), buffer.size());
                if (parsed.status == frame::ParseStatus::NeedMore) break;
                // On a bad header one byte is dropped and parsing starts again, so the device can
                // find the next frame start.
                if (parsed.status == frame::ParseStatus::BadHeader) {
                    buffer.erase(buffer.begin());
                    continue;
                }
                // A complete frame is parsed.used bytes long; it is taken off the buffer and
                // answered, and an empty answer sends nothing.
                Bytes request(buffer.begin(), buffer.begin() + parsed.used);
                buffer.erase(buffer.begin(), buffer.begin() + parsed.used);
                const Bytes reply = kedr.answer(request);
                if (!reply.empty()) pty.send(reply);
            }
        }
    });

    ASSERT_EQ(OpenPort(port, onPty(), host), kPortOpen);
    DeviceLink link(port, host);
    Configuration config;
    // Going by these checks, TakeAccess and LoadAddressTable return false when they succeed:
    // "1234" is accepted and "4321" returns true with the wrong-password message.
    EXPECT_FALSE(link.TakeAccess("1234"));
    EXPECT_FALSE(link.LoadAddressTable(config));
    EXPECT_EQ(config.addressTableAddress, kedr.addressTableAddress);

    Bytes out(450);
    // ReadMemory and WriteMemory return 0 on success, here for 450 bytes read from 0x2000 and 120
    // bytes written at 0x3000.
    EXPECT_EQ(link.ReadMemory(out.data(), 0x2000, out.size()), 0);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), kedr.memory.begin() + 0x2000));

    Bytes data(120, 0x5C);
    EXPECT_EQ(link.WriteMemory(0x3000, data.size(), data.data()), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), kedr.memory.begin() + 0x3000));

    EXPECT_TRUE(link.TakeAccess("4321"));
    EXPECT_TRUE(host.has("TakeAccess: неверный пароль или ошибка доступа"));
    // The device thread is stopped and joined before the port is closed, so it no longer reads the
    // master.
    stop = true;
    device.join();
    ClosePort(port);

    // No device on the line any more: the command gives up with the no-connection message.
    ASSERT_EQ(OpenPort(port, onPty(), host), kPortOpen);
    host.messages.clear();
    // With no device answering, Restart must return kTransactNoLink and report exactly one
    // message.
    EXPECT_EQ(Restart(link), kTransactNoLink);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Отсутствие связи с устройством");
}
