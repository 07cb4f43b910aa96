/*
 * Simulates the firmware side of the device: a bootloader that decodes loader frames byte by byte
 * and answers Erase, WriteBlock and Complete, keeping the firmware image in memory and, when a
 * file is set, mirrored to that file. receive sends input to modemInput when the GSM modem is on,
 * otherwise straight to bootloaderInput. The modem parses AT lines until a dial connects, then
 * passes every byte to bootloaderInput while watching for "+++", whose escape tick completes once
 * the guard time has passed. Answers come back as Transmissions with a delay in ms, and spoil may
 * damage bootloader answers using a seeded xorshift generator. start must run before any input
 * when an image file is set; log lines pile up until takeLog.
 */
#include "sim/boot_side.h"

#include "core/app/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/tools/firmware_file.h"

namespace kedr {

namespace fw = orl::firmware;
namespace boot = orl::boot;

// Help text for the options that TakeBootOption parses; its defaults repeat those of BootSettings,
// so a change to either should be made in both.
const char* const kBootHelp = R"(Firmware side (instead of the command protocol):
  --bootloader        answer the firmware loader's Erase, WriteBlock and Complete frames; the
                      fault options above spoil its answers (lost or bad acknowledgements)
  --firmware FILE     keep the 32 KB firmware image in FILE (created with 0xFF when missing)
  --block-delay MS    time from a WriteBlock to its acknowledgement (default 0)
  --erase-ms MS       time the erase takes (default 50)
  --gsm-modem         a GSM modem in front of the bootloader: the AT dialogue, then the call
  --sim-pin DIGITS    the SIM asks for this PIN (default: none)
  --sim-puk           the SIM is blocked (at+cpin? answers SIM PUK)
  --dial-answer A     connect (default), busy, no-carrier, error, or ring (never connects)
  --drop-carrier-after N  the first call breaks (NO CARRIER) after N blocks
  --guard-ms MS       the silence before and after "+++" (default 1000)
  --connect-ms MS     from atd to CONNECT (default 300)
)";

namespace {

// Parses a plain decimal option value up to `max` and reports through `fail`. Signs, spaces and
// empty text are refused by the digit check before ParseDecimal runs, so "-5" and "+5" give "not a
// number". A value such as 70000 for --guard-ms gives "--guard-ms: 70000 is above 60000".
unsigned long number(const std::string& option, const std::string& text, unsigned long max,
                     const std::function<void(const std::string&)>& fail) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        fail(option + ": not a number: \"" + text + "\"");
    std::uint64_t v = 0;
    if (!orl::ParseDecimal(text, max, v)) fail(option + ": " + text + " is above " + std::to_string(max));
    return static_cast<unsigned long>(v);
}

// The cast to unsigned char keeps std::toupper defined for bytes above 0x7F.
std::string upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Returns true when `a` is one of the firmware-side options, after storing it in `s`. `value` is
// called only for options that take a value, so flag options such as --bootloader never consume
// the next argument.
bool TakeBootOption(const std::string& a, const std::function<std::string()>& value,
                    BootSettings& s, const std::function<void(const std::string&)>& fail) {
    if (a == "--bootloader") {
        s.bootloader = true;
    } else if (a == "--firmware") {
        s.imageFile = value();
        if (s.imageFile.empty()) fail("--firmware needs a file name");
    } else if (a == "--block-delay") {
        s.blockDelayMs = static_cast<uint32_t>(number(a, value(), 60000, fail));
    } else if (a == "--erase-ms") {
        s.eraseMs = static_cast<uint32_t>(number(a, value(), 60000, fail));
    } else if (a == "--gsm-modem") {
        s.gsmModem = true;
    } else if (a == "--sim-pin") {
        s.simPin = value();
        // The PIN must be 1 to 8 decimal digits; the modem later compares it as text against what
        // follows "AT+CPIN=".
        if (s.simPin.empty() || s.simPin.size() > 8 ||
            s.simPin.find_first_not_of("0123456789") != std::string::npos)
            fail("--sim-pin: up to 8 digits are expected");
    } else if (a == "--sim-puk") {
        s.simPuk = true;
    } else if (a == "--dial-answer") {
        s.dialAnswer = value();
        const char* known[] = {"connect", "busy", "no-carrier", "error", "ring"};
        if (std::find(std::begin(known), std::end(known), s.dialAnswer) == std::end(known))
            fail("--dial-answer: connect, busy, no-carrier, error or ring");
    } else if (a == "--drop-carrier-after") {
        // dropCarrierAfter keeps its default of -1, meaning the call never breaks, unless this
        // option sets a count from 0 to 100000.
        s.dropCarrierAfter = static_cast<long>(number(a, value(), 100000, fail));
    } else if (a == "--guard-ms") {
        s.guardMs = static_cast<uint32_t>(number(a, value(), 60000, fail));
    } else if (a == "--connect-ms") {
        s.connectMs = static_cast<uint32_t>(number(a, value(), 60000, fail));
    } else {
        return false;
    }
    return true;
}

