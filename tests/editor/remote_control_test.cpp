// Remote control rules: working-phone masks, the call actions of the working phones, captions
// and the phone field key filter.
#include <gtest/gtest.h>

#include "core/app/text.h"
#include "core/editor/remote_control.h"

using namespace orl;
using namespace orl::remote;

namespace {

Configuration withEntries(int commands, int parameters) {
    Configuration c;
    for (int i = 0; i < commands; ++i) {
        c.commandNames.push_back({toCp1251("Команда ") + std::to_string(i + 1), "F"});
        c.commands.emplace_back();
    }
    for (int i = 0; i < parameters; ++i) {
        c.controlNames.push_back({toCp1251("Параметр ") + std::to_string(i + 1), "F"});
        c.specialCommands.emplace_back();
    }
    return c;
}

}  // namespace

TEST(RemoteControl, MaskBitsBothWays) {
    // Phone i is bit 7 - (i - 1): phone 1 the top bit, phone 8 the lowest.
    struct Case { int phone; int32_t bit; };
    const Case cases[] = {{1, 0x80}, {2, 0x40}, {4, 0x10}, {8, 0x01}};
    for (const auto& k : cases) {
        ItemRecord r;
        setPhoneAllowed(r, k.phone, true);
        EXPECT_EQ(r.v[Item::CommandMask], k.bit) << k.phone;
        for (int p = 1; p <= kWorkingPhones; ++p) EXPECT_EQ(phoneAllowed(r, p), p == k.phone);
        r.v[Item::CommandMask] = 0xFF;
        setPhoneAllowed(r, k.phone, false);
        EXPECT_EQ(r.v[Item::CommandMask], 0xFF & ~k.bit) << k.phone;
    }
    ItemRecord r;
    setPhoneAllowed(r, 0, true);
    setPhoneAllowed(r, 9, true);
    EXPECT_EQ(r.v[Item::CommandMask], 0);  // no phone outside 1..8 touches the mask
    EXPECT_FALSE(phoneAllowed(r, 9));
}

TEST(RemoteControl, EntriesAreIndependentAndShortListsAreSafe) {
    Configuration c = withEntries(3, 6);
    setPhoneAllowed(*record(c, {Root::Commands, 0}), 2, true);
    EXPECT_EQ(record(c, {Root::Commands, 0})->v[Item::CommandMask], 0x40);
    EXPECT_EQ(record(c, {Root::Commands, 1})->v[Item::CommandMask], 0);
    EXPECT_EQ(record(c, {Root::PhoneParameters, 0})->v[Item::CommandMask], 0);
    // A model list shorter than the tree (a file written with another catalogue).
    c.commands.resize(1);
    EXPECT_EQ(record(c, {Root::Commands, 2}), nullptr);
    EXPECT_EQ(record(c, {Root::Commands, -1}), nullptr);
}

TEST(RemoteControl, CallActionModes) {
    Configuration c = withEntries(0, 6);
    EXPECT_TRUE(manualRelay(c, 3));  // default 0x80: relay started by hand
    setManualRelay(c, 3, false);
    EXPECT_EQ(c.remotePhoneModes[2], 0x00);
    setArmingUser(c, 3, 31);  // user 32
    EXPECT_EQ(c.remotePhoneModes[2], 0x1F);
    EXPECT_EQ(armingUser(c, 3), 31);
    c.remotePhoneModes[2] = 0x60 | 0x05;  // bits 5-6 belong to nobody and stay
    setArmingUser(c, 3, 2);
    EXPECT_EQ(c.remotePhoneModes[2], 0x62);
    setManualRelay(c, 3, true);
    EXPECT_EQ(c.remotePhoneModes[2], 0xE2);  // the user stays behind the relay mode
    setArmingUser(c, 3, 32);                 // out of range: nothing changes
    EXPECT_EQ(c.remotePhoneModes[2], 0xE2);
    for (int p : {1, 2, 4, 5, 6, 7, 8}) EXPECT_EQ(c.remotePhoneModes[p - 1], 0x80) << p;
}

TEST(RemoteControl, PhoneCaptions) {
    Configuration c = withEntries(2, 6);
    const EntryRef call{Root::PhoneParameters, kCallControlParameter};
    const EntryRef other{Root::PhoneParameters, 0};
    const EntryRef command{Root::Commands, 1};
    for (EntryRef e : {call, other, command}) setPhoneAllowed(*record(c, e), 3, true);
    setManualRelay(c, 3, false);
    setManualRelay(c, 5, false);
    struct Case { EntryRef e; int phone; const char* caption; };
    const Case cases[] = {
        {call, 3, "Тел 3 в\\с."},  // ticked, arming and disarming
        {call, 5, "Тел 5"},        // not ticked: no action shown
        {other, 3, "Тел 3"},       // only the call control parameter shows actions
        {command, 3, "Тел 3"},
    };
    for (const auto& k : cases) EXPECT_EQ(phoneCaption(c, k.e, k.phone), k.caption);
    setManualRelay(c, 3, true);
    EXPECT_EQ(phoneCaption(c, call, 3), "Тел 3 у.з.");

    EXPECT_EQ(listCaption(c, command), "Привязка Команда 2 к номерам:");
    EXPECT_EQ(passwordCaption(c, command), "Пароль для Команда 2");
    EXPECT_EQ(listCaption(c, other), "Параметр 1");
}

TEST(RemoteControl, PhoneKeyFilter) {
    struct Case { char32_t key; const char* text; bool accept; bool replace; const char* newText; };
    const Case cases[] = {
        {U'?', "123", false, true, "???"},   // any number
        {U'5', "???", true, true, ""},       // a real number replaces "???"
        {8, "???", false, true, ""},         // Backspace empties it too
        {U'5', "12", true, false, ""},
        {U'#', "", true, false, ""},
        {U'*', "", true, false, ""},
        {U'+', "", true, false, ""},
        {U'a', "", false, false, ""},
        {U'п', "", false, false, ""},        // the pause mark is not typed here
        {U'1', "12345678901234", true, false, ""},    // 14 characters: one more passes
        {U'1', "123456789012345", false, false, ""},  // 15: refused
        {8, "123456789012345", true, false, ""},      // Backspace always
    };
    for (const auto& k : cases) {
        const KeyResult r = phoneKey(k.key, k.text);
        EXPECT_EQ(r.accept, k.accept) << static_cast<uint32_t>(k.key) << " " << k.text;
        EXPECT_EQ(r.replaceText, k.replace) << static_cast<uint32_t>(k.key) << " " << k.text;
        if (k.replace) {
            EXPECT_EQ(r.text, k.newText);
        }
    }
}

TEST(RemoteControl, PasswordsKeepWhatTheDeviceCanHold) {
    struct Case { const char* typed; const char* kept; };
    const Case cases[] = {
        {"1234", "1234"},
        {"пароль", "пароль"},
        {"моя1", "мо1"},   // "я" is the device's padding code: it would be lost on reading
        {"Я1", "Я1"},      // the capital letter is a different code
        {"", ""},
    };
    for (const auto& k : cases)
        EXPECT_EQ(commandPassword(toCp1251(k.typed)), toCp1251(k.kept)) << k.typed;
    EXPECT_FALSE(passwordKeyAllowed(U'я'));
    EXPECT_TRUE(passwordKeyAllowed(U'*'));
}
