/*
 * Pieces of the modem terminal. KeyQueue is a byte buffer under a mutex, capped at kKeyQueueSize,
 * filled by push and pushSome and emptied by Link::turn. Each turn drains the port into a Sink,
 * writes the queued keys and puts back what did not go out, then reports a change of CTS. Capture
 * writes received bytes and bracketed markers to a file, flushing after each write; localDate and
 * localTime supply the markers' text.
 */
#include "core/tools/terminal.h"

#include <ctime>

#include "core/app/files.h"
#include "core/device/frame.h"

namespace orl::terminal {

// "A\rB" becomes "A\r\nB" and "A\r\nB" stays "A\r\nB", since the LF is dropped and the CR
// expanded; the reserve allows for some added LFs.
std::string screenText(const uint8_t* bytes, std::size_t n) {
    std::string out;
    out.reserve(n + n / 8);
    for (std::size_t i = 0; i < n; ++i) {
        if (bytes[i] == '\n') continue;
        if (bytes[i] == '\r') out += "\r\n";
        else out.push_back(static_cast<char>(bytes[i]));
    }
    return out;
}

std::vector<uint8_t> modemModeFrame() { return frame::encode(frame::kModemMode); }

bool KeyQueue::push(uint8_t key) { return pushSome(&key, 1) == 1; }

std::size_t KeyQueue::pushSome(const uint8_t* bytes, std::size_t n) {
    std::lock_guard lock(mutex_);
    // When the queue is full k is 0; with 995 keys queued, pushing 10 appends 5.
    const std::size_t k = std::min(n, kKeyQueueSize - keys_.size());
    keys_.insert(keys_.end(), bytes, bytes + k);
    return k;
}

std::vector<uint8_t> KeyQueue::take() {
    std::lock_guard lock(mutex_);
    std::vector<uint8_t> out;
    // The swap empties the queue and hands over its keys in one locked step.
    out.swap(keys_);
    return out;
}

void KeyQueue::putBack(const uint8_t* bytes, std::size_t n) {
    std::lock_guard lock(mutex_);
    // Put back in front of keys typed meanwhile to keep their order; past the cap the newest keys
    // at the end are cut off.
    keys_.insert(keys_.begin(), bytes, bytes + n);
    if (keys_.size() > kKeyQueueSize) keys_.resize(kKeyQueueSize);
}

std::size_t KeyQueue::size() const {
    std::lock_guard lock(mutex_);
    return keys_.size();
}

Capture::~Capture() {
    if (file_) std::fclose(file_);
}

bool Capture::start(const std::string& path, Mode mode, const std::string& date,
                    const std::string& time) {
    // Starting again closes the previous file without an End marker.
    if (file_) std::fclose(file_);
    file_ = nullptr;
    // Only a regular file (or a new one): "wb" on a device node would replace nothing but
    // write into the device, and a FIFO would hold the terminal up until someone reads it.
    if (!OutputPathProblem(path).empty()) return false;
    file_ = std::fopen(path.c_str(), mode == Mode::Replace ? "wb" : "ab");
    if (!file_) return false;
    text("\n[Capture: " + date + " " + time + "]\n");
    return true;
}

void Capture::text(const std::string& s) {
    if (!file_) return;
    std::fwrite(s.data(), 1, s.size(), file_);
    // Flushed on each write so the file is complete up to now while the terminal runs.
    std::fflush(file_);
}

void Capture::write(const uint8_t* bytes, std::size_t n) {
    if (!file_ || n == 0) return;
    std::fwrite(bytes, 1, n, file_);
    std::fflush(file_);
}

void Capture::cts(bool on, const std::string& time) {
    text(std::string(on ? "\n[Cts On: " : "\n[Cts Off: ") + time + "]\n");
}

void Capture::stop(const std::string& date, const std::string& time) {
    if (!file_) return;
    text("\n[End: " + date + " " + time + "]\n");
    std::fclose(file_);
    file_ = nullptr;
}

std::size_t Link::turn(Sink& sink) {
    std::size_t total = 0;
    // Read: byte by byte while bytes come, handed over in pieces of at most 1000.
    for (;;) {
        std::size_t count = 0;
        while (count < kReceivePiece && port_.read(buffer_ + count, 1) == 1) ++count;
        if (count == 0) break;
        sink.received(buffer_, count);
        total += count;
        if (count < kReceivePiece) break;
    }
    // Send: the queued keys in one write; what did not go out waits for the next turn.
    std::vector<uint8_t> keys = keys_.take();
    if (!keys.empty()) {
        const std::size_t w = port_.write(keys.data(), keys.size());
        // A short write puts the rest back at the front for the next turn.
        if (w < keys.size()) keys_.putBack(keys.data() + w, keys.size() - w);
    }
    const bool on = port_.ctsOn();
    // cts_ starts false, so CTS already on is reported on the first turn.
    if (on != cts_) {
        cts_ = on;
        sink.ctsChanged(on);
    }
    return total;
}

namespace {
std::string formatNow(const char* format) {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char buf[64];
    const std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
    // strftime returns 0 when the text does not fit in 64 bytes, which gives an empty string.
    return std::string(buf, n);
}
}  // namespace

std::string localDate() { return formatNow("%x"); }
std::string localTime() { return formatNow("%X"); }

}  // namespace orl::terminal
