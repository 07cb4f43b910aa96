/*
 * Writes a checked firmware image to the device through a Port, optionally through a GSM modem
 * call. transfer marks the pending blocks, dials if the run is remote, sends Erase, then streams
 * write-block frames while collect decodes the returned bytes into acknowledgements that clear
 * pending_ entries; Complete and a hang-up end the run. Modem text and bootloader frames share one
 * byte stream: modemCommand and waitForLine put the bytes read past a matched line into unread_,
 * and readSome hands those out before reading the port again. Every wait goes through wait or
 * pausePumped so host_.pump runs, and cancel_ is checked between pieces.
 */
#include "core/tools/firmware_loader.h"

#include <algorithm>

namespace orl::loader {

namespace {

// Results of a modem command.
constexpr int kModemOk = 0;
// These values, with kCancelledResult and the internal -2 for an unclassified line, are what
// modemCommand returns; dial switches on them.
constexpr int kModemError = 1;
constexpr int kModemNoCarrier = 2;  // also: no answer in time
constexpr int kModemSimPin = 3;
constexpr int kModemSimPuk = 4;
constexpr int kModemConnect = 5;
constexpr int kModemBusy = 6;

// A substring match anywhere in the line, so a modem line with extra text around the word still
// matches.
bool contains(const std::string& line, const char* text) {
    return line.find(text) != std::string::npos;
}

}  // namespace

FirmwareLoader::FirmwareLoader(Port& port, Host& host, Display display)
    : port_(port), host_(host), display_(std::move(display)) {}

// Display members may be left empty, so each callback is called only when set.
void FirmwareLoader::step(const std::string& text) {
    if (display_.step) display_.step(text);
}

// Counts both invalid frames and rejected acknowledgement addresses, and shows the running total.
void FirmwareLoader::addBad() {
    ++bad_;
    if (display_.badFrames) display_.badFrames(bad_);
}

// Waits up to `ms` for input, letting the window work.
void FirmwareLoader::wait(uint32_t ms) {
    // waitForInput may return as soon as bytes arrive; pump runs once afterwards either way.
    port_.waitForInput(ms);
    host_.pump();
}

// A pause in pieces, the window working in between (the line stays silent).
void FirmwareLoader::pausePumped(uint32_t ms) {
    // The end is fixed once, so time spent in pump counts toward the pause; with guardMs 2000 this
    // is about 40 sleeps of at most 50 ms, each followed by a pump.
    const uint64_t end = now() + ms;
    for (uint64_t t = now(); t < end; t = now()) {
        port_.clock().sleepMs(static_cast<uint32_t>(std::min<uint64_t>(end - t, 50)));
        host_.pump();
    }
}

bool FirmwareLoader::sendFrame(const std::vector<uint8_t>& frame) {
    // commandWithAnswer does not look at the result; an unanswered frame is simply sent again on
    // its next try.
    const std::size_t w = port_.write(frame.data(), frame.size());
    bytesOut_ += w;
    return w == frame.size();
}

void FirmwareLoader::acknowledge(const std::vector<uint8_t>& data) {
    // The acknowledgement carries a big-endian address in its first two bytes; anything shorter
    // counts as bad.
    if (data.size() < 2) {
        addBad();
        return;
    }
    // For example, data 0x12 0x00 gives x = 0x1200.
    const std::size_t x = (std::size_t(data[0]) << 8) | data[1];
    // An address outside the image, or one that is not the start of a block, acknowledges
    // nothing (a misaligned one would otherwise clear two half blocks that never went out).
    if (x < firmware::kFirstSentAddress || x > firmware::kImageSize ||
        x % firmware::kBlockSize != 0) {
        addBad();
        return;
    }
    // This address passes the range check but has no block of its own, so it is ignored without
    // counting as bad.
    if (x == firmware::kImageSize) return;
    const std::size_t b = x / firmware::kBlockSize;
    // A block acknowledged twice (after an overdue resend, say) returns here, so acked_ counts
    // each block once and acked_ == total_ stays the completion test.
    if (!pending_[b]) return;
    pending_[b] = false;
    ++acked_;
    host_.progress(acked_, total_);
}

bool FirmwareLoader::collect(uint8_t command) {
    // Reads until the port has nothing more; every byte goes both to the modem line collector and
    // to the frame decoder, because modem text can arrive in the middle of the frame stream.
    bool answered = false;
    uint8_t buf[64];
    for (;;) {
        const std::size_t n = readSome(buf, sizeof buf);
        if (n == 0) break;
        for (std::size_t i = 0; i < n; ++i) {
            std::string line;
            // On NO CARRIER the rest of the buffer is dropped and false is returned even if an
            // answer was already seen; the decoder is reset so a half frame from before the break
            // cannot join bytes after a redial.
            if (modemText_.feed(buf[i], line) && contains(line, "NO CARRIER")) {
                carrierLost_ = true;
                decoder_.reset();
                return false;
            }
            boot::Frame f;
            // The decoder returns true only once a whole frame has arrived.
            if (!decoder_.feed(buf[i], f)) continue;
            if (!f.valid) {
                addBad();
            } else if (f.command == command) {
                if (command == boot::kWriteBlock) acknowledge(f.data);
                answered = true;
            }
        }
        // The pump between reads keeps the window working during a long burst of input.
        if (cancelled()) break;
        host_.pump();
    }
    return answered;
}

// Each try sends the frame and polls in slices of at most 5 ms until answerMs_ passes; locally
// Erase may take up to 10 × 300 ms, remotely 10 × 2000 ms.
bool FirmwareLoader::commandWithAnswer(uint8_t command, int tries) {
    const auto frame = boot::hostFrame(command);
    for (int t = 0; t < tries; ++t) {
        if (cancelled()) return false;
        sendFrame(frame);
        const uint64_t deadline = now() + answerMs_;
        for (;;) {
            if (collect(command)) return true;
            if (cancelled()) return false;
            const uint64_t at = now();
            if (at >= deadline) break;
            wait(static_cast<uint32_t>(std::min<uint64_t>(deadline - at, 5)));
        }
    }
    return false;
}

// Leftovers in unread_ are served alone, without a port read in the same call even when fewer than
// n are waiting; bytesIn_ counts only port bytes so nothing is counted twice.
std::size_t FirmwareLoader::readSome(uint8_t* buf, std::size_t n) {
    if (!unread_.empty()) {
        const std::size_t k = std::min(n, unread_.size());
        std::copy(unread_.begin(), unread_.begin() + k, buf);
        unread_.erase(unread_.begin(), unread_.begin() + k);
        return k;
    }
    const std::size_t got = port_.read(buf, n);
    bytesIn_ += got;
    return got;
}

void FirmwareLoader::keepUnread(const uint8_t* bytes, std::size_t n) {
    // Inserted at the front so these bytes come before anything still in unread_.
    unread_.insert(unread_.begin(), bytes, bytes + n);
}

// Drains the port until it is silent for 30 ms or 500 ms have passed, then purges and resets both
// collectors, so a half-received line or frame does not carry over.
void FirmwareLoader::discardInput() {
    unread_.clear();
    // Until the line has been quiet for a moment: the rest of an answer may still be coming.
    constexpr uint32_t kQuietMs = 30;
    constexpr uint32_t kMaxMs = 500;
    uint8_t buf[64];
    const uint64_t begun = now();
    uint64_t quietSince = begun;
    for (;;) {
        const std::size_t n = port_.read(buf, sizeof buf);
        bytesIn_ += n;
        const uint64_t at = now();
        // If a byte keeps arriving every 10 ms, silence never reaches 30 ms and the 500 ms cap
        // ends the loop.
        if (n > 0) quietSince = at;
        else if (at - quietSince >= kQuietMs || at - begun >= kMaxMs) break;
        else port_.waitForInput(5);
    }
    port_.purge(kPurgeRxAbort | kPurgeRxClear);
    modemText_.reset();
    decoder_.reset();
}

// A line containing expect gives kModemOk; otherwise the checks below run in order and the first
// match wins, so at+cpin? answered with a SIM PIN line gives kModemSimPin. Running out of time
// gives kModemNoCarrier.
int FirmwareLoader::modemCommand(const std::string& text, const std::string& expect, int seconds,
                                 bool evenIfCancelled) {
    // evenIfCancelled lets hangUp still send ath after a cancel.
    if (cancelled() && !evenIfCancelled) return kCancelledResult;
    // A late answer to the previous command must not answer this one.
    discardInput();
    const std::string out = text + "\r\n";
    bytesOut_ += port_.write(reinterpret_cast<const uint8_t*>(out.data()), out.size());
    // A fresh collector per command; modemText_ is left to collect.
    boot::LineCollector lines(256);
    const uint64_t deadline = now() + uint64_t(seconds) * 1000;
    uint8_t buf[64];
    for (;;) {
        const std::size_t n = readSome(buf, sizeof buf);
        for (std::size_t i = 0; i < n; ++i) {
            std::string line;
            if (!lines.feed(buf[i], line)) continue;
            // The far end rings: shown also when it is the answer expected.
            if (contains(line, "+WIND: 2")) step("Ожидаем соединение");
            // -2 marks a line that matches nothing, such as an echo of the command; reading goes
            // on.
            int r = -2;
            if (contains(line, expect.c_str())) r = kModemOk;
            else if (contains(line, "ERROR")) r = kModemError;
            else if (contains(line, "SIM PIN")) r = kModemSimPin;
            else if (contains(line, "SIM PUK")) r = kModemSimPuk;
            else if (contains(line, "NO CARRIER")) r = kModemNoCarrier;
            else if (contains(line, "CONNECT")) r = kModemConnect;
            else if (contains(line, "BUSY")) r = kModemBusy;
            if (r != -2) {
                // Bytes after the matched line are kept, so the next reader, such as
                // waitForLine("CONNECT") or collect after a connect, still sees them.
                keepUnread(buf + i + 1, n - i - 1);
                return r;
            }
        }
        if (cancelled() && !evenIfCancelled) return kCancelledResult;
        const uint64_t at = now();
        if (at >= deadline) return kModemNoCarrier;
        // Waits only when nothing was read, in slices of at most 20 ms.
        if (n == 0) wait(static_cast<uint32_t>(std::min<uint64_t>(deadline - at, 20)));
    }
}

// Unlike modemCommand it sends nothing and discards nothing first, so it reads the bytes
// modemCommand kept.
bool FirmwareLoader::waitForLine(const std::string& text, int seconds) {
    boot::LineCollector lines(256);
    const uint64_t deadline = now() + uint64_t(seconds) * 1000;
    uint8_t buf[64];
    for (;;) {
        const std::size_t n = readSome(buf, sizeof buf);
        for (std::size_t i = 0; i < n; ++i) {
            std::string line;
            if (!lines.feed(buf[i], line)) continue;
            if (contains(line, text.c_str())) {
                keepUnread(buf + i + 1, n - i - 1);
                return true;
            }
            // The call has failed: no use waiting out the time.
            if (contains(line, "NO CARRIER") || contains(line, "BUSY") || contains(line, "ERROR"))
                return false;
        }
        if (cancelled()) return false;
        const uint64_t at = now();
        if (at >= deadline) return false;
        if (n == 0) wait(static_cast<uint32_t>(std::min<uint64_t>(deadline - at, 20)));
    }
}

FirmwareLoader::Dial FirmwareLoader::dial(const Settings& s) {
    auto fail = [&](const char* text) {
        host_.error(text);
        return Dial::Failed;
    };
    step("Инициализация Sim");
    // READY means no PIN is needed; SIM PUK stops the run; any other result, a time-out included,
    // tries the PIN.
    int r = modemCommand("at+cpin?", "READY", 2);
    if (r == kCancelledResult) return Dial::Cancelled;
    if (r == kModemSimPuk) return fail("Sim карта заблокирована - нужен PUK код.");
    if (r != kModemOk) {
        r = modemCommand("at+cpin=" + s.pin, "OK", 1);
        if (r == kCancelledResult) return Dial::Cancelled;
        if (r != kModemOk) return fail("Pin код неверен");
    }
    r = modemCommand("at+wind=255", "OK", 1);
    if (r == kCancelledResult) return Dial::Cancelled;
    if (r != kModemOk) return fail("Ошибка инициализации модема");
    step("Набор номера");
    // CONNECT in answer connects at once; the ring (kModemOk) and any other result wait up to
    // another 30 s for CONNECT.
    r = modemCommand("atd" + s.phone, "+WIND: 2", 30);
    switch (r) {
    case kCancelledResult: return Dial::Cancelled;
    case kModemError: return fail("Ошибка инициализации звонка");
    case kModemNoCarrier: return fail("Абонент не в зоне действия");
    case kModemBusy: return fail("Номер занят");
    case kModemConnect: break;
    default:
        if (!waitForLine("CONNECT", 30)) {
            if (cancelled()) return Dial::Cancelled;
            return fail("Неудаётся установить соединение");
        }
    }
    // Clearing carrierLost_ is what stops the block loop from redialling again; both collectors
    // restart for the frame stream.
    carrierLost_ = false;
    decoder_.reset();
    modemText_.reset();
    return Dial::Connected;
}

bool FirmwareLoader::hangUp(const Settings& s) {
    step("Завершаем соединение");
    // Hanging up is never skipped: a cancelled run must not leave the call open.
    discardInput();
    // Drops anything still queued in both directions before the guard silence begins.
    port_.purge(kPurgeAll);
    static const uint8_t escape[3] = {'+', '+', '+'};
    // Three attempts of silence, "+++", silence, ath; with guardMs 2000 each attempt takes at
    // least 4 s before ath is sent.
    for (int i = 0; i < 3; ++i) {
        pausePumped(s.guardMs);
        bytesOut_ += port_.write(escape, 3);
        pausePumped(s.guardMs);
        if (modemCommand("ath", "OK", 1, true) == kModemOk) return true;
    }
    host_.error("Неудаётся завершить соединение");
    return false;
}

Outcome FirmwareLoader::transfer(const firmware::Image& image, const Settings& s) {
    // Reads must return at once with what has arrived, since collect stops on a read of zero
    // bytes.
    port_.setTimeouts(kLoaderTimeouts);
    port_.purge(kPurgeAll);
    bad_ = 0;
    acked_ = 0;
    blocksSent_ = 0;
    redials_ = 0;
    bytesOut_ = bytesIn_ = 0;
    decoder_.reset();
    modemText_.reset();
    carrierLost_ = false;
    if (display_.badFrames) display_.badFrames(0);

    constexpr std::size_t kBlocks = firmware::kImageSize / firmware::kBlockSize;
    constexpr std::size_t kFirst = firmware::kFirstSentAddress / firmware::kBlockSize;
    // Sized for the whole image so acknowledge can index by address / kBlockSize; blocks below
    // kFirst stay false and are never sent.
    pending_.assign(kBlocks, false);
    total_ = 0;
    for (std::size_t b = kFirst; b < kBlocks; ++b)
        if (image.blockPending(b * firmware::kBlockSize)) {
            pending_[b] = true;
            ++total_;
        }
    // With nothing pending the run fails before the line is used at all.
    if (total_ == 0) {
        host_.error(firmware::kBadAddress);
        return Outcome::Failed;
    }

    answerMs_ = kLocalAnswerMs;
    // Clears the step label on every ending that goes through it.
    auto endWith = [&](Outcome o) {
        step("");
        return o;
    };
    if (s.remote) {
        const Dial d = dial(s);
        if (d != Dial::Connected) {
            // Hangs up even after a failed dial so a half-made call is not left open.
            hangUp(s);
            return endWith(d == Dial::Cancelled ? Outcome::Cancelled : Outcome::Failed);
        }
        answerMs_ = kRemoteAnswerMs;
    }

    step("Стираем память");
    if (!commandWithAnswer(boot::kErase, kEraseTries)) {
        if (s.remote) hangUp(s);
        if (cancelled()) return endWith(Outcome::Cancelled);
        host_.error("Нет связи.");
        return endWith(Outcome::Failed);
    }

    host_.progress(0, total_);
    // Remote only: a pause after the erase before the first block.
    if (s.remote) pausePumped(s.settleMs);
    const uint64_t start = now();
    uint64_t lastAck = start;
    // kNever marks a block not sent since the start or since the last redial.
    constexpr uint64_t kNever = ~uint64_t(0);
    std::vector<uint64_t> sentAt(kBlocks, kNever);
    // Where the search for due blocks resumes, so passes go round the image instead of restarting
    // at kFirst.
    std::size_t cursor = kFirst;
    long shownSeconds = -1;
    step("Программируем");
    for (;;) {
        if (acked_ == total_) {
            if (commandWithAnswer(boot::kComplete, kCompleteTries)) {
                if (s.remote) hangUp(s);
                step("");
                host_.info("Устройство запрограммированно");
                return Outcome::Programmed;
            }
            if (s.remote) hangUp(s);
            if (cancelled()) return endWith(Outcome::Cancelled);
            host_.error("Нет связи.");
            return endWith(Outcome::Failed);
        }
        if (cancelled()) {
            if (s.remote) hangUp(s);
            return endWith(Outcome::Cancelled);
        }
        if (s.remote && carrierLost_) {
            ++redials_;
            const Dial d = dial(s);
            if (d != Dial::Connected) {
                hangUp(s);
                return endWith(d == Dial::Cancelled ? Outcome::Cancelled : Outcome::Failed);
            }
            // Whatever was on its way when the call broke goes again; the time of the new
            // call is no silence of the device.
            std::fill(sentAt.begin(), sentAt.end(), kNever);
            // lastAck restarts so the time spent redialling does not count toward kLinkLostMs.
            lastAck = now();
            step("Программируем");
        }

        // The next blocks that are due: never sent, or their acknowledgement is overdue. On a
        // local line a few go out in one write (each its own frame), so that the pause a write
        // takes on a busy machine is paid once for several blocks; through the modem one at a
        // time, each followed by a 2 ms pause.
        const std::size_t batch = s.remote ? 1 : kLocalBatch;
        std::vector<std::size_t> due;
        std::vector<uint8_t> frames;
        std::vector<std::size_t> ends;
        const uint64_t at = now();
        for (std::size_t k = 0; k < kBlocks - kFirst && due.size() < batch; ++k) {
            // Wraps round the blocks from kFirst on; with 100 such blocks and cursor at kFirst +
            // 99, k = 1 gives kFirst.
            const std::size_t b = kFirst + (cursor - kFirst + k) % (kBlocks - kFirst);
            if (!pending_[b]) continue;
            // A block sent less than answerMs_ ago is skipped; once that time passes without an
            // acknowledgement it is due again.
            if (sentAt[b] != kNever && at - sentAt[b] < answerMs_) continue;
            const auto address = static_cast<uint16_t>(b * firmware::kBlockSize);
            const auto f = boot::writeBlockFrame(address, image.bytes.data() + address);
            frames.insert(frames.end(), f.begin(), f.end());
            // End offsets let a short write be matched to the frames that went out whole.
            ends.push_back(frames.size());
            due.push_back(b);
        }
        const bool sent = !due.empty();
        if (sent) {
            const std::size_t w = port_.write(frames.data(), frames.size());
            bytesOut_ += w;
            // The frames written whole count as sent; a frame cut short goes again whole.
            std::size_t k = 0;
            // With frame ends 40, 80 and 120 and w = 100, two blocks count as sent; the third
            // keeps its old sentAt and stays due.
            for (; k < due.size() && ends[k] <= w; ++k) {
                sentAt[due[k]] = at;
                ++blocksSent_;
            }
            // The next pass starts at the first frame that did not go out whole, or after the last
            // one, wrapping to kFirst past the end.
            const std::size_t next = k < due.size() ? due[k] : due.back() + 1;
            cursor = next < kBlocks ? next : kFirst;
            if (s.remote && k > 0) port_.clock().sleepMs(2);
        }
        // Any valid write-block answer renews lastAck, even one whose address acknowledge rejects.
        if (collect(boot::kWriteBlock)) lastAck = now();
        // kLinkLostMs (3000) without such an answer ends the run.
        if (now() - lastAck > kLinkLostMs) break;
        const long secs = static_cast<long>((now() - start) / 1000);
        // The seconds display is called only when the whole-second count changes.
        if (secs != shownSeconds && display_.seconds) display_.seconds(secs);
        shownSeconds = secs;
        host_.pump();
        // Sleeps only when nothing was due; while blocks go out the loop runs on without waiting.
        if (!sent) wait(5);  // nothing due: wait for acknowledgements
    }
    if (s.remote) hangUp(s);
    host_.error("Потеря связи.");
    return endWith(Outcome::Failed);
}

// The cancel flag is cleared first so a cancel from an earlier run does not stop this one; the
// file is checked before the port opens, and the port closes whatever the outcome.
Outcome FirmwareLoader::programFile(const std::string& path, const PortChoice& choice,
                                    const Settings& s) {
    cancel_.store(false);
    firmware::Image image;
    if (!firmware::LoadFirmware(path, image, host_)) return Outcome::Failed;
    PortChoice c = choice;
    c.loaderShown = true;
    if (OpenPort(port_, c, host_) != kPortOpen) return Outcome::Failed;
    const Outcome o = transfer(image, s);
    ClosePort(port_);
    return o;
}

}  // namespace orl::loader
