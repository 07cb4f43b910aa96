#include "core/device/protocol.h"

#include <algorithm>
#include <cstring>

namespace orl {

namespace {

constexpr const char* kNoLinkText = "Отсутствие связи с устройством";
constexpr const char* kWrongReplyText = "Ошибка: получен неверный ответ";
constexpr const char* kShortReplyText = "Ошибка: полученно меньше байт чем запрошено";
constexpr const char* kOverflowText = "Переполнение памяти";

// The reply's L (code + data bytes) and data length.
inline int replyLength(const uint8_t* reply) { return reply[1]; }

// The error reply carries the failed command and the error code; a reply too short to hold
// them leaves them unknown (-1).
int errorCommand(const uint8_t* reply) { return replyLength(reply) >= 2 ? reply[4] : -1; }
int errorCode(const uint8_t* reply) { return replyLength(reply) >= 3 ? reply[5] : -1; }

}  // namespace

std::array<uint8_t, 3> PackPassword(const std::string& text) {
    std::array<uint8_t, 3> packed{0xFF, 0xFF, 0xFF};
    // The password field holds at most 6 characters; anything beyond has no byte to go to.
    const std::size_t n = std::min<std::size_t>(text.size(), 6);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned c = static_cast<uint8_t>(text[i]);
        if (i % 2 == 0)
            packed[i / 2] ^= static_cast<uint8_t>((c * 16u) ^ 0xF0u);
        else
            packed[i / 2] ^= static_cast<uint8_t>((c - 48u) ^ 0x0Fu);
    }
    return packed;
}

std::string DeviceErrorText(uint8_t command, uint8_t errorCode) {
    std::string prefix;
    switch (command) {
    case frame::kTakeAccess: prefix = "TakeAccess: "; break;
    case frame::kReadEeprom: prefix = "ReadEEPROM: "; break;
    case frame::kWriteEeprom: prefix = "WriteEEPROM: "; break;
    case frame::kAddressTable: prefix = "AddressTable: "; break;
    default: prefix = "??? : "; break;
    }
    const char* text = "?";
    switch (errorCode) {
    case frame::kErrUnknownCommand: text = "неизвестная комманда"; break;
    case frame::kErrBadParameters: text = "недопустимые параметры комманды"; break;
    case frame::kErrWrongMode: text = "комманда недопустима в текушем режиме работы"; break;
    case frame::kErrAccess: text = "неверный пароль или ошибка доступа"; break;
    case frame::kErrAddressTable: text = "ошибка таблицы адресации"; break;
    default: break;
    }
    return prefix + text;
}

// ---------------------------------------------------------------------------------------------
int DeviceLink::ExchangeFrame(uint8_t command, const uint8_t* data, std::size_t length,
                              uint8_t* reply) {
    port_.purge(kPurgeAll);
    if (length > frame::kMaxData || (length > 0 && data == nullptr)) return kExchangeNoBuffer;
    const std::vector<uint8_t> request = frame::encode(command, data, length);
    std::memset(reply, 0, kReplyBufferSize);
    port_.write(request.data(), request.size());

    // The header: keep asking until a byte came or the reply wait is over. Each read is itself
    // bounded by the port's read time-outs. The 2 ms pause before each read ends early when
    // the reply is already coming in.
    Clock& clock = port_.clock();
    const uint64_t start = clock.nowMs();
    std::size_t got = 0;
    do {
        port_.waitForInput(2);
        got = port_.read(reply, frame::kHeaderSize);
    } while (got == 0 && clock.nowMs() - start < replyTimeout);

    // L = 0 would leave no room for the reply code: no valid reply has it.
    if (got != frame::kHeaderSize || !frame::headerValid(reply) || reply[1] == 0)
        return kExchangeNoReply;

    const std::size_t len = reply[1];
    const std::size_t rest = len + 2;  // code, data, checksum
    if (port_.read(reply + frame::kHeaderSize, rest) != rest) return kExchangeShort;

    const uint16_t sum = frame::checksum(reply, len + 3);
    if (reply[len + 3] != (sum >> 8) || reply[len + 4] != (sum & 0xFF)) return kExchangeChecksum;
    return kExchangeOk;
}

