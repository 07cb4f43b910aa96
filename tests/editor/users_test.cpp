// The users page's rules: names, the free places of the menu, adding and deleting, zone
// bindings by header and double click, the password rule, the key text and moving a key.
#include <gtest/gtest.h>

#include "core/app/configuration.h"
#include "core/catalogue/catalogue.h"
#include "core/editor/users.h"

using namespace orl;

namespace {

// Builds a configuration from the catalogue file in the source tree's data directory, the way a
// new file is made.
Configuration fresh() {
    Catalogue catalogue(std::string(ORLICON_SOURCE_DIR) + "/data/VovOduv.ini");
    Configuration c;
    NewConfiguration(c, catalogue);
    return c;
}

// Builds a user record on the given slot with the given attribute bits.
UserRecord userOn(int slot, int32_t attributes = 0) {
    UserRecord u;
    u.slot() = slot;
    u.attributes() = attributes;
    return u;
}

}  // namespace

TEST(UsersPage, DisplayNames) {
    const std::pair<int, const char*> cases[] = {
        {32, "Инженер"},
        {1, "Пользователь 01"},
        {9, "Пользователь 09"},
        {10, "Пользователь 10"},
        {26, "Пользователь 26"},
        {27, "Польз. 27 (\"Ручной запуск\" реле)"},
        {28, "Польз. 28 (Периметр)"},
        {31, "Польз. 31 (Периметр)"},
    };
    // Slots 1 to 26 are numbered with two digits, slot 27 is the manual-start user, slots 28 to 31
    // are perimeter users and slot 32 is the engineer.
    for (auto [slot, name] : cases) EXPECT_EQ(users::displayName(slot), name) << slot;
}

TEST(UsersPage, NewConfigurationOffersEveryOtherPlaceAndNoDelete) {
    Configuration c = fresh();
    // A new configuration holds only the engineer, on slot 32.
    ASSERT_EQ(c.users.size(), 1u);
    EXPECT_EQ(c.users[0].slot(), 32);
    const auto places = users::freePlaces(c);
    // Every other slot, 1 to 31, is free and listed in ascending order.
    ASSERT_EQ(places.size(), 31u);
    for (int i = 0; i < 31; ++i) EXPECT_EQ(places[i], i + 1);
    // The engineer's row cannot be deleted: deleteUser returns -1 and keeps the row.
    EXPECT_FALSE(users::canDelete(c, 0));
    EXPECT_EQ(users::deleteUser(c, 0), -1);
    EXPECT_EQ(c.users.size(), 1u);
}

TEST(UsersPage, AddedPlacesAreAppendedUnsortedAndLeaveTheMenu) {
    Configuration c = fresh();
    ASSERT_TRUE(users::addUser(c, 5));
    ASSERT_TRUE(users::addUser(c, 2));
    ASSERT_EQ(c.users.size(), 3u);
    // Rows follow the order in which users were added, not slot order.
    EXPECT_EQ(c.users[1].slot(), 5);
    EXPECT_EQ(c.users[2].slot(), 2);
    // A new user starts with no attribute bits and an empty password.
    EXPECT_EQ(c.users[2].attributes(), 0);
    EXPECT_EQ(c.users[2].password(), "");
    EXPECT_FALSE(users::addUser(c, 5)) << "a place is held once";
    EXPECT_FALSE(users::addUser(c, 32)) << "the engineer's place is never added";
    EXPECT_FALSE(users::addUser(c, 0));
    const auto places = users::freePlaces(c);
    // Slots 5 and 2 have left the 31 free places.
    EXPECT_EQ(places.size(), 29u);
    EXPECT_EQ(std::count(places.begin(), places.end(), 5), 0);

    // Deleting selects the row before.
    EXPECT_TRUE(users::canDelete(c, 2));
    // Deleting row 2 returns row 1, the row before it, to be selected.
    EXPECT_EQ(users::deleteUser(c, 2), 1);
    EXPECT_EQ(c.users.size(), 2u);
    // Row 5 is beyond the two rows that are left.
    EXPECT_EQ(users::deleteUser(c, 5), -1) << "no such row";
}

TEST(UsersPage, HeaderClickBindsEverybodyThenUnbindsEverybody) {
    Configuration c;
    c.users = {userOn(32, 0x80), userOn(1, 0x01), userOn(7, 0x20)};
    // Zone z is bit 4 minus z, so zone 3 is bit 1 and zone 4 is bit 0; when nobody is bound, the
    // click binds every user.
    users::toggleZoneForAll(c, 3);  // zone 3 = bit 1, nobody has it
    for (auto& u : c.users) EXPECT_TRUE(users::boundToZone(u, 3)) << u.slot();
    EXPECT_EQ(c.users[0].attributes(), 0x82) << "other bits stay";
    // The second click finds users bound and unbinds all of them, leaving their other bits alone.
    users::toggleZoneForAll(c, 3);
    for (auto& u : c.users) EXPECT_FALSE(users::boundToZone(u, 3));
    EXPECT_EQ(c.users[2].attributes(), 0x20);

    // One user bound is enough for the click to unbind.
    users::toggleZoneForAll(c, 4);  // bit 0: user 1 has it
    // Because user 1 alone had bit 0, the click unbound everyone, so nobody is bound to zone 4
    // now.
    for (auto& u : c.users) EXPECT_FALSE(users::boundToZone(u, 4));
    // Columns outside the zones do nothing.
    const auto before = c.users;
    // Columns 0 and 5 lie outside zones 1 to 4 and leave every record as it was.
    users::toggleZoneForAll(c, 0);
    users::toggleZoneForAll(c, 5);
    EXPECT_EQ(c.users, before);
}

