// Reading conversion: the device image back into the model, bounds checks on untrusted data,
// and the round trip model -> planned writes -> EEPROM -> model.
#include <gtest/gtest.h>

#include <random>

#include "tests/support/model_expect.h"
#include "core/device/programming_plan.h"
#include "core/device/reading.h"
#include "tests/device/plan_fixture.h"

namespace orl {
namespace {

using namespace testing_image;
using Bytes = std::vector<uint8_t>;

struct ReadingFixture : ::testing::Test {
    // Reading completes missing event names from this catalogue, which is built on a temporary
    // directory.
    TempCatalogue files;
    Catalogue catalogue{files.path()};
    RecordingHost host;
    Eeprom eeprom;
    // The device's address table as it is before programming.
    AddressTable layout = DeviceLayout();

    // Programs `m` into the EEPROM and returns the rewritten address table.
    AddressTable program(const Configuration& m, ProgrammingMoment when = {2023, 12, 31, 23, 59}) {
        // The table is written at kTableAddress first. The plan's writes may rewrite it, and the
        // table read back afterwards is the one reading uses.
        eeprom.put(layout, kTableAddress);
        // The last two numbers come back from reading as remote.vgr and remote.vgt (5 and 40).
        auto p = PlanProgramming(m, layout, kTableAddress, when, {64, 128, 5, 40}, host);
        EXPECT_TRUE(p.ok) << (host.messages.empty() ? "" : host.messages[0].text);
        eeprom.apply(p.writes);
        return eeprom.table(kTableAddress);
    }
    ReadingResult read(Configuration& into, const AddressTable& t) {
        // Reading gets only the bytes that the table's area covers.
        return ConvertReading(into, t, kTableAddress, eeprom.area(t), catalogue, host);
    }
    ReadingResult readArea(Configuration& into, const AddressTable& t, const Bytes& area) {
        return ConvertReading(into, t, kTableAddress, area, catalogue, host);
    }
    // True only when reading reported exactly this error; other messages are ignored.
    bool reportedBoundsError() const {
        for (const auto& m : host.messages)
            if (m == Message{MessageKind::Error, "Неисправимая ошибка",
                             "адрес при операции чтения отрицательный"})
                return true;
        return false;
    }
};

// Every field the device image carries. What the format cannot carry, and therefore is not
// compared: voiceCapacity (read only by programming's fetch), spareCode, operatorProfile
// (cleared by reading), voiceMessageNames, nextDestinationNumber, the general block's reserved
// bytes, the interval descriptions' parameter texts, catalogue-derived lists, change marks,
// fileName and the stamp (set by reading), and - by the codings - upper case and Cyrillic
// dialling marks (read back as "t"/"p"), destinations without phones, users in slots 1-31
// with attribute bit 6, key bytes of users without the key flag, relay reaction bits 3-5, and
// a relay pattern whose last step is 0xBF (with its end mark it reads as the table's end).
// Name numbers are not carried: reading numbers destinations and phones by their place.
void expectCarried(const Configuration& written, const Configuration& b) {
    // The written model is renumbered the same way that reading numbers things, so the two sides
    // can match.
    const Configuration a = test::numberedByPlace(written);
    const GeneralBlock& g = a.general;
    const GeneralBlock& h = b.general;
    EXPECT_EQ(g.testPeriod1, h.testPeriod1);
    EXPECT_EQ(g.testPeriod2, h.testPeriod2);
    EXPECT_EQ(g.lineCheckPeriod, h.lineCheckPeriod);
    EXPECT_EQ(g.priorityDialTime, h.priorityDialTime);
    EXPECT_EQ(g.lineDialDelay, h.lineDialDelay);
    EXPECT_EQ(g.lineFlags, h.lineFlags);
    EXPECT_EQ(g.gsmFlags, h.gsmFlags);
    EXPECT_TRUE(std::equal(std::begin(g.voiceRepeatTable), std::end(g.voiceRepeatTable),
                           std::begin(h.voiceRepeatTable)));
    EXPECT_EQ(g.voiceMessageCount, h.voiceMessageCount);
    for (int i = 0; i < kVoiceMessages; ++i) {
        EXPECT_EQ(g.voiceLengthHigh[i], h.voiceLengthHigh[i]);
        EXPECT_EQ(g.voiceLengthLow[i], h.voiceLengthLow[i]);
    }
    for (int z = 0; z < 4; ++z) {
        EXPECT_EQ(g.zoneMode[z], h.zoneMode[z]) << z;
        EXPECT_EQ(g.zoneCommonMask[z], h.zoneCommonMask[z]) << z;
        EXPECT_EQ(g.zoneEventIndex[z], h.zoneEventIndex[z]) << z;
        EXPECT_EQ(g.zoneFirstIntervalEvent[z], h.zoneFirstIntervalEvent[z]) << z;
        EXPECT_EQ(g.zoneReactionTime[z], h.zoneReactionTime[z]) << z;
        EXPECT_EQ(g.zoneEntryDelay[z], h.zoneEntryDelay[z]) << z;
        EXPECT_EQ(g.zoneExitDelay[z], h.zoneExitDelay[z]) << z;
        EXPECT_EQ(g.zoneIntervalDef[z], h.zoneIntervalDef[z]) << z;
    }
    EXPECT_EQ(g.relayType[0], h.relayType[0]);
    EXPECT_EQ(g.relayType[1], h.relayType[1]);
    test::expectSameNumbersAndArrays(a, b);
    ASSERT_EQ(a.intervalDescriptions.size(), b.intervalDescriptions.size());
    for (std::size_t i = 0; i < a.intervalDescriptions.size(); ++i) {
        EXPECT_EQ(a.intervalDescriptions[i].name, b.intervalDescriptions[i].name);
        // Only the low three bits of the flags are compared.
        EXPECT_EQ(a.intervalDescriptions[i].flags & 7, b.intervalDescriptions[i].flags & 7);
    }
    EXPECT_EQ(a.relayEvents, b.relayEvents);
    EXPECT_EQ(a.relayReactions, b.relayReactions);
    ASSERT_EQ(a.events.size(), b.events.size());
    for (std::size_t i = 0; i < a.events.size(); ++i) EXPECT_EQ(a.events[i], b.events[i]) << i;
    EXPECT_EQ(a.smsProfileTexts, b.smsProfileTexts);
    EXPECT_EQ(a.smsStrings, b.smsStrings);
    EXPECT_EQ(a.smsSubstrings, b.smsSubstrings);
    EXPECT_EQ(a.users, b.users);
    EXPECT_EQ(a.commands, b.commands);
    // Of the six special commands, only the command mask is compared.
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(a.specialCommands[i].v[Item::CommandMask],
                  b.specialCommands[i].v[Item::CommandMask]);
    EXPECT_EQ(a.timeEntries, b.timeEntries);
}

std::string randomNumber(std::mt19937& rng, int maxLength) {
    static const char chars[] = "0123456789tp*+#";
    std::string s;
    int n = std::uniform_int_distribution<int>(0, maxLength)(rng);
    // sizeof chars - 1 leaves out the terminating zero, so there are 15 characters to choose from.
    for (int i = 0; i < n; ++i) s += chars[rng() % (sizeof chars - 1)];
    if (s.rfind("tp", 0) == 0) s[0] = '1';  // would pack to the "any number" mark: refused
    return s;
}

std::string randomDigits(std::mt19937& rng, int maxLength) {
    std::string s;
    int n = std::uniform_int_distribution<int>(0, maxLength)(rng);
    // Digits only, from 0 to maxLength of them.
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + rng() % 10);
    return s;
}

// A random model within what the device image can carry.
Configuration randomModel(std::mt19937& rng) {
    Configuration c = MakeModel();
    auto byte = [&] { return static_cast<uint8_t>(rng() & 0xFF); };
    GeneralBlock& g = c.general;
    g.testPeriod1 = byte();
    g.testPeriod2 = byte();
    g.lineCheckPeriod = byte();
    g.priorityDialTime = byte();
    g.lineDialDelay = byte();
    g.lineFlags = byte();
    g.gsmFlags = byte();
    // 0x10 is written as 0x30 and read back as 0x10, so a model holding both bits would come back
    // different; 0x20 is therefore cleared whenever 0x10 is set.
    if (g.gsmFlags & 0x10) g.gsmFlags &= ~0x20;
    // 0 to 16 messages.
    g.voiceMessageCount = rng() % 17;
    for (auto& v : g.voiceRepeatTable) v = byte();
    for (int i = 0; i < kVoiceMessages; ++i) {
        g.voiceLengthHigh[i] = byte();
        g.voiceLengthLow[i] = byte();
    }
    for (int z = 0; z < 4; ++z) {
        // Bits 0x11 keep the value MakeModel gave them; the other bits are random.
        g.zoneMode[z] = static_cast<uint8_t>((g.zoneMode[z] & 0x11) | (byte() & 0xEE));
        // Only the low four bits are used.
        g.zoneCommonMask[z] = byte() & 0xF;
        g.zoneReactionTime[z] = byte();
        g.zoneEntryDelay[z] = byte();
        g.zoneExitDelay[z] = byte();
    }
    g.zoneIntervalDef[3] = rng() % 2 ? 6 : 5;  // a custom interval definition now and then
    layOutZoneEvents(c, kCommonEvents);
    for (auto& e : c.events) {
        // Every field is drawn within the range compared: codes below 1000, zones below 4096, SMS
        // texts 0 to 60 and nibbles 0 to 15.
        e.qualifier() = byte();
        e.eventCode() = rng() % 1000;
        e.group() = byte();
        e.zone() = rng() % 4096;
        e.smsTextA() = rng() % 61;
        e.smsTextB() = rng() % 61;
        e.nibbleHigh() = rng() % 16;
        e.nibbleLow() = rng() % 16;
        e.extra() = byte();
    }
    g.relayType[0] = rng() % 2;
    g.relayType[1] = rng() % 2;
    for (auto& relay : c.relayEvents)
        for (int group = 0; group < 5; ++group) {
            // Each relay gets 0 to 2 entries per group.
            int n = rng() % 3;
            for (int i = 0; i < n; ++i) {
                RelayEventEntry r;
                static const int common[] = {20, 27, 35, 40, 41, 42, 43, 44, 45};
                // Groups 0 to 3 use keys 0 to 7; group 4 takes its key from the common list.
                r.key = group < 4 ? static_cast<int>(rng() % 8) : common[rng() % 9];
                // The low bits are 0 to 6 and the top two bits are random, so bits 3 to 5 stay
                // clear.
                r.reaction = static_cast<int>((rng() % 7) | (byte() & 0xC0));
                r.priority = rng() % 10;
                relay[group].push_back(r);
            }
        }
    for (auto& p : c.relayReactions) {
        const int n = p.v[Item::PatternCount];
        // Every step keeps bit 6 clear.
        for (int s = 0; s < n; ++s) p.v[Item::PatternFirstStep + s] = byte() & 0xBF;
        // This swaps out the one last-step value that cannot be carried.
        if (p.v[Item::PatternFirstStep + n - 1] == 0xBF) p.v[Item::PatternFirstStep + n - 1] = 0xBE;
    }
    c.ownNumber = randomNumber(rng, 14);
    c.smsCentreNumber = randomNumber(rng, 14);
    c.balanceOutNumber = randomNumber(rng, 14);
    // Either a number, or "Balance " followed by up to four digits.
    c.balanceInNumber = rng() % 2 ? randomNumber(rng, 14) : std::string("Balance ") + randomDigits(rng, 4);
    for (auto& p : c.remotePhones) p = rng() % 5 ? randomNumber(rng, 14) : "???";
    c.cusdForwardNumber = randomNumber(rng, 14);
    // randomDigits with a maximum of 0 is always empty, so the PIN is either empty or "0" followed
    // by three digits, from 0100 to 0999.
    c.simPin = rng() % 2 ? randomDigits(rng, 0) : std::string("0") + std::to_string(100 + rng() % 900);
    // Always four digits, from 1000 to 9999.
    c.deviceAddress = std::to_string(1000 + rng() % 9000);
    for (auto& m : c.remotePhoneModes) m = byte();
    for (auto& m : c.zoneLatchRearm) m = byte();
    c.relayWorkLimit = {static_cast<uint8_t>(rng() % 16), static_cast<uint8_t>(rng() % 16)};
    c.indicationFlags = byte();
    for (auto& s : c.specialCommands) s.v[Item::CommandMask] = byte();
    for (auto& cmd : c.commands) {
        cmd.v[Item::CommandMask] = byte();
        cmd.text = randomDigits(rng, 6);
    }
    int destinations = rng() % 9;
    for (int d = 0; d < destinations; ++d) {
        Destination dest;
        // Two destinations in three get a number and a Cyrillic name; the rest keep 0 and a Latin
        // name.
        dest.number = rng() % 3 ? d + 1 : 0;
        dest.name = dest.number ? cp("Адресат") + std::to_string(d + 1) : "Office " + std::to_string(d);
        dest.deliveryLimit = byte();
        dest.confirmWait = byte();
        dest.flags = byte();
        // Every destination gets at least one phone, because reading drops a destination without
        // phones.
        int phones = 1 + rng() % 3;
        for (int k = 0; k < phones; ++k) {
            Phone p;
            p.number = rng() % 3 ? k + 1 : 0;
            p.name = p.number ? cp("Телефон ") + std::to_string(k + 1) : "Mobile " + std::to_string(k);
            p.formats = byte();
            p.options = byte();
            p.phoneNumber = randomNumber(rng, 10);
            p.gsmPrefix = randomNumber(rng, 10);
            p.linePrefix = randomNumber(rng, 10);
            dest.phones.push_back(p);
        }
        c.destinations.push_back(dest);
    }
    int users = rng() % 6;
    c.users[0].attributes() = byte();
    c.users[0].password() = randomDigits(rng, 6);
    // The slot advances by 1 to 6 and stays below 32 while users counts down, so up to five users
    // land in slots 1 to 31.
    for (int s = 1; s < 32 && users > 0; s += 1 + rng() % 6, --users) {
        UserRecord u;
        u.slot() = s;
        // Attribute bit 6 is cleared because it is not carried in slots 1 to 31.
        u.attributes() = byte() & ~0x40;
        u.password() = randomDigits(rng, 6);
        if (rng() % 2) {
            u.hasKey() = 1;
            for (int i = 0; i < 6; ++i) u.keyByte(i) = byte();
            // Key byte 0 always has its low bit set.
            u.keyByte(0) |= 1;
        }
        c.users.push_back(u);
    }
    int times = rng() % 4;
    for (int i = 0; i < times; ++i) {
        ItemRecord t;
        // Day 0 to 31, a valid hour and minute, and event 1 to 20.
        t.v[Item::TimeDay] = rng() % 32;
        t.v[Item::TimeHour] = rng() % 24;
        t.v[Item::TimeMinute] = rng() % 60;
        t.v[Item::TimeEvent] = 1 + rng() % 20;
        c.timeEntries.push_back(t);
    }
    return c;
}

TEST_F(ReadingFixture, RandomModelsComeBackFromTheDeviceImage) {
    // A fixed seed makes every run draw the same 25 models.
    std::mt19937 rng(20240307);
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        Configuration model = randomModel(rng);
        AddressTable t = program(model, {2025, 1, 2, 3, 4});
        Configuration back = MakeModel();
        // Voice message names are not in the image, so this one must survive reading.
        back.voiceMessageNames[0] = "kept";
        ReadingResult r = read(back, t);
        ASSERT_TRUE(r.ok) << (host.messages.empty() ? "" : host.messages.back().text);
        // The last two values given to PlanProgramming in program come back here.
        EXPECT_EQ(r.remote.vgr, 5);
        EXPECT_EQ(r.remote.vgt, 40);
        EXPECT_FALSE(r.textBlockFailed);
        expectCarried(model, back);
        EXPECT_EQ(back.fileName, "Read");
        // The stamp holds the programming moment, day first, with every part zero-padded.
        EXPECT_EQ(back.programmedStamp, "02.01.2025 03:04");
        EXPECT_EQ(back.voiceMessageNames[0], "kept");
        ASSERT_TRUE(back.addressTable.has_value());
        // The model keeps the address table it was read with.
        EXPECT_EQ(*back.addressTable, t.bytes);
        // Stops after the first failing round, so one fault does not flood the output.
        if (HasFailure()) break;
    }
}

