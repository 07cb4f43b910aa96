// The users page's device flows shared by the window and the command line: "Считать описания"
// (the users stored in the device) and one poll of the touch-memory key reader.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/app/messages.h"
#include "core/app/model.h"
#include "core/device/port.h"
#include "core/device/protocol.h"

namespace orl {

// Over an open line: logs in, loads the address table and reads the attribute, key and
// password tables; on success `users` is rebuilt from them (the engineer first, then every
// place in use in place order; a password the device hides reads "???"). Any failure is
// reported and leaves the model as it was. true = success.
bool ReadUserDescriptions(DeviceLink& link, Configuration& model, const std::string& password);
// "Считать описания": open the line, read, close. true = success.
bool ReadUsersButton(Port& port, const PortChoice& choice, const std::string& password,
                     Configuration& model, Host& host);

// One poll of the key reader.
enum class KeyPoll {
    Key,       // a key was read into `key`
    NoKey,     // no key yet (or a wrong reply, already reported): poll again
    LinkLost,  // no answer or a short one (reported): stop polling
};
KeyPoll PollKey(DeviceLink& link, std::array<uint8_t, 6>& key);

// Interval of the key reader's polls.
constexpr uint32_t kKeyPollMs = 250;

}  // namespace orl
