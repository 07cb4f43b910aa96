// kedr-sim: a simulated КЕДР on a pseudo-terminal.
//
// Opens a pty, prints the path of its slave side (the "serial port" to give the configurator),
// and answers the device command protocol there: a single thread around poll(), the protocol
// itself in DeviceEngine, the configuration memory in Eeprom.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/files.h"
#include "core/app/text.h"
#include "sim/boot_side.h"
#include "sim/device_engine.h"
#include "sim/eeprom.h"

namespace {

// Printed by -h together with kedr::kBootHelp; the options named here are the ones parseOptions
// accepts, so the two must change together.
const char* const kHelp = R"(Usage: kedr-sim [options]

Simulates a KEDR alarm communicator on a pseudo-terminal. The path of the terminal (the serial
port to open in the configurator) is printed on standard output as one line.

Line and memory:
  --link PATH         also make PATH a symbolic link to the terminal (removed on exit)
  --eeprom FILE       keep the 32 KB configuration EEPROM in FILE; a missing FILE is created
                      with the factory layout. Without it the EEPROM lives in memory only.
  --type N            device type of the factory identification (default 0x11)
  --version N         firmware version of the factory identification (default 9). Either one,
                      when given, also replaces the identification of an existing FILE.
  --voice-capacity N  voice memory of a new EEPROM in 50 ms units (default 4800)
  --password DIGITS   engineer password, up to 6 digits (default: empty)
  --baud N            line speed, 10 bits a byte (default 115200): a request is in only after
                      its line time, and the answers go out at this pace
  --reply-delay MS    time from the end of a request to its answer (default 2)

Touch-memory reader:
  --key HEX           the key code (6 bytes, 12 hex digits; default 01 5A 3C 77 10 00)
  --key-after N       the key comes to the reader by itself after N ReadKey polls
  The key is also held to the reader by SIGUSR1 or the line "key [HEX]" on standard input,
  and taken away by SIGUSR2 or "nokey". One touch gives one reading.

Faults (rates are per answer, 0..1; the same seed gives the same faults):
  --seed N            seed of the fault generator (default 1)
  --drop-rate R       one byte of the answer is lost
  --flip-rate R       one byte of the answer is corrupted
  --late-rate R       the answer comes too late (see --late-ms)
  --late-ms MS        delay of a late answer (default 300)
  --error2-rate R     the command is not executed and error 2 is answered instead
  --silent-after N    after N commands the device answers nothing at all

Log:
  -v, --verbose       log every command as a readable line on standard error
  --log FILE          append the same lines to FILE
  -h, --help          show this text

Standard input takes the lines "key [HEX]", "nokey", "status" and "quit".
SIGTERM, SIGINT or SIGHUP end the simulator cleanly (the link is removed).
After ModemMode the line answers AT commands like a modem (echo, OK) until the
configurator closes the port.
)";

// What the command line asked for. Most values go straight into the engine, factory and boot
// settings; the rest steer main itself (link, log, pacing, identification rewrite).
struct Options {
    std::optional<std::string> link;
    std::optional<std::string> eepromFile;
    kedr::FactorySettings factory;
    // factory.type and factory.version always hold a value (the defaults), so these flags are what
    // tells main to rewrite the identification of an existing EEPROM file; a newly created file
    // already gets them from the factory layout.
    bool typeGiven = false, versionGiven = false;
    std::optional<std::array<uint8_t, 6>> key;
    // Only the Line pacing uses this: a byte takes 10 bit times, so 115200 gives about 86.8 us a
    // byte. The engine itself works in milliseconds.
    unsigned long baud = 115200;
    std::optional<std::string> logFile;
    bool verbose = false;
    kedr::EngineSettings engine;
    kedr::BootSettings boot;  // --bootloader, --gsm-modem
};

// Exit status 2 marks a usage problem, apart from the status 1 that main returns when something
// fails at run time.
[[noreturn]] void usageError(const std::string& message) {
    std::fprintf(stderr, "kedr-sim: %s\nTry 'kedr-sim --help'.\n", message.c_str());
    std::exit(2);
}

