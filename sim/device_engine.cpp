/*
 * Simulates the device's command side. Host bytes collect in pending_, orl::frame::parse cuts them
 * into frames, and each frame goes through handleFrame, which draws this command's fault numbers
 * and calls execute to dispatch to the access, EEPROM, key, restart and voice handlers and build
 * the reply. tick, called first by receive and lineClosed, handles the time-based state: it drops
 * a stale partial frame and ends playback or an abandoned recording. After a ModemMode frame the
 * line carries a text AT dialogue through modemInput and modemCommand, and only lineClosed returns
 * it to frames. Voice message counts and lengths live in the EEPROM's General and Voice entries,
 * and log lines pile up until takeLog.
 */
#include "sim/device_engine.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

#include "core/device/frame.h"
#include "core/device/memory_map.h"

namespace kedr {

namespace fr = orl::frame;

namespace {

// Largest byte counts a single ReadEEPROM (200) or WriteEEPROM (50) may ask for.
constexpr std::size_t kMaxRead = 200;
constexpr std::size_t kMaxWrite = 50;
constexpr int kVoiceMessages = 16;
// One voice length unit is 50 ms; for example, a length of 528 units plays for 26.4 s.
constexpr uint32_t kVoiceUnitMs = 50;
constexpr uint32_t kMaxVoiceUnits = 0x7EFF;  // the largest length the status bytes can carry
// A recording nobody polls is closed by tick 10 s after its limit has run out.
constexpr uint64_t kAbandonedRecordingMs = 10000;
constexpr std::size_t kModemLineMax = 256;
constexpr uint32_t kModemAnswerMs = 20;

// Formats at most `limit` bytes as space-separated two-digit hex and adds an ellipsis when more
// were given; the 4-byte buffer holds " XX" and its terminator.
std::string hex(const uint8_t* p, std::size_t n, std::size_t limit = 16) {
    std::string s;
    char buf[4];
    for (std::size_t i = 0; i < n && i < limit; ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", p[i]);
        s += buf;
    }
    if (n > limit) s += " …";
    return s;
}

// Formats as "0x" plus four hex digits; the buffer is sized for values up to 0xFFFF.
std::string hex4(uint32_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%04X", v);
    return buf;
}

std::string hex2(uint32_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X", v);
    return buf;
}

// Name used only in log lines; unlisted codes log as "command".
const char* commandName(uint8_t code) {
    switch (code) {
    case fr::kTakeAccess: return "TakeAccess";
    case fr::kReadEeprom: return "ReadEEPROM";
    case fr::kWriteEeprom: return "WriteEEPROM";
    case fr::kAddressTable: return "AddressTable";
    case fr::kReadKey: return "ReadKey";
    case fr::kRestart: return "Restart";
    case fr::kRecordMessage: return "RecordMessage";
    case fr::kPlayMessage: return "PlayMessage";
    case fr::kDeleteMessages: return "DeleteMessages";
    case fr::kModemMode: return "ModemMode";
    default: return "command";
    }
}

// An error reply carries the failed command's code and then the error code.
std::vector<uint8_t> errorReply(uint8_t command, uint8_t code) {
    return fr::encode(fr::kReplyError, {command, code});
}

std::string upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Packs up to six digits as BCD, two per byte with the first digit in the high nibble; missing
// digits leave nibbles at F. For '1' then '2': 0xFF ^ 0xE0 = 0x1F, then 0x1F ^ 0x0D = 0x12, so
// "12345" packs to 12 34 5F. Only decimal digits give this result.
std::array<uint8_t, 3> PackEngineerPassword(const std::string& digits) {
    std::array<uint8_t, 3> b{0xFF, 0xFF, 0xFF};
    for (std::size_t i = 0; i < digits.size() && i < 6; ++i) {
        const unsigned c = static_cast<unsigned char>(digits[i]);
        if (i % 2 == 0)
            b[i / 2] ^= static_cast<uint8_t>(((c * 16) ^ 0xF0) & 0xFF);
        else
            b[i / 2] ^= static_cast<uint8_t>(((c - 48) ^ 0x0F) & 0xFF);
    }
    return b;
}

// rng_ takes the seed as it is; splitmix64 copes with any starting value, including 0.
DeviceEngine::DeviceEngine(Eeprom& eeprom, EngineSettings settings)
    : eeprom_(eeprom), settings_(std::move(settings)), rng_(settings_.faults.seed) {}

std::vector<std::string> DeviceEngine::takeLog() {
    std::vector<std::string> out;
    out.swap(log_);
    return out;
}

void DeviceEngine::log(std::string line) { log_.push_back(std::move(line)); }

double DeviceEngine::draw() {
    // splitmix64: small, fast and the same on every platform.
    uint64_t z = (rng_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
}

// Marks the current key as held; a later ReadKey reads it once.
void DeviceEngine::presentKey() {
    keyPresent_ = true;
    log("key " + hex(settings_.key.data(), 6) + " held to the reader");
}

// Replaces the stored key before holding it to the reader.
void DeviceEngine::presentKey(const std::array<uint8_t, 6>& key) {
    settings_.key = key;
    presentKey();
}

void DeviceEngine::removeKey() {
    if (keyPresent_) log("key taken away from the reader");
    keyPresent_ = false;
}

// Clears access, modem mode with its echo and line, any unfinished frame and the ">>>" count, then
// runs tick to move the timers forward. Voice state and key state are left as they are.
void DeviceEngine::lineClosed(uint64_t nowMs) {
    if (modem_) log("line closed: the modem dialogue ends");
    if (!pending_.empty()) log("line closed: an unfinished frame of " +
                               std::to_string(pending_.size()) + " bytes dropped");
    access_ = false;
    modem_ = false;
    modemEcho_ = true;
    modemLine_.clear();
    pending_.clear();
    arrows_ = 0;
    tick(nowMs);
}

void DeviceEngine::tick(uint64_t nowMs) {
    // A partial frame is dropped once frameGapMs has passed since its last byte; because receive
    // calls tick first, stale bytes go before new ones are appended.
    if (!pending_.empty() && nowMs >= lastByteMs_ + settings_.frameGapMs) {
        log("unfinished frame dropped after a pause: " + hex(pending_.data(), pending_.size()));
        pending_.clear();
    }
    // Playback lasts its length in units times 50 ms, counted from voiceStartMs_, which already
    // includes the start delay.
    if (voice_ == Voice::Playing &&
        nowMs >= voiceStartMs_ + static_cast<uint64_t>(voiceLimit_) * kVoiceUnitMs) {
        log("playback of message " + std::to_string(voiceMessage_) + " finished");
        voice_ = Voice::Idle;
    }
    if (voice_ == Voice::Recording &&
        nowMs >= voiceStartMs_ + static_cast<uint64_t>(voiceLimit_) * kVoiceUnitMs +
                     kAbandonedRecordingMs) {
        log("recording of message " + std::to_string(voiceMessage_) +
            " ended unattended (no more polls)");
        // An abandoned recording is stored with its full limit as its length.
        finishRecording(voiceLimit_);
    }
}

std::vector<Transmission> DeviceEngine::receive(const uint8_t* bytes, std::size_t n,
                                                uint64_t nowMs) {
    tick(nowMs);
    std::vector<Transmission> out;
    if (n == 0) return out;
    // While restarting, input is ignored entirely, including in modem mode.
    if (nowMs < deafUntil_) {
        log("restarting: " + std::to_string(n) + " bytes ignored");
        return out;
    }
    // Once modem mode is on, bytes are AT text and bypass the frame parser.
    if (modem_) return modemInput(bytes, n);

    lastByteMs_ = nowMs;
    pending_.insert(pending_.end(), bytes, bytes + n);
    std::size_t stray = 0;
    while (!pending_.empty()) {
        if (pending_[0] != fr::kStart) {
            // Outside a frame: the stop-playback sequence ">>>" or noise.
            if (pending_[0] == '>') {
                if (++arrows_ == 3) {
                    arrows_ = 0;
                    if (voice_ == Voice::Playing) {
                        log("\">>>\": playback of message " + std::to_string(voiceMessage_) +
                            " stopped");
                        voice_ = Voice::Idle;
                    } else {
                        log("\">>>\" while nothing plays");
                    }
                }
            } else {
                arrows_ = 0;
                ++stray;
            }
            pending_.erase(pending_.begin());
            continue;
        }
        arrows_ = 0;
        const auto r = fr::parse(pending_.data(), pending_.size());
        // An incomplete frame waits for more bytes, or for tick to drop it after the gap.
        if (r.status == fr::ParseStatus::NeedMore) break;
        // A bad header costs only the start byte; scanning resumes at the next byte, so a real
        // frame inside the junk is still found.
        if (r.status == fr::ParseStatus::BadHeader) {
            ++stray;
            pending_.erase(pending_.begin());
            continue;
        }
        // A bad checksum discards the whole frame the parser measured and sends no answer.
        if (r.status == fr::ParseStatus::BadChecksum) {
            log("frame with a bad checksum, not answered: " + hex(pending_.data(), r.used));
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(r.used));
            continue;
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(r.used));
        auto answers = handleFrame(r.frame.code, r.frame.data, nowMs);
        out.insert(out.end(), answers.begin(), answers.end());
        // A Restart just executed makes the device deaf, so the bytes after it in this chunk are
        // discarded.
        if (nowMs < deafUntil_) {
            if (!pending_.empty())
                log("restarting: " + std::to_string(pending_.size()) + " bytes ignored");
            pending_.clear();
            break;
        }
        // A ModemMode frame turns the rest of this chunk into AT text, which goes to modemInput at
        // once.
        if (modem_) {
            std::vector<uint8_t> rest;
            rest.swap(pending_);
            auto more = modemInput(rest.data(), rest.size());
            out.insert(out.end(), more.begin(), more.end());
            break;
        }
    }
    if (stray) log(std::to_string(stray) + " stray bytes outside frames skipped");
    return out;
}

std::vector<Transmission> DeviceEngine::handleFrame(uint8_t code, const std::vector<uint8_t>& data,
                                                    uint64_t nowMs) {
    ++commands_;
    const auto& f = settings_.faults;
    // Every command draws the same numbers, so the faults depend only on the seed and on how
    // many commands came before.
    const double e2 = draw(), late = draw(), drop = draw(), dropAt = draw(), flip = draw(),
                 flipAt = draw(), flipMask = draw();

    std::string head = "#" + std::to_string(commands_) + " " + commandName(code) + " " +
                       hex2(code) + (data.empty() ? "" : " [" + hex(data.data(), data.size()) + "]");
    // With silentAfter 3, commands 4 and later get no answer and are not executed; a negative
    // value disables this.
    if (f.silentAfter >= 0 && commands_ > static_cast<unsigned long>(f.silentAfter)) {
        log(head + " -> no answer (silent after " + std::to_string(f.silentAfter) + " commands)");
        return {};
    }

    uint32_t delayMs = settings_.replyDelayMs;
    std::string what;
    std::vector<uint8_t> reply;
    // ModemMode is never refused by the injected error 2, so the switch to the AT dialogue always
    // takes place.
    if (code != fr::kModemMode && e2 < f.error2Rate) {
        reply = errorReply(code, fr::kErrBusy);
        what = "error 2 (injected), not executed";
    } else {
        reply = execute(code, data, nowMs, delayMs, what);
    }
    // An empty reply, as from ModemMode, is logged and sends nothing, so no faults are applied.
    if (reply.empty()) {
        log(head + ": " + what);
        return {};
    }

    std::string faults;
    // A late answer is delayed to at least lateMs and is never made earlier.
    if (late < f.lateRate) {
        delayMs = std::max(delayMs, f.lateMs);
        faults += " [late " + std::to_string(delayMs) + " ms]";
    }
    if (drop < f.dropRate) {
        // The dropped position is floor(dropAt * size), capped at the last byte; with 5 bytes and
        // dropAt 0.99, byte 4 goes. Any byte, including the first, can be lost.
        const auto at = std::min(reply.size() - 1, static_cast<std::size_t>(dropAt * reply.size()));
        faults += " [byte " + std::to_string(at) + " dropped]";
        reply.erase(reply.begin() + static_cast<long>(at));
    }
    // The emptiness check covers a one-byte reply already emptied by the drop.
    if (flip < f.flipRate && !reply.empty()) {
        const auto at = std::min(reply.size() - 1, static_cast<std::size_t>(flipAt * reply.size()));
        // The mask lies between 1 and 255, never 0, so a flip always changes the byte.
        const auto mask = static_cast<uint8_t>(1 + static_cast<unsigned>(flipMask * 255));
        reply[at] ^= mask;
        faults += " [byte " + std::to_string(at) + " flipped by " + hex2(mask) + "]";
    }
    log(head + ": " + what + faults);
    return {Transmission{std::move(reply), delayMs}};
}

std::vector<uint8_t> DeviceEngine::execute(uint8_t code, const std::vector<uint8_t>& d,
                                           uint64_t nowMs, uint32_t& delayMs, std::string& what) {
    // Both helpers set `what` for the log; `fail` sends an error reply with this command's code,
    // and `ok` sends the plain acknowledgement.
    auto fail = [&](uint8_t err, const std::string& why) {
        what = why + " -> error " + std::to_string(err);
        return errorReply(code, err);
    };
    auto ok = [&](const std::string& why) {
        what = why + " -> 85";
        return fr::encode(fr::kReplyOk);
    };

    switch (code) {
    case fr::kTakeAccess: {
        // TakeAccess needs the tag byte and three packed password bytes; a wrong password also
        // takes away any access granted earlier.
        if (d.size() != 4 || d[0] != fr::kTakeAccessTag) return fail(fr::kErrBadParameters, "malformed");
        const auto want = PackEngineerPassword(settings_.password);
        if (std::equal(want.begin(), want.end(), d.begin() + 1)) {
            access_ = true;
            return ok("password right, access granted");
        }
        access_ = false;
        return fail(fr::kErrAccess, "wrong password");
    }
    case fr::kReadEeprom: {
        if (d.size() != 3) return fail(fr::kErrBadParameters, "malformed");
        // Two big-endian address bytes and a count byte; 0x12 0x34 0x10 reads 16 bytes from
        // 0x1234.
        const uint32_t address = (d[0] << 8) | d[1];
        const std::size_t n = d[2];
        const std::string range = hex4(address) + ", " + std::to_string(n) + " bytes";
        if (n == 0 || n > kMaxRead) return fail(fr::kErrBadParameters, range + ": bad count");
        // The whole range must end within kEepromSize.
        if (address + n > kEepromSize) return fail(fr::kErrBadParameters, range + ": beyond 0x7FFF");
        // The reply data starts with the count, followed by the bytes read.
        std::vector<uint8_t> data(n + 1);
        data[0] = static_cast<uint8_t>(n);
        eeprom_.read(address, n, data.data() + 1);
        what = range + " -> A1";
        return fr::encode(fr::kReplyEeprom, data);
    }
    case fr::kWriteEeprom: {
        if (d.size() < 3) return fail(fr::kErrBadParameters, "malformed");
        const uint32_t address = (d[0] << 8) | d[1];
        const std::size_t n = d[2];
        const std::string range = hex4(address) + ", " + std::to_string(n) + " bytes";
        // The count and length are checked before access, so a malformed write without access gets
        // bad parameters rather than an access error.
        if (n == 0 || n > kMaxWrite || d.size() != n + 3)
            return fail(fr::kErrBadParameters, range + ": bad count");
        if (!access_) return fail(fr::kErrAccess, range + ": no access");
        if (address + n > kEepromSize) return fail(fr::kErrBadParameters, range + ": beyond 0x7FFF");
        eeprom_.write(address, d.data() + 3, n);
        std::string note;
        // A failure to save the EEPROM file is only noted in the log; the host still gets OK.
        if (!eeprom_.fileError().empty()) note = " (" + eeprom_.fileError() + ")";
        return ok(range + " stored" + note);
    }
    case fr::kAddressTable: {
        const uint16_t a = eeprom_.addressTableAddress();
        what = "at " + hex4(a) + " -> A2";
        return fr::encode(fr::kReplyAddressTable,
                          {static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a & 0xFF)});
    }
    case fr::kReadKey: {
        ++keyPolls_;
        // With keyAfterPolls 2 and the counter starting from 0, polls 1 and 2 find no key and poll
        // 3 presents it and reads it. A negative value never presents the key.
        if (!keyPresent_ && settings_.keyAfterPolls >= 0 && keyPolls_ > settings_.keyAfterPolls) {
            keyPolls_ = 0;
            presentKey();
        }
        if (!keyPresent_) return fail(fr::kErrNoKey, "no key at the reader");
        keyPresent_ = false;  // one touch, one reading
        what = "key " + hex(settings_.key.data(), 6) + " -> A3";
        return fr::encode(fr::kReplyData, settings_.key.data(), settings_.key.size());
    }
    case fr::kRestart: {
        if (!access_) return fail(fr::kErrAccess, "no access");
        // The OK reply is built before access is cleared; the device stays deaf for restartMs
        // after the reply's delay.
        auto reply = ok("restarting");
        access_ = false;
        modem_ = false;
        voice_ = Voice::Idle;
        deafUntil_ = nowMs + delayMs + settings_.restartMs;
        return reply;
    }
    case fr::kRecordMessage: return recordMessage(d, nowMs, delayMs, what);
    case fr::kPlayMessage: return playMessage(d, nowMs, delayMs, what);
    case fr::kDeleteMessages: return deleteMessages(d, what);
    case fr::kModemMode:
        // No reply is sent; from now on receive passes bytes to modemInput until lineClosed.
        modem_ = true;
        modemEcho_ = true;
        modemLine_.clear();
        what = "no answer; the line now carries the modem's AT dialogue";
        return {};
    default:
        return fail(fr::kErrUnknownCommand, "unknown command");
    }
}

// --- Voice ---------------------------------------------------------------------------------------

int DeviceEngine::messageCount() const {
    // The message count is byte 8 of the General entry, capped at 16; a failed read counts as no
    // messages.
    uint8_t b = 0;
    if (!eeprom_.read(eeprom_.entry(orl::Entry::General) + 8u, 1, &b)) return 0;
    return std::min<int>(b, kVoiceMessages);
}

void DeviceEngine::setMessageCount(int count) {
    const auto b = static_cast<uint8_t>(count);
    eeprom_.write(eeprom_.entry(orl::Entry::General) + 8u, &b, 1);
}

// Each of the 16 slots has two bytes at Voice + 2 * (s - 1). A first byte of 0 or 0xFF means
// empty; otherwise the length is (p[0] - 1) * 256 + p[1].
uint32_t DeviceEngine::messageLength(int s) const {
    uint8_t p[2] = {0, 0};
    if (s < 1 || s > kVoiceMessages ||
        !eeprom_.read(eeprom_.entry(orl::Entry::Voice) + 2u * (s - 1), 2, p))
        return 0;
    if (p[0] == 0 || p[0] == 0xFF) return 0;  // never recorded or erased
    // For example, bytes 03 10 give 2 * 256 + 16 = 528 units.
    return (p[0] - 1u) * 256u + p[1];
}

void DeviceEngine::setMessageLength(int s, uint32_t units) {
    units = std::min(units, kMaxVoiceUnits);
    // The inverse of messageLength: 528 units store as 03 10, and 0 units store as 01 00, which
    // reads back as 0.
    const uint8_t p[2] = {static_cast<uint8_t>((units >> 8) + 1), static_cast<uint8_t>(units & 0xFF)};
    eeprom_.write(eeprom_.entry(orl::Entry::Voice) + 2u * (s - 1), p, 2);
}

uint32_t DeviceEngine::voiceCapacity() const {
    uint8_t p[2] = {0, 0};
    // The capacity is two big-endian bytes right after the 16 slots, at Voice + 32.
    if (!eeprom_.read(eeprom_.entry(orl::Entry::Voice) + 32u, 2, p)) return 0;
    const uint32_t c = (p[0] << 8) | p[1];
    if (c == 0xFFFF) return layout::kDefaultVoiceCapacity;  // erased: the chip's own size
    return std::min(c, kMaxVoiceUnits);
}

// The length goes in two bytes with 0x80 set in the first and its high part stored plus 1; for
// example, 528 units give 0x83 0x10.
std::vector<uint8_t> DeviceEngine::recordingStatus(uint8_t status, uint32_t units) const {
    units = std::min(units, kMaxVoiceUnits);
    return fr::encode(fr::kReplyData, {status, static_cast<uint8_t>(0x80 | ((units >> 8) + 1)),
                                       static_cast<uint8_t>(units & 0xFF)});
}

// Whole 50 ms units since the recording started, after its start delay; before that it is 0.
uint32_t DeviceEngine::recordedUnits(uint64_t nowMs) const {
    if (nowMs <= voiceStartMs_) return 0;
    return static_cast<uint32_t>(std::min<uint64_t>((nowMs - voiceStartMs_) / kVoiceUnitMs,
                                                    kMaxVoiceUnits));
}

// Stores the length, then raises the stored count to the largest of the old count, the count the
// host gave and the slot number; the count is never lowered here.
void DeviceEngine::finishRecording(uint32_t units) {
    setMessageLength(voiceMessage_, units);
    // For example, a stored count of 2 with a start of message 3 of 2 leaves the count at 3.
    const int count = std::max({messageCount(), voiceCount_, voiceMessage_});
    if (count != messageCount()) setMessageCount(count);
    voice_ = Voice::Idle;
}

std::vector<uint8_t> DeviceEngine::recordMessage(const std::vector<uint8_t>& d, uint64_t nowMs,
                                                 uint32_t& delayMs, std::string& what) {
    // Start: d = 0, count, slot, flag. The flag only changes the log text.
    if (d.size() == 4 && d[0] == 0) {
        const int count = d[1], s = d[2];
        const std::string head = "start message " + std::to_string(s) + " of " +
                                 std::to_string(count) + (d[3] ? " (inner)" : "");
        auto refuse = [&](const std::string& why) {
            what = head + ": refused, " + why + " -> A3 status 2";
            return recordingStatus(2, 0);
        };
        if (voice_ != Voice::Idle) return refuse("the voice chip is busy");
        // Slots run from 1 to 16, and the slot may be at most one past the count, which appends
        // the next message.
        if (s < 1 || s > kVoiceMessages || count > kVoiceMessages || s > count + 1)
            return refuse("no such message place");
        // A message before the last is re-recorded to exactly its old length, so the messages
        // after it keep their place.
        const bool inner = s < count;
        uint32_t limit = 0;
        if (inner) {
            limit = messageLength(s);
            if (limit == 0) return refuse("the message to re-record is empty");
        } else {
            // Each message costs 4 units of overhead besides its length. With capacity 1000, count
            // 2, slot 2 and message 1 at 300 units, used is 308 and the room is 692.
            long used = 4L * count;
            for (int i = 1; i <= count; ++i)
                if (i != s) used += messageLength(i);
            const long room = static_cast<long>(voiceCapacity()) - used;
            if (room <= 0) return refuse("no room left");
            limit = static_cast<uint32_t>(room);
        }
        voice_ = Voice::Recording;
        voiceMessage_ = s;
        voiceCount_ = count;
        voiceInner_ = inner;
        voiceLimit_ = limit;
        // The recording clock starts after the reply delay, which is at least recordStartMs.
        delayMs = std::max(delayMs, settings_.recordStartMs);
        voiceStartMs_ = nowMs + delayMs;
        what = head + ": recording, " + std::to_string(limit) + " units " +
               (inner ? "to fill" : "of room") + " -> A3 status 0";
        // The start status reports the length to fill for an inner message and 0 otherwise.
        return recordingStatus(0, inner ? limit : 0);
    }
    // Poll (1) or stop (2); the level byte only appears in the log.
    if (d.size() == 2 && (d[0] == 1 || d[0] == 2)) {
        const std::string head = std::string(d[0] == 1 ? "poll" : "stop") + ", level " + hex2(d[1]);
        if (voice_ != Voice::Recording) {
            what = head + ": nothing is being recorded -> error 13";
            return errorReply(fr::kRecordMessage, fr::kErrWrongMode);
        }
        const uint32_t units = recordedUnits(nowMs);
        if (units >= voiceLimit_ || d[0] == 2) {
            // An inner message always keeps its fixed length; any other is clamped between 1 and
            // the limit, so stopping at once still stores 1 unit.
            const uint32_t length = voiceInner_ ? voiceLimit_ : std::max<uint32_t>(1, std::min(units, voiceLimit_));
            finishRecording(length);
            what = head + ": message " + std::to_string(voiceMessage_) + " recorded, " +
                   std::to_string(length) + " units -> A3 status 1";
            return recordingStatus(1, length);
        }
        // An inner recording counts down what is left: with a limit of 100 and 30 units recorded
        // it reports 70. Any other recording counts up.
        const uint32_t position = voiceInner_ ? voiceLimit_ - units : units;
        what = head + ": at " + std::to_string(position) + " -> A3 status 0";
        return recordingStatus(0, position);
    }
    what = "malformed -> error 1";
    return errorReply(fr::kRecordMessage, fr::kErrBadParameters);
}

// Playback is refused only during a recording; a new play while playing replaces the current
// message and restarts the clock.
std::vector<uint8_t> DeviceEngine::playMessage(const std::vector<uint8_t>& d, uint64_t nowMs,
                                               uint32_t& delayMs, std::string& what) {
    if (d.size() != 1) {
        what = "malformed -> error 1";
        return errorReply(fr::kPlayMessage, fr::kErrBadParameters);
    }
    const int n = d[0];
    if (voice_ == Voice::Recording) {
        what = "message " + std::to_string(n) + ": recording in progress -> error 13";
        return errorReply(fr::kPlayMessage, fr::kErrWrongMode);
    }
    if (n < 1 || n > messageCount()) {
        what = "message " + std::to_string(n) + ": no such message -> error 1";
        return errorReply(fr::kPlayMessage, fr::kErrBadParameters);
    }
    voice_ = Voice::Playing;
    voiceMessage_ = n;
    voiceLimit_ = messageLength(n);
    delayMs = std::max(delayMs, settings_.playStartMs);
    voiceStartMs_ = nowMs + delayMs;
    what = "message " + std::to_string(n) + ": playing " +
           std::to_string(voiceLimit_ * kVoiceUnitMs) + " ms -> A3";
    return fr::encode(fr::kReplyData, {0});
}

// Keeps the first d messages, where d is 0 to 16: it clears every slot above them and lowers the
// count if it was larger. Nothing changes while the voice chip is busy.
std::vector<uint8_t> DeviceEngine::deleteMessages(const std::vector<uint8_t>& d, std::string& what) {
    if (d.size() != 1 || d[0] > kVoiceMessages) {
        what = "malformed -> error 1";
        return errorReply(fr::kDeleteMessages, fr::kErrBadParameters);
    }
    if (voice_ != Voice::Idle) {
        what = "voice chip busy -> error 13";
        return errorReply(fr::kDeleteMessages, fr::kErrWrongMode);
    }
    const int keep = d[0];
    for (int s = keep + 1; s <= kVoiceMessages; ++s)
        if (messageLength(s) != 0) setMessageLength(s, 0);
    if (messageCount() > keep) setMessageCount(keep);
    what = "keep " + std::to_string(keep) + " messages -> 85";
    return fr::encode(fr::kReplyOk);
}

// --- Modem dialogue ------------------------------------------------------------------------------

std::vector<Transmission> DeviceEngine::modemInput(const uint8_t* bytes, std::size_t n) {
    std::vector<Transmission> out;
    std::vector<uint8_t> echo;
    for (std::size_t i = 0; i < n; ++i) {
        const uint8_t b = bytes[i];
        // The line that turns echo off is still echoed, because the byte is collected before its
        // command runs.
        if (modemEcho_) echo.push_back(b);
        // Only CR ends a line; its echo goes out first with no delay, then the answer after
        // kModemAnswerMs. An empty line gets no answer.
        if (b == '\r') {
            std::string line;
            line.swap(modemLine_);
            const std::string answer = modemCommand(line);
            if (!echo.empty()) out.push_back({std::move(echo), 0});
            echo.clear();
            if (!answer.empty())
                out.push_back({std::vector<uint8_t>(answer.begin(), answer.end()), kModemAnswerMs});
        } else if (b == '\n') {
            // the configurator's terminal sends CR alone; a following LF is ignored
        } else if (b == 0x08 || b == 0x7F) {
            // Backspace and DEL edit the line but are echoed as they arrive; characters beyond 256
            // are dropped from the line.
            if (!modemLine_.empty()) modemLine_.pop_back();
        } else if (modemLine_.size() < kModemLineMax) {
            modemLine_.push_back(static_cast<char>(b));
        }
    }
    if (!echo.empty()) out.push_back({std::move(echo), 0});
    return out;
}

// Trims spaces around the line and compares it upper-cased. Text not starting with "AT" is logged
// and gets no answer at all, not even ERROR.
std::string DeviceEngine::modemCommand(const std::string& raw) {
    std::string line = raw;
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    std::size_t first = 0;
    while (first < line.size() && std::isspace(static_cast<unsigned char>(line[first]))) ++first;
    line = line.substr(first);
    if (line.empty()) return {};
    const std::string cmd = upper(line);
    if (cmd.compare(0, 2, "AT") != 0) {
        log("modem: ignored \"" + line + "\"");
        return {};
    }
    const std::string ok = "\r\nOK\r\n";
    std::string answer;
    // These commands, and any AT+IPR or AT+CMGF setting, are accepted with OK and change nothing;
    // ATH here only answers OK.
    if (cmd == "AT" || cmd == "ATZ" || cmd == "AT&F" || cmd == "ATH" || cmd == "ATV1" ||
        cmd == "AT&W" || cmd.compare(0, 6, "AT+IPR") == 0 || cmd.compare(0, 7, "AT+CMGF") == 0) {
        answer = ok;
    } else if (cmd == "ATE0" || cmd == "ATE1") {
        modemEcho_ = cmd == "ATE1";
        answer = ok;
    } else if (cmd == "ATI") {
        answer = "\r\nKEDR GSM modem\r\nRevision 1.00\r\n" + ok;
    } else if (cmd == "AT+CSQ") {
        answer = "\r\n+CSQ: 21,0\r\n" + ok;
    } else if (cmd == "AT+CREG?") {
        answer = "\r\n+CREG: 0,1\r\n" + ok;
    } else if (cmd == "AT+COPS?") {
        answer = "\r\n+COPS: 0,0,\"SIMNET\"\r\n" + ok;
    } else if (cmd == "AT+CPIN?") {
        answer = "\r\n+CPIN: READY\r\n" + ok;
    } else if (cmd.compare(0, 3, "ATD") == 0) {
        // Dialling never connects on this side.
        answer = "\r\nNO CARRIER\r\n";
    } else {
        answer = "\r\nERROR\r\n";
    }
    // The logged copy shows CR and LF as spaces to keep each log entry on one line.
    std::string shown = answer;
    for (auto& c : shown)
        if (c == '\r' || c == '\n') c = ' ';
    log("modem: " + line + " ->" + shown);
    return answer;
}

}  // namespace kedr
