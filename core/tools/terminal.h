// The modem terminal: what the screen shows of the received bytes, the keys waiting to be sent,
// the capture file with its markers, and one turn of the receive loop over a Port.
//
// The window and orlicon-cli terminal share these; the window runs the loop on a thread of its
// own and hands the bytes and CTS changes to the window thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "core/device/port.h"

namespace orl::terminal {

constexpr std::size_t kReceivePiece = 1000;  // bytes handed over at most at a time
constexpr std::size_t kKeyQueueSize = 1000;  // typed keys waiting at most

// The screen text of received bytes: every LF dropped, every CR shown as CR LF.
std::string screenText(const uint8_t* bytes, std::size_t n);

// The frame that switches the device's line to its modem's AT commands (no answer follows).
std::vector<uint8_t> modemModeFrame();

// Typed keys on their way to the line; filled by the window thread, drained by the receive loop.
class KeyQueue {
public:
    // false when the queue is full (the key is dropped).
    bool push(uint8_t key);
    // Appends as many of `bytes` as there is room for; returns how many.
    std::size_t pushSome(const uint8_t* bytes, std::size_t n);
    std::vector<uint8_t> take();
    // Bytes that could not be written go back to the front.
    void putBack(const uint8_t* bytes, std::size_t n);
    std::size_t size() const;
    std::size_t room() const { return kKeyQueueSize - size(); }

private:
    mutable std::mutex mutex_;
    std::vector<uint8_t> keys_;
};

// The capture file: the bytes exactly as received, between markers with the date and time
// (given as the system formats them).
class Capture {
public:
    enum class Mode { Replace, Append };
    ~Capture();
    // Opens the file and writes "\n[Capture: date time]\n". false when it cannot be opened or
    // is no regular file (a directory, FIFO, device node or socket).
    bool start(const std::string& path, Mode mode, const std::string& date, const std::string& time);
    void write(const uint8_t* bytes, std::size_t n);
    // "\n[Cts On: time]\n" or "\n[Cts Off: time]\n".
    void cts(bool on, const std::string& time);
    // Writes "\n[End: date time]\n" and closes the file.
    void stop(const std::string& date, const std::string& time);
    bool active() const { return file_ != nullptr; }

private:
    void text(const std::string& s);
    std::FILE* file_ = nullptr;
};

// Where one turn of the loop puts what happened.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void received(const uint8_t* bytes, std::size_t n) = 0;
    virtual void ctsChanged(bool on) = 0;
};

// One turn: read what has come (in pieces of at most 1000 bytes), send the queued keys, look at
// CTS. The line must be open with the terminal's time-outs.
class Link {
public:
    Link(Port& port, KeyQueue& keys) : port_(port), keys_(keys) {}
    // Returns the number of bytes received.
    std::size_t turn(Sink& sink);
    bool cts() const { return cts_; }

private:
    Port& port_;
    KeyQueue& keys_;
    bool cts_ = false;
    uint8_t buffer_[kReceivePiece];
};

// The date and the time of now in the user's formats (the C library's locale: %x and %X).
std::string localDate();
std::string localTime();

}  // namespace orl::terminal