// Parses with no limit first, then compares against `max` itself, so the message can name the
// limit: "--type 0x100" gives 256, above 255, and exits. Never returns on bad input.
unsigned long long parseUnsigned(const std::string& option, const std::string& text,
                                 unsigned long long max) {
    // Decimal, or hexadecimal with 0x; nothing before or after the digits.
    std::uint64_t v = 0;
    if (orl::ParseDecimalOrHex(text, ~0ull, v)) {
        if (v > max) usageError(option + ": " + text + " is above " + std::to_string(max));
        return v;
    }
    // usageError does not return, so no value is needed after it.
    usageError(option + ": not a number: \"" + text + "\"");
}

// strtod alone would also take " 0.5", "-0", "1e-1", "inf" or "nan"; the character check refuses
// all of them.
double parseRate(const std::string& option, const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Plain decimal notation only ("0.05"): no blanks, signs, exponents or hexadecimal.
    const bool plain = text.find_first_not_of("0123456789.") == std::string::npos;
    // A lone "." passes the character check, but strtod converts nothing and leaves `end` on the
    // dot, so *end != '\0' refuses it. The range test is written negated so that a NaN fails it as
    // well.
    if (text.empty() || !plain || errno || *end != '\0' || !(v >= 0.0 && v <= 1.0))
        usageError(option + ": a rate from 0 to 1 is expected, not \"" + text + "\"");
    return v;
}

// Spaces, colons, dashes and dots may separate the digits: "01:5A:3C:77:10:00" and "015a3c771000"
// both give {0x01, 0x5A, 0x3C, 0x77, 0x10, 0x00}. Any other character, or a digit count other than
// 12, gives nullopt.
std::optional<std::array<uint8_t, 6>> parseKey(const std::string& text) {
    std::string digits;
    for (char c : text) {
        if (c == ' ' || c == ':' || c == '-' || c == '.') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        digits.push_back(c);
    }
    if (digits.size() != 12) return std::nullopt;
    std::array<uint8_t, 6> key{};
    for (int i = 0; i < 6; ++i)
        key[i] = static_cast<uint8_t>(std::stoul(digits.substr(2 * i, 2), nullptr, 16));
    return key;
}

