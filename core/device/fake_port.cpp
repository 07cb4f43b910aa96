/*
 * Implements the test serial port and the scripted device behind it. Each write is recorded and
 * handed to the responder, whose reply bytes are queued with arrival times on the port's virtual
 * clock. Reads take the bytes whose time has come and move the clock forward instead of waiting.
 * FakeKedr decodes a request frame, acts on its own memory and flags, and encodes the reply frame;
 * responder() wraps answer(), the tamper hook and the reply delay for FakePort. The incoming queue
 * stays in non-decreasing arrival order, which read and purge rely on because they only look at
 * its front.
 */
#include "core/device/fake_port.h"

#include <algorithm>
#include <limits>

#include "core/device/frame.h"
#include "core/device/protocol.h"

namespace orl {

// On failure the configured reason and detail are copied out and no state changes, so openCount
// counts successful opens only.
bool FakePort::open(const std::string& name, OpenFailure& why, std::string& detail) {
    if (failOpen) {
        why = openFailure;
        detail = openDetail;
        return false;
    }
    openedName = name;
    ++openCount;
    open_ = true;
    return true;
}

// When failSetLine is set, the previous line settings are kept, so a test can tell that nothing
// was applied.
bool FakePort::setLine(const LineSettings& l) {
    if (failSetLine) return false;
    line = l;
    return true;
}

void FakePort::inject(const std::vector<uint8_t>& bytes, uint32_t delayMs, uint32_t gapMs) {
    // Arrival times are measured from the current virtual time, so a reply injected from write()
    // starts counting at the moment of the write.
    uint64_t at = virtualClock.now + delayMs;
    // A new byte never arrives before one already queued. For example, if the queue ends at 1050
    // and now is 1000 with a delay of 5, the first new byte arrives at 1050, not 1005. This keeps
    // the queue ordered for the front-only scans.
    if (!incoming_.empty()) at = std::max(at, incoming_.back().at);
    for (uint8_t b : bytes) {
        incoming_.push_back({at, b});
        at += gapMs;
    }
}

// Counts only the bytes whose arrival time has passed; bytes still in flight are not pending.
std::size_t FakePort::pending() const {
    std::size_t n = 0;
    for (auto& i : incoming_)
        if (i.at <= virtualClock.now) ++n;
    return n;
}

void FakePort::purge(unsigned flags) {
    // Every purge is logged with its flags, including purges that discard nothing.
    purges.push_back(flags);
    if (flags & (kPurgeRxClear | kPurgeRxAbort)) {
        // Only what has already arrived is discarded; bytes still on the way come later.
        while (!incoming_.empty() && incoming_.front().at <= virtualClock.now) incoming_.pop_front();
    }
}

// A closed port accepts nothing and returns 0. An open port reports all n bytes written whether or
// not a responder exists.
std::size_t FakePort::write(const uint8_t* data, std::size_t n) {
    if (!open_) return 0;
    // The written bytes are copied first, so the log and the responder see the data as it was at
    // the call.
    std::vector<uint8_t> w(data, data + n);
    writes.push_back(w);
    if (responder) {
        Reply r = responder(w);
        // An empty reply adds nothing to the queue, which is how a device that does not answer is
        // simulated.
        if (!r.bytes.empty()) inject(r.bytes, r.delayMs, r.gapMs);
    }
    return n;
}

std::size_t FakePort::read(uint8_t* data, std::size_t n) {
    if (!open_ || n == 0) return 0;
    constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
    const uint64_t start = virtualClock.now;
    // The total time-out is multiplier × n + constant. With multiplier 0, constant 100 and a start
    // at 1000, the read gives up at 1100. When both are zero, there is no total limit.
    const uint64_t total = uint64_t(timeouts.readTotalMultiplier) * n + timeouts.readTotalConstant;
    const uint64_t totalDeadline = total ? start + total : kNever;
    std::size_t got = 0;
    // lastByte holds the virtual time of the most recent byte taken. It is only used once got > 0.
    uint64_t lastByte = 0;
    for (;;) {
        while (got < n && !incoming_.empty() && incoming_.front().at <= virtualClock.now) {
            data[got++] = incoming_.front().byte;
            incoming_.pop_front();
            lastByte = virtualClock.now;
        }
        // A read stops when the buffer is full or when the time-out settings say that reads return
        // at once with whatever has arrived.
        if (got == n || readsReturnAtOnce(timeouts)) return got;
        uint64_t deadline = totalDeadline;
        // After the first byte, the interval time-out also applies. The read ends if the next byte
        // would come more than readInterval after the previous one, whichever limit is earlier.
        if (got > 0 && timeouts.readInterval) deadline = std::min(deadline, lastByte + timeouts.readInterval);
        if (!incoming_.empty() && incoming_.front().at <= deadline) {
            // Instead of waiting, the clock jumps straight to the next byte's arrival time, and
            // the loop takes it on the next pass.
            virtualClock.now = std::max(virtualClock.now, incoming_.front().at);
            continue;
        }
        // Nothing more in time. A read without any time-out would wait for ever on a real
        // line; here it returns what it has rather than hang the test.
        if (deadline != kNever) virtualClock.now = std::max(virtualClock.now, deadline);
        return got;
    }
}

// ---------------------------------------------------------------------------------------------
FakeKedr::FakeKedr() {
    // Memory starts as all 0xFF. The byte just before the address table is zeroed, and all 43
    // table entries start at 0.
    memory.fill(0xFF);
    memory[addressTableAddress - 1] = 0;
    for (int k = 0; k < 43; ++k) setEntry(k, 0);
}

// Entries are stored little-endian, low byte first: 0x1234 is stored as 34 12. k is expected to be
// in 0..42.
void FakeKedr::setEntry(int k, uint16_t address) {
    memory[addressTableAddress + 2 * k] = static_cast<uint8_t>(address & 0xFF);
    memory[addressTableAddress + 2 * k + 1] = static_cast<uint8_t>(address >> 8);
}

uint16_t FakeKedr::entry(int k) const {
    return static_cast<uint16_t>(memory[addressTableAddress + 2 * k] |
                                 (memory[addressTableAddress + 2 * k + 1] << 8));
}

// Only well-formed frames are recorded in requests. Anything else leaves no trace and gets no
// reply.
std::vector<uint8_t> FakeKedr::answer(const std::vector<uint8_t>& request) {
    auto parsed = frame::decode(request);
    if (!parsed) {
        // Not a frame: the three bytes ">>>" stop playback; anything else is ignored.
        return {};
    }
    requests.push_back(request);
    const uint8_t cmd = parsed->code;
    const auto& d = parsed->data;
    // Error replies carry the failed command code followed by the error code.
    auto error = [&](uint8_t code) { return frame::encode(frame::kReplyError, {cmd, code}); };
    switch (cmd) {
    case frame::kTakeAccess: {
        // Access needs exactly four data bytes: the tag, then bytes that must equal the packed
        // form of the configured password starting at index 1.
        const auto packed = PackPassword(password);
        if (d.size() != 4 || d[0] != frame::kTakeAccessTag ||
            !std::equal(packed.begin(), packed.end(), d.begin() + 1))
            return error(frame::kErrAccess);
        return frame::encode(frame::kReplyOk);
    }
    case frame::kAddressTable:
        // The table's address goes out high byte first, unlike the little-endian entries inside
        // the table.
        return frame::encode(frame::kReplyAddressTable,
                             {static_cast<uint8_t>(addressTableAddress >> 8),
                              static_cast<uint8_t>(addressTableAddress & 0xFF)});
    case frame::kReadEeprom: {
        if (d.size() != 3) return error(frame::kErrBadParameters);
        const unsigned address = (d[0] << 8) | d[1];
        const unsigned n = d[2];
        // The range must lie inside the 0x8000-byte memory. For example, address 0x7FF0 with n
        // 0x20 would end at 0x8010 and is refused.
        if (n == 0 || n > 200 || address + n > memory.size()) return error(frame::kErrBadParameters);
        // The leading 0 is the skipped byte that an EEPROM reply carries before the bytes read.
        std::vector<uint8_t> out{0};
        out.insert(out.end(), memory.begin() + address, memory.begin() + address + n);
        return frame::encode(frame::kReplyEeprom, out);
    }
    case frame::kWriteEeprom: {
        if (d.size() < 3) return error(frame::kErrBadParameters);
        const unsigned address = (d[0] << 8) | d[1];
        const unsigned n = d[2];
        // A write is limited to 50 bytes, and the frame must carry exactly the announced count
        // after the three address and count bytes.
        if (n == 0 || n > 50 || d.size() != n + 3u || address + n > memory.size())
            return error(frame::kErrBadParameters);
        std::copy(d.begin() + 3, d.end(), memory.begin() + address);
        return frame::encode(frame::kReplyOk);
    }
    case frame::kReadKey:
        if (!keyPresent) return error(frame::kErrNoKey);
        return frame::encode(frame::kReplyData, std::vector<uint8_t>(key.begin(), key.end()));
    case frame::kRestart:
        restarted = true;
        return frame::encode(frame::kReplyOk);
    case frame::kPlayMessage:
        return frame::encode(frame::kReplyData, {0});
    case frame::kDeleteMessages:
        return frame::encode(frame::kReplyOk);
    case frame::kModemMode:
        modemMode = true;
        // Switching to modem mode sends no frame back, so FakePort injects nothing.
        return {};
    default:
        return error(frame::kErrUnknownCommand);
    }
}

FakePort::Responder FakeKedr::responder() {
    // The lambda captures this, so the FakeKedr must outlive any port holding this responder.
    // Replies get the configured delay and no gap between bytes.
    return [this](const std::vector<uint8_t>& written) {
        FakePort::Reply r;
        r.bytes = answer(written);
        if (tamper) r.bytes = tamper(written, r.bytes);
        r.delayMs = replyDelayMs;
        return r;
    };
}

}  // namespace orl
