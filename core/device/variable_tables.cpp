// The variable-length device tables and the compressed text block.
#include "core/device/variable_tables.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "core/app/text.h"
#include "core/catalogue/catalogue.h"
#include "core/device/memory_map.h"
#include "core/sms/template.h"

namespace orl {

namespace {

// Keeps the low 8 bits: 300 gives 44 and -1 gives 255.
uint8_t lowByte(long v) { return static_cast<uint8_t>(v & 0xFF); }

std::string cp(const char* utf8) { return toCp1251(utf8); }

// Each word is converted to the device code page once, on first use, and then reused.
const std::string& destinationWord() { static const std::string s = cp("Адресат"); return s; }
const std::string& phoneWord() { static const std::string s = cp("Телефон "); return s; }
const std::string& intervalWord() { static const std::string s = cp("Интервал "); return s; }

// Default names are 1-based. TextBlockContent compares names against exactly these strings to
// decide whether a name was changed and must be stored.
std::string defaultDestinationName(std::size_t position) {
    return destinationWord() + std::to_string(position + 1);
}
std::string defaultPhoneName(std::size_t position) {
    return phoneWord() + std::to_string(position + 1);
}

// A model string as it may go into a zero-terminated device text: up to its first zero byte
// and never longer than a model string can be.
std::string deviceName(const std::string& s) {
    // A string without a zero byte is kept whole (find returns npos) and is then cut to kMaxName
    // characters.
    std::string out = s.substr(0, s.find('\0'));
    if (out.size() > vt::text::kMaxName) out.resize(vt::text::kMaxName);
    return out;
}

// Negative counts become 0, so loops using the result never run backwards.
int clampCount(int32_t n, int max) { return std::clamp<int32_t>(n, 0, max); }

}  // namespace

// =============================================================================================
// Events

std::vector<uint8_t> EncodeEventRecord(const EventRecord& e) {
    namespace f = vt::event;
    // The code is clamped to 0..999 and stored as decimal digits, one per nibble, while group (8
    // bits) and zone (12 bits) straddle nibble boundaries. For example, code 123, group 0x45 and
    // zone 0x678 give the bytes 0x12, 0x34, 0x56, 0x78.
    std::vector<uint8_t> b(f::kSize, 0);
    const int code = std::clamp<int32_t>(e.eventCode(), 0, 999);
    const int hundreds = code / 100, tens = code / 10 % 10, units = code % 10;
    const uint32_t group = static_cast<uint32_t>(e.group()) & 0xFF;
    const uint32_t zone = static_cast<uint32_t>(e.zone()) & 0xFFF;
    b[f::Qualifier] = lowByte(e.qualifier());
    b[f::CodeHundredsTens] = static_cast<uint8_t>(hundreds << 4 | tens);
    b[f::CodeUnitsGroupHigh] = static_cast<uint8_t>(units << 4 | group >> 4);
    b[f::GroupLowZoneHigh] = static_cast<uint8_t>((group & 0xF) << 4 | zone >> 8);
    b[f::ZoneLow] = static_cast<uint8_t>(zone & 0xFF);
    b[f::Voice] = static_cast<uint8_t>((e.nibbleHigh() & 0xF) << 4 | (e.nibbleLow() & 0xF));
    // SMS references are shifted by kSmsOffset into the device's identifiers; a reference of 0 or
    // below is stored as 0.
    b[f::SmsA] = e.smsTextA() > 0 ? lowByte(e.smsTextA() + f::kSmsOffset) : 0;
    b[f::Extra] = lowByte(e.extra());
    b[f::SmsB] = e.smsTextB() > 0 ? lowByte(e.smsTextB() + f::kSmsOffset) : 0;
    return b;
}

EventRecord DecodeEventRecord(const uint8_t* b) {
    namespace f = vt::event;
    EventRecord e;
    e.qualifier() = b[f::Qualifier];
    // This reverses the packing in EncodeEventRecord: the bytes 0x12, 0x34, 0x56, 0x78 give code
    // 123, group 0x45 and zone 0x678.
    e.eventCode() = (b[f::CodeHundredsTens] >> 4) * 100 + (b[f::CodeHundredsTens] & 0xF) * 10 +
                    (b[f::CodeUnitsGroupHigh] >> 4);
    e.group() = (b[f::CodeUnitsGroupHigh] & 0xF) << 4 | b[f::GroupLowZoneHigh] >> 4;
    e.zone() = (b[f::GroupLowZoneHigh] & 0xF) << 8 | b[f::ZoneLow];
    e.nibbleHigh() = b[f::Voice] >> 4;
    e.nibbleLow() = b[f::Voice] & 0xF;
    // Identifiers below the first SMS string cannot name one: read as "none".
    e.smsTextA() = b[f::SmsA] > f::kSmsOffset ? b[f::SmsA] - f::kSmsOffset : 0;
    e.extra() = b[f::Extra];
    e.smsTextB() = b[f::SmsB] > f::kSmsOffset ? b[f::SmsB] - f::kSmsOffset : 0;
    return e;
}

// The device numbers destinations by their place in its destinations table, which holds only
// those with phones (the destination options and the text block follow the same numbering); the
// model's mask numbers them by list position. Bit 7 - i of the model's mask moves to the bit of
// the device slot of destination i; a destination that is not in the device receives nothing.
// With every destination in the device the mask goes out unchanged.
uint8_t DeviceDestinationMask(const Configuration& c, uint8_t mask) {
    // Worked example: destinations A and C have phones and B has none, and the mask is 0xE0 (bits
    // for positions 0, 1 and 2). A takes slot 0 (0x80), B is skipped, and C takes slot 1 (0x40),
    // so the result is 0xC0. Bits beyond the list are copied only when no destination was skipped,
    // since after a skip the positions no longer line up.
    uint8_t out = 0;
    int slot = 0;
    bool skipped = false;
    for (std::size_t i = 0; i < 8; ++i) {
        const bool bit = (mask & (0x80 >> i)) != 0;
        if (i < c.destinations.size()) {
            if (!DestinationIsWritten(c, i)) {
                skipped = true;
                continue;
            }
            if (bit) out |= static_cast<uint8_t>(0x80 >> slot);
            ++slot;
        } else if (bit && !skipped) {
            out |= static_cast<uint8_t>(0x80 >> i);  // no destination there: kept as it is
        }
    }
    return out;
}

std::vector<uint8_t> BuildEventsTable(const Configuration& c) {
    std::vector<uint8_t> out;
    out.reserve(c.events.size() * vt::event::kSize + 1);
    for (const auto& e : c.events) {
        auto rec = EncodeEventRecord(e);
        // The Extra byte carries the destination mask, renumbered here to the device's slots; the
        // model's events are left untouched.
        rec[vt::event::Extra] = DeviceDestinationMask(c, rec[vt::event::Extra]);
        out.insert(out.end(), rec.begin(), rec.end());
    }
    out.push_back(vt::kEnd);
    return out;
}

EventRecord ReadEventRecord(const AreaView& area, uint32_t address, int index) {
    // Records are fixed size, so record i starts at address + i·kSize; a negative index is
    // rejected before that address is formed.
    if (index < 0) throw ImageError("negative event index");
    auto bytes = area.bytes(address + static_cast<uint32_t>(index) * vt::event::kSize,
                            vt::event::kSize);
    return DecodeEventRecord(bytes.data());
}

// =============================================================================================
// Interval definitions

namespace {

// Count byte and values of one definition.
std::vector<uint8_t> encodeDefinition(const ItemRecord& def) {
    // One head byte (count, with kFlag added when the flag is set) is followed by two value bytes
    // per interval. Count 3 with the flag set gives the head 3|kFlag followed by six bytes.
    const int n = clampCount(def.v[Item::IntervalCount], vt::interval::kMaxValues);
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(n | (def.v[Item::IntervalFlag] ? vt::interval::kFlag : 0)));
    for (int i = 0; i < 2 * n; ++i) out.push_back(lowByte(def.v[Item::IntervalFirstValue + i]));
    return out;
}

ItemRecord decodeDefinition(AreaCursor& cur, uint8_t head) {
    // A count above kMaxValues throws, so the loop below never writes past the record's value
    // slots.
    const int n = head & vt::interval::kCountMask;
    if (n > vt::interval::kMaxValues) throw ImageError("interval definition with too many values");
    ItemRecord def;
    def.v[Item::IntervalFlag] = (head & vt::interval::kFlag) ? 1 : 0;
    def.v[Item::IntervalCount] = n;
    for (int i = 0; i < 2 * n; ++i) def.v[Item::IntervalFirstValue + i] = cur.u8();
    return def;
}

// Two definitions match when their counts and all 2·n values are equal; the flag byte takes no
// part in the comparison.
bool sameValues(const ItemRecord& a, const ItemRecord& b) {
    if (a.v[Item::IntervalCount] != b.v[Item::IntervalCount]) return false;
    const int n = clampCount(a.v[Item::IntervalCount], vt::interval::kMaxValues);
    for (int i = 0; i < 2 * n; ++i)
        if (a.v[Item::IntervalFirstValue + i] != b.v[Item::IntervalFirstValue + i]) return false;
    return true;
}

// Description of a definition found in the device and unknown to the model.
IntervalDescription newDescription(const ItemRecord& def) {
    // Flags are 70, or 86 when the definition's flag is set. Pair 0 is named "норма" and pairs
    // 1..last are named intervalWord plus k, the same in all three states, with last capped at
    // kMaxValues-1.
    const int count = def.v[Item::IntervalCount];
    IntervalDescription d;
    d.flags = 70 + 16 * (def.v[Item::IntervalFlag] ? 1 : 0);
    d.name = toCp1251(durationText(count > 0 ? count - 1 : 0, Unit::Intervals));
    const std::string normal = cp("норма");
    const int last = std::min(count, vt::interval::kMaxValues - 1);
    for (int state = 0; state < 3; ++state) {
        d.pairs[0][state] = {normal, kDefaultIntervalParams};
        for (int k = 1; k <= last; ++k)
            d.pairs[k][state] = {intervalWord() + std::to_string(k), kDefaultIntervalParams};
    }
    return d;
}

}  // namespace

