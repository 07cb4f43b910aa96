// libFuzzer entry: the simulator's EEPROM file, and the configurator reading that device
// through the simulator's protocol engine (virtual clock).
//
// Input: a flag byte; bit 0 clear: the rest is the file as it is; bit 0 set: the file is the
// factory image with patches laid over it (see fuzz/support/device_image.h).
//
// Properties: a file is taken exactly when it holds 0x8000 bytes, and then as it is; a refused
// file says why and stays untouched; a reading that succeeds took the device's address table;
// a write through the engine reaches the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/app/configuration.h"
#include "core/device/device_ops.h"
#include "core/device/fake_port.h"
#include "fuzz/support/device_image.h"
#include "fuzz/support/fuzz_support.h"
#include "sim/device_engine.h"
#include "sim/eeprom.h"

using namespace orl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> file;
    if (data[0] & 1) {
        file = fuzz::factoryImage();
        fuzz::applyPatches(file, data + 1, size - 1);
    } else {
        file.assign(data + 1, data + size);
    }
    const std::string path = fuzz::scratchPath("eeprom.bin");
    fuzz::writeFile(path, file.data(), file.size());

    kedr::Eeprom eeprom;
    bool created = true;
    std::string error;
    const bool attached = eeprom.attach(path, kedr::FactorySettings{}, created, error);
    fuzz::require(!created, "an existing file was taken for a new one");
    fuzz::require(attached == (file.size() == kedr::kEepromSize),
                  "a file was taken or refused against its size");
    if (!attached) {
        fuzz::require(!error.empty(), "a refused file without a reason");
        fuzz::require(fuzz::readFile(path) == file, "a refused file was changed");
        return 0;
    }
    fuzz::require(std::equal(file.begin(), file.end(), eeprom.data()),
                  "the file was not taken as it is");

    kedr::EngineSettings settings;
    kedr::DeviceEngine engine(eeprom, settings);
    FakePort port([&](const std::vector<uint8_t>& written) {
        FakePort::Reply r;
        for (const auto& t : engine.receive(written, port.virtualClock.now)) {
            if (r.bytes.empty()) r.delayMs = t.delayMs;
            r.bytes.insert(r.bytes.end(), t.bytes.begin(), t.bytes.end());
        }
        return r;
    });
    RecordingHost host;
    PortChoice choice;
    choice.device = "/dev/fuzz-sim";
    if (OpenPort(port, choice, host) != kPortOpen) fuzz::fail("the fake line does not open");
    DeviceLink link(port, host);
    fuzz::require(!link.TakeAccess(""), "the simulator refuses its empty password");

    Configuration model;
    NewConfiguration(model, fuzz::catalogue());
    DeviceSession session;
    const bool read = ReadDevice(link, model, fuzz::catalogue(), session);
    fuzz::tell(read ? "read" : "reading failed", host);
    if (read) {
        fuzz::require(model.addressTable &&
                          std::equal(model.addressTable->begin(), model.addressTable->end(),
                                     eeprom.data() + eeprom.addressTableAddress()),
                      "a reading kept another address table than the device's");
    }

    // A write through the engine reaches the file at once.
    const uint32_t at = 0x7F00 + (data[0] & 0x7F);
    const uint8_t bytes[4] = {data[0], 0xA5, 0x5A, static_cast<uint8_t>(size)};
    fuzz::require(link.WriteMemory(at, sizeof bytes, bytes) == 0, "a write was refused");
    const std::vector<uint8_t> after = fuzz::readFile(path);
    fuzz::require(after.size() == kedr::kEepromSize &&
                      std::equal(bytes, bytes + sizeof bytes, after.begin() + at),
                  "a write did not reach the file");
    ClosePort(port);
    return 0;
}
