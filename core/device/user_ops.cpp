/*
 * Runs the users page's device operations. ReadUserDescriptions logs in and loads the address
 * table into a scratch configuration, so the model keeps its own table. It then reads the
 * attribute, key and password tables with agreed reads and parses each from its own buffer. Only
 * the resulting users are moved into the model. ReadUsersButton wraps this with opening and
 * closing the port, and PollKey reduces ReadKey's result to the three outcomes a polling loop acts
 * on.
 */
#include "core/device/user_ops.h"

#include <vector>

#include "core/device/image_bytes.h"
#include "core/device/memory_map.h"

namespace orl {

namespace {

// Reads one table into `bytes`; false on failure (reported).
bool readTable(DeviceLink& link, const Configuration& withTable, int entry, std::size_t size,
               std::vector<uint8_t>& bytes) {
    // The buffer is sized and zeroed before the read; ReadMemoryAgreed returns 0 on success.
    bytes.assign(size, 0);
    return link.ReadMemoryAgreed(bytes.data(), TableAddress(withTable, entry), size) == 0;
}

}  // namespace

bool ReadUserDescriptions(DeviceLink& link, Configuration& model, const std::string& password) {
    // TakeAccess and LoadAddressTable return false on success, hence the unnegated tests. A load
    // that stores no address table also counts as failure.
    if (link.TakeAccess(password)) return false;
    Configuration scratch;
    if (link.LoadAddressTable(scratch) || !scratch.addressTable) return false;
    std::vector<uint8_t> attributes, keys, passwords;
    // The reads short-circuit: the first table that fails stops the rest, and the model is not
    // touched.
    if (!readTable(link, scratch, Entry::UserAttributes, TableSize::UserAttributes, attributes) ||
        !readTable(link, scratch, Entry::Keys, TableSize::Keys, keys) ||
        !readTable(link, scratch, Entry::UserPasswords, TableSize::UserPasswords, passwords))
        return false;

    // Each table is parsed on its own: a view whose base is the table's own address.
    Configuration work;
    // Base 0 and address 0 make each parser read offsets from the start of its own table's buffer
    // rather than from a device address.
    const AreaView a(attributes.data(), attributes.size(), 0);
    const AreaView k(keys.data(), keys.size(), 0);
    const AreaView p(passwords.data(), passwords.size(), 0);
    ParseUserAttributes(a, 0, work);
    ParseKeys(k, 0, work);
    ParseUserPasswords(p, 0, work);
    // Only the users leave `work`; everything else the parsers set on it is discarded.
    model.users = std::move(work.users);
    return true;
}

bool ReadUsersButton(Port& port, const PortChoice& choice, const std::string& password,
                     Configuration& model, Host& host) {
    if (OpenPort(port, choice, host) != kPortOpen) return false;
    DeviceLink link(port, host);
    const bool ok = ReadUserDescriptions(link, model, password);
    // The port is closed whether the read succeeded or not.
    ClosePort(port);
    return ok;
}

KeyPoll PollKey(DeviceLink& link, std::array<uint8_t, 6>& key) {
    // ReadKey gives 1 both for a device error reply and for "no key yet", so both fall to the
    // default branch and polling continues.
    switch (ReadKey(link, key)) {
    case kTransactOk: return KeyPoll::Key;
    case kTransactNoLink:
    case kTransactBadLength: return KeyPoll::LinkLost;
    default: return KeyPoll::NoKey;
    }
}

}  // namespace orl