std::vector<uint8_t> BuildIntervalTable(const Configuration& c) {
    namespace f = vt::interval;
    const int size = static_cast<int>(c.intervalDefs.size());
    // Zones refer to definitions by number, so an empty list cannot be written at all.
    if (size == 0) throw TableError("Не определён ни один тип интервалов");
    // The first kStandard definitions are always written, in model order, as device numbers
    // 1..standard. Custom ones are written only if some zone uses them, numbered after the
    // standard ones in order of first use. With zones using S+4, S+2, S+4 and 0, the zone bytes
    // are S+1, S+2, S+1 and 1, and the custom order is [S+4, S+2].
    const int standard = std::min(size, f::kStandard);

    std::vector<int> custom;  // indices of the custom definitions, in the order of first use
    // The first kZones bytes are the zones' 1-based definition numbers; the definitions follow
    // them.
    std::vector<uint8_t> out(f::kZones, 0);
    for (int z = 0; z < f::kZones; ++z) {
        const int idx = c.general.zoneIntervalDef[z];
        if (idx >= size)
            throw TableError("Шлейф " + std::to_string(z + 1) + ": интервал не определён");
        if (idx < standard) {
            out[z] = static_cast<uint8_t>(idx + 1);
            continue;
        }
        auto it = std::find(custom.begin(), custom.end(), idx);
        if (it == custom.end()) it = custom.insert(custom.end(), idx);
        out[z] = static_cast<uint8_t>(standard + (it - custom.begin()) + 1);
    }
    for (int i = 0; i < standard; ++i) {
        auto d = encodeDefinition(c.intervalDefs[i]);
        out.insert(out.end(), d.begin(), d.end());
    }
    for (int idx : custom) {
        auto d = encodeDefinition(c.intervalDefs[idx]);
        out.insert(out.end(), d.begin(), d.end());
    }
    out.push_back(vt::kEnd);
    return out;
}

