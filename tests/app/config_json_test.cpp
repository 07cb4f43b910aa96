// Configurations as JSON: export -> import keeps every byte of the settings file, every field
// of the file reaches the JSON, import refuses what the window or the device would refuse (with
// the JSON path), missing keys keep the defaults, and diff names each differing field.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/app/config_json.h"
#include "core/app/configuration.h"
#include "core/app/settings_file.h"
#include "core/app/text.h"
#include "tests/app/fixture_catalogue.h"

namespace orl {
namespace {

using test::ScratchDir;

// ---------------------------------------------------------------------------------------------
// A random configuration that the window could have made: every field of the settings file
// set, the lists at random lengths within their limits, the indices pointing into their lists.
class RandomModel {
public:
    explicit RandomModel(unsigned seed, bool small = false) : rng_(seed), small_(small) {}

    // Starts from NewConfiguration's defaults and then overwrites every field, so a field that
    // build skips keeps its default value and is only weakly exercised by the byte-for-byte round
    // trip.
    Configuration build(const Catalogue& catalogue) {
        Configuration c;
        NewConfiguration(c, catalogue);
        GeneralBlock& g = c.general;

        // One to ten definitions (one or two when small), never zero; the zone indices below draw
        // from 0..size-1, which relies on this lower bound.
        c.intervalDefs.assign(range(1, small_ ? 2 : 10), ItemRecord{});
        // Descriptions are sized to match the definitions because import refuses an
        // intervalDescriptions list that is not one per definition.
        c.intervalDescriptions.assign(c.intervalDefs.size(), IntervalDescription{});
        for (auto& d : c.intervalDefs) {
            d.v[Item::IntervalFlag] = range(0, 1);
            d.v[Item::IntervalCount] = range(0, 8);
            // Each interval takes two values, so a count of up to 8 fills at most 16 values, the
            // limit import enforces on intervalDefs values.
            for (int i = 0; i < 2 * d.v[Item::IntervalCount]; ++i)
                d.v[Item::IntervalFirstValue + i] = range(0, 255);
            d.text = text(0, 12);
        }
        for (auto& d : c.intervalDescriptions) {
            d.flags = range(-5, 100);
            d.name = text(0, 20);
            for (auto& value : d.pairs)
                for (auto& pair : value) {
                    pair.name = text(0, small_ ? 2 : 10);
                    pair.param = text(0, small_ ? 2 : 30);
                }
        }
        // At least one reaction, so range(0, size - 1) for the relay event reactions below always
        // has a valid upper bound.
        c.relayReactions.assign(range(1, 7), ItemRecord{});
        for (auto& r : c.relayReactions) {
            r.v[Item::PatternCount] = range(0, 16);
            for (int i = 0; i < r.v[Item::PatternCount]; ++i)
                r.v[Item::PatternFirstStep + i] = range(0, 255);
            r.text = text(1, 16);
        }
        // Substring identifiers start at 80, profile texts at 1 and strings at 20; with up to 60
        // strings the identifiers stay within 20..79, the range import checks for smsStrings.
        c.smsSubstrings.assign(range(small_ ? 1 : 0, small_ ? 1 : 30), ItemRecord{});
        for (std::size_t i = 0; i < c.smsSubstrings.size(); ++i) sms(c.smsSubstrings[i], 80 + i);
        c.smsProfileTexts.assign(range(small_ ? 1 : 0, small_ ? 1 : 19), ItemRecord{});
        for (std::size_t i = 0; i < c.smsProfileTexts.size(); ++i) sms(c.smsProfileTexts[i], 1 + i);
        c.smsStrings.assign(range(small_ ? 1 : 0, small_ ? 1 : 60), ItemRecord{});
        for (std::size_t i = 0; i < c.smsStrings.size(); ++i) sms(c.smsStrings[i], 20 + i);

        c.events.assign(range(small_ ? 2 : 20, small_ ? 3 : 60), EventRecord{});
        for (auto& e : c.events) {
            // The qualifier is either 0 or 0x40, the only two values the model produces.
            e.qualifier() = pick({0, 0x40});
            e.eventCode() = range(0, 999);
            e.group() = range(0, 255);
            e.zone() = range(0, 4095);
            // The upper bound is size inclusive, not size - 1: import accepts 0..60 for these
            // fields, so the value equal to the list length has to round-trip too.
            e.smsTextA() = range(0, static_cast<int>(c.smsStrings.size()));
            e.smsTextB() = range(0, static_cast<int>(c.smsStrings.size()));
            // Each nibble takes 0..16, one more than four bits hold, so the exporter must carry
            // that full range through.
            e.nibbleHigh() = range(0, 16);
            e.nibbleLow() = range(0, 16);
            e.extra() = range(0, 255);
            spares(e);
            e.name() = text(0, 40);
        }

        // General block: every byte, within the values the pages offer.
        g.testPeriod1 = byte();
        for (auto& b : g.reserved1) b = byte();
        g.testPeriod2 = byte();
        g.lineCheckPeriod = byte();
        g.priorityDialTime = byte();
        g.lineDialDelay = byte();
        g.lineFlags = byte();
        g.gsmFlags = byte();
        // When both bits of 0x30 are set, 0x20 is cleared, because import refuses 48 in gsmFlags
        // as two options that exclude each other; for example 0x3F becomes 0x1F.
        if ((g.gsmFlags & 0x30) == 0x30) g.gsmFlags &= ~0x20;
        for (auto& b : g.reserved2) b = byte();
        g.operatorProfile = range(0, 49);
        g.nextDestinationNumber = byte();
        for (auto& b : g.voiceRepeatTable) b = byte();
        // Stays within 0..16 because import refuses 17 for voiceMessageCount.
        g.voiceMessageCount = static_cast<uint8_t>(range(0, 16));
        for (auto& b : g.voiceLengthHigh) b = byte();
        for (auto& b : g.voiceLengthLow) b = byte();
        for (int z = 0; z < 4; ++z) {
            g.zoneMode[z] = byte();
            // Only the low four bits are set, 0..15.
            g.zoneCommonMask[z] = static_cast<uint8_t>(range(0, 15));
            // Events number at least 20 (2 when small), so size - 1 is positive and every index
            // points into the list, as import requires with "outside events".
            g.zoneEventIndex[z] = static_cast<uint8_t>(range(0, int(c.events.size()) - 1));
            g.zoneFirstIntervalEvent[z] = static_cast<uint8_t>(range(0, int(c.events.size()) - 1));
            g.zoneReactionTime[z] = byte();
            g.zoneEntryDelay[z] = byte();
            g.zoneExitDelay[z] = byte();
            // Must point into intervalDefs; import refuses an index such as 99 as outside
            // intervalDefs.
            g.zoneIntervalDef[z] = static_cast<uint8_t>(range(0, int(c.intervalDefs.size()) - 1));
        }
        // Import accepts only 0 or 1 for each relay type.
        g.relayType[0] = static_cast<uint8_t>(range(0, 1));
        g.relayType[1] = static_cast<uint8_t>(range(0, 1));

        // phone(15) yields at most 14 marks, the limit import enforces on these numbers.
        c.ownNumber = phone(15);
        c.smsCentreNumber = phone(15);
        c.balanceOutNumber = phone(15);
        c.balanceInNumber = phone(15);
        for (auto& p : c.remotePhones) p = phone(15);
        // Empty or exactly four digits, the two forms import accepts for the SIM PIN.
        c.simPin = range(0, 1) ? digits(4, 4) : "";
        c.spareCode = text(0, 12);
        // Always four digits, the only form import accepts for the device address.
        c.deviceAddress = digits(4, 4);
        c.cusdForwardNumber = phone(15);
        c.programmedStamp = text(0, 16);

        c.destinations.assign(range(small_ ? 1 : 0, small_ ? 1 : 8), Destination{});
        for (auto& d : c.destinations) {
            // The number field is 0..9 for both destinations and phones.
            d.number = range(0, 9);
            d.deliveryLimit = byte();
            d.confirmWait = byte();
            d.flags = byte();
            d.name = text(0, 20);
            d.phones.assign(range(small_ ? 1 : 0, small_ ? 1 : 4), Phone{});
            for (auto& p : d.phones) {
                p.number = range(0, 9);
                p.formats = byte();
                p.options = byte();
                p.name = text(0, 20);
                // phone(11) yields at most 10 marks, matching import's limit of 10 for phones
                // within a destination.
                p.phoneNumber = phone(11);
                p.gsmPrefix = phone(11);
                p.linePrefix = phone(11);
            }
        }
        // Every list of every relay gets 0..3 entries (exactly one when small).
        for (auto& relay : c.relayEvents)
            for (auto& list : relay) {
                list.assign(range(small_ ? 1 : 0, small_ ? 1 : 3), RelayEventEntry{});
                for (auto& e : list) {
                    e.unused = range(-3, 3);
                    // The key comes from a fixed set of values the import accepts; a value outside
                    // it, such as 37, is refused with "no code in the device".
                    e.key = pick({0, 5, 19, 20, 31, 35, 40, 45});
                    // The low bits index relayReactions, at most 6, and 0x40 or 0x80 may be added
                    // on top; because the index stays below 0x40 the OR never changes it.
                    e.reaction = range(0, int(c.relayReactions.size()) - 1) | pick({0, 0x40, 0x80});
                    // A priority of 0..9.
                    e.priority = range(0, 9);
                }
            }

        std::vector<int> slots;
        for (int s = 1; s <= 32; ++s) slots.push_back(s);
        // Shuffling slots 1..32 and taking a prefix gives each user a distinct slot, since import
        // refuses a slot taken twice; with at most 32 users the prefix never runs past the vector.
        std::shuffle(slots.begin(), slots.end(), rng_);
        c.users.assign(range(1, small_ ? 1 : 32), UserRecord{});
        for (std::size_t i = 0; i < c.users.size(); ++i) {
            UserRecord& u = c.users[i];
            u.slot() = slots[i];
            u.attributes() = byte();
            u.hasKey() = range(0, 1);
            for (int k = 0; k < 6; ++k) u.keyByte(k) = byte();
            spares(u);
            u.password() = range(0, 5) ? digits(0, 6) : "???";
        }
        // At least the catalogue's commands, as every loaded file has.
        c.commands.assign(range(c.commandCount, small_ ? c.commandCount : 40), ItemRecord{});
        for (auto& r : c.commands) {
            r.v[Item::CommandMask] = byte();
            r.text = text(0, 10);
        }
        c.specialCommands.assign(range(c.specialCommandCount, small_ ? c.specialCommandCount : 8),
                                 ItemRecord{});
        for (auto& r : c.specialCommands) r.v[Item::CommandMask] = byte();
        c.timeEntries.assign(range(small_ ? 1 : 0, small_ ? 1 : 10), ItemRecord{});
        for (auto& t : c.timeEntries) {
            // Day, hour and minute stay within the ranges import checks; hour 24, for instance, is
            // refused as outside 0..23.
            t.v[Item::TimeDay] = range(0, 31);
            t.v[Item::TimeHour] = range(0, 23);
            t.v[Item::TimeMinute] = range(0, 59);
            // The time entry's event must index the events list, or import refuses it as outside
            // events.
            t.v[Item::TimeEvent] = range(0, int(c.events.size()) - 1);
            t.text = text(0, 4);
        }
        for (auto& b : c.remotePhoneModes) b = byte();
        for (auto& b : c.zoneLatchRearm) b = byte();
        // Both limits stay in 0..15; import refuses 16 in relayWorkLimit.
        c.relayWorkLimit = {static_cast<uint8_t>(range(0, 15)), static_cast<uint8_t>(range(0, 15))};
        c.indicationFlags = byte();
        return c;
    }

private:
    // uniform_int_distribution includes both ends, so range(0, 1) returns 0 or 1 and range(lo, lo)
    // always returns lo.
    int range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    uint8_t byte() { return static_cast<uint8_t>(range(0, 255)); }
    int pick(std::initializer_list<int> values) {
        // Picks one element of the list uniformly by drawing an offset from 0 to size - 1.
        return *(values.begin() + range(0, static_cast<int>(values.size()) - 1));
    }
    // Any cp1251 text except the byte 0x98, which has no character: control characters,
    // quotes, backslashes and Cyrillic letters included.
    std::string text(int minLength, int maxLength) {
        // Small models cap the length at three, or at minLength when that is larger, so text(1,
        // 16) allows lengths 1..3.
        if (small_) maxLength = std::min(maxLength, std::max(minLength, 3));
        std::string s(range(minLength, maxLength), ' ');
        for (auto& ch : s) {
            // Drawing from 1..255 keeps NUL out of every text.
            int b = range(1, 255);
            if (b == 0x98) b = 0x99;
            ch = static_cast<char>(b);
        }
        return s;
    }
    std::string digits(int minLength, int maxLength) {
        std::string s(range(minLength, maxLength), '0');
        for (auto& ch : s) ch = static_cast<char>('0' + range(0, 9));
        return s;
    }
    // Empty, or 1..limit-1 marks of the telephone-number rule; never starting with the marks
    // "т п" that the device reads as "any number".
    std::string phone(std::size_t limit) {
        // One call in four returns an empty number.
        if (range(0, 3) == 0) return {};
        static const std::string marks = "0123456789#*+?pt\xEF\xF2\xE3";
        // Lengths run 1..limit-1, so limit 15 gives at most 14 marks and limit 11 at most 10; when
        // small the length is 1..3.
        std::string s(range(1, small_ ? 3 : static_cast<int>(limit) - 1), '0');
        for (auto& ch : s) ch = marks[range(0, static_cast<int>(marks.size()) - 1)];
        // Setting the first mark to '9' keeps a number from beginning with the "any number" marks;
        // numbers of one mark, or any that contain '?', are left as drawn.
        if (s.find('?') == std::string::npos && s.size() > 1) s[0] = '9';
        return s;
    }
    void sms(ItemRecord& r, std::size_t identifier) {
        // The identifier comes from the caller's base plus the position in its list.
        r.v[Item::SmsIdentifier] = static_cast<int32_t>(identifier);
        r.text = text(0, small_ ? 4 : 60);
        // Bytes 128..158 are the device's codes: programming (and so import) refuses them.
        for (auto& ch : r.text)
            if (const auto b = static_cast<uint8_t>(ch); b >= 128 && b <= 158)
                ch = static_cast<char>(b + 64);
    }
    void spares(ItemRecord& r) {
        // Indices 0, 10, 11 and 17 are integers the record does not name; each one has a
        // one-in-four chance of holding a value in -1000..1000 so that export must carry unnamed
        // integers too.
        for (int i : {0, 10, 11, 17})
            if (range(0, 3) == 0) r.v[i] = range(-1000, 1000);
    }

