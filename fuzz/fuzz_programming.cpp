// libFuzzer entry: the device data that programming and reading take from the device (its
// address table, identification, general settings and voice table, the configuration area)
// over a clean scripted line.
//
// Input: a flag byte (bit 0: read instead of program, bit 1: programming verifies), then
// patches laid over the simulator's factory memory (see fuzz/support/device_image.h).
//
// Properties: programming that reports success left the device with the address table the
// model now holds and the write-in-progress byte cleared, and the device then reads back;
// a reading that reports success took the device's own address table. Every failure says why.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/app/configuration.h"
#include "core/device/device_ops.h"
#include "core/device/fake_port.h"
#include "fuzz/support/device_image.h"
#include "fuzz/support/fuzz_support.h"

using namespace orl;

namespace {

const Configuration& newModel() {
    static const Configuration model = [] {
        Configuration c;
        NewConfiguration(c, fuzz::catalogue());
        return c;
    }();
    return model;
}

bool tableIs(const FakeKedr& kedr, const std::array<uint8_t, kAddressTableBytes>& table) {
    return std::equal(table.begin(), table.end(),
                      kedr.memory.begin() + kedr.addressTableAddress);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool read = data[0] & 1;
    std::vector<uint8_t> memory = fuzz::factoryImage();
    fuzz::applyPatches(memory, data + 1, size - 1);

    FakeKedr kedr;
    std::copy(memory.begin(), memory.end(), kedr.memory.begin());
    kedr.addressTableAddress = 0x0010;
    kedr.replyDelayMs = 1;
    FakePort port(kedr.responder());
    RecordingHost host;
    PortChoice choice;
    choice.device = "/dev/fuzz-kedr";
    if (OpenPort(port, choice, host) != kPortOpen) fuzz::fail("the fake line does not open");
    DeviceLink link(port, host);
    DeviceSession session;
    session.verify = data[0] & 2;

    Configuration model = newModel();
    if (read) {
        const bool ok = ReadDevice(link, model, fuzz::catalogue(), session);
        fuzz::tell(ok ? "read" : "reading failed", host);
        if (ok) {
            fuzz::require(model.addressTable && tableIs(kedr, *model.addressTable),
                          "a reading kept another address table than the device's");
        } else {
            fuzz::require(!host.messages.empty(), "a failed reading without a message");
        }
    } else {
        const bool ok = ProgramDevice(link, model, session, ProgrammingMoment{});
        fuzz::tell(ok ? "programmed" : "programming failed", host);
        if (ok) {
            fuzz::require(model.addressTable && tableIs(kedr, *model.addressTable),
                          "programming left another address table in the device");
            fuzz::require(kedr.memory[kedr.addressTableAddress - 1] == 0,
                          "programming left the write-in-progress byte set");
            Configuration back = newModel();
            RecordingHost readHost;
            DeviceLink readLink(port, readHost);
            const bool readBack = ReadDevice(readLink, back, fuzz::catalogue(), session);
            fuzz::tell(readBack ? "read back" : "reading back failed", readHost);
            fuzz::require(readBack, "a device just programmed does not read back");
        } else {
            fuzz::require(!host.messages.empty(), "failed programming without a message");
        }
    }
    ClosePort(port);
    return 0;
}