void ParseIntervalTable(const AreaView& area, uint32_t address, Configuration& c) {
    namespace f = vt::interval;
    // Worked on copies: a table that turns out to be damaged leaves the model as it was.
    AreaCursor cur(area, address);
    uint8_t zoneDef[f::kZones];
    // Zone bytes are 1-based. A zero byte wraps to 255 here and falls back to definition 0 at the
    // end unless the model holds that many definitions.
    for (int z = 0; z < f::kZones; ++z) zoneDef[z] = static_cast<uint8_t>(cur.u8() - 1);
    std::vector<ItemRecord> defs = c.intervalDefs;
    std::vector<IntervalDescription> descriptions = c.intervalDescriptions;
    // Keep the two parallel lists parallel before anything is appended.
    descriptions.resize(defs.size());

    bool remapped[f::kZones] = {};
    // The k-th definition in the device is matched to the model as follows. The first always maps
    // to the model's definition 0 when one exists. Otherwise the same position is tried, then any
    // definition with equal values. A definition that matches nothing is appended with a generated
    // description.
    for (int k = 0;; ++k) {
        const uint8_t head = cur.u8();
        if (head == vt::kEnd) break;
        // Zone numbers are single bytes: a longer list cannot be a real table.
        if (k >= 255) throw ImageError("interval table without end");
        ItemRecord def = decodeDefinition(cur, head);

        int found = -1;
        if (k == 0 && !defs.empty()) {
            found = 0;
        } else {
            const int size = static_cast<int>(defs.size());
            if (k < size && sameValues(defs[k], def)) found = k;
            for (int i = 0; found < 0 && i < size; ++i)
                if (sameValues(defs[i], def)) found = i;
        }
        if (found < 0) {
            descriptions.push_back(newDescription(def));
            defs.push_back(def);
            found = static_cast<int>(defs.size()) - 1;
        }
        // Once a zone has been moved from k to found it is marked, so a later device definition
        // whose number equals found cannot move it a second time.
        if (found != k) {
            for (int z = 0; z < f::kZones; ++z) {
                if (!remapped[z] && zoneDef[z] == k) {
                    zoneDef[z] = static_cast<uint8_t>(std::min(found, 255));
                    remapped[z] = true;
                }
            }
        }
    }
    // A zone number that names no definition at all falls back to "Шлейф отключен".
    for (int z = 0; z < f::kZones; ++z) {
        // Zone numbers are checked only after all definitions have been appended, so a zone may
        // point at one just added from the device.
        if (zoneDef[z] >= defs.size()) zoneDef[z] = 0;
        c.general.zoneIntervalDef[z] = zoneDef[z];
    }
    c.intervalDefs = std::move(defs);
    c.intervalDescriptions = std::move(descriptions);
}

// =============================================================================================
// Relays

bool RelayIsZoneDriven(const Configuration& c, int relay) {
    // A zone drives a relay when its bit 0 is set and its bit 4 equals the relay number: mode 0x01
    // drives relay 0 and 0x11 drives relay 1.
    for (int z = 0; z < 4; ++z) {
        const uint8_t mode = c.general.zoneMode[z];
        if ((mode & 0x01) && ((mode >> 4) & 1) == relay) return true;
    }
    return false;
}

// Model keys 20..39 become device codes 16..35 and keys 40..45 map to the special codes 0, 8, 9,
// 1, 10 and 11; any other key passes through unchanged.
int RelayDeviceCode(int key) {
    if (key >= 20 && key <= 39) return key - 4;
    switch (key) {
        case 40: return 0;
        case 41: return 8;
        case 42: return 9;
        case 43: return 1;
        case 44: return 10;
        case 45: return 11;
        default: return key;
    }
}

// This inverts RelayDeviceCode, but in zone groups codes 0..7 stay as they are. Code 1 therefore
// reads as key 43 in the common group and as key 1 in a zone group, and code 16 reads as key 20 in
// either.
int RelayEventKey(int code, int group) {
    if (group < vt::relay::kCommonGroup && code <= 7) return code;
    if (code >= 16) return code + 4;
    switch (code) {
        case 0: return 40;
        case 1: return 43;
        case 8: return 41;
        case 9: return 42;
        case 10: return 44;
        case 11: return 45;
        default: return code;
    }
}