    // Seeded so that each seed rebuilds the same model and a failure reproduces under its
    // SCOPED_TRACE.
    std::mt19937 rng_;
    bool small_;
};

class ConfigJson : public ::testing::Test {
protected:
    ScratchDir dir;
    // A placeholder that SetUp replaces with the fixture catalogue before each test runs.
    Catalogue catalogue{""};

    void SetUp() override {
        // No common events: loading a file adds none, so a file's bytes survive a load.
        catalogue = test::writeFixtureCatalogue(dir, 0);
        // Read-only, so the tests cannot write to the catalogue through load or import.
        catalogue.setReadOnly(true);
    }
    static std::string datOf(const Configuration& c) {
        std::string bytes;
        // SettingsFileBytes returns an empty string on success and a message otherwise; a failure
        // here is recorded and the test goes on with whatever bytes were produced.
        EXPECT_EQ(SettingsFileBytes(c, bytes), "");
        return bytes;
    }
    std::string exported(const Configuration& c, JsonExportOptions options = {}) {
        std::string json;
        JsonError error;
        // Uses EXPECT rather than ASSERT so the helper can return a value; a failed export returns
        // whatever text ExportJson left behind.
        EXPECT_TRUE(ExportJson(c, json, error, options)) << error.message();
        return json;
    }
    // The reference that MissingKeysKeepTheDefaults compares against and that each refusal case
    // starts from.
    Configuration defaults() {
        Configuration c;
        NewConfiguration(c, catalogue);
        return c;
    }
};

TEST_F(ConfigJson, RandomModelsSurviveExportAndImportByteForByte) {
    // Forty seeds, each exported both with and without complete, so that both forms must import
    // back to identical settings bytes.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Configuration model = RandomModel(seed).build(catalogue);
        const std::string before = datOf(model);
        for (bool complete : {false, true}) {
            JsonExportOptions options;
            options.complete = complete;
            Configuration back;
            JsonError error;
            ASSERT_TRUE(ImportJson(exported(model, options), catalogue, back, error))
                << error.message();
            // Comparing the serialized settings rather than the structures holds the round trip to
            // every byte that reaches the file.
            ASSERT_EQ(datOf(back), before);
        }
    }
}

// Walks the settings file byte by byte: every byte that belongs to a field (changing it gives
// another file that loads and saves back the same) must change the JSON. A field the exporter
// forgets leaves its bytes without effect on the JSON.
TEST_F(ConfigJson, EveryFieldOfTheSettingsFileReachesTheJson) {
    // A small model keeps the settings file short, since the walk below loads and saves once for
    // every byte.
    const Configuration model = RandomModel(7, true).build(catalogue);
    const std::string original = datOf(model);
    const std::string originalJson = exported(model);
    // Loading takes nothing from a catalogue that is not there (no common events to add, no
    // commands to top up), and is quick.
    Catalogue none(dir.path("no-catalogue.ini"));
    none.setReadOnly(true);
    std::size_t fieldBytes = 0;
    for (std::size_t i = 0; i < original.size(); ++i) {
        std::string mutated = original;
        // Flips bit 0 of the byte, or bit 1 when bit 0 would give 0x98; 0x99 therefore becomes
        // 0x9B rather than 0x98.
        mutated[i] = static_cast<char>(mutated[i] ^ (static_cast<uint8_t>(mutated[i] ^ 1) == 0x98 ? 2 : 1));
        dir.write("mutated.dat", mutated);
        Configuration loaded;
        SilentHost quiet;
        // A mutated file that fails to load tells nothing about export and is skipped.
        if (!LoadSettingsFile(loaded, dir.path("mutated.dat"), none, quiet)) continue;
        if (datOf(loaded) != mutated) continue;  // a count, length or marker
        // Only bytes that load and save back unchanged count as field bytes, and each of them must
        // change the exported JSON.
        ++fieldBytes;
        EXPECT_NE(exported(loaded), originalJson)
            << "byte " << i << " of the settings file does not reach the JSON";
    }
    // Requiring more than half of the bytes to be field bytes keeps the walk from passing while
    // skipping nearly every byte.
    EXPECT_GT(fieldBytes, original.size() / 2) << "of " << original.size() << " bytes";
}

TEST_F(ConfigJson, MissingKeysKeepTheDefaults) {
    Configuration c;
    JsonError error;
    // Only format is given, so every field must keep NewConfiguration's default and the bytes must
    // match defaults().
    ASSERT_TRUE(ImportJson(R"({"format": 1})", catalogue, c, error)) << error.message();
    EXPECT_EQ(datOf(c), datOf(defaults()));

    // A short file of what differs: the rest stays default, a list element's missing keys take
    // a new record's values.
    ASSERT_TRUE(ImportJson(R"({"format": 1, "ownNumber": "+79001234567",
                               "general": {"lineFlags": 128},
                               "destinations": [{"name": "Пульт", "phones": [{"phoneNumber": "9001112233"}]}]})",
                           catalogue, c, error))
        << error.message();
    Configuration expected = defaults();
    expected.ownNumber = "+79001234567";
    expected.general.lineFlags = 128;
    Destination d;
    // The JSON text is UTF-8 while the model holds cp1251, so the expected name is converted
    // before comparing.
    d.name = toCp1251("Пульт");
    d.phones.emplace_back();
    d.phones[0].phoneNumber = "9001112233";
    expected.destinations = {d};
    EXPECT_EQ(datOf(c), datOf(expected));
    // Neither confirmWait nor options appears in the JSON, so these are the values of a new
    // record, 30 and 0xF0.
    EXPECT_EQ(c.destinations[0].confirmWait, 30);
    EXPECT_EQ(c.destinations[0].phones[0].options, 0xF0);
}