TEST(UsersPage, DoubleClickTogglesOneZoneOrAllFour) {
    struct Case { int32_t before; int column; int32_t after; };
    const Case cases[] = {
        {0x00, 1, 0x08}, {0x08, 1, 0x00}, {0x20, 4, 0x21},
        {0x00, 0, 0x0F},  // name column, nothing bound: all four
        {0x24, 0, 0x20},  // name column, one bound: all four cleared, bit 5 stays
        {0x8F, 0, 0x80},
    };
    // Column c toggles bit 4 minus c, so column 1 is bit 3 and column 4 is bit 0; column 0 sets
    // bits 0 to 3 when none is set and clears all four otherwise.
    for (const auto& k : cases) {
        UserRecord u = userOn(3, k.before);
        if (k.column == 0) users::toggleAllZones(u);
        else users::toggleZone(u, k.column);
        EXPECT_EQ(u.attributes(), k.after) << k.before << " column " << k.column;
    }
}

TEST(UsersPage, PasswordRule) {
    EXPECT_TRUE(users::passwordKeyAccepted(U'7'));
    EXPECT_TRUE(users::passwordKeyAccepted(U'\b'));
    EXPECT_FALSE(users::passwordKeyAccepted(U'a'));
    EXPECT_FALSE(users::passwordKeyAccepted(U'б'));
    EXPECT_FALSE(users::passwordKeyAccepted(U' '));

    const std::pair<const char*, bool> cases[] = {
        {"", true}, {"0", true}, {"123456", true}, {"1234567", false},
        {"12a4", false}, {"???", true}, {"12 3", false}, {"-1", false},
    };
    for (auto [text, valid] : cases) {
        UserRecord u = userOn(1);
        u.password() = "42";
        EXPECT_EQ(users::storePassword(u, text), valid) << text;
        EXPECT_EQ(u.password(), valid ? text : "42") << text;
    }

    UserRecord u = userOn(1);
    // The manual-start reset is bit 5, 0x20.
    users::setResetManualStart(u, true);
    EXPECT_EQ(u.attributes(), 0x20);
    users::setResetManualStart(u, false);
    EXPECT_EQ(u.attributes(), 0);
}

TEST(UsersPage, KeyTextShowsIntegerTenThenTheKeyBackwards) {
    UserRecord u = userOn(1);
    const int bytes[6] = {0x01, 0x5A, 0x3C, 0x77, 0x10, 0x00};
    for (int i = 0; i < 6; ++i) u.keyByte(i) = bytes[i];
    // The text starts with record field 10 as two hex digits, followed by the six key bytes from
    // last to first: 01 5A 3C 77 10 00 reads as 00 10 77 3C 5A 01.
    EXPECT_EQ(users::keyText(u), "000010773C5A01");
    u.v[10] = 0xAB;
    EXPECT_EQ(users::keyText(u), "AB0010773C5A01");
    EXPECT_EQ(users::keyText(userOn(2)), "00000000000000");
}

TEST(UsersPage, ReadKeyMovesFromTheUserWhoHeldIt) {
    const std::array<uint8_t, 6> key{0x01, 0x5A, 0x3C, 0x77, 0x10, 0x00};
    Configuration c;
    c.users = {userOn(32), userOn(1), userOn(2)};
    for (int i = 0; i < 6; ++i) c.users[2].keyByte(i) = key[i];
    c.users[2].hasKey() = 1;
    c.users[2].attributes() = 0x0F;

    // Storing a key that another row holds moves it and returns that row, 2, which loses its key
    // bytes and key flag but keeps its attributes.
    EXPECT_EQ(users::storeKey(c, 1, key), 2);
    EXPECT_EQ(c.users[1].hasKey(), 1);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(c.users[1].keyByte(i), key[i]);
    EXPECT_EQ(c.users[2].hasKey(), 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(c.users[2].keyByte(i), 0);
    EXPECT_EQ(c.users[2].attributes(), 0x0F) << "only the key leaves";

    // The same key again for the same user changes nothing else.
    const auto before = c.users;
    // A user who already holds the key gets -1 and no change, and a row that does not exist also
    // gets -1.
    EXPECT_EQ(users::storeKey(c, 1, key), -1);
    EXPECT_EQ(c.users, before);
    EXPECT_EQ(users::storeKey(c, 7, key), -1) << "no such user";
    EXPECT_EQ(c.users, before);
}

TEST(UsersPage, KeyProgressWrapsAfterFiftyPolls) {
    int position = 0;
    for (int poll = 1; poll <= 50; ++poll) {
        // Each poll moves the position up by one until 50, and the poll after 50 goes back to 1.
        position = users::nextKeyProgress(position);
        EXPECT_EQ(position, poll);
    }
    position = users::nextKeyProgress(position);  // poll 51
    EXPECT_EQ(position, 1);
}