// Options are taken left to right and a later one overrides an earlier one. `value` advances i
// past the option's argument and ends the program when the argument is missing.
Options parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usageError(a + " needs a value");
            return argv[++i];
        };
        if (a == "-h" || a == "--help") {
            // Help exits at once with status 0, so options after it are not checked.
            std::fputs(kHelp, stdout);
            std::fputs(kedr::kBootHelp, stdout);
            std::exit(0);
        } else if (a == "-v" || a == "--verbose") {
            o.verbose = true;
        } else if (a == "--link") {
            o.link = value();
            if (o.link->empty()) usageError("--link needs a path");
        } else if (a == "--eeprom") {
            o.eepromFile = value();
            if (o.eepromFile->empty()) usageError("--eeprom needs a file name");
        } else if (a == "--type") {
            o.factory.type = static_cast<uint8_t>(parseUnsigned(a, value(), 255));
            o.typeGiven = true;
        } else if (a == "--version") {
            o.factory.version = static_cast<uint8_t>(parseUnsigned(a, value(), 255));
            o.versionGiven = true;
        } else if (a == "--voice-capacity") {
            o.factory.voiceCapacity = static_cast<uint16_t>(parseUnsigned(a, value(), 0x7EFF));
        } else if (a == "--password") {
            const std::string p = value();
            if (p.size() > 6 || p.find_first_not_of("0123456789") != std::string::npos)
                usageError("--password: up to 6 decimal digits are expected");
            o.engine.password = p;
        } else if (a == "--baud") {
            // The upper limit is applied by parseUnsigned; the lower one here. byteUs_ in Line
            // divides by this value, so it can never be 0.
            o.baud = static_cast<unsigned long>(parseUnsigned(a, value(), 4000000));
            if (o.baud < 50) usageError("--baud: at least 50 is expected");
        } else if (a == "--reply-delay") {
            o.engine.replyDelayMs = static_cast<uint32_t>(parseUnsigned(a, value(), 60000));
        } else if (a == "--key") {
            const std::string k = value();
            o.key = parseKey(k);
            if (!o.key) usageError("--key: 6 bytes as 12 hex digits are expected, not \"" + k + "\"");
            // Without --key the engine keeps the default key code from EngineSettings.
            o.engine.key = *o.key;
        } else if (a == "--key-after") {
            o.engine.keyAfterPolls = static_cast<long>(parseUnsigned(a, value(), 1000000000));
        } else if (a == "--seed") {
            o.engine.faults.seed = parseUnsigned(a, value(), ~0ull);
        } else if (a == "--drop-rate") {
            o.engine.faults.dropRate = parseRate(a, value());
        } else if (a == "--flip-rate") {
            o.engine.faults.flipRate = parseRate(a, value());
        } else if (a == "--late-rate") {
            o.engine.faults.lateRate = parseRate(a, value());
        } else if (a == "--late-ms") {
            o.engine.faults.lateMs = static_cast<uint32_t>(parseUnsigned(a, value(), 60000));
        } else if (a == "--error2-rate") {
            o.engine.faults.error2Rate = parseRate(a, value());
        } else if (a == "--silent-after") {
            o.engine.faults.silentAfter = static_cast<long>(parseUnsigned(a, value(), 1000000000));
        } else if (a == "--log") {
            o.logFile = value();
        } else if (kedr::TakeBootOption(a, value, o.boot, [](const std::string& m) { usageError(m); })) {
        } else {
            // Reached only when neither the branches above nor kedr::TakeBootOption took the
            // option.
            usageError("unknown option \"" + a + "\"");
        }
    }
    return o;
}

// --- Signals through a self-pipe ----------------------------------------------------------------

int signalPipe[2] = {-1, -1};

// Does only what a signal handler may do: one write(2) of the signal number as a byte. errno is
// saved and restored so that the interrupted code sees its own value. The pipe is non-blocking, so
// a full pipe loses the byte instead of hanging the handler.
void onSignal(int sig) {
    const int saved = errno;
    const char c = static_cast<char>(sig);
    [[maybe_unused]] ssize_t r = ::write(signalPipe[1], &c, 1);
    errno = saved;
}

// Installed before the pty path is printed, so a signal sent as soon as that line is read is
// already caught. A signal arriving during ppoll makes it fail with EINTR; the loop then starts a
// new turn and finds the byte in the pipe.
bool installSignals(std::string& error) {
    if (::pipe2(signalPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // All five signals share the pipe; the main loop tells SIGUSR1 and SIGUSR2 apart and treats
    // every other byte as a request to quit.
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2}) ::sigaction(s, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    // A background simulator must not be stopped for touching the terminal: reads then fail.
    ::signal(SIGTTIN, SIG_IGN);
    ::signal(SIGTTOU, SIG_IGN);
    return true;
}

// --- Log ----------------------------------------------------------------------------------------

class Log {
public:
    // With neither verbose output nor a file, line() returns before building a stamp.
    Log(bool verbose, FILE* file) : verbose_(verbose), file_(file) {}
    void line(const std::string& text) {
        if (!verbose_ && !file_) return;
        const auto now = std::chrono::system_clock::now();
        const std::time_t t = std::chrono::system_clock::to_time_t(now);
        // The millisecond part of the same instant that `t` holds to the second, e.g. 12:00:01.250
        // gives 250.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            now.time_since_epoch()).count() % 1000;
        std::tm tm{};
        ::localtime_r(&t, &tm);
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d ", tm.tm_hour, tm.tm_min,
                      tm.tm_sec, static_cast<int>(ms));
        if (verbose_) std::fprintf(stderr, "%s%s\n", stamp, text.c_str());
        if (file_) {
            std::fprintf(file_, "%s%s\n", stamp, text.c_str());
            // Flushed per line so the file is current even if the simulator is killed.
            std::fflush(file_);
        }
    }
    // takeLog empties the engine's list, so each line is written once.
    void drain(kedr::DeviceEngine& engine) {
        for (auto& l : engine.takeLog()) line(l);
    }
    // Accepts a null pointer, because main runs without a BootSide unless one was requested.
    void drain(kedr::BootSide* boot) {
        if (boot)
            for (auto& l : boot->takeLog()) line(l);
    }

private:
    bool verbose_;
    FILE* file_;
};