namespace {

// An answer that cannot be the one to this request: a reply of another kind, an error reply
// that names another command, or a reply of the expected kind with another length. Such a
// thing is most likely the late answer to an earlier request.
bool foreignAnswer(uint8_t command, const uint8_t* reply, int expectedCode, int expectedLength) {
    const uint8_t code = reply[3];
    if (code == frame::kReplyError) {
        const int failed = errorCommand(reply);
        return failed >= 0 && failed != command;
    }
    if (expectedCode != -1 && code != expectedCode) return true;
    return expectedLength != 0 && expectedCode != -1 && replyLength(reply) != expectedLength + 1;
}

}  // namespace

int DeviceLink::Transact(uint8_t command, const uint8_t* data, std::size_t length, uint8_t* reply,
                         int tries, uint32_t pauseMs, int expectedCode, int expectedLength) {
    tries = std::max(tries, 1);
    // Bytes waiting before the request goes out answer nothing of ours: ExchangeFrame throws
    // them away, and the link notes that something came that nobody waited for.
    if (port_.pendingInput() > 0) ++irregularities_;
    int exchange = kExchangeNoReply;
    bool unanswered = false;  // an attempt got no reply: the device may still send one
    std::size_t unansweredCount = 0;
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (attempt > 0) ++irregularities_;
        exchange = ExchangeFrame(command, data, length, reply);
        bool retry = false;
        bool stray = false;  // the line may still carry the rest of this, or a late answer
        if (exchange != kExchangeOk) {
            retry = stray = true;
            if (exchange == kExchangeNoReply) {
                unanswered = true;
                ++unansweredCount;
            }
        } else if (foreignAnswer(command, reply, expectedCode, expectedLength)) {
            retry = stray = true;
        } else if (reply[3] == frame::kReplyError && errorCode(reply) == frame::kErrBusy) {
            retry = true;
        } else if (expectedLength != 0 && replyLength(reply) != expectedLength + 1) {
            retry = true;  // an error reply to a command with a fixed answer length
        }
        if (!retry) break;
        if (attempt + 1 < tries) {
            // Retrying at once would read the tail of a damaged answer, or a late one, as the
            // answer to the new try.
            if (stray) settle();
            port_.clock().sleepMs(pauseMs);
        }
    }

    if (exchange != kExchangeOk) {
        if (unanswered) awaitOwedAnswers();
        host_.error(kNoLinkText);
        return kTransactNoLink;
    }
    // The answer to a missed attempt may still be on its way, and bytes behind the answer
    // mean that another answer came along: neither may meet the next command.
    // A stalled device answers every try in turn: the answer taken may be one owed to an
    // earlier try, and as many answers as tries went unanswered are still to come.
    if (unanswered) awaitOwedAnswers(unansweredCount);
    else if (port_.pendingInput() > 0) settle();
    if (reply[3] == frame::kReplyError && !foreignAnswer(command, reply, expectedCode, 0)) {
        reportDeviceError(reply);
        return kTransactDeviceError;
    }
    if (reply[3] == frame::kReplyError || (expectedCode != -1 && reply[3] != expectedCode)) {
        host_.error(kWrongReplyText);
        return kTransactDeviceError;
    }
    if (expectedLength != 0 && replyLength(reply) != expectedLength + 1) {
        host_.error(kShortReplyText);
        return kTransactBadLength;
    }
    return kTransactOk;
}

void DeviceLink::settle() {
    // A read of one byte returns when it came or after a reply's inter-byte time-out of
    // silence; what has come meanwhile is taken at once.
    Clock& clock = port_.clock();
    const uint64_t start = clock.nowMs();
    uint8_t sink[64];
    bool found = false;
    while (clock.nowMs() - start < kDrainLimitMs) {
        if (port_.read(sink, 1) == 0) break;
        found = true;
        const std::size_t more = std::min(port_.pendingInput(), sizeof sink);
        if (more > 0) port_.read(sink, more);
    }
    if (found) ++irregularities_;
    port_.purge(kPurgeRxClear);
}

