/*
 * Maps entries of the remote control tree onto model records and edits the bits the page shows. An
 * EntryRef picks a record from commands or specialCommands by its root and index. Working phones
 * 1..8 are bits of that record's command mask, and each phone's call action lives in its own byte
 * of remotePhoneModes: bit 7 is the manual relay and bits 0-4 the arming user. Captions read names
 * from the list entryNames returns and stay empty when the index lies beyond it. The key filter
 * looks only at the typed key and the field's text.
 */
#include "core/editor/remote_control.h"

#include "core/app/text.h"

namespace orl::remote {

namespace {
bool validPhone(int phone) { return phone >= 1 && phone <= kWorkingPhones; }
// Phone 1 is bit 7 and phone 8 is bit 0, so phone 3 gives 1 << 5 = 0x20. The result is meaningful
// only for 1..8, so callers test validPhone first.
uint8_t phoneBit(int phone) { return static_cast<uint8_t>(1u << (8 - phone)); }
}  // namespace

const char* rootCaption(Root root) {
    return root == Root::Commands ? "Команды" : "Параметры телефонов";
}

const std::vector<CommandEntry>& entryNames(const Configuration& c, Root root) {
    return root == Root::Commands ? c.commandNames : c.controlNames;
}

ItemRecord* record(Configuration& c, EntryRef e) {
    auto& list = e.root == Root::Commands ? c.commands : c.specialCommands;
    if (e.index < 0 || e.index >= static_cast<int>(list.size())) return nullptr;
    return &list[static_cast<std::size_t>(e.index)];
}

const ItemRecord* record(const Configuration& c, EntryRef e) {
    // The non-const overload only looks the record up and writes nothing, so casting away const
    // here does not change c.
    return record(const_cast<Configuration&>(c), e);
}

bool phoneAllowed(const ItemRecord& r, int phone) {
    return validPhone(phone) && (r.v[Item::CommandMask] & phoneBit(phone)) != 0;
}

void setPhoneAllowed(ItemRecord& r, int phone, bool on) {
    if (!validPhone(phone)) return;
    int32_t& mask = r.v[Item::CommandMask];
    // Clearing ands with the complement of the phone's bit, so every other bit of the 32-bit mask
    // stays as it was, including those above bit 7.
    mask = on ? (mask | phoneBit(phone)) : (mask & ~static_cast<int32_t>(phoneBit(phone)));
}

bool isCallControl(EntryRef e) {
    return e.root == Root::PhoneParameters && e.index == kCallControlParameter;
}

bool manualRelay(const Configuration& c, int phone) {
    // validPhone is tested first and && stops there, so phone - 1 only ever indexes bytes 0..7.
    return validPhone(phone) && (c.remotePhoneModes[static_cast<std::size_t>(phone - 1)] & 0x80) != 0;
}

void setManualRelay(Configuration& c, int phone, bool on) {
    if (!validPhone(phone)) return;
    uint8_t& mode = c.remotePhoneModes[static_cast<std::size_t>(phone - 1)];
    mode = on ? static_cast<uint8_t>(mode | 0x80) : static_cast<uint8_t>(mode & 0x7F);
}

int armingUser(const Configuration& c, int phone) {
    if (!validPhone(phone)) return 0;
    return c.remotePhoneModes[static_cast<std::size_t>(phone - 1)] & 0x1F;
}

void setArmingUser(Configuration& c, int phone, int userIndex) {
    // userIndex must be 0..31, which fits bits 0-4. The 0xE0 mask keeps bits 5-7, the manual relay
    // bit among them. Example: mode 0x85 with userIndex 2 becomes 0x82.
    if (!validPhone(phone) || userIndex < 0 || userIndex >= kUsers) return;
    uint8_t& mode = c.remotePhoneModes[static_cast<std::size_t>(phone - 1)];
    mode = static_cast<uint8_t>((mode & 0xE0) | userIndex);
}

std::string phoneCaption(const Configuration& c, EntryRef e, int phone) {
    std::string caption = "Тел " + std::to_string(phone);
    const ItemRecord* r = record(c, e);
    // A suffix is added only under the call control parameter and only for a phone ticked in its
    // mask. When the list is short, record returns null and no suffix is added.
    if (isCallControl(e) && r && phoneAllowed(*r, phone))
        caption += manualRelay(c, phone) ? " у.з." : " в\\с.";
    return caption;
}

std::string listCaption(const Configuration& c, EntryRef e) {
    const auto& names = entryNames(c, e.root);
    std::string name;
    // An index beyond the names list leaves the name empty instead of reading past the list.
    if (e.index >= 0 && e.index < static_cast<int>(names.size()))
        name = toUtf8(names[static_cast<std::size_t>(e.index)].name);
    if (e.root == Root::PhoneParameters) return name;
    return "Привязка " + name + " к номерам:";
}

std::string passwordCaption(const Configuration& c, EntryRef e) {
    const auto& names = entryNames(c, e.root);
    std::string name;
    if (e.index >= 0 && e.index < static_cast<int>(names.size()))
        name = toUtf8(names[static_cast<std::size_t>(e.index)].name);
    return "Пароль для " + name;
}

std::string commandPassword(const std::string& cp1251) {
    std::string out;
    // Drops NUL and 0xFF bytes. 0xFF is "я" in cp1251, the code the device pads passwords with.
    for (char ch : cp1251)
        if (static_cast<uint8_t>(ch) != 0xFF && ch != '\0') out += ch;
    return out;
}

bool passwordKeyAllowed(char32_t key) { return key != U'я'; }

KeyResult phoneKey(char32_t key, const std::string& text) {
    KeyResult r;
    if (key == U'?') {
        r.replaceText = true;
        r.text = "???";
        return r;
    }
    const bool backspace = key == 8;
    const bool allowed = backspace || (key >= U'0' && key <= U'9') || key == U'#' ||
                         key == U'*' || key == U'+';
    if (!allowed) return r;
    // While the text holds a "?", an allowed key first empties the field, because r.text stays
    // empty. A digit is then typed in; a Backspace only clears.
    if (text.find('?') != std::string::npos) {
        // A real number replaces "???".
        r.replaceText = true;
        r.accept = !backspace;
        return r;
    }
    // The limit counts the bytes of the current text. Backspace is never refused here, so a full
    // field can still shrink.
    if (!backspace && text.size() >= kPhoneLimit) return r;
    r.accept = true;
    return r;
}

}  // namespace orl::remote
