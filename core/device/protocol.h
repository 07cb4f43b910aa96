// The device command protocol: one framed request, one framed reply, over an open Port.
//
// DeviceLink holds the per-process state of the exchange (reply buffer, reply wait, progress of
// the running transfer) and reports every failure to the Host once, where it is detected.
// Frames and codes: core/device/frame.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/app/messages.h"
#include "core/app/model.h"
#include "core/device/frame.h"
#include "core/device/port.h"

namespace orl {

constexpr std::size_t kReplyBufferSize = 1000;
constexpr uint32_t kDefaultReplyTimeout = 2;   // ms
constexpr uint32_t kVoiceReplyTimeout = 2000;  // ms, voice recording and playback
constexpr std::size_t kReadPiece = 200;
constexpr std::size_t kWritePiece = 50;
constexpr uint32_t kMemorySize = 0x8000;
constexpr int kTries = 5;
constexpr uint32_t kPauseMs = 2;
constexpr uint32_t kDrainLimitMs = 1000;  // longest wait for the line to fall quiet
// After a command gave up with tries the device never answered, how long its owed answers may
// still come; they are waited out so that they cannot answer the next command.
constexpr uint32_t kOwedAnswerWindowMs = 1500;
constexpr int kAgreeingReads = 5;         // further readings of a doubtful piece at most

// ExchangeFrame results.
constexpr int kExchangeOk = 0;
constexpr int kExchangeNoBuffer = 1;   // the request cannot be built (more than 254 data bytes)
constexpr int kExchangeNoReply = 2;    // nothing, or a bad header
constexpr int kExchangeShort = 3;      // fewer bytes than the header announced
constexpr int kExchangeChecksum = 4;

// Transact results.
constexpr int kTransactOk = 0;
constexpr int kTransactDeviceError = 1;  // wrong reply code, or the device's error reply
constexpr int kTransactNoLink = 2;
constexpr int kTransactBadLength = 3;

// The engineer password packed for TakeAccess: BCD digits, first digit in the high nibble,
// every nibble without a digit 0xF ("1234" -> 12 34 FF, "" -> FF FF FF).
std::array<uint8_t, 3> PackPassword(const std::string& text);

// The text shown for a device error reply: command prefix + error text ("ReadEEPROM: ?").
std::string DeviceErrorText(uint8_t command, uint8_t errorCode);

class DeviceLink {
public:
    DeviceLink(Port& port, Host& host) : port_(port), host_(host) {}

    Port& port() { return port_; }
    Host& host() { return host_; }

    // Receives the reply of every transaction; callers read reply fields from it afterwards.
    std::array<uint8_t, kReplyBufferSize> replyBuffer{};
    // How long to keep asking for the reply header, in ms.
    uint32_t replyTimeout = kDefaultReplyTimeout;

    // One request and its reply into `reply` (kReplyBufferSize bytes). Silent.
    int ExchangeFrame(uint8_t command, const uint8_t* data, std::size_t length, uint8_t* reply);
    // One command with retries, judged and reported (see the result constants).
    // expectedCode -1 = any; expectedLength 0 = not checked.
    int Transact(uint8_t command, const uint8_t* data, std::size_t length, uint8_t* reply,
                 int tries, uint32_t pauseMs, int expectedCode, int expectedLength);
    int Transact(uint8_t command, const std::vector<uint8_t>& data, int expectedCode,
                 int expectedLength = 0, int tries = kTries, uint32_t pauseMs = kPauseMs) {
        return Transact(command, data.data(), data.size(), replyBuffer.data(), tries, pauseMs,
                        expectedCode, expectedLength);
    }

    // Logs in with the engineer password. false = success.
    bool TakeAccess(const std::string& password);
    // Reads the address of the address table and its 86 bytes into the model. false = success.
    bool LoadAddressTable(Configuration& config);
    // Configuration memory in pieces of 200 / 50 bytes; 0 = success, 1 = failure (reported).
    // Each piece advances the transfer progress and lets the window process its events.
    int ReadMemory(uint8_t* destination, uint32_t address, std::size_t length);
    int WriteMemory(uint32_t address, std::size_t length, const uint8_t* source);
    // ReadMemory that trusts no answer taken after something went wrong on the link: the
    // pieces read from the first irregularity on are read again, after the line fell quiet
    // and in the other order, until two readings of each agree. A clean line reads once.
    // A piece that keeps changing fails with "Ошибка: получен неверный ответ".
    int ReadMemoryAgreed(uint8_t* destination, uint32_t address, std::size_t length);