namespace {

// Whole, valid frames in what came, scanning from each byte on: noise and a damaged frame are
// stepped over one byte at a time, so an answer that follows them (or sits inside a frame that
// noise only seemed to begin) is still found.
std::size_t countWholeFrames(const std::vector<uint8_t>& bytes) {
    std::size_t frames = 0;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const frame::ParseResult r = frame::parse(bytes.data() + at, bytes.size() - at);
        if (r.status == frame::ParseStatus::Ok) {
            ++frames;
            at += r.used;
        } else {
            ++at;
        }
    }
    return frames;
}

// More than any number of owed answers can fill: beyond it the bytes are only thrown away.
constexpr std::size_t kOwedBytesKept = 8 * frame::kMaxFrame;

}  // namespace

void DeviceLink::awaitOwedAnswers(std::size_t owedAnswers) {
    Clock& clock = port_.clock();
    const uint64_t start = clock.nowMs();
    uint8_t sink[64];
    std::vector<uint8_t> came;
    std::size_t answers = 0;
    bool anything = false;
    while (clock.nowMs() - start < kOwedAnswerWindowMs &&
           (owedAnswers == 0 || answers < owedAnswers)) {
        std::size_t n = port_.read(sink, 1);
        if (n == 0) continue;  // silence so far: keep waiting
        anything = true;
        const std::size_t more = std::min(port_.pendingInput(), sizeof sink - 1);
        if (more > 0) n += port_.read(sink + 1, more);
        if (owedAnswers == 0 || came.size() >= kOwedBytesKept) continue;
        came.insert(came.end(), sink, sink + n);
        answers = countWholeFrames(came);
    }
    if (anything) ++irregularities_;
    // The tail of anything after the last owed answer may still be crossing the line.
    if (owedAnswers != 0 && answers >= owedAnswers) settle();
    port_.purge(kPurgeRxClear);
}

void DeviceLink::reportDeviceError(const uint8_t* reply) {
    const int code = errorCode(reply);
    if (code == frame::kErrNoKey) return;  // no key at the reader: not worth a message
    const int command = errorCommand(reply);
    // An error reply too short to name the command or the code gets the unknown forms.
    host_.error(DeviceErrorText(command < 0 ? 0xFF : static_cast<uint8_t>(command),
                                code < 0 ? 0xFF : static_cast<uint8_t>(code)));
}

bool DeviceLink::TakeAccess(const std::string& password) {
    const auto packed = PackPassword(password);
    const std::vector<uint8_t> data{frame::kTakeAccessTag, packed[0], packed[1], packed[2]};
    return Transact(frame::kTakeAccess, data, frame::kReplyOk) != kTransactOk;
}

bool DeviceLink::LoadAddressTable(Configuration& config) {
    if (Transact(frame::kAddressTable, {}, frame::kReplyAddressTable) != kTransactOk) return true;
    // The address sits in the first two data bytes; a reply without them has no address.
    if (replyLength(replyBuffer.data()) < 3) {
        host_.error(kShortReplyText);
        return true;
    }
    config.addressTableAddress = static_cast<uint16_t>(replyBuffer[4] * 256 + replyBuffer[5]);
    const std::vector<uint8_t> request{replyBuffer[4], replyBuffer[5],
                                       static_cast<uint8_t>(kAddressTableBytes)};
    if (Transact(frame::kReadEeprom, request, frame::kReplyEeprom, kAddressTableBytes + 1) !=
        kTransactOk)
        return true;
    std::array<uint8_t, kAddressTableBytes> table{};
    std::copy_n(replyBuffer.begin() + 5, kAddressTableBytes, table.begin());
    config.addressTable = table;
    return false;
}

