// An in-process serial line for tests, on a virtual clock.
//
// Whatever the program writes goes to a responder, which answers with bytes that "arrive" after
// a delay (and with gaps between them, if wanted); reads follow the port's time-outs against the
// virtual clock, so a silent device costs no real time. FakeKedr is a small scripted device
// (configuration memory, password, address table) that answers the command protocol.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/device/port.h"

namespace orl {

class VirtualClock : public Clock {
public:
    uint64_t nowMs() override { return now; }
    void sleepMs(uint32_t ms) override { now += ms; }
    uint64_t now = 1000;
};

class FakePort : public Port {
public:
    // What the far end sends back after one write.
    struct Reply {
        std::vector<uint8_t> bytes;
        uint32_t delayMs = 0;  // until the first byte arrives
        uint32_t gapMs = 0;    // between two following bytes
    };
    using Responder = std::function<Reply(const std::vector<uint8_t>& written)>;

    FakePort() = default;
    explicit FakePort(Responder r) : responder(std::move(r)) {}

    Responder responder;  // none: the far end stays silent

    // Failure switches for OpenPort.
    bool failOpen = false;
    OpenFailure openFailure = OpenFailure::NotFound;
    std::string openDetail;
    bool failReadState = false;
    bool failSetLine = false;

    // What happened.
    std::string openedName;
    int openCount = 0;
    LineSettings line;
    PortTimeouts timeouts;
    std::vector<unsigned> purges;
    std::vector<std::vector<uint8_t>> writes;  // one entry per write call
    bool cts = true;
    VirtualClock virtualClock;

    // Bytes that arrive at `delayMs` from now without a write (the far end speaks first).
    void inject(const std::vector<uint8_t>& bytes, uint32_t delayMs = 0, uint32_t gapMs = 0);
    // Bytes that arrived and were not read yet.
    std::size_t pending() const;

    bool open(const std::string& name, OpenFailure& why, std::string& detail) override;
    bool isOpen() const override { return open_; }
    void close() override { open_ = false; }
    bool readLineState() override { return !failReadState; }
    bool setLine(const LineSettings& l) override;
    void setTimeouts(const PortTimeouts& t) override { timeouts = t; }
    void purge(unsigned flags) override;
    std::size_t write(const uint8_t* data, std::size_t n) override;
    std::size_t read(uint8_t* data, std::size_t n) override;
    bool ctsOn() override { return cts; }
    std::size_t pendingInput() override { return pending(); }
    Clock& clock() override { return virtualClock; }

private:
    struct Incoming {
        uint64_t at;
        uint8_t byte;
    };
    std::deque<Incoming> incoming_;  // in arrival order
    bool open_ = false;
};

// A scripted КЕДР: 0x8000 bytes of configuration memory and the commands the configurator uses.
class FakeKedr {
public:
    FakeKedr();

    std::array<uint8_t, 0x8000> memory{};
    std::string password = "1234";  // the engineer password it accepts
    uint16_t addressTableAddress = 0x0100;
    std::array<uint8_t, 6> key{};   // the key held to the reader
    bool keyPresent = false;
    uint32_t replyDelayMs = 5;       // from the request to the first reply byte

    // Hooks to spoil answers: given the request and the normal reply frame, return the bytes
    // to send instead (or the same).
    std::function<std::vector<uint8_t>(const std::vector<uint8_t>& request,
                                       const std::vector<uint8_t>& reply)>
        tamper;

    std::vector<std::vector<uint8_t>> requests;  // every request frame received
    bool restarted = false;
    bool modemMode = false;

    // The answer to one request frame (empty: no answer).
    std::vector<uint8_t> answer(const std::vector<uint8_t>& request);
    // A responder for FakePort.
    FakePort::Responder responder();

    // The address table (43 little-endian entries) at addressTableAddress.
    void setEntry(int k, uint16_t address);
    uint16_t entry(int k) const;
};

}  // namespace orl
