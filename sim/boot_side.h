// The simulator's firmware side: the device's bootloader (--bootloader), optionally reached
// through a GSM modem (--gsm-modem) that answers the loader's AT dialogue and carries the call.
//
// The bootloader answers Erase, WriteBlock and Complete frames; acknowledged blocks go into a
// 32 KB firmware image (kept in a file with --firmware FILE). The fault options of the
// simulator spoil its answers: a dropped byte loses an acknowledgement, a flipped one makes a
// bad frame, --silent-after ends all answers.
//
// The modem: "at+cpin?" (READY, SIM PIN or SIM PUK), "at+cpin=PIN", "at+wind=255", "atdNUMBER"
// ("+WIND: 2" and "CONNECT 9600", or BUSY / NO CARRIER / ERROR on request), "+++" between two
// guard times back to commands, "ath" hangs up. In a call every byte goes to the bootloader; the
// call can be dropped with "NO CARRIER" after a number of blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/tools/boot_frame.h"
#include "sim/device_engine.h"

namespace kedr {

struct BootSettings {
    bool bootloader = false;
    std::string imageFile;       // the firmware image (empty: in memory only)
    uint32_t blockDelayMs = 0;   // from a WriteBlock to its acknowledgement
    uint32_t eraseMs = 50;       // the erase takes this long
    FaultSettings faults;        // shared with the command side's options

    bool gsmModem = false;
    std::string simPin;          // the PIN the SIM asks for (empty: none)
    bool simPuk = false;         // the SIM is blocked
    std::string dialAnswer = "connect";  // connect, busy, no-carrier, error, ring
    long dropCarrierAfter = -1;  // blocks into the first call, then NO CARRIER
    uint32_t guardMs = 1000;     // the silence around "+++"
    uint32_t connectMs = 300;    // from atd to CONNECT
};

// Takes one option of the firmware side (and its value through `value`); false when `option`
// is none of them. `fail` reports a bad value and does not return.
bool TakeBootOption(const std::string& option, const std::function<std::string()>& value,
                    BootSettings& s, const std::function<void(const std::string&)>& fail);
extern const char* const kBootHelp;

class BootSide {
public:
    explicit BootSide(BootSettings s);
    ~BootSide();
    // false with `error` when the image file cannot be used.
    bool start(std::string& error);

    std::vector<Transmission> receive(const uint8_t* bytes, std::size_t n, uint64_t nowMs);
    std::vector<Transmission> tick(uint64_t nowMs);
    void lineClosed(uint64_t nowMs);
    std::vector<std::string> takeLog();

    const std::vector<uint8_t>& image() const { return image_; }

private:
    std::vector<Transmission> bootloaderInput(const uint8_t* bytes, std::size_t n);
    std::vector<uint8_t> answer(const orl::boot::Frame& f, uint32_t& delayMs);
    std::vector<uint8_t> spoil(std::vector<uint8_t> answer);
    std::vector<Transmission> modemInput(const uint8_t* bytes, std::size_t n, uint64_t nowMs);
    std::string modemCommand(const std::string& line, uint32_t& delayMs,
                             std::vector<Transmission>& later);
    void store(std::size_t address, const uint8_t* bytes, std::size_t n);
    double draw();
    void log(std::string line);

    BootSettings s_;
    int fd_ = -1;
    std::vector<uint8_t> image_;
    orl::boot::Decoder decoder_{orl::boot::kHostStart};
    long commands_ = 0;
    long blocks_ = 0;
    uint64_t rng_;

    // Modem.
    bool inCall_ = false;
    bool pinGiven_ = false;
    bool carrierDropped_ = false;
    std::string line_;
    uint64_t lastRxMs_ = 0;
    int pluses_ = 0;
    uint64_t plusesAt_ = 0;
    std::vector<std::string> log_;
};

}  // namespace kedr