TEST_F(ReadingFixture, GsmFlagsReadAs0x30Become0x10) {
    Configuration model = MakeModel();
    model.general.gsmFlags = 0x10;
    AddressTable t = program(model);
    // Byte 2 of the general block holds the GSM flags, and 0x10 is stored there as 0x30.
    EXPECT_EQ(eeprom.bytes[t.entry(Entry::General) + 2], 0x30);
    Configuration back = MakeModel();
    ASSERT_TRUE(read(back, t).ok);
    EXPECT_EQ(back.general.gsmFlags, 0x10);
}

TEST_F(ReadingFixture, MissingZoneIntervalEventsAreFilledUp) {
    Configuration model = MakeModel();
    AddressTable t = program(model);
    // The device's zone 3 uses interval definition 0 (one value): no interval events at all.
    const uint32_t intervals = t.entry(Entry::IntervalDefs);
    eeprom.bytes[intervals + 2] = 1;
    Configuration back = MakeModel();
    ASSERT_TRUE(read(back, t).ok);
    // Index 2 is the third zone.
    EXPECT_EQ(back.general.zoneIntervalDef[2], 0);
    const int first = back.general.zoneFirstIntervalEvent[2];
    // Reading puts three placeholder events, each with code 0, where that zone's interval events
    // would be.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(back.events[first + k].name(), cp("Событие неопределено"));
        EXPECT_EQ(back.events[first + k].eventCode(), 0);
    }
    // Zone 4's own event follows right behind.
    EXPECT_EQ(back.general.zoneEventIndex[3], first + 3);
    EXPECT_EQ(back.events[first + 3].name(), cp("Шлейф4: Норма"));
}