int DeviceLink::ReadPiece(uint8_t* destination, uint32_t address, std::size_t n) {
    std::vector<uint8_t> buffer(kReplyBufferSize);
    const uint8_t request[3] = {static_cast<uint8_t>((address >> 8) & 0xFF),
                                static_cast<uint8_t>(address & 0xFF), static_cast<uint8_t>(n)};
    if (Transact(frame::kReadEeprom, request, 3, buffer.data(), kTries, kPauseMs,
                 frame::kReplyEeprom, static_cast<int>(n + 1)) != kTransactOk)
        return 1;
    std::memcpy(destination, buffer.data() + 5, n);
    return 0;
}

int DeviceLink::ReadMemory(uint8_t* destination, uint32_t address, std::size_t length) {
    while (length > 0) {
        const std::size_t n = std::min(length, kReadPiece);
        if (ReadPiece(destination, address, n) != 0) return 1;
        advance(static_cast<long>(n));
        destination += n;
        address = (address + static_cast<uint32_t>(n)) & 0xFFFF;
        length -= n;
    }
    return 0;
}

int DeviceLink::ReadMemoryAgreed(uint8_t* destination, uint32_t address, std::size_t length) {
    struct Piece {
        uint32_t address;
        std::size_t offset, n;
        bool agreed;
    };
    std::vector<Piece> pieces;
    for (std::size_t offset = 0; offset < length; offset += kReadPiece)
        pieces.push_back({(address + static_cast<uint32_t>(offset)) & 0xFFFF, offset,
                          std::min(kReadPiece, length - offset), true});
    for (auto& p : pieces) {
        if (ReadPiece(destination + p.offset, p.address, p.n) != 0) return 1;
        advance(static_cast<long>(p.n));
        // From the first irregularity on, an answer may have been another request's.
        p.agreed = irregularities_ == 0;
    }
    uint8_t again[kReadPiece];
    for (int pass = 0; pass < kAgreeingReads; ++pass) {
        if (std::all_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.agreed; }))
            return 0;
        settle();
        // Each pass goes the other way round: an answer one request late then comes from the
        // other neighbour, so the same misplaced answer cannot turn up twice in one place.
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            Piece& p = pieces[pass % 2 == 0 ? pieces.size() - 1 - k : k];
            if (p.agreed) continue;
            if (ReadPiece(again, p.address, p.n) != 0) return 1;
            host_.pump();
            if (std::equal(again, again + p.n, destination + p.offset))
                p.agreed = true;
            else
                std::memcpy(destination + p.offset, again, p.n);
        }
    }
    if (std::all_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.agreed; }))
        return 0;
    host_.error(kWrongReplyText);
    return 1;
}

int DeviceLink::WriteMemory(uint32_t address, std::size_t length, const uint8_t* source) {
    if (address + length > kMemorySize) {
        host_.error(kOverflowText);
        return 1;
    }
    uint8_t request[3 + kWritePiece];
    while (length > 0) {
        const std::size_t n = std::min(length, kWritePiece);
        request[0] = static_cast<uint8_t>((address >> 8) & 0xFF);
        request[1] = static_cast<uint8_t>(address & 0xFF);
        request[2] = static_cast<uint8_t>(n);
        std::memcpy(request + 3, source, n);
        if (Transact(frame::kWriteEeprom, request, n + 3, replyBuffer.data(), kTries, kPauseMs,
                     frame::kReplyOk, 0) != kTransactOk)
            return 1;
        advance(static_cast<long>(n));
        source += n;
        address += static_cast<uint32_t>(n);
        length -= n;
    }
    return 0;
}

void DeviceLink::ModemMode() {
    const auto f = frame::encode(frame::kModemMode);
    std::copy(f.begin(), f.end(), replyBuffer.begin());
    port_.write(replyBuffer.data(), f.size());
}

void DeviceLink::setProgress(long position, long maximum) {
    progressPosition_ = position;
    progressMaximum_ = maximum;
}

void DeviceLink::advance(long n) {
    progressPosition_ += n;
    host_.progress(progressPosition_, progressMaximum_);
    host_.pump();
}

