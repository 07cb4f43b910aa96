// The device side of the КЕДР command protocol, without any port: bytes received at a moment in,
// bytes to send (each after a delay) out. The pty front end (main.cpp) and the tests drive it.
//
// What it answers:
//   TakeAccess 0x20     0x85 for the right engineer password, else error 16
//   ReadEEPROM 0x22     0xA1 [count, bytes...]; up to 200 bytes inside the EEPROM, else error 1
//   WriteEEPROM 0x23    0x85 once stored; up to 50 bytes ending at 0x7FFF at most, else error 1;
//                       error 16 without access
//   AddressTable 0x24   0xA2 [address high, address low]
//   ReadKey 0x26        0xA3 [6 key bytes] while a key is at the reader, else error 18
//   Restart 0x28        0x85 (error 16 without access); then the device is deaf while it restarts
//   RecordMessage 0x2C  0xA3 [status, length high + 1 | 0x80, length low]
//   PlayMessage 0x2D    0xA3 [0]; the raw bytes ">>>" stop the playback
//   DeleteMessages 0x2E 0x85
//   ModemMode 0x2F      no answer; from then on the line is the modem's AT dialogue
//   anything else       error 0
// A frame with a bad checksum gets no answer (the configurator retries); bytes that do not
// start a frame are skipped; a frame left unfinished for a while is dropped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/eeprom.h"

namespace kedr {

// Faults to inject into the answers, drawn from a generator seeded by `seed`: the same seed
// and the same requests give the same faults. Rates are per answer, 0..1.
struct FaultSettings {
    uint64_t seed = 1;
    double dropRate = 0;     // one byte of the answer is left out
    double flipRate = 0;     // one byte of the answer has bits flipped
    double lateRate = 0;     // the answer comes after lateMs (too late for the configurator)
    double error2Rate = 0;   // the command is not executed; error reply with code 2 instead
    long silentAfter = -1;   // after this many commands the device answers nothing (-1: never)
    uint32_t lateMs = 300;
};

struct EngineSettings {
    std::string password;                 // engineer password, up to 6 decimal digits
    std::array<uint8_t, 6> key{0x01, 0x5A, 0x3C, 0x77, 0x10, 0x00};  // key code at the reader
    long keyAfterPolls = -1;              // the key appears after this many ReadKey (-1: never)
    uint32_t replyDelayMs = 2;            // from the end of a request to its answer
    uint32_t recordStartMs = 200;         // the voice chip's answer to the start of a recording
    uint32_t playStartMs = 100;           // ... and of a playback
    uint32_t restartMs = 500;             // deaf after Restart
    uint32_t frameGapMs = 50;             // an unfinished frame silent this long is dropped
    FaultSettings faults;
};

// Something to send: `bytes` once `delayMs` have passed since the moment given to the call
// that produced it.
struct Transmission {
    std::vector<uint8_t> bytes;
    uint32_t delayMs = 0;
};

// Packs a password the way TakeAccess carries it (BCD, nibbles without a digit 0xF).
std::array<uint8_t, 3> PackEngineerPassword(const std::string& digits);

class DeviceEngine {
public:
    DeviceEngine(Eeprom& eeprom, EngineSettings settings);

    // Bytes received at `nowMs` (a monotonic millisecond clock). Returns what to send.
    std::vector<Transmission> receive(const uint8_t* bytes, std::size_t n, uint64_t nowMs);
    std::vector<Transmission> receive(const std::vector<uint8_t>& bytes, uint64_t nowMs) {
        return receive(bytes.data(), bytes.size(), nowMs);
    }
    // Lets time pass: drops a stale unfinished frame, ends a playback or a restart.
    void tick(uint64_t nowMs);

    // The client closed the line: access, the modem dialogue and an unfinished frame end.
    void lineClosed(uint64_t nowMs);

    // The touch-memory reader.
    void presentKey();
    void presentKey(const std::array<uint8_t, 6>& key);
    void removeKey();
    bool keyPresent() const { return keyPresent_; }

    bool accessGranted() const { return access_; }
    bool modemMode() const { return modem_; }
    bool recording() const { return voice_ == Voice::Recording; }
    bool playing() const { return voice_ == Voice::Playing; }
    bool restarting(uint64_t nowMs) const { return nowMs < deafUntil_; }
    unsigned long commandsSeen() const { return commands_; }

    // Readable lines about what happened, oldest first; taking them empties the list.
    std::vector<std::string> takeLog();

private:
    enum class Voice { Idle, Recording, Playing };

    std::vector<Transmission> handleFrame(uint8_t code, const std::vector<uint8_t>& data,
                                          uint64_t nowMs);
    // Executes one command: the answer frame (empty: none) and the log text.
    std::vector<uint8_t> execute(uint8_t code, const std::vector<uint8_t>& data, uint64_t nowMs,
                                 uint32_t& delayMs, std::string& what);
    std::vector<uint8_t> recordMessage(const std::vector<uint8_t>& data, uint64_t nowMs,
                                       uint32_t& delayMs, std::string& what);
    std::vector<uint8_t> playMessage(const std::vector<uint8_t>& data, uint64_t nowMs,
                                     uint32_t& delayMs, std::string& what);
    std::vector<uint8_t> deleteMessages(const std::vector<uint8_t>& data, std::string& what);
    std::vector<Transmission> modemInput(const uint8_t* bytes, std::size_t n);
    std::string modemCommand(const std::string& line);

    // Voice table helpers (entries 3 and 4 of the address table as they stand now).
    int messageCount() const;
    void setMessageCount(int count);
    uint32_t messageLength(int s) const;  // 1-based, in 50 ms units
    void setMessageLength(int s, uint32_t units);
    uint32_t voiceCapacity() const;
    std::vector<uint8_t> recordingStatus(uint8_t status, uint32_t units) const;
    uint32_t recordedUnits(uint64_t nowMs) const;
    void finishRecording(uint32_t units);

    double draw();  // next number in [0, 1) of the fault generator
    void log(std::string line);

    Eeprom& eeprom_;
    EngineSettings settings_;

    std::vector<uint8_t> pending_;  // bytes of a frame being received
    uint64_t lastByteMs_ = 0;
    int arrows_ = 0;                 // consecutive '>' outside frames
    uint64_t deafUntil_ = 0;

    bool access_ = false;
    bool modem_ = false;
    bool modemEcho_ = true;
    std::string modemLine_;

    bool keyPresent_ = false;
    long keyPolls_ = 0;

    Voice voice_ = Voice::Idle;
    int voiceMessage_ = 0;           // 1-based message being recorded or played
    int voiceCount_ = 0;             // the count the configurator sent with the start
    bool voiceInner_ = false;
    uint64_t voiceStartMs_ = 0;
    uint32_t voiceLimit_ = 0;        // room (new message) or length (inner / playback), units

    unsigned long commands_ = 0;
    uint64_t rng_;
    std::vector<std::string> log_;
};

}  // namespace kedr
