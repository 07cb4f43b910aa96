// The remote control page without widgets: the tree of commands and phone parameters, the
// working-phone masks, the call actions of the working phones and the phone field key filter.
//
// Text arguments and results are cp1251 (model text); the page converts at its boundary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/app/model.h"

namespace orl::remote {

constexpr int kWorkingPhones = 8;
// MaxLength of the working phone fields and the limit of their number rule.
constexpr int kPhoneMaxLength = 14;
constexpr std::size_t kPhoneLimit = 15;
// The phone parameter whose ticked phones also get a call action ("Управление звонком").
constexpr int kCallControlParameter = 3;
constexpr int kUsers = 32;

// The two roots of the tree.
enum class Root { Commands = 0, PhoneParameters = 1 };

// One entry of the tree: child `index` of `root`.
struct EntryRef {
    Root root = Root::Commands;
    int index = 0;
    bool operator==(const EntryRef&) const = default;
};

// Captions of the roots (UTF-8): "Команды", "Параметры телефонов".
const char* rootCaption(Root root);

// Names and form texts of the children of a root, from the catalogue-derived lists.
const std::vector<CommandEntry>& entryNames(const Configuration& c, Root root);

// The record an entry edits, or nullptr when the model list is shorter than the tree (a
// settings file written with another catalogue).
ItemRecord* record(Configuration& c, EntryRef e);
const ItemRecord* record(const Configuration& c, EntryRef e);

// Working-phone mask: bit 7 - (phone - 1) allows phone 1..8.
bool phoneAllowed(const ItemRecord& r, int phone);
void setPhoneAllowed(ItemRecord& r, int phone, bool on);

bool isCallControl(EntryRef e);

// Call action of a working phone (phone 1..8): bit 7 of its mode byte set = the call starts
// the relay by hand ("у.з."), clear = arming and disarming by the user in bits 0-4.
bool manualRelay(const Configuration& c, int phone);
void setManualRelay(Configuration& c, int phone, bool on);
int armingUser(const Configuration& c, int phone);       // 0..31 = user 1..32
void setArmingUser(Configuration& c, int phone, int userIndex);  // bits 5-7 stay

// Caption of phone item `phone` (1..8) under an entry: "Тел N"; under the call control
// parameter a ticked phone adds " у.з." or " в\с." by its call action. UTF-8.
std::string phoneCaption(const Configuration& c, EntryRef e, int phone);

// Caption above the phone list and of the password label (UTF-8).
std::string listCaption(const Configuration& c, EntryRef e);
std::string passwordCaption(const Configuration& c, EntryRef e);

// A command password as the device keeps it: any characters but "я", whose code pads the
// password in the device and would be lost when it is read back.
std::string commandPassword(const std::string& cp1251);
bool passwordKeyAllowed(char32_t key);

// Key filter of the working phone fields and the CUSD forwarding number.
struct KeyResult {
    bool accept = false;      // the key goes into the field
    bool replaceText = false; // the field's text becomes `text` first
    std::string text;
};
// `key` is the typed character (8 = Backspace); `text` the field's current text.
KeyResult phoneKey(char32_t key, const std::string& text);

}  // namespace orl::remote