// ---------------------------------------------------------------------------------------------
uint16_t TableAddress(const Configuration& config, int k) {
    if (!config.addressTable || k < 0 || k >= kAddressTableEntries) return 0;
    const auto& t = *config.addressTable;
    return static_cast<uint16_t>(t[2 * k] + 256 * t[2 * k + 1]);
}

void SetTableAddress(Configuration& config, int k, uint16_t value) {
    if (k < 0 || k >= kAddressTableEntries) return;
    if (!config.addressTable) config.addressTable.emplace().fill(0);
    (*config.addressTable)[2 * k] = static_cast<uint8_t>(value & 0xFF);
    (*config.addressTable)[2 * k + 1] = static_cast<uint8_t>(value >> 8);
}

std::optional<std::size_t> ImagePointer(const Configuration& config, int k, Host& host) {
    const int offset = int(TableAddress(config, k)) - int(TableAddress(config, 1));
    if (offset < 0) {
        host.report({MessageKind::Fatal, "Неисправимая ошибка",
                     "адрес при операции чтения отрицательный"});
        return std::nullopt;
    }
    return static_cast<std::size_t>(offset);
}


// ---------------------------------------------------------------------------------------------
int Restart(DeviceLink& link) { return link.Transact(frame::kRestart, {}, frame::kReplyOk); }

int RestartDevice(Port& port, const PortChoice& choice, const std::string& password, Host& host) {
    if (OpenPort(port, choice, host) != kPortOpen) return 1;
    DeviceLink link(port, host);
    int result = 1;
    if (!link.TakeAccess(password) && Restart(link) == kTransactOk) {
        host.info("Команда выполнена");
        result = 0;
    }
    ClosePort(port);
    return result;
}

int ReadKey(DeviceLink& link, std::array<uint8_t, 6>& key) {
    const int r = link.Transact(frame::kReadKey, {}, frame::kReplyData, 6);
    if (r == kTransactOk) std::copy_n(link.replyBuffer.begin() + 4, 6, key.begin());
    return r;
}

int PlayMessage(DeviceLink& link, int number) {
    link.replyTimeout = kVoiceReplyTimeout;
    const int r = link.Transact(frame::kPlayMessage, {static_cast<uint8_t>(number)},
                                frame::kReplyData, 0, 2, 20);
    link.replyTimeout = kDefaultReplyTimeout;
    return r;
}

void StopPlayback(Port& port) {
    const uint8_t stop[3] = {'>', '>', '>'};
    port.write(stop, sizeof stop);
}

int DeleteMessages(DeviceLink& link, int keep) {
    return link.Transact(frame::kDeleteMessages, {static_cast<uint8_t>(keep)}, frame::kReplyOk);
}

namespace {

int voiceTransact(DeviceLink& link, const std::vector<uint8_t>& request, uint32_t pauseMs,
                  VoiceStatus& status) {
    status = VoiceStatus{};
    link.replyTimeout = kVoiceReplyTimeout;
    int r = link.Transact(frame::kRecordMessage, request, frame::kReplyData, 0, 2, pauseMs);
    link.replyTimeout = kDefaultReplyTimeout;
    if (r != kTransactOk) return r;
    const uint8_t* reply = link.replyBuffer.data();
    // Status and the two length bytes must all be there.
    if (reply[1] < 4) {
        link.host().error(kShortReplyText);
        return kTransactBadLength;
    }
    status.status = reply[4];
    status.lengthHigh = (reply[5] & 0x7F) - 1;
    status.lengthLow = reply[6];
    return r;
}

}  // namespace

int RecordMessageStart(DeviceLink& link, int count, int number, bool inner, VoiceStatus& status) {
    return voiceTransact(link,
                         {0, static_cast<uint8_t>(count), static_cast<uint8_t>(number),
                          static_cast<uint8_t>(inner ? 1 : 0)},
                         20, status);
}

int RecordMessagePoll(DeviceLink& link, bool keepGoing, uint8_t level, VoiceStatus& status) {
    return voiceTransact(link, {static_cast<uint8_t>(keepGoing ? 1 : 2), level}, 2, status);
}

}  // namespace orl