// --- The line: paced output on the pty master ---------------------------------------------------

using Clock = std::chrono::steady_clock;

// Models the serial line's timing on the pty master: scheduled answers are queued by due time in
// microseconds and written out no faster than one byte per byte time, one answer after another.
// current_ is the answer on the wire and sent_ how much of it is written.
class Line {
public:
    // 10 bit times a byte: 115200 baud gives 86.8 us.
    Line(int master, unsigned long baud) : fd_(master), byteUs_(10.0e6 / static_cast<double>(baud)) {}

    // An empty answer has nothing to pace and is dropped.
    void schedule(uint64_t dueUs, std::vector<uint8_t> bytes) {
        if (!bytes.empty()) queue_.emplace(dueUs, std::move(bytes));
    }
    // `n` bytes came in at `nowUs`. A pty hands them over at once; on a serial line the last
    // of them is in only after their line time, so that is when the device can answer.
    uint64_t received(uint64_t nowUs, std::size_t n) {
        // inEndUs_ accumulates, so reads close together queue behind each other. At 115200 baud,
        // 10 bytes at 1000 us end at 1000 + 868 = 1868; 5 more read at 1200 end at max(1868, 1200)
        // + 434 = 2302.
        inEndUs_ = std::max(inEndUs_, static_cast<double>(nowUs)) + static_cast<double>(n) * byteUs_;
        return static_cast<uint64_t>(std::ceil(inEndUs_));
    }
    // Called when the client closes the line, so that a client that reopens it does not get
    // answers meant for the previous one.
    void discard() {
        queue_.clear();
        current_.clear();
        sent_ = 0;
    }
    bool idle() const { return queue_.empty() && current_.empty(); }

    // Writes what is due by `nowUs`. Returns false when the client has gone (EIO).
    bool pump(uint64_t nowUs) {
        // Loops so that several answers due by now go out in one call.
        for (;;) {
            if (current_.empty()) {
                if (queue_.empty() || queue_.begin()->first > nowUs) return true;
                auto it = queue_.begin();
                // An answer never starts before the previous one has finished: due at 500 us while
                // the last ended at 700 us, it starts at 700.
                startUs_ = std::max<double>(static_cast<double>(it->first), endUs_);
                current_ = std::move(it->second);
                queue_.erase(it);
                sent_ = 0;
            }
            // Byte i is on the wire once (i + 1) byte times have passed since the start.
            const double elapsed = static_cast<double>(nowUs) - startUs_;
            // At 86.8 us a byte, 300 us after the start floor(300 / 86.8) = 3 bytes are due.
            std::size_t due = elapsed <= 0 ? 0 : static_cast<std::size_t>(elapsed / byteUs_);
            due = std::min(due, current_.size());
            while (sent_ < due) {
                const ssize_t w = ::write(fd_, current_.data() + sent_, due - sent_);
                if (w < 0) {
                    if (errno == EINTR) continue;
                    // The master is non-blocking; sent_ keeps the position, so a later call
                    // resumes where this write stopped.
                    if (errno == EAGAIN) return true;  // the client is not reading; later
                    // Any other error, EIO when the slave side is closed among them, is taken by
                    // main as the client having gone.
                    return false;
                }
                sent_ += static_cast<std::size_t>(w);
            }
            if (sent_ < current_.size()) return true;
            // The end is the computed wire time, not the moment of the write, so the next answer
            // is paced from where this one would have finished.
            endUs_ = startUs_ + static_cast<double>(current_.size()) * byteUs_;
            current_.clear();
            sent_ = 0;
        }
    }