// The image starts erased (all 0xFF) until start loads the file. The seed is spread by a
// multiplier and offset by 1, so a seed of 0 still gives the xorshift in draw a nonzero state.
BootSide::BootSide(BootSettings s)
    : s_(std::move(s)), image_(fw::kImageSize, 0xFF), rng_(s_.faults.seed * 2654435761u + 1) {}

BootSide::~BootSide() {
    if (fd_ >= 0) ::close(fd_);
}

bool BootSide::start(std::string& error) {
    // Without a file name the image lives only in memory and store never touches the disk.
    if (s_.imageFile.empty()) return true;
    // The image is read and rewritten in place: a FIFO would block the reading, and a device
    // node would be overwritten. Opened without waiting, then refused unless a regular file.
    fd_ = ::open(s_.imageFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    // Opening a directory read-write fails with EISDIR; that case falls through to the "not a
    // regular file" message instead of the generic open error.
    if (fd_ < 0 && errno != EISDIR) {
        error = "cannot open the firmware image " + s_.imageFile + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        error = "the firmware image " + s_.imageFile + " is not a regular file";
        return false;
    }
    // A short or failed read, as with a newly created empty file, leaves the rest of the image
    // erased. The whole image is then written back, so the file always ends up full size. For r ==
    // -1, std::max turns the fill start into 0.
    const ssize_t r = ::pread(fd_, image_.data(), image_.size(), 0);
    if (r < static_cast<ssize_t>(image_.size())) {
        std::fill(image_.begin() + std::max<ssize_t>(r, 0), image_.end(), 0xFF);
        store(0, image_.data(), image_.size());
    }
    return true;
}

// Copies into the in-memory image and, when a file is open, writes the same bytes at the same
// offset, so file and image stay alike. The caller keeps address + n within the image.
void BootSide::store(std::size_t address, const uint8_t* bytes, std::size_t n) {
    std::copy(bytes, bytes + n, image_.begin() + address);
    if (fd_ >= 0) [[maybe_unused]] ssize_t w = ::pwrite(fd_, bytes, n, static_cast<off_t>(address));
}

// Xorshift step with shifts 13, 7 and 17; the top 53 bits divided by 2^53 give a value in [0, 1).
double BootSide::draw() {
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 7;
    rng_ ^= rng_ << 17;
    return static_cast<double>(rng_ >> 11) / 9007199254740992.0;
}

void BootSide::log(std::string line) { log_.push_back(std::move(line)); }

// Hands over the collected log lines and leaves the log empty.
std::vector<std::string> BootSide::takeLog() {
    std::vector<std::string> out;
    out.swap(log_);
    return out;
}

// Damages at most one byte of an answer: a lost byte is checked first, and only when none was lost
// may a byte be changed by XOR with 0x24. The index is 1 + floor(draw() * (size - 1)), so it falls
// between 1 and size - 1 and byte 0 is never touched. A rate of 0 skips its draw, so the random
// sequence depends on which rates are set.
std::vector<uint8_t> BootSide::spoil(std::vector<uint8_t> a) {
    const auto& f = s_.faults;
    if (a.size() > 1 && f.dropRate > 0 && draw() < f.dropRate) {
        a.erase(a.begin() + 1 + static_cast<long>(draw() * double(a.size() - 1)));
        log("  answer spoiled: a byte lost");
    } else if (a.size() > 1 && f.flipRate > 0 && draw() < f.flipRate) {
        a[1 + static_cast<std::size_t>(draw() * double(a.size() - 1))] ^= 0x24;
        log("  answer spoiled: a byte changed");
    }
    return a;
}

std::vector<uint8_t> BootSide::answer(const boot::Frame& f, uint32_t& delayMs) {
    // Frames with a bad check are neither counted nor answered, so they do not advance the
    // silentAfter count.
    if (!f.valid) {
        log("bootloader: a frame with a bad check, no answer");
        return {};
    }
    ++commands_;
    // With silentAfter 3, the first three valid frames are answered and every later one gets
    // nothing; a negative value disables this.
    if (s_.faults.silentAfter >= 0 && commands_ > s_.faults.silentAfter) {
        log("bootloader: silent");
        return {};
    }
    switch (f.command) {
    case boot::kErase: {
        // Erase blanks only the part of the image from kFirstSentAddress on; bytes below it
        // survive. It also restarts the block count used by Complete's log and by the carrier
        // drop.
        const std::vector<uint8_t> blank(fw::kImageSize - fw::kFirstSentAddress, 0xFF);
        store(fw::kFirstSentAddress, blank.data(), blank.size());
        blocks_ = 0;
        delayMs = s_.eraseMs;
        log("bootloader: Erase");
        return spoil(boot::deviceFrame(boot::kErase, {0}));
    }
    case boot::kWriteBlock: {
        // A WriteBlock carries two big-endian address bytes followed by the block, 10 bytes in
        // all; anything else is refused with no answer.
        if (f.data.size() != 10) {
            log("bootloader: WriteBlock of " + std::to_string(f.data.size()) + " bytes refused");
            return {};
        }
        const std::size_t a = (std::size_t(f.data[0]) << 8) | f.data[1];
        // The address must lie in the loadable range and be a multiple of kBlockSize. For example,
        // bytes 0x12 0x40 give address 0x1240, which must still pass these checks.
        if (a < fw::kFirstSentAddress || a >= fw::kImageSize || a % fw::kBlockSize) {
            log("bootloader: WriteBlock at " + std::to_string(a) + " refused");
            return {};
        }
        store(a, f.data.data() + 2, fw::kBlockSize);
        ++blocks_;
        delayMs = s_.blockDelayMs;
        // The acknowledgement echoes the two address bytes, so the loader can match it to its
        // block.
        return spoil(boot::deviceFrame(boot::kWriteBlock, {f.data[0], f.data[1]}));
    }
    case boot::kComplete: {
        // The CRC-16/XMODEM of the image from kProgramStart to the end must equal the two bytes at
        // kCrcAddress, high byte first.
        const uint16_t crc = fw::crc16Xmodem(image_.data() + fw::kProgramStart,
                                             fw::kImageSize - fw::kProgramStart);
        const bool ok = image_[fw::kCrcAddress] == (crc >> 8) &&
                        image_[fw::kCrcAddress + 1] == (crc & 0xFF);
        log("bootloader: Complete after " + std::to_string(blocks_) + " blocks, image CRC " +
            (ok ? "right" : "wrong"));
        if (fd_ >= 0) ::fsync(fd_);
        // The answer's single data byte is 0 when the CRC matched and 1 when it did not; the file
        // is synced before answering.
        return spoil(boot::deviceFrame(boot::kComplete, {static_cast<uint8_t>(ok ? 0 : 1)}));
    }
    default:
        log("bootloader: unknown command " + std::to_string(f.command));
        return {};
    }
}

// Feeds the bytes one at a time to the frame decoder and answers each completed frame. Answers
// that are empty because of a bad frame, silence or a refusal are not sent.
std::vector<Transmission> BootSide::bootloaderInput(const uint8_t* bytes, std::size_t n) {
    std::vector<Transmission> out;
    boot::Frame f;
    for (std::size_t i = 0; i < n; ++i) {
        if (!decoder_.feed(bytes[i], f)) continue;
        uint32_t delay = 0;
        auto a = answer(f, delay);
        if (!a.empty()) out.push_back({std::move(a), delay});
        // The call breaks after so many blocks (the first call only).
        if (s_.gsmModem && inCall_ && !carrierDropped_ && s_.dropCarrierAfter >= 0 &&
            blocks_ >= s_.dropCarrierAfter) {
            carrierDropped_ = true;
            inCall_ = false;
            decoder_.reset();
            log("modem: the call breaks");
            const std::string nc = "\r\nNO CARRIER\r\n";
            // The extra millisecond keeps NO CARRIER after the frame's own answer, which shares
            // the same delay.
            out.push_back({std::vector<uint8_t>(nc.begin(), nc.end()), delay + 1});
            // The bytes left in this chunk are discarded, since the call is gone and the decoder
            // was reset.
            break;
        }
    }
    return out;
}

std::vector<Transmission> BootSide::receive(const uint8_t* bytes, std::size_t n, uint64_t nowMs) {
    // Without a modem every byte is bootloader input and nowMs is not needed.
    if (!s_.gsmModem) return bootloaderInput(bytes, n);
    return modemInput(bytes, n, nowMs);
}

std::vector<Transmission> BootSide::modemInput(const uint8_t* bytes, std::size_t n,
                                               uint64_t nowMs) {
    std::vector<Transmission> out;
    if (inCall_) {
        // "+++" after a guard time of silence, followed by another (tick() ends it).
        for (std::size_t i = 0; i < n; ++i) {
            // The first '+' counts only after guardMs of silence since the previous chunk; the
            // next two may follow at once. A fourth '+' or any other byte resets the count, so
            // only exactly "+++" followed by silence can escape, and tick checks that silence.
            if (bytes[i] == '+' && (pluses_ > 0 || nowMs - lastRxMs_ >= s_.guardMs) && pluses_ < 3) {
                ++pluses_;
                plusesAt_ = nowMs;
            } else {
                pluses_ = 0;
            }
        }
        lastRxMs_ = nowMs;
        // The pluses are still passed to the bootloader, which gets every byte while the call
        // lasts.
        return bootloaderInput(bytes, n);
    }
    lastRxMs_ = nowMs;
    std::string echo;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = static_cast<char>(bytes[i]);
        echo.push_back(c);
        // CR and LF both end a line, and an empty line is skipped, so "AT\r\n" runs one command
        // rather than two.
        if (c == '\r' || c == '\n') {
            if (line_.empty()) continue;
            std::string line;
            line.swap(line_);
            // Command answers default to 20 ms; modemCommand may change this, for example to half
            // of connectMs for a dial.
            uint32_t delay = 20;
            std::vector<Transmission> later;
            const std::string a = modemCommand(line, delay, later);
            // The echo of the line is sent before its answer with no delay, and anything queued in
            // `later`, such as CONNECT, comes after the answer.
            if (!echo.empty()) out.push_back({std::vector<uint8_t>(echo.begin(), echo.end()), 0});
            echo.clear();
            if (!a.empty()) out.push_back({std::vector<uint8_t>(a.begin(), a.end()), delay});
            for (auto& t : later) out.push_back(std::move(t));
        } else if (line_.size() < 256) {
            line_.push_back(c);
        }
    }
    // Echo for bytes after the last line end, part of a line still being typed, is also sent with
    // no delay.
    if (!echo.empty()) out.insert(out.begin(), {std::vector<uint8_t>(echo.begin(), echo.end()), 0});
    return out;
}