namespace {

void appendPair(std::vector<uint8_t>& out, const uint8_t pair[2]) {
    out.push_back(pair[0]);
    out.push_back(pair[1]);
}

// A zone-driven relay gets a fixed block instead of its own event lists. Each of the four zone
// groups gets a length byte 2 and one pair, which is the driving pair only for zones that drive
// this relay. The common group gets kMinPairsCommon empty pairs.
std::vector<uint8_t> zoneDrivenBlock(const Configuration& c, int relay) {
    namespace f = vt::relay;
    std::vector<uint8_t> out{f::kZoneDrivenHeader};
    for (int z = 0; z < 4; ++z) {
        const uint8_t mode = c.general.zoneMode[z];
        const bool drives = (mode & 0x01) && ((mode >> 4) & 1) == relay;
        out.push_back(2);
        appendPair(out, drives ? f::kZoneDrivenPair : f::kEmptyPair);
    }
    out.push_back(2 * f::kMinPairsCommon);
    for (int i = 0; i < f::kMinPairsCommon; ++i) appendPair(out, f::kEmptyPair);
    return out;
}

}  // namespace

// Each group is written as a length byte followed by its pairs. The first pair byte holds the
// device code shifted left by 3 plus the reaction's low 3 bits; the second holds the reaction's
// top 2 bits plus a 6-bit priority. Code 16 with reaction 0x42 and priority 5 gives 0x82, 0x45.
std::vector<uint8_t> BuildRelayBlock(const Configuration& c, int relay) {
    namespace f = vt::relay;
    if (RelayIsZoneDriven(c, relay)) return zoneDrivenBlock(c, relay);

    const std::string relayName = "Реле " + std::to_string(relay + 1);
    std::vector<uint8_t> body;
    for (int g = 0; g < f::kGroups; ++g) {
        std::vector<uint8_t> pairs;
        for (const auto& entry : c.relayEvents[relay][g]) {
            const int code = RelayDeviceCode(entry.key);
            if (code < 0 || code > f::kMaxDeviceCode)
                throw TableError(relayName + ": событие " + std::to_string(entry.key) +
                                 " не может быть записано в устройство");
            pairs.push_back(static_cast<uint8_t>(code << 3 | (entry.reaction & 7)));
            pairs.push_back(static_cast<uint8_t>((entry.reaction & 0xC0) | (entry.priority & 0x3F)));
        }
        const int minPairs = g == f::kCommonGroup ? f::kMinPairsCommon : f::kMinPairsZone;
        while (pairs.size() < 2u * minPairs) appendPair(pairs, f::kEmptyPair);
        body.push_back(static_cast<uint8_t>(pairs.size()));
        body.insert(body.end(), pairs.begin(), pairs.end());
    }
    // The body length shares the header byte with the normally-open bit, so it has to stay below
    // kMaxBody.
    if (body.size() > f::kMaxBody)
        throw TableError(relayName + ": слишком много реакций на события для памяти устройства");

    std::vector<uint8_t> out;
    // Relay type 0 is written with the kNormallyOpen bit; ParseRelayTables maps that bit back to
    // type 0.
    out.push_back(static_cast<uint8_t>(body.size() | (c.general.relayType[relay] == 0 ? f::kNormallyOpen : 0)));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<uint8_t> BuildRelayTables(const Configuration& c) {
    // The second block follows the first directly; a reader finds it through the length held in
    // the first header.
    auto out = BuildRelayBlock(c, 0);
    auto second = BuildRelayBlock(c, 1);
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

void ParseRelayTables(const AreaView& area, uint32_t address, Configuration& c) {
    namespace f = vt::relay;
    // The zone modes must already be parsed. A zone-driven relay's lists are left alone, but
    // header still advances past its block by its length plus one, so the second relay is found
    // either way.
    uint32_t header = address;
    for (int relay = 0; relay < 2; ++relay) {
        const uint8_t head = area.at(header);
        if (!RelayIsZoneDriven(c, relay)) {
            c.general.relayType[relay] = (head & f::kNormallyOpen) ? 0 : 1;
            AreaCursor cur(area, header + 1);
            for (int g = 0; g < f::kGroups; ++g) {
                auto& list = c.relayEvents[relay][g];
                list.clear();
                const auto bytes = cur.bytes(cur.u8());
                // Empty pairs are skipped, and a group with an odd length ignores its last byte.
                for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
                    if (bytes[i] == f::kEmptyPair[0]) continue;
                    RelayEventEntry e;
                    e.key = RelayEventKey(bytes[i] >> 3, g);
                    e.reaction = (bytes[i + 1] & 0xC0) | (bytes[i] & 7);
                    e.priority = bytes[i + 1] & 0x3F;
                    list.push_back(e);
                }
            }
        }
        header += (head & f::kLengthMask) + 1u;
    }
}

// =============================================================================================
// Relay patterns

std::string RelayPatternName(int position) {
    if (position == 0) return cp("Вкл. непрерывно");
    if (position >= 1 && position <= 5) return cp("Меандр ") + std::to_string(position);
    if (position == 6) return cp("Выкл");
    return cp("Тип ") + std::to_string(position);
}

// A pattern is a run of step bytes; kLastStep is cleared from each value and set only on the
// pattern's final step, which is what separates patterns in the table.
std::vector<uint8_t> BuildRelayPatterns(const Configuration& c) {
    namespace f = vt::pattern;
    std::vector<uint8_t> out;
    for (const auto& p : c.relayReactions) {
        const int n = clampCount(p.v[Item::PatternCount], f::kMaxSteps);
        // An empty pattern still takes its place, as one step "off" of no length: the relay
        // entries address patterns by position.
        if (n == 0) {
            out.push_back(f::kLastStep);
            continue;
        }
        for (int i = 0; i < n; ++i) {
            uint8_t step = lowByte(p.v[Item::PatternFirstStep + i]) & ~f::kLastStep;
            if (i == n - 1) {
                step |= f::kLastStep;
                // 0xFF would end the table: the longest "on" step is one unit shorter.
                if (step == vt::kEnd) step = vt::kEnd - 1;
            }
            out.push_back(step);
        }
    }
    out.push_back(vt::kEnd);
    return out;
}

// Bytes without kLastStep are collected as steps, and a byte with it closes the pattern. kEnd is
// tested inside that branch, so the end byte is not taken as a final step. A run reaching
// kMaxSteps without a final step throws.
void ParseRelayPatterns(const AreaView& area, uint32_t address, Configuration& c) {
    namespace f = vt::pattern;
    AreaCursor cur(area, address);
    std::vector<uint8_t> steps;
    for (;;) {
        const uint8_t b = cur.u8();
        if (b & f::kLastStep) {
            if (b == vt::kEnd) break;
            steps.push_back(b & ~f::kLastStep);
            ItemRecord r;
            r.v[Item::PatternCount] = static_cast<int32_t>(steps.size());
            for (std::size_t i = 0; i < steps.size(); ++i) r.v[Item::PatternFirstStep + i] = steps[i];
            r.text = RelayPatternName(static_cast<int>(c.relayReactions.size()));
            c.relayReactions.push_back(r);
            steps.clear();
            continue;
        }
        steps.push_back(b);
        if (steps.size() >= static_cast<std::size_t>(f::kMaxSteps))
            throw ImageError("relay pattern with too many steps");
    }
}

// =============================================================================================
// Destinations and phones

namespace {

// The phone record: which model field sits where.
struct NumberField {
    // Member pointers let encodePhone and decodePhone walk the same tables, so both directions use
    // the same offsets.
    std::string Phone::*member;
    std::size_t offset;
};
constexpr NumberField kPhoneNumbers[] = {
    {&Phone::phoneNumber, vt::dest::PhoneNumber},
    {&Phone::gsmPrefix, vt::dest::GsmPrefix},
    {&Phone::linePrefix, vt::dest::LinePrefix},
};
struct ByteField {
    int32_t Phone::*member;
    std::size_t offset;
};
constexpr ByteField kPhoneBytes[] = {
    {&Phone::formats, vt::dest::Formats},
    {&Phone::options, vt::dest::Options},
};

std::vector<uint8_t> encodePhone(const Phone& p) {
    std::vector<uint8_t> rec(vt::dest::kPhoneRecord, 0);
    for (const auto& f : kPhoneNumbers) {
        // At most kNumberBytes of the packed number are copied, so one number cannot run into the
        // next field.
        auto packed = EncodePhone(p.*f.member, vt::dest::kNumberBytes);
        std::copy_n(packed.begin(), std::min(packed.size(), vt::dest::kNumberBytes),
                    rec.begin() + f.offset);
    }
    for (const auto& f : kPhoneBytes) rec[f.offset] = lowByte(p.*f.member);
    return rec;
}

Phone decodePhone(const std::vector<uint8_t>& rec) {
    Phone p;
    for (const auto& f : kPhoneNumbers)
        p.*f.member = DecodePhone(rec.data() + f.offset, vt::dest::kNumberBytes);
    for (const auto& f : kPhoneBytes) p.*f.member = rec[f.offset];
    return p;
}

}  // namespace

// A destination is written when it has phones and fewer than kMaxDestinations destinations with
// phones come before it. In [phones, none, phones], index 2 has before = 1 and becomes the
// device's second destination.
bool DestinationIsWritten(const Configuration& c, std::size_t index) {
    if (index >= c.destinations.size() || c.destinations[index].phones.empty()) return false;
    int before = 0;
    for (std::size_t i = 0; i < index; ++i)
        if (!c.destinations[i].phones.empty()) ++before;
    return before < vt::dest::kMaxDestinations;
}

// Each written destination is a marker byte, a phone count and the phone records; two zero bytes
// close the table, and the parser stops on a count of 0.
std::vector<uint8_t> BuildDestinationsTable(const Configuration& c) {
    std::vector<uint8_t> out;
    for (std::size_t d = 0; d < c.destinations.size(); ++d) {
        if (!DestinationIsWritten(c, d)) continue;
        const auto& dest = c.destinations[d];
        if (dest.phones.size() > 255)
            throw TableError("Слишком много телефонов у адресата " + std::to_string(d + 1));
        out.push_back(vt::dest::kMarker);
        out.push_back(static_cast<uint8_t>(dest.phones.size()));
        for (const auto& p : dest.phones) {
            auto rec = encodePhone(p);
            out.insert(out.end(), rec.begin(), rec.end());
        }
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

void ParseDestinationsTable(const AreaView& area, uint32_t address, Configuration& c) {
    AreaCursor cur(area, address);
    // At most kMaxDestinations are read; the marker byte's value is not checked. Names are the
    // defaults and numbers are j + 1 until the text block renames them.
    for (int j = 0; j < vt::dest::kMaxDestinations; ++j) {
        cur.u8();  // the marker byte
        const uint8_t count = cur.u8();
        if (count == 0) break;
        Destination dest;
        dest.number = j + 1;
        dest.name = defaultDestinationName(j);
        for (int k = 0; k < count; ++k) {
            Phone p = decodePhone(cur.bytes(vt::dest::kPhoneRecord));
            p.number = k + 1;
            p.name = defaultPhoneName(k);
            dest.phones.push_back(std::move(p));
        }
        c.destinations.push_back(std::move(dest));
    }
}

// =============================================================================================
// SMS texts

namespace {

struct SmsList {
    std::vector<ItemRecord> Configuration::*list;
    int first;
    int capacity;
    const char* what;
};
// Each list owns an identifier range, and an entry's identifier is the range's first plus its
// position in the list.
constexpr SmsList kSmsLists[] = {
    {&Configuration::smsProfileTexts, vt::sms::kProfileFirst, vt::sms::kProfileCount,
     "Профиль SMS"},
    {&Configuration::smsStrings, vt::sms::kStringFirst, vt::sms::kStringCount, "Строка SMS"},
    {&Configuration::smsSubstrings, vt::sms::kSubstringFirst, vt::sms::kSubstringCount,
     "Подстрока SMS"},
};

}  // namespace

std::vector<uint8_t> BuildSmsTable(const Configuration& c) {
    const auto ctx = TemplateContext::of(c);
    std::vector<uint8_t> out;
    for (const auto& l : kSmsLists) {
        const auto& list = c.*l.list;
        if (list.size() > static_cast<std::size_t>(l.capacity))
            throw TableError(std::string(l.what) + ": не больше " + std::to_string(l.capacity) +
                             " текстов");
        for (std::size_t j = 0; j < list.size(); ++j) {
            auto compiled = CompileTemplate(list[j].text, ctx);
            // When the text is longer than kMaxTemplateLength the message names that limit instead
            // of the compiler's problem.
            if (!compiled.ok)
                throw TableError(std::string(l.what) + " " + std::to_string(j + 1) + ": " +
                                 (list[j].text.size() > kMaxTemplateLength
                                      ? "текст длиннее " + std::to_string(kMaxTemplateLength) +
                                            " символов"
                                      : compiled.problem));
            auto entry = DeviceEntry(static_cast<uint8_t>(l.first + j), compiled);
            out.insert(out.end(), entry.begin(), entry.end());
        }
    }
    // A run of end bytes closes the table; the parser stops on three consecutive end bytes.
    out.insert(out.end(), vt::sms::kEndRun, vt::kEnd);
    return out;
}

void ParseSmsTable(const AreaView& area, uint32_t address, Configuration& c) {
    // One pass over the table: the first entry of each identifier, its bytes up to the end byte.
    std::map<int, std::vector<uint8_t>> found;
    AreaCursor cur(area, address);
    for (;;) {
        const uint32_t p = cur.position();
        // Three end bytes are looked for before reading an identifier, so a single end byte inside
        // an entry does not stop the scan.
        if (area.at(p) == vt::kEnd && area.at(p + 1) == vt::kEnd && area.at(p + 2) == vt::kEnd)
            break;
        const int id = cur.u8();
        std::vector<uint8_t> bytes;
        for (;;) {
            const uint8_t b = cur.u8();
            bytes.push_back(b);
            if (b == vt::kEnd) break;
        }
        found.emplace(id, std::move(bytes));
    }
    const auto ctx = TemplateContext::of(c);
    for (const auto& l : kSmsLists) {
        auto& list = c.*l.list;
        // The lists are filled in identifier order, and identifiers outside all three ranges are
        // ignored.
        for (int id = l.first; id < l.first + l.capacity; ++id) {
            auto it = found.find(id);
            if (it == found.end()) continue;
            ItemRecord r;
            r.v[Item::SmsIdentifier] = id;
            r.text = DecodeTemplate(it->second, ctx);
            if (r.text.size() > vt::text::kMaxName) r.text.resize(vt::text::kMaxName);
            list.push_back(std::move(r));
        }
    }
}

// =============================================================================================
// Commands

std::vector<uint8_t> BuildCommandsTable(const Configuration& c) {
    namespace f = vt::command;
    // Commands are numbered 1..n in a single byte each.
    if (c.commands.size() > 254) throw TableError("Слишком много команд");
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i < c.commands.size(); ++i) {
        const auto& cmd = c.commands[i];
        out.push_back(static_cast<uint8_t>(i + 1));
        out.push_back(lowByte(cmd.v[Item::CommandMask]));
        const std::string password = deviceName(cmd.text);
        out.insert(out.end(), password.begin(), password.end());
        // Passwords shorter than kMinPassword are padded with kPad; the parser drops pad bytes
        // when it reads them back.
        for (std::size_t k = password.size(); k < f::kMinPassword; ++k) out.push_back(f::kPad);
        out.push_back(f::kEnd);
    }
    out.push_back(f::kEnd);
    return out;
}

void ParseCommandsTable(const AreaView& area, uint32_t address, Configuration& c) {
    namespace f = vt::command;
    AreaCursor cur(area, address);
    bool ended = false;
    // The model's command count decides how many entries are read. The number byte is only tested
    // against kEnd. After the end byte, the remaining commands are cleared, and device entries
    // beyond the model's count are not read.
    for (auto& cmd : c.commands) {
        cmd.v[Item::CommandMask] = 0;
        cmd.text.clear();
        if (ended) continue;
        if (cur.u8() == f::kEnd) {
            ended = true;
            continue;
        }
        cmd.v[Item::CommandMask] = cur.u8();
        for (uint8_t b; (b = cur.u8()) != f::kEnd;)
            if (b != f::kPad && cmd.text.size() < vt::text::kMaxName)
                cmd.text.push_back(static_cast<char>(b));
    }
}

// =============================================================================================
// Time-scheduled events

std::vector<uint8_t> BuildTimeTable(const Configuration& c) {
    namespace f = vt::timed;
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i < c.timeEntries.size(); ++i) {
        const auto& t = c.timeEntries[i];
        const int event = t.v[Item::TimeEvent];
        // The device keeps the event in 7 bits and a day of 255 would end the table: such an
        // entry would raise another event, or cut off the ones behind it.
        const int day = t.v[Item::TimeDay], hour = t.v[Item::TimeHour], minute = t.v[Item::TimeMinute];
        if (event < 0 || event > f::kEventMask || day < 0 || day > 31 || hour < 0 || hour > 23 ||
            minute < 0 || minute > 59)
            throw TableError("Событие по времени " + std::to_string(i + 1) + " (событие " +
                             std::to_string(event) + ") не может быть записано в устройство");
        out.push_back(lowByte(t.v[Item::TimeDay]));
        out.push_back(lowByte(t.v[Item::TimeHour]));
        out.push_back(lowByte(t.v[Item::TimeMinute]));
        // Events 1 and 2 carry kTestEventMark; the parser masks it away with kEventMask.
        out.push_back(static_cast<uint8_t>((event & f::kEventMask) |
                                           ((event == 1 || event == 2) ? f::kTestEventMark : 0)));
    }
    out.push_back(vt::kEnd);
    return out;
}

// Returns the position just after the end byte, which is where the text block starts.
uint32_t ParseTimeTable(const AreaView& area, uint32_t address, Configuration& c) {
    AreaCursor cur(area, address);
    for (;;) {
        const uint8_t day = cur.u8();
        if (day == vt::kEnd) break;
        ItemRecord t;
        t.v[Item::TimeDay] = day;
        t.v[Item::TimeHour] = cur.u8();
        t.v[Item::TimeMinute] = cur.u8();
        t.v[Item::TimeEvent] = cur.u8() & vt::timed::kEventMask;
        c.timeEntries.push_back(t);
    }
    return cur.position();
}

// =============================================================================================
// Text block

namespace {

// Each item is a tag, the name cut at its first zero byte or at kMaxName, and a terminating zero.
void putItem(std::vector<uint8_t>& out, uint8_t tag, const std::string& name) {
    out.push_back(tag);
    const std::string n = deviceName(name);
    out.insert(out.end(), n.begin(), n.end());
    out.push_back(0);
}

constexpr int kNamedPhones = 16;  // phone tags 0xF0..0xFF; 0xFF itself is the end byte
constexpr int kNamedDestinations = 16;

}  // namespace

std::vector<uint8_t> TextBlockContent(const Configuration& c, const ProgrammingTime& t) {
    namespace f = vt::text;
    // A six-byte stamp opens the content: year high and low, month, day, hour and minute.
    // ApplyTextBlockContent formats it back as day.month.year hour:minute.
    std::vector<uint8_t> out{lowByte(t.year >> 8), lowByte(t.year), lowByte(t.month),
                             lowByte(t.day),       lowByte(t.hour), lowByte(t.minute)};

    // Destinations are numbered as the device table numbers them: only those written there.
    std::size_t written = 0;
    // pos counts only written destinations, and only the first 16 get tags. A destination is
    // stored when its name differs from the default for pos or any of its phones was renamed; only
    // the renamed phones follow it. The phone check is limited to k+1 < 16, so k stays below 15.
    for (std::size_t d = 0; d < c.destinations.size(); ++d) {
        if (!DestinationIsWritten(c, d)) continue;
        const auto& dest = c.destinations[d];
        const std::size_t pos = written++;
        if (pos >= static_cast<std::size_t>(kNamedDestinations)) break;
        bool phoneRenamed = false;
        for (std::size_t k = 0; k < dest.phones.size() && k + 1 < kNamedPhones; ++k)
            if (dest.phones[k].name != defaultPhoneName(k)) phoneRenamed = true;
        if (dest.name == defaultDestinationName(pos) && !phoneRenamed) continue;
        putItem(out, static_cast<uint8_t>(f::kDestination + pos), dest.name);
        for (std::size_t k = 0; k < dest.phones.size() && k + 1 < kNamedPhones; ++k)
            if (dest.phones[k].name != defaultPhoneName(k))
                putItem(out, static_cast<uint8_t>(f::kPhone + k), dest.phones[k].name);
    }

    // For every zone with a known description, the name, the flags tag and the flags byte are
    // written, then every interval name that differs from intervalWord plus n. Pair 0 defaults to
    // "норма", which never equals intervalWord plus "0", so its names are always written.
    for (int z = 0; z < 4; ++z) {
        const std::size_t idx = c.general.zoneIntervalDef[z];
        if (idx >= c.intervalDescriptions.size()) continue;
        const auto& desc = c.intervalDescriptions[idx];
        putItem(out, static_cast<uint8_t>(f::kZoneDescription + z), desc.name);
        out.push_back(f::kDescriptionFlags);
        out.push_back(lowByte(desc.flags));
        const int count = idx < c.intervalDefs.size()
                              ? clampCount(c.intervalDefs[idx].v[Item::IntervalCount],
                                           vt::interval::kMaxValues)
                              : 0;
        for (int n = 0; n < count; ++n)
            for (int state = 0; state < 3; ++state) {
                const auto& name = desc.pairs[n][state].name;
                if (name != intervalWord() + std::to_string(n))
                    putItem(out, static_cast<uint8_t>(f::kIntervalState0 + 0x10 * state + n), name);
            }
    }
    out.push_back(f::kEnd);
    return out;
}

std::optional<std::vector<uint8_t>> BuildTextBlock(const Configuration& c,
                                                   const ProgrammingTime& t, Host& host) {
    namespace f = vt::text;
    const auto content = TextBlockContent(c, t);
    // The reading inflates into 4000 bytes, so a larger content could never be read back.
    if (content.size() <= f::kMaxSize) {
        // The block is compressed at level 9 and framed as kLead, kBlock, a two-byte big-endian
        // packed length, the packed bytes and kTail; ParseTextBlocks reads that framing back.
        std::vector<uint8_t> packed(compressBound(content.size()));
        uLongf packedSize = packed.size();
        if (compress2(packed.data(), &packedSize, content.data(), content.size(), 9) == Z_OK &&
            packedSize <= f::kMaxSize) {
            std::vector<uint8_t> out{f::kLead, f::kBlock, lowByte(packedSize >> 8),
                                     lowByte(packedSize)};
            out.insert(out.end(), packed.begin(), packed.begin() + packedSize);
            out.push_back(f::kTail);
            return out;
        }
    }
    // Caption "Внимание" but no icon: the one warning of this kind shown without one.
    host.report({MessageKind::Info, kTextBlockCaption, kTextBlockWriteError});
    return std::nullopt;
}

bool ApplyTextBlockContent(const uint8_t* data, std::size_t size, Configuration& c) {
    namespace f = vt::text;
    if (size < f::kStampSize) return false;
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%.2d.%.2d.%.4d %.2d:%.2d", data[3], data[2],
                  data[0] << 8 | data[1], data[4], data[5]);
    c.programmedStamp = stamp;

    auto description = [&](int zone) -> IntervalDescription* {
        if (zone < 0 || zone >= 4) return nullptr;
        const std::size_t idx = c.general.zoneIntervalDef[zone];
        return idx < c.intervalDescriptions.size() ? &c.intervalDescriptions[idx] : nullptr;
    };

    std::size_t pos = f::kStampSize;
    // zone and dest hold the most recent zone-description and destination tags. Flags, interval
    // and phone tags apply to them and are ignored while they are still -1.
    int zone = -1, dest = -1;
    while (pos < size) {
        const uint8_t tag = data[pos++];
        if (tag == f::kEnd) break;
        if (tag == f::kDescriptionFlags) {
            if (pos >= size) break;
            const uint8_t flags = data[pos++];
            // Only the low 3 bits of the flags come from the device; the description's other bits
            // are kept.
            if (auto* d = description(zone)) d->flags = (d->flags & ~7) | (flags & 7);
            continue;
        }
        const int hi = tag & 0xF0, lo = tag & 0x0F;
        const bool named = hi == f::kZoneDescription || hi == f::kIntervalState0 ||
                           hi == f::kIntervalState0 + 0x10 || hi == f::kIntervalState0 + 0x20 ||
                           hi == f::kDestination || hi == f::kPhone;
        // An unknown tag ends the parse and keeps what was already applied; the content still
        // counts as read.
        if (!named) break;
        std::string name;
        while (pos < size && data[pos] != 0) {
            if (name.size() < f::kMaxName) name.push_back(static_cast<char>(data[pos]));
            ++pos;
        }
        // When a name runs to the end of the data, pos moves past size and the loop ends.
        ++pos;  // the zero byte

        if (hi == f::kZoneDescription) {
            zone = lo;
            if (auto* d = description(zone)) d->name = name;
        } else if (hi == f::kDestination) {
            dest = lo;
            if (dest < static_cast<int>(c.destinations.size())) {
                // The name only: the number stays the one of the destinations table (j + 1),
                // so that the next added destination gets a name not yet taken.
                c.destinations[dest].name = name;
            }
        } else if (hi == f::kPhone) {
            if (dest >= 0 && dest < static_cast<int>(c.destinations.size()) &&
                lo < static_cast<int>(c.destinations[dest].phones.size())) {
                c.destinations[dest].phones[lo].name = name;
            }
        } else {  // interval names, states 0..2
            // The high nibble picks the state: kIntervalState0 gives 0, +0x10 gives 1 and +0x20
            // gives 2.
            const int state = (hi - f::kIntervalState0) / 0x10;
            if (auto* d = description(zone); d && lo < vt::interval::kMaxValues)
                d->pairs[lo][state].name = name;
        }
    }
    return true;
}