TEST_F(ReadingFixture, FewerCommonEventsAreCompletedFromTheCatalogue) {
    Configuration model = MakeModel();
    // Removing common events 3 and 4 leaves three of them.
    model.events.erase(model.events.begin() + 3, model.events.begin() + 5);
    // The zone events are laid out again behind the three common events that remain.
    layOutZoneEvents(model, 3);
    AddressTable t = program(model);
    Configuration back = MakeModel();
    ASSERT_TRUE(read(back, t).ok);
    ASSERT_GE(back.events.size(), 5u);
    // Reading fills in the two missing common events with the catalogue's names.
    EXPECT_EQ(back.events[3].name(), cp(kCommonNames[3]));
    EXPECT_EQ(back.events[4].name(), cp(kCommonNames[4]));
    // This puts zone 1's events at index 5 again, right after the five common events.
    EXPECT_EQ(back.general.zoneEventIndex[0], 5);
    EXPECT_EQ(back.events[5].name(), cp("Шлейф1: Норма"));
}

TEST_F(ReadingFixture, DestinationsBehindOneWithoutPhonesMoveUpWithAllTheirSettings) {
    Configuration model = MakeModel();
    auto dest = [](const char* name, int flags, int wait, int limit, int phones) {
        Destination d;
        d.name = cp(name);
        d.flags = flags;
        d.confirmWait = wait;
        d.deliveryLimit = limit;
        for (int k = 0; k < phones; ++k) {
            Phone p;
            p.name = cp("Телефон ") + std::to_string(k + 1);
            p.phoneNumber = "12" + std::to_string(k);
            d.phones.push_back(p);
        }
        return d;
    };
    // The first destination has no phones, so reading drops it.
    model.destinations = {dest("Пусто", 0x11, 3, 4, 0), dest("Охрана", 0x22, 5, 6, 1),
                          dest("Адресат3", 0x33, 7, 8, 2)};
    model.events[0].extra() = 0x40;  // "Охрана"
    model.events[1].extra() = 0x20;  // "Адресат3"
    model.events[2].extra() = 0x80;  // the destination without phones
    AddressTable t = program(model);
    Configuration back = MakeModel();
    ASSERT_TRUE(read(back, t).ok);
    // Only the two destinations with phones come back, in their original order.
    ASSERT_EQ(back.destinations.size(), 2u);
    struct Expect { const char* name; int flags, wait, limit; std::size_t phones; };
    const Expect expected[] = {{"Охрана", 0x22, 5, 6, 1}, {"Адресат3", 0x33, 7, 8, 2}};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Destination& d = back.destinations[i];
        EXPECT_EQ(d.name, cp(expected[i].name));
        EXPECT_EQ(d.flags, expected[i].flags);
        EXPECT_EQ(d.confirmWait, expected[i].wait);
        EXPECT_EQ(d.deliveryLimit, expected[i].limit);
        EXPECT_EQ(d.phones.size(), expected[i].phones);
    }
    // Every event still goes to the same destination.
    EXPECT_EQ(back.events[0].extra(), 0x80);
    // The destination bits move with the destinations: 0x40 becomes 0x80 and 0x20 becomes 0x40,
    // and the dropped destination's bit is gone.
    EXPECT_EQ(back.events[1].extra(), 0x40);
    EXPECT_EQ(back.events[2].extra(), 0x00);
}

