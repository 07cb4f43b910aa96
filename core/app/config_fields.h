// The configuration's fields as one list: every record's fields with their JSON names and the
// values the window and the device accept. Export, import and diff walk this list, so a field
// added here reaches all three at once.
//
// A walker V provides:
//   integer(name, T& field, lo, hi)            one integer of any width
//   integers(name, T* first, n, lo, hi)        a fixed array of integers
//   run(name, int32_t* first, n, lo, hi, shown)  item-record integers as an array whose
//                                              missing tail is 0; `shown` = meaningful length
//   spare(name, int32_t& field)                an item-record integer no name describes
//   text(name, std::string& field, TextRule)   one model string (cp1251)
//   texts(name, std::array<std::string, N>&, TextRule)
//   object(name, R& record, fields)            a nested record, `fields(v, record)`
//   list(name, std::vector<R>& list, max, fields)  a list of records
//   tuple(name, std::array<R, N>&, {names...}, fields)  a fixed set of records as an object
// Each is called with const or non-const records alike.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/app/model.h"
#include "core/sms/template.h"

namespace orl::fields {

enum class TextRule {
    Free,           // any text of at most 255 characters
    Phone15,        // empty, or a telephone number of 1..14 characters
    Phone11,        // empty, or a telephone number of 1..10 characters (destination phones)
    SimPin,         // empty, or four digits
    DeviceAddress,  // exactly four digits
    UserPassword,   // 0..6 digits, or "???" (read from the device, not yet applied)
    Template,       // an SMS template that compiles (fewer than 200 characters)
};

constexpr int kByte = 255;
constexpr int32_t kI32Min = INT32_MIN;
constexpr int32_t kI32Max = INT32_MAX;

template <class V, class G>
void general(V& v, G& g) {
    v.integer("testPeriod1", g.testPeriod1, 0, kByte);
    v.integers("reserved1", g.reserved1, 7, 0, kByte);
    v.integer("testPeriod2", g.testPeriod2, 0, kByte);
    v.integer("lineCheckPeriod", g.lineCheckPeriod, 0, kByte);
    v.integer("priorityDialTime", g.priorityDialTime, 0, kByte);
    v.integer("lineDialDelay", g.lineDialDelay, 0, kByte);
    v.integer("lineFlags", g.lineFlags, 0, kByte);
    v.integer("gsmFlags", g.gsmFlags, 0, kByte);
    v.integers("reserved2", g.reserved2, 2, 0, kByte);
    v.integer("operatorProfile", g.operatorProfile, 0, 49);
    v.integer("nextDestinationNumber", g.nextDestinationNumber, 0, kByte);
    v.integers("voiceRepeatTable", g.voiceRepeatTable, 16, 0, kByte);
    v.integer("voiceMessageCount", g.voiceMessageCount, 0, kVoiceMessages);
    v.integers("voiceLengthHigh", g.voiceLengthHigh, 16, 0, kByte);
    v.integers("voiceLengthLow", g.voiceLengthLow, 16, 0, kByte);
    v.integers("zoneMode", g.zoneMode, 4, 0, kByte);
    v.integers("zoneCommonMask", g.zoneCommonMask, 4, 0, 15);
    v.integers("zoneEventIndex", g.zoneEventIndex, 4, 0, kByte);
    v.integers("zoneFirstIntervalEvent", g.zoneFirstIntervalEvent, 4, 0, kByte);
    v.integers("zoneReactionTime", g.zoneReactionTime, 4, 0, kByte);
    v.integers("zoneEntryDelay", g.zoneEntryDelay, 4, 0, kByte);
    v.integers("zoneExitDelay", g.zoneExitDelay, 4, 0, kByte);
    v.integers("zoneIntervalDef", g.zoneIntervalDef, 4, 0, kByte);
    v.integers("relayType", g.relayType, 2, 0, 1);
}

template <class V, class P>
void phone(V& v, P& p) {
    v.integer("number", p.number, 0, kI32Max);
    v.integer("formats", p.formats, 0, kByte);
    v.integer("options", p.options, 0, kByte);
    v.text("name", p.name, TextRule::Free);
    v.text("phoneNumber", p.phoneNumber, TextRule::Phone11);
    v.text("gsmPrefix", p.gsmPrefix, TextRule::Phone11);
    v.text("linePrefix", p.linePrefix, TextRule::Phone11);
}

template <class V, class D>
void destination(V& v, D& d) {
    v.integer("number", d.number, 0, kI32Max);
    v.integer("deliveryLimit", d.deliveryLimit, 0, kByte);
    v.integer("confirmWait", d.confirmWait, 0, kByte);
    v.integer("flags", d.flags, 0, kByte);
    v.text("name", d.name, TextRule::Free);
    v.list("phones", d.phones, 255, [](auto& w, auto& p) { phone(w, p); });
}

// Item records: the integers a list gives a meaning by name, the others as spares "int<i>".
template <class V, class R>
void spares(V& v, R& r, int from, int to) {
    static const char* const kNames[ItemRecord::kInts] = {
        "int0",  "int1",  "int2",  "int3",  "int4",  "int5",  "int6",  "int7",  "int8",
        "int9",  "int10", "int11", "int12", "int13", "int14", "int15", "int16", "int17"};
    for (int i = from; i <= to; ++i) v.spare(kNames[i], r.v[i]);
}

template <class V, class R>
void intervalDef(V& v, R& r) {
    v.integer("flag", r.v[Item::IntervalFlag], 0, 1);
    v.integer("count", r.v[Item::IntervalCount], 0, 8);
    v.run("values", &r.v[Item::IntervalFirstValue], 16, 0, kByte,
          2 * std::min<int>(std::max<int>(r.v[Item::IntervalCount], 0), 8));
    v.text("text", r.text, TextRule::Free);
}

template <class V, class R>
void relayReaction(V& v, R& r) {
    spares(v, r, 0, 0);
    v.integer("count", r.v[Item::PatternCount], 0, 16);
    v.run("steps", &r.v[Item::PatternFirstStep], 16, 0, kByte,
          std::min<int>(std::max<int>(r.v[Item::PatternCount], 0), 16));
    v.text("name", r.text, TextRule::Free);
}

template <class V, class R>
void event(V& v, R& r) {
    spares(v, r, 0, 0);
    v.integer("qualifier", r.v[1], 0, kByte);
    v.integer("eventCode", r.v[2], 0, 999);
    v.integer("group", r.v[3], 0, kByte);
    v.integer("zone", r.v[4], 0, 4095);
    // SMS string numbers as the device counts them; a catalogue may name strings it lacks
    v.integer("smsTextA", r.v[5], 0, static_cast<long long>(kMaxSmsStrings));
    v.integer("smsTextB", r.v[6], 0, static_cast<long long>(kMaxSmsStrings));
    v.integer("nibbleHigh", r.v[7], 0, kVoiceMessages);
    v.integer("nibbleLow", r.v[8], 0, kVoiceMessages);
    v.integer("extra", r.v[9], 0, kByte);
    spares(v, r, 10, 17);
    v.text("name", r.text, TextRule::Free);
}

// SMS texts: identifier ranges of the three lists.
template <int Lo, int Hi>
struct SmsText {
    template <class V, class R>
    static void fields(V& v, R& r) {
        spares(v, r, 0, 0);
        v.integer("identifier", r.v[Item::SmsIdentifier], Lo, Hi);
        spares(v, r, 2, 17);
        v.text("text", r.text, TextRule::Template);
    }
};

template <class V, class R>
void user(V& v, R& r) {
    spares(v, r, 0, 0);
    v.integer("slot", r.v[1], 1, 32);
    v.integer("attributes", r.v[2], 0, kByte);
    v.integer("hasKey", r.v[3], 0, 1);
    v.integers("key", &r.v[4], 6, 0, kByte);
    spares(v, r, 10, 17);
    v.text("password", r.text, TextRule::UserPassword);
}

template <class V, class R>
void command(V& v, R& r) {
    spares(v, r, 0, 0);
    v.integer("mask", r.v[Item::CommandMask], 0, kByte);
    spares(v, r, 2, 17);
    v.text("password", r.text, TextRule::Free);
}

template <class V, class R>
void timeEntry(V& v, R& r) {
    spares(v, r, 0, 0);
    v.integer("day", r.v[Item::TimeDay], 0, 31);
    v.integer("hour", r.v[Item::TimeHour], 0, 23);
    v.integer("minute", r.v[Item::TimeMinute], 0, 59);
    v.integer("event", r.v[Item::TimeEvent], 0, kByte);
    spares(v, r, 5, 17);
    v.text("text", r.text, TextRule::Free);
}

template <class V, class E>
void relayEvent(V& v, E& e) {
    v.integer("unused", e.unused, kI32Min, kI32Max);
    v.integer("key", e.key, 0, kByte);
    v.integer("reaction", e.reaction, 0, kByte);
    v.integer("priority", e.priority, 0, 9);
}

template <class V, class P>
void intervalPair(V& v, P& p) {
    v.text("name", p.name, TextRule::Free);
    v.text("param", p.param, TextRule::Free);
}

template <class V, class D>
void intervalDescription(V& v, D& d) {
    v.integer("flags", d.flags, kI32Min, kI32Max);
    v.text("name", d.name, TextRule::Free);
    // pairs[value][state]: one object per value, the three zone states by name
    v.fixedList("pairs", d.pairs, [](auto& w, auto& states) {
        w.tuple(states, {"control", "guard", "fire"},
                [](auto& x, auto& p) { intervalPair(x, p); });
    });
}

// The whole configuration, in the order of the settings file.
template <class V, class C>
void configuration(V& v, C& c) {
    v.object("general", c.general, [](auto& w, auto& g) { general(w, g); });
    v.text("ownNumber", c.ownNumber, TextRule::Phone15);
    v.text("smsCentreNumber", c.smsCentreNumber, TextRule::Phone15);
    v.text("balanceOutNumber", c.balanceOutNumber, TextRule::Phone15);
    v.text("balanceInNumber", c.balanceInNumber, TextRule::Phone15);
    v.texts("remotePhones", c.remotePhones, TextRule::Phone15);
    v.text("simPin", c.simPin, TextRule::SimPin);
    v.text("spareCode", c.spareCode, TextRule::Free);
    v.text("deviceAddress", c.deviceAddress, TextRule::DeviceAddress);
    v.list("destinations", c.destinations, kMaxDestinations,
           [](auto& w, auto& d) { destination(w, d); });
    v.list("intervalDefs", c.intervalDefs, 255, [](auto& w, auto& r) { intervalDef(w, r); });
    v.fixedList("relayEvents", c.relayEvents, [](auto& w, auto& groups) {
        w.tuple(groups, {"zone1", "zone2", "zone3", "zone4", "common"}, [](auto& x, auto& list) {
            x.items(list, 255, [](auto& y, auto& e) { relayEvent(y, e); });
        });
    });
    v.list("relayReactions", c.relayReactions, 255,
           [](auto& w, auto& r) { relayReaction(w, r); });
    v.list("events", c.events, 255, [](auto& w, auto& r) { event(w, r); });
    v.list("smsProfileTexts", c.smsProfileTexts, kMaxSmsProfileTexts,
           [](auto& w, auto& r) { SmsText<1, 19>::fields(w, r); });
    v.list("smsSubstrings", c.smsSubstrings, kMaxSmsSubstrings,
           [](auto& w, auto& r) { SmsText<80, 249>::fields(w, r); });
    v.list("smsStrings", c.smsStrings, kMaxSmsStrings,
           [](auto& w, auto& r) { SmsText<20, 79>::fields(w, r); });
    v.list("users", c.users, 32, [](auto& w, auto& r) { user(w, r); });
    v.list("commands", c.commands, 254, [](auto& w, auto& r) { command(w, r); });
    v.list("specialCommands", c.specialCommands, 255, [](auto& w, auto& r) { command(w, r); });
    v.list("timeEntries", c.timeEntries, 255, [](auto& w, auto& r) { timeEntry(w, r); });
    v.list("intervalDescriptions", c.intervalDescriptions, 255,
           [](auto& w, auto& d) { intervalDescription(w, d); });
    v.text("programmedStamp", c.programmedStamp, TextRule::Free);
    v.integers("remotePhoneModes", c.remotePhoneModes.data(), 8, 0, kByte);
    v.integers("zoneLatchRearm", c.zoneLatchRearm.data(), 8, 0, kByte);
    v.integers("relayWorkLimit", c.relayWorkLimit.data(), 2, 0, 15);
    v.text("cusdForwardNumber", c.cusdForwardNumber, TextRule::Phone15);
    v.integer("indicationFlags", c.indicationFlags, 0, kByte);
}

}  // namespace orl::fields
