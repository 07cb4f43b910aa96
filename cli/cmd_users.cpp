// orlicon-cli users / key: "Считать описания" and the touch-memory key reader of the users page.
#include <iostream>

#include "cli/device_line.h"
#include "core/app/configuration.h"
#include "core/app/settings_file.h"
#include "core/catalogue/catalogue.h"
#include "core/device/user_ops.h"
#include "core/editor/users.h"

namespace orl::cli {

namespace {

// The catalogue and the settings file the verb works on.
bool loadModel(const Args& args, const std::string& file, Configuration& model, Host& host) {
    // The model is filled with the catalogue's defaults first, and the settings file is then
    // loaded over them.
    Catalogue catalogue(args.catalogue);
    if (!catalogue.check(host)) return false;
    NewConfiguration(model, catalogue);
    return LoadSettingsFile(model, file, catalogue, host);
}

}  // namespace

// Reads the user descriptions from the device into the model, saves them back into the same file,
// and prints one display name per user.
int cmdUsers(Args& args) {
    const DeviceLine o = takeDeviceLine(args, true);
    if (args.rest.size() != 1) throw UsageError("users needs one settings file FILE.dat");
    const std::string file = args.rest[0];
    StderrHost host;
    Configuration model;
    if (!loadModel(args, file, model, host)) return kFailure;
    auto line = openSerialLine();
    if (!line) return kFailure;
    // On any device failure the file is left unsaved.
    if (!ReadUsersButton(line->port(), o.port, o.password, model, host)) return kFailure;
    if (!SaveSettingsFile(model, file, host)) return kFailure;
    for (const auto& u : model.users)
        std::cout << users::displayName(u.slot()) << "\n";
    return kOk;
}

// Waits for a touch-memory key, stores it for the user in the given place, saves the file, and
// prints the key.
int cmdKey(Args& args) {
    const DeviceLine o = takeDeviceLine(args, false);
    std::string slotText;
    if (!takeOption(args, "--user", slotText)) throw UsageError("key needs --user SLOT");
    // --user must be a place from 1 to users::kPlaces.
    const int slot = static_cast<int>(parseNumber("--user", slotText, 1, users::kPlaces));
    const long seconds = takeNumber(args, "--timeout", 1, 86400, 0);
    if (args.rest.size() != 1) throw UsageError("key needs one settings file FILE.dat");
    const std::string file = args.rest[0];

    StderrHost host;
    Configuration model;
    if (!loadModel(args, file, model, host)) return kFailure;
    // A negative index means no user in the model has that place, so nothing is opened.
    const int index = users::indexOfSlot(model, slot);
    if (index < 0) {
        std::cerr << "orlicon-cli: " << file << " has no user with place " << slot << "\n";
        return kFailure;
    }
    auto line = openSerialLine();
    if (!line) return kFailure;
    catchInterrupts();
    std::array<uint8_t, 6> key{};
    KeyPoll poll = KeyPoll::NoKey;
    {
        LineUse use(line->port(), o.port, host);
        if (!use.ok()) return kFailure;
        DeviceLink link(line->port(), host);
        StopWaiter waiter(static_cast<double>(seconds), false);
        // Polls for a key every kKeyPollMs until a key arrives, the link is lost, or the waiter
        // asks to stop.
        while ((poll = PollKey(link, key)) == KeyPoll::NoKey && !waiter.stopRequested())
            waiter.wait(kKeyPollMs);
    }
    // A lost link returns kFailure without a message of its own here.
    if (poll == KeyPoll::LinkLost) return kFailure;
    // Any other result that is not a key comes from the wait ending: either an interrupt or the
    // timeout.
    if (poll != KeyPoll::Key) {
        std::cerr << "orlicon-cli: "
                  << (interrupted() ? std::string("interrupted")
                                    : "no key was presented within " + std::to_string(seconds) +
                                          " s")
                  << "\n";
        return kFailure;
    }
    // storeKey returns the index of the user the key was taken from, or a negative value. That
    // message is printed only after the file has been saved.
    const int lost = users::storeKey(model, index, key);
    if (!SaveSettingsFile(model, file, host)) return kFailure;
    if (lost >= 0)
        std::cerr << "the key was taken from " << users::displayName(model.users[lost].slot())
                  << "\n";
    std::cout << users::keyText(model.users[index]) << "\n";
    return kOk;
}

}  // namespace orl::cli