    // Microseconds until something is due (-1: nothing pending). Kept finer than a
    // millisecond, so that the answers come at the line's pace and not on a 1 ms grid.
    int64_t wait(uint64_t nowUs) const {
        // At 86.8 us a byte, an answer of 20 bytes started at 0 with none sent gives next 86.8,
        // raised to 1000 (now + 1 ms), under last 1736: wake at 1000. With 5 bytes, last is 434
        // and the wake-up is 434.
        double at;
        if (!current_.empty()) {
            // The bytes of an answer go out in batches of about a millisecond; its last byte
            // goes exactly when it is due.
            const double next = startUs_ + static_cast<double>(sent_ + 1) * byteUs_;
            const double last = startUs_ + static_cast<double>(current_.size()) * byteUs_;
            at = std::min(std::max(next, static_cast<double>(nowUs) + 1000.0), last);
        } else if (!queue_.empty()) {
            // Nothing goes out before the answer's first byte is through.
            at = std::max<double>(static_cast<double>(queue_.begin()->first), endUs_) + byteUs_;
        } else {
            // -1 lets main keep its own poll timeout.
            return -1;
        }
        const double us = std::ceil(at - static_cast<double>(nowUs));
        // Never negative, and at most one second, so main always wakes up again.
        return us < 0 ? 0 : static_cast<int64_t>(std::min(us, 1.0e6));
    }

private:
    int fd_;
    double byteUs_;
    // A multimap, so two answers with the same due time are both kept and go out in the order they
    // were scheduled.
    std::multimap<uint64_t, std::vector<uint8_t>> queue_;
    std::vector<uint8_t> current_;
    std::size_t sent_ = 0;
    double startUs_ = 0, endUs_ = 0;
    // End of the last received bytes' line time; the device can answer only after it.
    double inEndUs_ = 0;
};

// true while nobody holds the slave side open.
bool hungUp(int master) {
    // A zero timeout: this only looks, it never waits. A failing poll counts as not hung up.
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 0) < 0) return false;
    return (p.revents & POLLHUP) != 0;
}

}  // namespace

