// libFuzzer entry: the frame receiver and the answer handling of the command protocol over a
// scripted faulty line (virtual clock, no real time passes).
//
// Input: a count byte, then four bytes per operation (kind, address high, address low,
// length), then the line script: one byte per answer the scripted device gives, choosing a
// clean answer or a fault (a byte dropped or flipped, the answer late by a chosen time, an
// error 2 instead of executing the command, silence, noise before the answer). An exhausted
// script answers cleanly. The whole input is also fed to the frame parser.
//
// Property: never success with wrong data. A read that succeeds holds exactly the device's
// bytes; a write that succeeds left exactly its bytes in the device; an address table that
// loads is the device's; a login that succeeds used the right password. Every failure says why.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/device/fake_port.h"
#include "core/device/frame.h"
#include "core/device/protocol.h"
#include "fuzz/support/fuzz_support.h"

using namespace orl;

namespace {

class ScriptedLine {
public:
    ScriptedLine(const uint8_t* script, std::size_t size) : script_(script), left_(size) {
        for (std::size_t a = 0; a < kedr.memory.size(); ++a)
            kedr.memory[a] = static_cast<uint8_t>((a * 37 >> 3) ^ (a >> 8) ^ 0x5A);
        kedr.addressTableAddress = 0x0100;
    }

    FakeKedr kedr;

    FakePort::Reply respond(const std::vector<uint8_t>& written) {
        FakePort::Reply r;
        r.delayMs = kedr.replyDelayMs;
        const uint8_t fault = next();
        switch (fault & 7) {
            case 3: {  // one byte of the answer lost
                r.bytes = kedr.answer(written);
                if (!r.bytes.empty()) r.bytes.erase(r.bytes.begin() + next() % r.bytes.size());
                break;
            }
            case 4: {  // one byte of the answer damaged
                r.bytes = kedr.answer(written);
                if (!r.bytes.empty()) r.bytes[next() % r.bytes.size()] ^= next() | 1;
                break;
            }
            case 5:  // the answer comes late (up to 1275 ms)
                r.bytes = kedr.answer(written);
                r.delayMs = 5u * next();
                break;
            case 6: {  // busy: not executed, error 2
                const auto request = frame::decode(written);
                if (request) r.bytes = frame::encode(frame::kReplyError, {request->code, 2});
                break;
            }
            case 7:
                if (fault & 8) {  // executed, but the answer never comes
                    (void)kedr.answer(written);
                } else {  // noise ahead of the answer
                    const std::size_t n = 1 + next() % 8;
                    for (std::size_t i = 0; i < n; ++i) r.bytes.push_back(next());
                    const auto a = kedr.answer(written);
                    r.bytes.insert(r.bytes.end(), a.begin(), a.end());
                }
                break;
            default:
                r.bytes = kedr.answer(written);
        }
        r.gapMs = (fault & 0x10) ? (fault >> 5) : 0;  // a slow line: up to 7 ms between bytes
        return r;
    }

private:
    uint8_t next() {
        if (left_ == 0) return 0;
        --left_;
        return *script_++;
    }
    const uint8_t* script_;
    std::size_t left_;
};

void checkFrameParser(const uint8_t* data, std::size_t size) {
    const frame::ParseResult r = frame::parse(data, size);
    fuzz::require(r.used <= size, "the frame parser used more bytes than it had");
    if (r.status == frame::ParseStatus::Ok) {
        const auto again = frame::encode(r.frame.code, r.frame.data);
        fuzz::require(again.size() == r.used && std::equal(again.begin(), again.end(), data),
                      "a parsed frame encodes to other bytes");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    checkFrameParser(data, size);
    if (size < 5) return 0;
    const std::size_t ops = 1 + data[0] % 4;
    if (size < 1 + 4 * ops) return 0;
    const uint8_t* op = data + 1;

    ScriptedLine line(data + 1 + 4 * ops, size - 1 - 4 * ops);
    FakePort port([&line](const std::vector<uint8_t>& w) { return line.respond(w); });
    RecordingHost host;
    PortChoice choice;
    choice.device = "/dev/fuzz-line";
    if (OpenPort(port, choice, host) != kPortOpen) fuzz::fail("the fake line does not open");
    DeviceLink link(port, host);

    for (std::size_t i = 0; i < ops; ++i, op += 4) {
        const uint32_t address = ((op[1] << 8) | op[2]) & 0x7FFF;
        const std::size_t reported = host.messages.size();
        bool ok = false;
        switch (op[0] % 4) {
            case 0: {
                const std::size_t n = 1 + op[3];
                std::vector<uint8_t> got(n, 0xEE);
                ok = link.ReadMemory(got.data(), address, n) == 0;
                if (ok) {
                    fuzz::require(address + n <= line.kedr.memory.size(),
                                  "a read beyond the memory succeeded");
                    fuzz::require(std::equal(got.begin(), got.end(),
                                             line.kedr.memory.begin() + address),
                                  "a read succeeded with wrong data");
                }
                break;
            }
            case 1: {
                const std::size_t n = 1 + op[3] % 120;
                std::vector<uint8_t> bytes(n);
                for (std::size_t b = 0; b < n; ++b)
                    bytes[b] = static_cast<uint8_t>(op[3] + 31 * b + i);
                ok = link.WriteMemory(address, n, bytes.data()) == 0;
                if (ok)
                    fuzz::require(std::equal(bytes.begin(), bytes.end(),
                                             line.kedr.memory.begin() + address),
                                  "a write succeeded but the device holds other bytes");
                break;
            }
            case 2: {
                line.kedr.addressTableAddress = static_cast<uint16_t>(address % 0x7F00);
                Configuration config;
                ok = !link.LoadAddressTable(config);
                if (ok) {
                    fuzz::require(config.addressTable.has_value() &&
                                      config.addressTableAddress ==
                                          line.kedr.addressTableAddress,
                                  "the address table loaded from elsewhere");
                    fuzz::require(std::equal(config.addressTable->begin(),
                                             config.addressTable->end(),
                                             line.kedr.memory.begin() +
                                                 line.kedr.addressTableAddress),
                                  "the address table loaded with wrong bytes");
                }
                break;
            }
            default: {
                const bool right = op[3] & 1;
                ok = !link.TakeAccess(right ? line.kedr.password : "9999");
                if (ok) fuzz::require(right, "a login with a wrong password succeeded");
                break;
            }
        }
        fuzz::tell("operation " + std::to_string(op[0] % 4) + (ok ? " succeeded" : " failed"), host);
        if (!ok) fuzz::require(host.messages.size() > reported, "a failure without a message");
    }
    ClosePort(port);
    return 0;
}
