// orlicon-cli show FILE.dat
//
// Loads a settings file (with the catalogue's defaults for what the file does not hold) and
// prints every field of the model as UTF-8 text: the general block by field name, the strings,
// every list with its records, and the arrays of the later blocks.
#include <cstdio>
#include <iostream>
#include <sstream>

#include "cli/common.h"
#include "core/app/configuration.h"
#include "core/app/settings_file.h"
#include "core/app/text.h"
#include "core/catalogue/catalogue.h"

namespace orl::cli {

namespace {

// A model string (cp1251) quoted, control characters escaped.
std::string quoted(const std::string& cp1251) {
    // The text is converted to UTF-8 first and then escaped byte by byte. Multibyte UTF-8 bytes
    // are all 0x80 or above, so they pass through unchanged. A quote or backslash gets a backslash
    // in front, and control bytes and DEL become \xNN; for example, a tab becomes \x09.
    std::string out = "\"";
    for (char ch : toUtf8(cp1251)) {
        unsigned char u = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (u < 0x20 || u == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", u);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// Each element is cast to long long, so char-sized fields print as numbers rather than characters.
// Values are separated by single spaces, and n = 0 gives an empty string; for example, {1, 2, 3}
// gives "1 2 3".
template <class T>
std::string numbers(const T* p, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        if (i) out += ' ';
        out += std::to_string(static_cast<long long>(p[i]));
    }
    return out;
}

// Only the low eight bits are printed. For example, 0x1A5 gives "0xA5" and 7 gives "0x07".
std::string hexByte(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFFu);
    return buf;
}

// Record must have a text string and a container v with data() and size(). The header is "[name]
// count" after a blank line, followed by one indented line per record with its index.
template <class Record>
void itemList(std::ostream& o, const char* name, const std::vector<Record>& list) {
    o << "\n[" << name << "] " << list.size() << "\n";
    for (std::size_t i = 0; i < list.size(); ++i)
        o << "  " << i << ": " << quoted(list[i].text) << "  "
          << numbers(list[i].v.data(), list[i].v.size()) << "\n";
}

// Sections go out in a fixed order: the file name and caption, the general block, the strings, the
// destinations with their phones, the item lists, the relay events, and finally the later blocks.
void dump(std::ostream& o, const Configuration& c) {
    const GeneralBlock& g = c.general;
    o << "fileName = " << quoted(c.fileName) << "\n";
    o << "caption = " << BuildCaption(c) << "\n";

    o << "\n[general]\n";
    // The period fields are printed twice: as the raw byte in hex, and as periodText's reading of
    // that byte in brackets.
    o << "testPeriod1 = " << hexByte(g.testPeriod1) << " (" << periodText(g.testPeriod1) << ")\n";
    // The counts passed to numbers here (7, 2, 16, 4) are used as element counts and must not
    // exceed the lengths of the matching GeneralBlock arrays.
    o << "reserved1 = " << numbers(g.reserved1, 7) << "\n";
    o << "testPeriod2 = " << hexByte(g.testPeriod2) << " (" << periodText(g.testPeriod2) << ")\n";
    o << "lineCheckPeriod = " << hexByte(g.lineCheckPeriod) << " ("
      << periodText(g.lineCheckPeriod) << ")\n";
    // The int() casts make byte-sized fields print as numbers instead of characters.
    o << "priorityDialTime = " << int(g.priorityDialTime) << "\n";
    o << "lineDialDelay = " << int(g.lineDialDelay) << "\n";
    o << "lineFlags = " << hexByte(g.lineFlags) << "\n";
    o << "gsmFlags = " << hexByte(g.gsmFlags) << "\n";
    o << "reserved2 = " << numbers(g.reserved2, 2) << "\n";
    o << "operatorProfile = " << g.operatorProfile << "\n";
    o << "nextDestinationNumber = " << int(g.nextDestinationNumber) << "\n";
    o << "voiceRepeatTable = " << numbers(g.voiceRepeatTable, 16) << "\n";
    o << "voiceMessageCount = " << int(g.voiceMessageCount) << "\n";
    o << "voiceLengthHigh = " << numbers(g.voiceLengthHigh, 16) << "\n";
    o << "voiceLengthLow = " << numbers(g.voiceLengthLow, 16) << "\n";
    // zoneMode is printed as four hex bytes separated by spaces, unlike the other per-zone arrays,
    // which print as decimal.
    o << "zoneMode = " << hexByte(g.zoneMode[0]) << ' ' << hexByte(g.zoneMode[1]) << ' '
      << hexByte(g.zoneMode[2]) << ' ' << hexByte(g.zoneMode[3]) << "\n";
    o << "zoneCommonMask = " << numbers(g.zoneCommonMask, 4) << "\n";
    o << "zoneEventIndex = " << numbers(g.zoneEventIndex, 4) << "\n";
    o << "zoneFirstIntervalEvent = " << numbers(g.zoneFirstIntervalEvent, 4) << "\n";
    o << "zoneReactionTime = " << numbers(g.zoneReactionTime, 4) << "\n";
    o << "zoneEntryDelay = " << numbers(g.zoneEntryDelay, 4) << "\n";
    o << "zoneExitDelay = " << numbers(g.zoneExitDelay, 4) << "\n";
    o << "zoneIntervalDef = " << numbers(g.zoneIntervalDef, 4) << "\n";
    o << "relayType = " << numbers(g.relayType, 2) << "\n";

    o << "\n[strings]\n";
    o << "ownNumber = " << quoted(c.ownNumber) << "\n";
    o << "smsCentreNumber = " << quoted(c.smsCentreNumber) << "\n";
    o << "balanceOutNumber = " << quoted(c.balanceOutNumber) << "\n";
    o << "balanceInNumber = " << quoted(c.balanceInNumber) << "\n";
    // One line is printed per remote phone, so the count follows the vector's size.
    for (std::size_t i = 0; i < c.remotePhones.size(); ++i)
        o << "remotePhones[" << i << "] = " << quoted(c.remotePhones[i]) << "\n";
    o << "simPin = " << quoted(c.simPin) << "\n";
    o << "spareCode = " << quoted(c.spareCode) << "\n";
    o << "deviceAddress = " << quoted(c.deviceAddress) << "\n";
    o << "cusdForwardNumber = " << quoted(c.cusdForwardNumber) << "\n";
    o << "programmedStamp = " << quoted(c.programmedStamp) << "\n";

    // Each destination line is followed by its phones, indented four spaces and numbered from 0.
    o << "\n[destinations] " << c.destinations.size() << "\n";
    for (std::size_t i = 0; i < c.destinations.size(); ++i) {
        const Destination& d = c.destinations[i];
        o << "  " << i << ": " << quoted(d.name) << "  number=" << d.number
          << " deliveryLimit=" << d.deliveryLimit << " confirmWait=" << d.confirmWait
          << " flags=" << hexByte(d.flags) << " phones=" << d.phones.size() << "\n";
        for (std::size_t k = 0; k < d.phones.size(); ++k) {
            const Phone& p = d.phones[k];
            o << "    phone " << k << ": " << quoted(p.name) << "  number=" << p.number
              << " formats=" << hexByte(p.formats) << " options=" << hexByte(p.options)
              << " phoneNumber=" << quoted(p.phoneNumber) << " gsmPrefix=" << quoted(p.gsmPrefix)
              << " linePrefix=" << quoted(p.linePrefix) << "\n";
        }
    }

    itemList(o, "intervalDefs", c.intervalDefs);
    o << "\n[intervalDescriptions] " << c.intervalDescriptions.size() << "\n";
    // The index s from 0 to 2 picks both the state name and the matching entry of each pairs[v].
    // Each pairs[v] is indexed 0 to 2 here, so it must hold at least three entries.
    static const char* kStates[3] = {"control", "guard", "fire"};
    for (std::size_t i = 0; i < c.intervalDescriptions.size(); ++i) {
        const IntervalDescription& d = c.intervalDescriptions[i];
        o << "  " << i << ": " << quoted(d.name) << "  flags=" << d.flags << "\n";
        for (std::size_t v = 0; v < d.pairs.size(); ++v)
            for (int s = 0; s < 3; ++s)
                o << "    value " << v << ' ' << kStates[s] << ": " << quoted(d.pairs[v][s].name)
                  << ' ' << quoted(d.pairs[v][s].param) << "\n";
    }

    // Two relays by five groups give ten sections. The relay is printed counting from 1 and the
    // group counting from 0, so the last section is "relay 2 group 4".
    for (int r = 0; r < 2; ++r)
        for (int gr = 0; gr < 5; ++gr) {
            const auto& list = c.relayEvents[r][gr];
            o << "\n[relayEvents relay " << r + 1 << " group " << gr << "] " << list.size()
              << "\n";
            for (std::size_t i = 0; i < list.size(); ++i)
                o << "  " << i << ": unused=" << list[i].unused << " key=" << list[i].key
                  << " reaction=" << hexByte(list[i].reaction)
                  << " priority=" << list[i].priority << "\n";
        }

    itemList(o, "relayReactions", c.relayReactions);
    itemList(o, "events", c.events);
    itemList(o, "smsProfileTexts", c.smsProfileTexts);
    itemList(o, "smsSubstrings", c.smsSubstrings);
    itemList(o, "smsStrings", c.smsStrings);
    itemList(o, "users", c.users);
    itemList(o, "commands", c.commands);
    itemList(o, "specialCommands", c.specialCommands);
    itemList(o, "timeEntries", c.timeEntries);

    o << "\n[blocks]\n";
    // numbers reads a fixed 8, 8 and 2 elements through data(), so these containers must hold at
    // least that many.
    o << "remotePhoneModes = " << numbers(c.remotePhoneModes.data(), 8) << "\n";
    o << "zoneLatchRearm = " << numbers(c.zoneLatchRearm.data(), 8) << "\n";
    o << "relayWorkLimit = " << numbers(c.relayWorkLimit.data(), 2) << "\n";
    o << "indicationFlags = " << hexByte(c.indicationFlags) << "\n";
    o << "commandCount = " << c.commandCount << "\n";
    o << "specialCommandCount = " << c.specialCommandCount << "\n";
}

}  // namespace

// A lone "-" is not refused as an option. Exactly one file must remain after the option check.
int cmdShow(Args& args) {
    for (const auto& a : args.rest)
        if (a.size() > 1 && a[0] == '-') throw UsageError("show: unknown option " + a);
    if (args.rest.empty()) throw UsageError("show: FILE.dat is missing");
    if (args.rest.size() > 1) throw UsageError("show: only one FILE.dat may be given");

    StderrHost host;
    Catalogue catalogue(args.catalogue);
    catalogue.setReadOnly(true);  // a dump only looks: the catalogue stays as it is
    if (!catalogue.check(host)) return kFailure;
    Configuration c;
    if (!LoadSettingsFile(c, args.rest[0], catalogue, host)) return kFailure;
    // The dump is built in memory and written in one piece, so standard output gets nothing unless
    // dump finishes.
    std::ostringstream out;
    dump(out, c);
    std::cout << out.str();
    return kOk;
}

}  // namespace orl::cli