// Each case: a JSON text (its "format" given), the path of the refusal and part of the reason.
struct Refused {
    std::string json;
    const char* path;
    const char* reason;
};

TEST_F(ConfigJson, ImportRefusesWithThePathAndTheReason) {
    // 256 characters is one more than the 255 that import allows for a text.
    const std::string longText(256, 'a');
    const std::string longTemplate(200, 'a');
    // Eight copies with a trailing comma followed by a closing element make nine destinations, one
    // above the limit of 8.
    const std::string nine = R"({"name": "x"},)";
    std::string nineDestinations = "[";
    for (int i = 0; i < 8; ++i) nineDestinations += nine;
    nineDestinations += R"({"name": "x"}])";

    // Syntax errors have an empty path; every other refusal names the JSON path of the offending
    // value, with an index for each array element on the way.
    const std::vector<Refused> cases = {
        // syntax and shape
        {R"({"format": 1,)", "", "not valid JSON"},
        {R"({"format": 1, "general": {"testPeriod1": 1e999}})", "", "not valid JSON"},
        {R"([1, 2])", "", "one JSON object"},
        {R"({"ownNumber": ""})", "format", "missing"},
        {R"({"format": 2})", "format", "not known"},
        {R"({"format": "1"})", "format", "whole number"},
        // unknown keys, at any depth
        {R"({"format": 1, "colour": "red"})", "colour", "unknown key"},
        {R"({"format": 1, "general": {"testPeriod3": 1}})", "general.testPeriod3", "unknown key"},
        {R"({"format": 1, "destinations": [{"fax": "1"}]})", "destinations[0].fax", "unknown key"},
        {R"({"format": 1, "relayEvents": [{"zone5": []}, {}]})", "relayEvents[0].zone5",
         "unknown key"},
        // types
        {R"({"format": 1, "general": {"lineFlags": "128"}})", "general.lineFlags", "whole number"},
        {R"({"format": 1, "general": {"lineFlags": 1.5}})", "general.lineFlags", "whole number"},
        {R"({"format": 1, "general": {"lineFlags": true}})", "general.lineFlags", "whole number"},
        {R"({"format": 1, "ownNumber": 79001234567})", "ownNumber", "must be a text"},
        {R"({"format": 1, "destinations": {"name": "x"}})", "destinations", "must be an array"},
        {R"({"format": 1, "destinations": [5]})", "destinations[0]", "must be an object"},
        // ranges and array lengths
        {R"({"format": 1, "general": {"lineFlags": 256}})", "general.lineFlags", "0..255"},
        {R"({"format": 1, "general": {"lineFlags": -1}})", "general.lineFlags", "0..255"},
        {R"({"format": 1, "general": {"voiceMessageCount": 17}})", "general.voiceMessageCount",
         "0..16"},
        {R"({"format": 1, "general": {"relayType": [0, 2]}})", "general.relayType[1]", "0..1"},
        {R"({"format": 1, "general": {"zoneMode": [24, 24, 24]}})", "general.zoneMode",
         "array of 4"},
        {R"({"format": 1, "events": [{"eventCode": 1000}]})", "events[0].eventCode", "0..999"},
        {R"({"format": 1, "users": [{"slot": 33}]})", "users[0].slot", "1..32"},
        {R"({"format": 1, "timeEntries": [{"hour": 24}]})", "timeEntries[0].hour", "0..23"},
        {R"({"format": 1, "smsStrings": [{"identifier": 5, "text": "x"}]})",
         "smsStrings[0].identifier", "20..79"},
        {R"({"format": 1, "relayWorkLimit": [16, 0]})", "relayWorkLimit[0]", "0..15"},
        {R"({"format": 1, "intervalDefs": [{"count": 1, "values": [1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17]}]})",
         "intervalDefs[0].values", "at most 16"},
        // list limits
        {R"({"format": 1, "destinations": )" + nineDestinations + "}", "destinations",
         "at most 8"},
        // telephone numbers, PIN, address, passwords, text
        {R"({"format": 1, "ownNumber": "8-900-123"})", "ownNumber", "only digits"},
        {R"({"format": 1, "remotePhones": ["", "", "", "123456789012345", "", "", "", ""]})",
         "remotePhones[3]", "at most 14"},
        {R"({"format": 1, "destinations": [{"phones": [{"phoneNumber": "89001234567"}]}]})",
         "destinations[0].phones[0].phoneNumber", "at most 10"},
        {R"({"format": 1, "destinations": [{"phones": [{"gsmPrefix": "8,"}]}]})",
         "destinations[0].phones[0].gsmPrefix", "only digits"},
        {R"({"format": 1, "simPin": "12a4"})", "simPin", "four digits"},
        {R"({"format": 1, "simPin": "123"})", "simPin", "four digits"},
        {R"({"format": 1, "deviceAddress": "12345"})", "deviceAddress", "four digits"},
        {R"({"format": 1, "users": [{"slot": 32, "password": "1234567"}]})", "users[0].password",
         "0 to 6 digits"},
        {R"({"format": 1, "users": [{"slot": 32, "password": "12a"}]})", "users[0].password",
         "0 to 6 digits"},
        {R"({"format": 1, "spareCode": "日本"})", "spareCode", "code page 1251"},
        {R"({"format": 1, "programmedStamp": ")" + longText + R"("})", "programmedStamp",
         "at most 255"},
        // templates that do not compile
        {R"({"format": 1, "smsStrings": [{"identifier": 20, "text": ")" + longTemplate + R"("}]})",
         "smsStrings[0].text", "does not compile"},
        // indices into the lists, rules between fields
        {R"({"format": 1, "general": {"zoneIntervalDef": [0, 0, 99, 0]}})",
         "general.zoneIntervalDef[2]", "outside intervalDefs"},
        {R"({"format": 1, "general": {"zoneEventIndex": [0, 250, 0, 0]}})",
         "general.zoneEventIndex[1]", "outside events"},
        {R"({"format": 1, "events": [{"smsTextB": 61}]})", "events[0].smsTextB", "0..60"},
        {R"({"format": 1, "relayEvents": [{}, {"common": [{"reaction": 63}]}]})",
         "relayEvents[1].common[0].reaction", "outside relayReactions"},
        {R"({"format": 1, "relayEvents": [{"zone2": [{"key": 37}]}, {}]})",
         "relayEvents[0].zone2[0].key", "no code in the device"},
        {R"({"format": 1, "timeEntries": [{"event": 250}]})", "timeEntries[0].event",
         "outside events"},
        {R"({"format": 1, "users": [{"slot": 5}, {"slot": 5}]})", "users[1].slot", "taken twice"},
        {R"({"format": 1, "general": {"gsmFlags": 48}})", "general.gsmFlags", "exclude each other"},
        {R"({"format": 1, "intervalDescriptions": []})", "intervalDescriptions",
         "one per definition"},
        // what the device itself would refuse
        {R"({"format": 1, "destinations": [{"phones": [{"phoneNumber": "тп123"}]}]})", "",
         "the device would refuse"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.json);
        // Starting from defaults with a marker in ownNumber shows whether a refused import left
        // its target unchanged.
        Configuration c = defaults();
        c.ownNumber = "untouched";
        JsonError error;
        EXPECT_FALSE(ImportJson(k.json, catalogue, c, error));
        // The path must match exactly, while only part of the reason is checked, so the wording
        // around it can change.
        EXPECT_EQ(error.path, k.path) << error.reason;
        EXPECT_NE(error.reason.find(k.reason), std::string::npos) << error.reason;
        // Several cases come after ownNumber or never mention it, so the marker surviving means
        // the refusal happened before anything was written to c.
        EXPECT_EQ(c.ownNumber, "untouched");
    }
}