    // The modem terminal's switch: the 0x2F frame written as it is, no purge, no reply.
    void ModemMode();

    // How many things went wrong on this link so far: attempts that had to be repeated, bytes
    // that nobody asked for (waiting before a command, or coming after its answer). The
    // protocol carries no sequence number, so after any of these an answer may have belonged
    // to another request; callers check the data they moved (a read-back, a second reading)
    // whenever this count moved during their transfer. 0 on a clean line.
    unsigned long irregularities() const { return irregularities_; }
    // Waits until no byte has come for a reply's inter-byte time-out (bounded by
    // kDrainLimitMs) and throws away whatever came: the next request starts on a quiet line.
    void settle();
    // Waits out answers a stalled device may still owe to tries it never answered, throwing
    // away whatever comes within kOwedAnswerWindowMs; done early once `owedAnswers` whole,
    // valid frames came (0: wait the whole window). Noise and damaged frames count for
    // nothing, so they cannot end the wait before a real answer.
    void awaitOwedAnswers(std::size_t owedAnswers = 0);

    // Progress of the running transfer (the progress bar): position and maximum.
    void setProgress(long position, long maximum);
    // Moves the bar on by n and lets the window process its events.
    void advance(long n);
    long progressPosition() const { return progressPosition_; }
    long progressMaximum() const { return progressMaximum_; }

    // One piece of ReadMemory (at most 200 bytes) without touching the progress bar.
    int ReadPiece(uint8_t* destination, uint32_t address, std::size_t n);

private:
    void reportDeviceError(const uint8_t* reply);
    Port& port_;
    Host& host_;
    long progressPosition_ = 0;
    long progressMaximum_ = 0;
    unsigned long irregularities_ = 0;
};

// --- The address table (the model's copy) -------------------------------------------------
// Entry k (0..42) as an unsigned 16-bit value; 0 when no table has been read.
uint16_t TableAddress(const Configuration& config, int k);
void SetTableAddress(Configuration& config, int k, uint16_t value);
// Offset in a memory image (which begins at entry 1) of table k. A table below the image
// start is the unrecoverable "адрес при операции чтения отрицательный" (reported as Fatal);
// nothing is returned then.
std::optional<std::size_t> ImagePointer(const Configuration& config, int k, Host& host);

// --- Other device commands -----------------------------------------------------------------
// The restart button: OpenPort, TakeAccess, Restart, "Команда выполнена", ClosePort.
// Returns 0 on success.
int RestartDevice(Port& port, const PortChoice& choice, const std::string& password, Host& host);
// Restart (0x28) on an open, logged-in link; Transact result.
int Restart(DeviceLink& link);
// ReadKey (0x26): the six bytes of the key at the reader. Result 1 without a message while no
// key is there (error code 18).
int ReadKey(DeviceLink& link, std::array<uint8_t, 6>& key);
// PlayMessage (0x2D) with the voice reply wait; Transact result.
int PlayMessage(DeviceLink& link, int number);
// Stops playback: the raw bytes ">>>" outside any frame.
void StopPlayback(Port& port);
// DeleteMessages (0x2E): keep the first `keep` messages; Transact result.
int DeleteMessages(DeviceLink& link, int keep);

// RecordMessage (0x2C) answer.
struct VoiceStatus {
    int status = 255;  // 0 recording, 1 finished, 2 refused, 255 no answer
    int lengthHigh = 0;  // (byte 5 AND 0x7F) - 1
    int lengthLow = 0;   // byte 6
    int length() const { return lengthHigh * 256 + lengthLow; }  // in 50 ms units
};
// Starts a recording: [0, count, number, inner]; tries 2, pause 20 ms, reply wait 2000 ms.
int RecordMessageStart(DeviceLink& link, int count, int number, bool inner, VoiceStatus& status);
// One poll while recording: [1 = continue / 2 = stop, level]; tries 2, pause 2 ms.
int RecordMessagePoll(DeviceLink& link, bool keepGoing, uint8_t level, VoiceStatus& status);

}  // namespace orl
