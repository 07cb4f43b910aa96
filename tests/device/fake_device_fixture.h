// A simulated device in process for the device flow tests: the reference catalogue, a FakeKedr
// holding the test address table and identification, the port to it, and a session and a
// fresh default model to work with.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/app/configuration.h"
#include "core/app/messages.h"
#include "core/catalogue/catalogue.h"
#include "core/device/device_ops.h"
#include "core/device/fake_port.h"
#include "tests/device/plan_fixture.h"

namespace orl::testing_image {

struct FakeDeviceFixture : ::testing::Test {
    Catalogue catalogue{std::string(ORLICON_SOURCE_DIR) + "/data/VovOduv.ini"};
    FakeKedr kedr;
    FakePort port{kedr.responder()};
    AddressTable layout = DeviceLayout();

    FakeDeviceFixture() {
        kedr.addressTableAddress = kTableAddress;
        std::copy(layout.bytes.begin(), layout.bytes.end(), kedr.memory.begin() + kTableAddress);
        kedr.memory[kTableAddress - 1] = 0;
        identify(0x11, 9);
    }
    void identify(uint8_t type, uint8_t version) {
        kedr.memory[layout.entry(Entry::Identification)] = type;
        kedr.memory[layout.entry(Entry::Identification) + 1] = version;
    }
    DeviceSession session() const {
        DeviceSession s;
        s.port.device = "/dev/fake-kedr";
        s.password = kedr.password;
        return s;
    }
    Configuration fresh() const {
        Configuration c;
        NewConfiguration(c, catalogue);
        return c;
    }
};

// The texts of the warnings and errors a host received.
inline std::vector<std::string> errorsOf(const RecordingHost& host) {
    std::vector<std::string> out;
    for (const auto& m : host.messages)
        if (m.kind != MessageKind::Info) out.push_back(m.text);
    return out;
}

}  // namespace orl::testing_image