TEST_F(ReadingFixture, TableOutsideTheAreaFailsTheReading) {
    Configuration model = MakeModel();
    AddressTable good = program(model);
    struct Case { const char* what; int entry; uint16_t address; };
    // SimPin's entry is where the area starts and AreaEnd is where it ends.
    const uint16_t start = good.entry(Entry::SimPin), end = good.entry(Entry::AreaEnd);
    const Case cases[] = {
        {"below the area", Entry::General, static_cast<uint16_t>(start - 1)},
        {"far below", Entry::Names, 0},
        {"behind the area", Entry::Keys, end},
        {"runs past the end", Entry::Names, static_cast<uint16_t>(end - 50)},
        {"variable table past the end", Entry::Events, static_cast<uint16_t>(end - 4)},
        {"area end before its start", Entry::AreaEnd, start},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        host.messages.clear();
        AddressTable t = good;
        t.set(cs.entry, cs.address);
        Configuration back = MakeModel();
        back.ownNumber = "555";
        // The area stays the good table's, so only the table entries differ between cases.
        Bytes area = eeprom.area(good);
        ReadingResult r = readArea(back, t, area);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(reportedBoundsError());
        // A failed reading leaves the model as it was.
        EXPECT_EQ(back.ownNumber, "555");  // the model is left as it was
        EXPECT_EQ(back.fileName, "default");
    }
}