// Order of start-up: options, log, EEPROM, signals, pty, link, open watch; the path is printed
// only when all of these stand, then the loop runs until quit.
int main(int argc, char** argv) {
    Options opt = parseOptions(argc, argv);

    FILE* logFile = nullptr;
    if (opt.logFile) {
        // A FIFO would hold the simulator up until someone reads it; a device node is no log.
        if (!orl::OutputPathProblem(*opt.logFile).empty()) {
            // Refusing such a path keeps the simulator from blocking on a FIFO nobody reads.
            std::fprintf(stderr, "kedr-sim: the log %s is not a regular file\n", opt.logFile->c_str());
            return 1;
        }
        logFile = std::fopen(opt.logFile->c_str(), "a");
        if (!logFile) {
            std::fprintf(stderr, "kedr-sim: cannot open the log %s: %s\n", opt.logFile->c_str(),
                         std::strerror(errno));
            return 1;
        }
    }
    Log log(opt.verbose, logFile);

    // The engine keeps a reference to this object, so it must live as long as the engine; both
    // stay in main's scope.
    kedr::Eeprom eeprom;
    if (opt.eepromFile) {
        bool created = false;
        std::string error;
        if (!eeprom.attach(*opt.eepromFile, opt.factory, created, error)) {
            std::fprintf(stderr, "kedr-sim: %s\n", error.c_str());
            return 1;
        }
        // A new file already carries the identification from opt.factory, so only an existing one
        // may need it rewritten.
        if (created) {
            log.line("EEPROM " + *opt.eepromFile + " created with the factory layout");
        } else if (opt.typeGiven || opt.versionGiven) {
            // If E[0] points outside the EEPROM, read copies nothing and {0, 0} remains as the
            // value not being replaced.
            uint8_t id[2] = {0, 0};
            eeprom.read(eeprom.entry(0), 2, id);
            eeprom.setIdentification(opt.typeGiven ? opt.factory.type : id[0],
                                     opt.versionGiven ? opt.factory.version : id[1]);
        }
        // Write errors to the file are only recorded by Eeprom, so they are checked here, after
        // every write that start-up may have done.
        if (!eeprom.fileError().empty()) {
            std::fprintf(stderr, "kedr-sim: %s\n", eeprom.fileError().c_str());
            return 1;
        }
    } else {
        // Without a file the memory starts from the factory layout on every run.
        eeprom.resetToFactory(opt.factory);
    }

    std::string error;
    if (!installSignals(error)) {
        std::fprintf(stderr, "kedr-sim: %s\n", error.c_str());
        return 1;
    }

    // Non-blocking, so reads and writes on the master return EAGAIN instead of stopping the single
    // loop.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::fprintf(stderr, "kedr-sim: cannot create a pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    const char* slaveName = ::ptsname(master);
    if (!slaveName) {
        std::fprintf(stderr, "kedr-sim: ptsname: %s\n", std::strerror(errno));
        return 1;
    }
    const std::string slave = slaveName;
    // Raw mode passes the protocol's bytes unchanged (no echo, line editing or CR/NL translation).
    // The nominal speed does not pace anything; Line does that.
    termios tio{};
    if (::tcgetattr(master, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B115200);
        ::cfsetospeed(&tio, B115200);
        ::tcsetattr(master, TCSANOW, &tio);
    }

    // Only an existing symbolic link is replaced; any other file at that path makes the simulator
    // exit with status 1.
    if (opt.link) {
        struct stat st {};
        if (::lstat(opt.link->c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                std::fprintf(stderr, "kedr-sim: %s exists and is not a symbolic link; left alone\n",
                             opt.link->c_str());
                return 1;
            }
            ::unlink(opt.link->c_str());
        }
        if (::symlink(slave.c_str(), opt.link->c_str()) != 0) {
            std::fprintf(stderr, "kedr-sim: cannot create the link %s: %s\n", opt.link->c_str(),
                         std::strerror(errno));
            return 1;
        }
    }

    // A client opening the terminal is told by inotify at once; without it the loop below
    // looks for one every few milliseconds.
    int openWatch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Without a working watch, openWatch stays -1 and the loop falls back to looking for a client
    // every 10 ms.
    if (openWatch >= 0 && ::inotify_add_watch(openWatch, slave.c_str(), IN_OPEN) < 0) {
        ::close(openWatch);
        openWatch = -1;
    }
    // The answers are timed to the microsecond: the default timer slack of 50 us would make
    // every timed wake-up (each answer's last byte among them) that much late.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);

    // Flushed at once because stdout is fully buffered when it is a pipe, and a script reading
    // this line waits for it before opening the port.
    std::printf("%s\n", slave.c_str());
    std::fflush(stdout);

    // A steady clock, so the pacing is not disturbed by changes of the wall clock. Line works in
    // microseconds from here; the engine gets the same values divided by 1000.
    const auto t0 = Clock::now();
    auto nowUs = [&] {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count());
    };

    // Constructed after the EEPROM is ready, and destroyed before it since it is declared later.
    kedr::DeviceEngine engine(eeprom, opt.engine);
    std::unique_ptr<kedr::BootSide> boot;  // the firmware side replaces the command protocol
    // The boot side reuses the engine's fault settings, so one --seed and one set of rates serve
    // both.
    if (opt.boot.bootloader || opt.boot.gsmModem) {
        opt.boot.faults = opt.engine.faults;
        boot = std::make_unique<kedr::BootSide>(opt.boot);
        if (!boot->start(error)) {
            std::fprintf(stderr, "kedr-sim: %s\n", error.c_str());
            return 1;
        }
    }
    Line line(master, opt.baud);
    log.line("simulator on " + slave + (opt.link ? " (link " + *opt.link + ")" : "") + ", " +
             std::to_string(opt.baud) + " baud");

    // A client may already hold the slave side open before the loop starts.
    bool connected = !hungUp(master);
    // While above 0, the loop waits only 1 ms a turn; it counts down once per turn.
    int openPending = 0;  // loop turns to look closely for a client that has just opened
    // Commands on standard input, unless it is a terminal this process does not own.
    bool stdinOpen = !::isatty(STDIN_FILENO) || ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
    std::string stdinLine;
    bool quit = false;

    // Trailing CR and blanks are removed, so "nokey \r" from a terminal still matches. Unknown
    // non-empty lines get a usage reminder on stderr.
    auto handleStdinLine = [&](std::string text) {
        while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
        if (text == "quit" || text == "exit") {
            quit = true;
        } else if (text == "key") {
            engine.presentKey();
        } else if (text.rfind("key ", 0) == 0) {
            // parseKey accepts the same separators as --key.
            const auto key = parseKey(text.substr(4));
            if (key)
                engine.presentKey(*key);
            else
                std::fprintf(stderr, "kedr-sim: a key is 12 hex digits\n");
        } else if (text == "nokey") {
            engine.removeKey();
        } else if (text == "status") {
            std::fprintf(stderr, "%s: %s, access %s, %s, key %s, %lu commands\n", slave.c_str(),
                         connected ? "client connected" : "no client",
                         engine.accessGranted() ? "granted" : "none",
                         engine.modemMode() ? "modem dialogue" : "command frames",
                         engine.keyPresent() ? "at the reader" : "absent", engine.commandsSeen());
        } else if (!text.empty()) {
            std::fprintf(stderr, "kedr-sim: commands: key [HEX], nokey, status, quit\n");
        }
    };

    // A read takes up to 4096 bytes; the engine is handed however many arrived.
    uint8_t buf[4096];
    while (!quit) {
        if (!connected && !hungUp(master)) {
            connected = true;
            openPending = 0;
            log.line("client opened the line");
        }
        const uint64_t us = nowUs();
        // Time is applied before any new input, so a stale unfinished frame is dropped and a
        // playback or restart ends before the next bytes are looked at.
        engine.tick(us / 1000);
        if (boot)
            for (auto& t : boot->tick(us / 1000)) line.schedule(us + t.delayMs * 1000ull, std::move(t.bytes));
        // pump false means the client is gone: its pending answers are discarded and the engine
        // and boot side are told that the line closed.
        if (connected && !line.pump(us)) {
            connected = false;
            line.discard();
            engine.lineClosed(us / 1000);
            if (boot) boot->lineClosed(us / 1000);
            log.line("client closed the line");
        }
        // Lines produced by tick and pump are written before the loop may sleep.
        log.drain(engine);
        log.drain(boot.get());

        // Without a client the master reports a hang-up and cannot be polled for input. The
        // open is reported by inotify; the look every few milliseconds is the fallback (and
        // covers an open that the kernel reports a moment before the hang-up is gone).
        int64_t timeoutUs = connected         ? 50000
                            : openPending > 0 ? 1000
                            : openWatch >= 0  ? 100000
                                              : 10000;
        // Base timeouts are 50 ms with a client, 1 ms just after an open was reported, 100 ms when
        // inotify watches, otherwise 10 ms; the next due byte of the line can shorten them.
        const int64_t due = line.wait(nowUs());
        if (due >= 0) timeoutUs = std::min(timeoutUs, due);
        // E.g. 1500 us becomes 0 s and 1500000 ns.
        const timespec timeout{static_cast<time_t>(timeoutUs / 1000000),
                               static_cast<long>(timeoutUs % 1000000) * 1000};

        // The signal pipe is always entry 0; the other indices are recorded as they are added and
        // read only when the matching descriptor was added.
        pollfd fds[4];
        nfds_t n = 0;
        fds[n++] = {signalPipe[0], POLLIN, 0};
        const nfds_t masterAt = n;
        if (connected) fds[n++] = {master, POLLIN, 0};
        const nfds_t stdinAt = n;
        if (stdinOpen) fds[n++] = {STDIN_FILENO, POLLIN, 0};
        const nfds_t watchAt = n;
        if (openWatch >= 0) fds[n++] = {openWatch, POLLIN, 0};
        if (::ppoll(fds, n, &timeout, nullptr) < 0) {
            // A signal interrupted the wait; the next turn reads its byte from the pipe.
            if (errno == EINTR) continue;
            log.line(std::string("poll: ") + std::strerror(errno));
            break;
        }
        // The events are read only to empty the non-blocking descriptor; what matters is that an
        // open happened.
        if (openWatch >= 0 && (fds[watchAt].revents & POLLIN)) {
            char events[4096];
            while (::read(openWatch, events, sizeof events) > 0) {
            }
            // 20 turns of 1 ms: the hang-up may still be reported for a moment after the open.
            if (!connected) openPending = 20;  // look closely for the next couple of ms
        }
        if (openPending > 0) --openPending;

        // Up to 16 signals a turn; any further bytes stay in the pipe for the next turn.
        if (fds[0].revents & POLLIN) {
            char sigs[16];
            const ssize_t k = ::read(signalPipe[0], sigs, sizeof sigs);
            for (ssize_t i = 0; i < k; ++i) {
                if (sigs[i] == SIGUSR1) engine.presentKey();
                else if (sigs[i] == SIGUSR2) engine.removeKey();
                else quit = true;
            }
        }

        // POLLHUP and POLLERR are included so that the read below reports the close (0 or EIO).
        if (connected && (fds[masterAt].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t r = ::read(master, buf, sizeof buf);
            if (r > 0) {
                // The answer is scheduled from the end of the request's line time: 8 bytes read at
                // 10000 us at 115200 baud end at 10695 us, and a 2 ms reply delay puts the answer
                // at 12695 us.
                const uint64_t at = nowUs();
                const uint64_t in = line.received(at, static_cast<std::size_t>(r));
                // With a boot side all input goes to it and the engine sees none of these bytes.
                for (auto& t : boot ? boot->receive(buf, static_cast<std::size_t>(r), at / 1000)
                                    : engine.receive(buf, static_cast<std::size_t>(r), at / 1000))
                    line.schedule(in + t.delayMs * 1000ull, std::move(t.bytes));
            } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                // EIO: the client closed the slave side. Keep the master and wait for a reopen.
                connected = false;
                // Same handling as a failed pump above, so a reopen finds neither old answers nor
                // old access.
                line.discard();
                engine.lineClosed(nowUs() / 1000);
                if (boot) boot->lineClosed(nowUs() / 1000);
                log.line("client closed the line");
            }
        }

        if (stdinOpen && (fds[stdinAt].revents & (POLLIN | POLLHUP | POLLERR))) {
            char in[512];
            const ssize_t r = ::read(STDIN_FILENO, in, sizeof in);
            // End of file or an error on stdin only stops reading it; the simulator keeps running.
            if (r <= 0) {
                stdinOpen = false;
            } else {
                for (ssize_t i = 0; i < r; ++i) {
                    if (in[i] == '\n') {
                        handleStdinLine(stdinLine);
                        stdinLine.clear();
                    } else if (stdinLine.size() < 256) {
                        stdinLine.push_back(in[i]);
                    }
                }
            }
        }
        // Drained again so the lines caused by this turn's input appear without waiting for the
        // next turn.
        log.drain(engine);
        log.drain(boot.get());
    }

    // Lines from the last turn before quitting are not lost.
    log.drain(engine);
    log.drain(boot.get());
    log.line("stopping");
    // The link is removed only while it still points at this terminal, so a link that was replaced
    // in the meantime is left alone.
    if (opt.link) {
        char target[4096];
        // readlink does not terminate the text, hence the byte kept free for the terminator.
        const ssize_t k = ::readlink(opt.link->c_str(), target, sizeof target - 1);
        if (k >= 0) {
            target[k] = '\0';
            if (slave == target) ::unlink(opt.link->c_str());
        }
    }
    ::close(master);
    if (openWatch >= 0) ::close(openWatch);
    if (logFile) std::fclose(logFile);
    // Every way out of the loop (quit, signal or a poll error) ends with status 0.
    return 0;
}