std::string BootSide::modemCommand(const std::string& raw, uint32_t& delayMs,
                                   std::vector<Transmission>& later) {
    // Anything typed before "AT" (the "+++" of an escape sent in command mode) is ignored.
    const std::string up = upper(raw);
    // The search is made on the upper-cased text, so "+++at" or "xAT" both run as "AT"; the log
    // still shows the raw line.
    const auto at = up.find("AT");
    if (at == std::string::npos) {
        log("modem: \"" + raw + "\" -> ERROR");
        return "\r\nERROR\r\n";
    }
    const std::string cmd = up.substr(at);
    std::string answer = "\r\nOK\r\n";
    if (cmd == "AT+CPIN?") {
        if (s_.simPuk) answer = "\r\n+CPIN: SIM PUK\r\n\r\nOK\r\n";
        else if (!s_.simPin.empty() && !pinGiven_) answer = "\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n";
        else answer = "\r\n+CPIN: READY\r\n\r\nOK\r\n";
    } else if (cmd.rfind("AT+CPIN=", 0) == 0) {
        // A blocked SIM rejects every PIN. A PIN that matches stays accepted for the life of the
        // object, since lineClosed does not clear pinGiven_.
        if (s_.simPuk || cmd.substr(8) != s_.simPin) {
            answer = "\r\n+CME ERROR: 16\r\n";
        } else {
            pinGiven_ = true;
        }
    } else if (cmd == "AT+WIND=255" || cmd == "AT" || cmd == "ATE0" || cmd == "ATE1") {
    } else if (cmd.rfind("ATD", 0) == 0) {
        // For example, with connectMs 300, BUSY, NO CARRIER and "+WIND: 2" come after 150 ms, and
        // CONNECT follows 300 ms after that answer's delay starts.
        const std::string& d = s_.dialAnswer;
        const uint32_t half = s_.connectMs / 2;
        // Dialling before a required PIN has been given is refused with CME ERROR 11.
        if (!s_.simPin.empty() && !pinGiven_) {
            answer = "\r\n+CME ERROR: 11\r\n";
        } else if (d == "busy") {
            answer = "\r\nBUSY\r\n";
            delayMs = half;
        } else if (d == "no-carrier") {
            answer = "\r\nNO CARRIER\r\n";
            delayMs = half;
        } else if (d == "error") {
            answer = "\r\nERROR\r\n";
        } else {
            // "ring" gets only "+WIND: 2" and never connects, so the modem stays in command mode.
            answer = "\r\n+WIND: 2\r\n";
            delayMs = half;
            if (d == "connect") {
                const std::string c = "\r\nCONNECT 9600\r\n";
                later.push_back({std::vector<uint8_t>(c.begin(), c.end()), s_.connectMs});
                // The call counts as up at once, before CONNECT is sent, so bytes arriving after
                // this line go to the bootloader. The plus counter and frame decoder are reset so
                // that the call starts clean.
                inCall_ = true;
                pluses_ = 0;
                decoder_.reset();
            }
        }
    } else if (cmd == "ATH" || cmd == "ATH0") {
        // ATH ends the call if one is up and otherwise just answers OK.
        if (inCall_) log("modem: hung up");
        inCall_ = false;
    } else {
        answer = "\r\nERROR\r\n";
    }
    // The answer is logged on one line by replacing its CR and LF with spaces.
    log("modem: " + raw + " ->" + [&] {
        std::string s;
        for (char c : answer) s += (c == '\r' || c == '\n') ? ' ' : c;
        return s;
    }());
    return answer;
}

std::vector<Transmission> BootSide::tick(uint64_t nowMs) {
    std::vector<Transmission> out;
    // The escape completes only when all three pluses arrived, guardMs has passed since the last
    // one, and nothing has been received since the chunk that carried it.
    if (s_.gsmModem && inCall_ && pluses_ == 3 && nowMs - plusesAt_ >= s_.guardMs &&
        lastRxMs_ == plusesAt_) {
        // The escape: back to commands, the call stays until "ath".
        inCall_ = false;
        pluses_ = 0;
        line_.clear();
        log("modem: +++ -> OK (commands; the call stays)");
        const std::string ok = "\r\nOK\r\n";
        out.push_back({std::vector<uint8_t>(ok.begin(), ok.end()), 0});
    }
    return out;
}

// Resets the decoder, the command line, the plus count and the call. pinGiven_ and carrierDropped_
// are kept, so a PIN given earlier and a drop that already happened still hold on the next
// connection.
void BootSide::lineClosed(uint64_t) {
    decoder_.reset();
    line_.clear();
    pluses_ = 0;
    if (inCall_) log("line closed: the call ends");
    inCall_ = false;
}

}  // namespace kedr