TEST_F(ConfigJson, DiffNamesEachDifferingFieldByItsPath) {
    const Configuration base = defaults();
    // Each case names itself, applies one change to a copy of the defaults and lists the
    // differences expected, each given as path, old value and new value in JSON form.
    struct Case {
        const char* what;
        void (*change)(Configuration&);
        std::vector<JsonDifference> expected;
    };
    const std::vector<Case> cases = {
        {"equal", [](Configuration&) {}, {}},
        {"general field", [](Configuration& c) { c.general.lineCheckPeriod = 0x81; },
         {{"general.lineCheckPeriod", "30", "129"}}},
        {"array element", [](Configuration& c) { c.general.zoneEntryDelay[2] = 20; },
         {{"general.zoneEntryDelay[2]", "8", "20"}}},
        {"text as UTF-8", [](Configuration& c) { c.events[0].name() = toCp1251("Пуск"); },
         {{"events[0].name", "\"" + toUtf8(base.events[0].name()) + "\"", "\"Пуск\""}}},
        {"unnamed integer", [](Configuration& c) { c.events[1].v[12] = 7; },
         {{"events[1].int12", "0", "7"}}},
        {"two fields", [](Configuration& c) {
             c.simPin = "1234";
             c.indicationFlags = 0x7F;
         },
         {{"simPin", "\"\"", "\"1234\""}, {"indicationFlags", "255", "127"}}},
        {"element added", [](Configuration& c) { c.timeEntries.emplace_back(); },
         {{"timeEntries[0]", "—",
           R"({"int0":0,"day":0,"hour":0,"minute":0,"event":0,"int5":0,"int6":0,"int7":0,"int8":0,"int9":0,"int10":0,"int11":0,"int12":0,"int13":0,"int14":0,"int15":0,"int16":0,"int17":0,"text":""})"}}},
        {"element removed", [](Configuration& c) { c.users.clear(); },
         {{"users[0]",
           R"({"int0":0,"slot":32,"attributes":128,"hasKey":0,"key":[0,0,0,0,0,0],"int10":0,"int11":0,"int12":0,"int13":0,"int14":0,"int15":0,"int16":0,"int17":0,"password":""})",
           "—"}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case changes its own copy, so one case's change never reaches base or another case.
        Configuration changed = base;
        k.change(changed);
        std::vector<JsonDifference> differences;
        JsonError error;
        ASSERT_TRUE(DiffConfigurations(base, changed, differences, error)) << error.message();
        EXPECT_EQ(differences, k.expected);
    }
}

TEST_F(ConfigJson, ATextWithoutACharacterIsNotExported) {
    Configuration c = defaults();
    c.destinations.emplace_back();
    // Byte 0x98 has no cp1251 character, so the text cannot be written as UTF-8 and export fails,
    // naming the field's path.
    c.destinations[0].name = "a\x98";
    std::string json;
    JsonError error;
    EXPECT_FALSE(ExportJson(c, json, error));
    EXPECT_EQ(error.path, "destinations[0].name");
}

// Damaged text of any kind: cut short anywhere, a byte changed, nested without end. Import
// either succeeds or refuses with a reason; it never takes a half-read file.
TEST_F(ConfigJson, DamagedTextIsRefusedOrTakenWhole) {
    const Configuration model = RandomModel(3, true).build(catalogue);
    const std::string json = exported(model);
    std::mt19937 rng(11);
    std::vector<std::string> inputs;
    // Cutting every 13 bytes yields prefixes from the empty string up to just short of the full
    // text.
    for (std::size_t cut = 0; cut < json.size(); cut += 13) inputs.push_back(json.substr(0, cut));
    for (int i = 0; i < 300; ++i) {
        std::string damaged = json;
        // Replaces one random byte with any of the 256 values, which may leave the JSON valid but
        // with different values.
        damaged[rng() % damaged.size()] = static_cast<char>(rng() % 256);
        inputs.push_back(damaged);
    }
    // A hundred thousand nested arrays, which import must refuse with a reason instead of
    // exhausting the stack.
    inputs.push_back(std::string(100000, '[') + std::string(100000, ']'));
    // Fifty thousand unclosed objects inside the destinations array.
    inputs.push_back(R"({"format": 1, "destinations": [)" + std::string(50000, '{') + "}");
    // The largest unsigned 64-bit value must be refused, not wrapped around to a known format.
    inputs.push_back(R"({"format": 18446744073709551615})");
    // The smallest signed 64-bit value, which must not overflow while its range is being checked.
    inputs.push_back(R"({"format": 1, "general": {"operatorProfile": -9223372036854775808}})");
    for (const auto& input : inputs) {
        Configuration c;
        JsonError error;
        if (ImportJson(input, catalogue, c, error)) {
            std::string bytes;
            // Any import that succeeds must give a configuration that serializes without error, so
            // nothing half-read is accepted.
            EXPECT_EQ(SettingsFileBytes(c, bytes), "");
        } else {
            // A refusal must always come with a reason, and the trace shows the first 80
            // characters of the input that failed.
            EXPECT_FALSE(error.reason.empty()) << input.substr(0, 80);
        }
    }
}

}  // namespace
}  // namespace orl
