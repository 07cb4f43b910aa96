// The port connection: one serial line to the device, the modem or the bootloader.
//
// `Port` is the link layer: open the device exclusively, set the line (8N1, no flow control,
// DTR and RTS off), time-outs with the meaning of the classic COMMTIMEOUTS, purge, write, read,
// and the CTS modem status. The real implementation is SerialPort (port/, Qt SerialPort); tests
// use FakePort (core/device/fake_port.h).
//
// `OpenPort` / `SetPortTimeouts` / `ClosePort` are the operations every user of the line goes
// through; they report failures to the Host with the program's own messages.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <thread>

#include "core/app/messages.h"

namespace orl {

// Time as the link sees it (GetTickCount / Sleep). Tests use a virtual clock so that time-outs
// pass instantly.
class Clock {
public:
    virtual ~Clock() = default;
    virtual uint64_t nowMs() = 0;
    virtual void sleepMs(uint32_t ms) = 0;
};

class SystemClock : public Clock {
public:
    uint64_t nowMs() override {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    }
    void sleepMs(uint32_t ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};
Clock& systemClock();

// Read and write time-outs in milliseconds.
//   A read of n bytes returns when n bytes arrived, or when readTotalMultiplier * n +
//   readTotalConstant ms have passed since the read began, or when more than readInterval ms
//   pass between two bytes after the first one. Zero parts are not applied; a read with no
//   time-out at all (everything 0) waits until n bytes arrived.
//   A write is bounded by writeTotalMultiplier * n + writeTotalConstant (0 = unbounded).
struct PortTimeouts {
    uint32_t readInterval = 0;
    uint32_t readTotalMultiplier = 0;
    uint32_t readTotalConstant = 0;
    uint32_t writeTotalMultiplier = 0;
    uint32_t writeTotalConstant = 0;
    bool operator==(const PortTimeouts&) const = default;
};

// Set by OpenPort, used by the device commands: a read of n bytes takes at most n + 100 ms, or
// ends earlier when 100 ms pass between two bytes.
constexpr PortTimeouts kCommandTimeouts{100, 1, 100, 1, 1};
// The modem terminal: a read of n bytes takes at most n ms.
constexpr PortTimeouts kTerminalTimeouts{0, 1, 0, 0, 0};
// The read interval at its maximum with both read totals 0: a read returns at once with what
// has arrived (the firmware loader polls the line this way).
constexpr uint32_t kReadReturnsAtOnce = 0xFFFFFFFFu;
inline bool readsReturnAtOnce(const PortTimeouts& t) {
    return t.readInterval == kReadReturnsAtOnce && t.readTotalMultiplier == 0 &&
           t.readTotalConstant == 0;
}

// Purge flags (they may be combined).
enum PurgeFlags : unsigned {
    kPurgeTxAbort = 1,
    kPurgeRxAbort = 2,
    kPurgeTxClear = 4,
    kPurgeRxClear = 8,
    kPurgeAll = 15,
};

// The line: the speed; always 8 data bits, no parity, one stop bit, no hardware flow control,
// DTR and RTS off.
struct LineSettings {
    int baudRate = 115200;
    bool operator==(const LineSettings&) const = default;
};

// Why an open failed; the detail text goes after the standard message.
enum class OpenFailure { None, NotFound, AccessDenied, Other };

class Port {
public:
    virtual ~Port() = default;

    // Opens `name` exclusively: "COM1" ... "COM8" (the port choice) or a device path.
    // On failure returns false, and sets `why` and, when there is something useful to say
    // (such as missing access rights), `detail`.
    virtual bool open(const std::string& name, OpenFailure& why, std::string& detail) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    // Whether the line's current state can be read (the driver answers).
    virtual bool readLineState() = 0;
    // Sets the line; false when the driver refuses.
    virtual bool setLine(const LineSettings& line) = 0;
    virtual void setTimeouts(const PortTimeouts& t) = 0;
    virtual void purge(unsigned flags) = 0;
    // Writes n bytes; returns how many were written within the write time-out.
    virtual std::size_t write(const uint8_t* data, std::size_t n) = 0;
    // Reads up to n bytes within the read time-outs; returns how many arrived.
    virtual std::size_t read(uint8_t* data, std::size_t n) = 0;
    // The CTS modem line (clear to send) is on.
    virtual bool ctsOn() = 0;
    // The pause before a reply is read: up to `ms`, over as soon as incoming bytes are there.
    // A line that cannot tell simply lets the time pass.
    virtual void waitForInput(uint32_t ms) { clock().sleepMs(ms); }
    // Bytes that have arrived and were not read yet, found without waiting. A line that cannot
    // tell says 0.
    virtual std::size_t pendingInput() { return 0; }
    // The time base of this line's time-outs and pauses.
    virtual Clock& clock() { return systemClock(); }

    // Run by ClosePort every time it is called (the window enables its page control again).
    std::function<void()> afterClose;
};

// Which port the user chose and at what speed.
struct PortChoice {
    int index = 0;            // 0..7 = "Com1" ... "Com8"
    int baudRate = 115200;    // the speed box
    bool loaderShown = false; // the firmware loader forces 115200
    std::string device;       // a device path that overrides the index (command line, tests)
};

// "COM1" ... "COM8" for index 0..7, or the device path when one is given.
std::string portDeviceName(const PortChoice& choice);

// Results of OpenPort.
constexpr int kPortOpen = 0;
constexpr int kPortCannotOpen = 1;
constexpr int kPortCannotReadState = 2;
constexpr int kPortCannotSetState = 3;

// Closes a connection left open, opens and configures the chosen port, purges it and sets the
// command time-outs. Every failure is reported to `host`; the port is closed afterwards.
int OpenPort(Port& port, const PortChoice& choice, Host& host);
void SetPortTimeouts(Port& port, uint32_t readInterval, uint32_t readTotalMultiplier,
                     uint32_t readTotalConstant, uint32_t writeTotalMultiplier,
                     uint32_t writeTotalConstant);
// Closes the port if it is open (safe when it is not) and runs port.afterClose. Returns 0.
int ClosePort(Port& port);

// A port that writes every byte sent and received, with a time stamp, in hex to a stream
// (orlicon-cli --trace FILE). All calls go through to the wrapped port.
class TracePort : public Port {
public:
    TracePort(Port& inner, std::ostream& out);
    bool open(const std::string& name, OpenFailure& why, std::string& detail) override;
    bool isOpen() const override;
    void close() override;
    bool readLineState() override;
    bool setLine(const LineSettings& line) override;
    void setTimeouts(const PortTimeouts& t) override;
    void purge(unsigned flags) override;
    std::size_t write(const uint8_t* data, std::size_t n) override;
    std::size_t read(uint8_t* data, std::size_t n) override;
    bool ctsOn() override;
    void waitForInput(uint32_t ms) override;
    std::size_t pendingInput() override;
    Clock& clock() override;

private:
    void stamp();
    void note(const std::string& text);
    void dump(const char* tag, const uint8_t* data, std::size_t n);
    Port& inner_;
    std::ostream& out_;
    uint64_t start_;
};

}  // namespace orl