bool ParseTextBlocks(const AreaView& area, uint32_t address, Configuration& c, Host& host) {
    namespace f = vt::text;
    // No block at all (it was left out when programming): nothing to read, nothing to say.
    if (!area.contains(address, 1)) return true;
    // The lead byte sits at address, and a block starts with kBlock right after it. Several blocks
    // in a row are accepted. Each must lie inside the area, inflate into kMaxSize bytes and apply;
    // otherwise the failure is reported once and false is returned.
    uint32_t pos = address + 1;  // the lead byte
    while (area.contains(pos, 1) && area.at(pos) == f::kBlock) {
        ++pos;
        bool ok = false;
        if (area.contains(pos, 2)) {
            const std::size_t length = static_cast<std::size_t>(area.at(pos) << 8 | area.at(pos + 1));
            pos += 2;
            if (area.contains(pos, length)) {
                const auto packed = area.bytes(pos, length);
                pos += static_cast<uint32_t>(length);
                std::vector<uint8_t> content(f::kMaxSize);
                uLongf size = content.size();
                ok = uncompress(content.data(), &size, packed.data(), packed.size()) == Z_OK &&
                     ApplyTextBlockContent(content.data(), size, c);
            }
        }
        if (!ok) {
            host.report({MessageKind::Info, kTextBlockCaption, kTextBlockReadError});
            return false;
        }
    }
    return true;
}

bool ParseTimeTableAndTextBlocks(const AreaView& area, uint32_t address, Configuration& c,
                                 Host& host) {
    // The text block is looked for right after the time table's end byte, so the time table has to
    // be parsed first.
    return ParseTextBlocks(area, ParseTimeTable(area, address, c), c, host);
}

}  // namespace orl
