// libFuzzer entry: the simulator's receivers: the device's frame receiver with its modem's AT
// line parser (after ModemMode), and the firmware side (bootloader frames, the GSM modem's AT
// dialogue and the call).
//
// Input: a flag byte (bit 0: the firmware side instead of the device; bit 1: the device starts
// in the modem dialogue, the firmware side sits behind a GSM modem; bit 2: the SIM asks for a
// PIN, the device has an engineer password), then chunks: a control byte (bits 0-4: length - 1,
// bits 5-7: the time before the chunk in 60 ms steps) and the chunk's bytes.
//
// Property: outside the modem dialogue every answer of the device is one whole valid frame.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/device/frame.h"
#include "sim/boot_side.h"
#include "sim/device_engine.h"
#include "fuzz/support/fuzz_support.h"

using namespace orl;

namespace {

template <typename Feed>
void feedChunks(const uint8_t* data, std::size_t size, Feed feed) {
    uint64_t now = 1000;
    std::size_t i = 0;
    while (i < size) {
        const uint8_t control = data[i++];
        const std::size_t n = std::min<std::size_t>(1 + (control & 0x1F), size - i);
        now += 60u * (control >> 5);
        feed(data + i, n, now);
        i += n;
    }
}

void device(uint8_t flags, const uint8_t* data, std::size_t size) {
    kedr::Eeprom eeprom;
    eeprom.resetToFactory(kedr::FactorySettings{});
    kedr::EngineSettings settings;
    if (flags & 4) settings.password = "1234";
    settings.keyAfterPolls = 2;
    kedr::DeviceEngine engine(eeprom, settings);
    if (flags & 2) {
        const auto modemMode = frame::encode(frame::kModemMode);
        fuzz::require(engine.receive(modemMode, 500).empty(), "ModemMode was answered");
    }
    feedChunks(data, size, [&](const uint8_t* bytes, std::size_t n, uint64_t now) {
        engine.tick(now);
        const bool modemBefore = engine.modemMode();
        const auto out = engine.receive(bytes, n, now);
        if (!modemBefore && !engine.modemMode())
            for (const auto& t : out)
                fuzz::require(frame::decode(t.bytes).has_value(),
                              "the device answered with something else than one frame");
        (void)engine.takeLog();
    });
    engine.lineClosed(1u << 30);
}

void firmwareSide(uint8_t flags, const uint8_t* data, std::size_t size) {
    kedr::BootSettings settings;
    settings.bootloader = true;
    settings.gsmModem = flags & 2;
    if (flags & 4) settings.simPin = "1111";
    settings.guardMs = 100;
    settings.connectMs = 10;
    settings.eraseMs = 5;
    kedr::BootSide side(settings);
    std::string error;
    fuzz::require(side.start(error), "the firmware side does not start");
    feedChunks(data, size, [&](const uint8_t* bytes, std::size_t n, uint64_t now) {
        (void)side.tick(now);
        (void)side.receive(bytes, n, now);
        (void)side.takeLog();
    });
    side.lineClosed(1u << 30);
    fuzz::require(side.image().size() == 0x8000, "the firmware image changed its size");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1) firmwareSide(data[0], data + 1, size - 1);
    else device(data[0], data + 1, size - 1);
    return 0;
}