TEST_F(ReadingFixture, ShortAreaFailsTheReading) {
    Configuration model = MakeModel();
    AddressTable t = program(model);
    Bytes area = eeprom.area(t);
    area.resize(area.size() / 2);  // fewer bytes than the address table promises
    Configuration back = MakeModel();
    EXPECT_FALSE(readArea(back, t, area).ok);
    EXPECT_TRUE(reportedBoundsError());
}

// Random and mutated areas never crash and never read outside the buffer (the sanitizer run
// checks the latter); every outcome is a clean success or a reported failure.
TEST_F(ReadingFixture, DamagedImagesNeverCrash) {
    // The model comes from its own generator seeded with 7, apart from the generator that picks
    // the damage.
    Configuration model = randomModel(*std::make_unique<std::mt19937>(7));
    AddressTable good = program(model);
    const Bytes image = eeprom.area(good);
    std::mt19937 rng(99);
    for (int round = 0; round < 300; ++round) {
        Bytes area = image;
        AddressTable t = good;
        // The four kinds of damage take turns, 75 rounds each.
        switch (round % 4) {
        case 0:  // flip bytes
            for (int i = 0; i < 1 + static_cast<int>(rng() % 8); ++i) area[rng() % area.size()] = rng();
            break;
        case 1:  // move a table
            // Any entry may move, to an address anywhere up to 0x8FFF.
            t.set(static_cast<int>(rng() % kAddressTableEntries), static_cast<uint16_t>(rng() % 0x9000));
            break;
        case 2:  // cut the area
            // The cut may leave zero bytes.
            area.resize(rng() % area.size());
            break;
        default:  // noise
            for (auto& b : area) b = rng();
            break;
        }
        Configuration back = MakeModel();
        // A fresh host each round, so any message found belongs to that round.
        RecordingHost quiet;
        ReadingResult r = ConvertReading(back, t, kTableAddress, area, catalogue, quiet);
        // Every failure must be reported; a success needs no message.
        if (!r.ok) EXPECT_FALSE(quiet.messages.empty());
    }
}

}  // namespace
}  // namespace orl
