/*
 * Converts a Configuration to and from JSON text, and lists the differences between two
 * configurations. Exporter and Importer offer the same set of calls (integer, run, text, object,
 * list, tuple and others), so fields::configuration can drive either one over the same record.
 * Each walker stands on one JSON node and carries a dotted path such as "users[2].slot". Any
 * failure is thrown as a Refusal and turned into a JsonError at the public entry points. Import
 * starts from a new configuration, refuses unknown keys, and then checks references, settings-file
 * storage and a trial programming before it replaces the caller's configuration. Diff exports both
 * configurations in complete form and walks the two trees side by side.
 */
#include "core/app/config_json.h"

#include <algorithm>
#include <initializer_list>
#include <set>
#include <nlohmann/json.hpp>

#include "core/app/config_fields.h"
#include "core/app/configuration.h"
#include "core/app/settings_file.h"
#include "core/app/text.h"
#include "core/device/memory_map.h"
#include "core/device/programming_plan.h"
#include "core/device/variable_tables.h"
#include "core/sms/template.h"

namespace orl {

namespace {

using Json = nlohmann::ordered_json;
using fields::TextRule;

// Thrown from any depth of an export or import walk and caught by exportTree or ImportJson, where
// path and reason become the JsonError. An empty path stands for the document as a whole.
struct Refusal {
    std::string path;
    std::string reason;
};

// A top-level key gets no leading dot: join("", "general") gives "general", and join("general",
// "gsmFlags") gives "general.gsmFlags".
std::string join(const std::string& path, const std::string& key) {
    return path.empty() ? key : path + "." + key;
}
// For example, indexed("users", 2) gives "users[2]", and indexed("relayEvents", 1) + ".zone1"
// gives "relayEvents[1].zone1".
std::string indexed(const std::string& path, std::size_t i) {
    return path + "[" + std::to_string(i) + "]";
}

// ---------------------------------------------------------------------------------------------
// Export: the walker fills the JSON value it stands on.

class Exporter {
public:
    // Holds references to the node and the options, so both must outlive the walker. Each object,
    // list element or tuple member gets its own short-lived Exporter, with the path extended by
    // the key or index.
    Exporter(Json& node, const JsonExportOptions& options, std::string path)
        : node_(node), options_(options), path_(std::move(path)) {}

    // The range bounds are ignored here; only Importer checks them. The value is always written as
    // a JSON integer.
    template <class T>
    void integer(const char* name, const T& field, long long, long long) {
        node_[name] = static_cast<long long>(field);
    }
    template <class T>
    void integers(const char* name, const T* first, std::size_t n, long long, long long) {
        Json a = Json::array();
        for (std::size_t i = 0; i < n; ++i) a.push_back(static_cast<long long>(first[i]));
        node_[name] = std::move(a);
    }
    // Unless options_.complete is set, trailing zeros past the first `shown` entries are dropped.
    // For example, with n = 8, shown = 3 and {1,0,0,0,5,0,0,0}, length starts at 3, the loop
    // raises it to 5 at index 4, and [1,0,0,0,5] is written. A negative shown counts as 0. On
    // import, Importer::run fills the missing tail with zeros.
    void run(const char* name, const int32_t* first, std::size_t n, long long, long long,
             int shown) {
        std::size_t length = n;
        if (!options_.complete) {
            length = std::min<std::size_t>(static_cast<std::size_t>(std::max(shown, 0)), n);
            for (std::size_t i = length; i < n; ++i)
                if (first[i] != 0) length = i + 1;
        }
        Json a = Json::array();
        for (std::size_t i = 0; i < length; ++i) a.push_back(first[i]);
        node_[name] = std::move(a);
    }
    // The key is left out when the value is zero, unless complete output is asked for.
    void spare(const char* name, const int32_t& field) {
        if (options_.complete || field != 0) node_[name] = field;
    }
    // Converts from code page 1251 to UTF-8. The TextRule is checked only on import.
    void text(const char* name, const std::string& field, TextRule) {
        node_[name] = utf8(field, join(path_, name));
    }
    template <std::size_t N>
    void texts(const char* name, const std::array<std::string, N>& field, TextRule) {
        Json a = Json::array();
        for (std::size_t i = 0; i < N; ++i)
            a.push_back(utf8(field[i], indexed(join(path_, name), i)));
        node_[name] = std::move(a);
    }
    // Replaces any value under `name` with an empty object, then lets the callback fill it through
    // a child walker whose path ends in `name`.
    template <class R, class F>
    void object(const char* name, const R& record, F fields) {
        Json& sub = node_[name] = Json::object();
        Exporter e(sub, options_, join(path_, name));
        fields(e, record);
    }
    template <class R, class F>
    void list(const char* name, const std::vector<R>& list, std::size_t max, F fields) {
        Json& sub = node_[name] = Json::array();
        Exporter e(sub, options_, join(path_, name));
        e.items(list, max, fields);
    }
    template <class R, class F>
    void items(const std::vector<R>& list, std::size_t, F fields) {
        // Resets its own node to an array. The elements are objects, so the callback can add
        // members to them by name.
        node_ = Json::array();
        for (std::size_t i = 0; i < list.size(); ++i) {
            node_.push_back(Json::object());
            Exporter e(node_.back(), options_, indexed(path_, i));
            fields(e, list[i]);
        }
    }
    // Each element starts as null, and the callback decides what it becomes (object, array or
    // scalar) through a walker standing on that element.
    template <class A, class F>
    void fixedList(const char* name, const A& array, F fields) {
        Json& sub = node_[name] = Json::array();
        for (std::size_t i = 0; i < array.size(); ++i) {
            sub.push_back(Json());
            Exporter e(sub.back(), options_, indexed(join(path_, name), i));
            fields(e, array[i]);
        }
    }
    // The i-th name is paired with array[i], so the array needs at least as many elements as there
    // are names. The elements become named members of an object rather than array entries.
    template <class A, class F>
    void tuple(const A& array, std::initializer_list<const char*> names, F fields) {
        node_ = Json::object();
        std::size_t i = 0;
        for (const char* name : names) {
            Json& sub = node_[name];
            Exporter e(sub, options_, join(path_, name));
            fields(e, array[i++]);
        }
    }

private:
    // Refuses the byte before any conversion, so the error names the exact field path, e.g.
    // "smsStrings[3].text".
    static std::string utf8(const std::string& cp1251, const std::string& path) {
        for (unsigned char ch : cp1251)
            if (ch == 0x98)
                throw Refusal{path, "the text holds the byte 0x98, which has no character"};
        return toUtf8(cp1251);
    }

    Json& node_;
    const JsonExportOptions& options_;
    std::string path_;
};

// Root is reset, and "format" is written first. Because ordered_json keeps insertion order, that
// key heads the output. If a Refusal is thrown, root may be left partly filled and the caller gets
// false.
bool exportTree(const Configuration& c, Json& root, JsonError& error,
                const JsonExportOptions& options) {
    root = Json::object();
    root["format"] = kJsonFormat;
    try {
        Exporter e(root, options, "");
        fields::configuration(e, c);
    } catch (const Refusal& r) {
        error = {r.path, r.reason};
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Import: the walker reads the JSON value it stands on into the record. A missing key leaves
// the field as it is (the default configuration's value, or a new record's).

const char* typeName(const Json& j) {
    // Gives readable type names for messages. The default branch covers both signed and unsigned
    // integers.
    switch (j.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::object: return "an object";
        case Json::value_t::array: return "an array";
        case Json::value_t::string: return "a text";
        case Json::value_t::boolean: return "true or false";
        case Json::value_t::number_float: return "a fractional number";
        default: return "a number";
    }
}

// A value written as 3.0 parses as number_float and is refused as not whole.
bool isWholeNumber(const Json& j) { return j.is_number_integer() || j.is_number_unsigned(); }

// Returns "" when s has between min and max characters, all ASCII digits, and "x" otherwise.
// Callers only test for emptiness. For example, ("1234", 4, 4) gives "", while ("12a4", 4, 4) and
// ("123", 4, 4) give "x".
std::string digitsRule(std::string_view s, std::size_t min, std::size_t max) {
    if (s.size() < min || s.size() > max) return "x";
    for (char ch : s)
        if (ch < '0' || ch > '9') return "x";
    return {};
}

// Checks a text against its rule; "" when it follows it, else the reason.
std::string textRefusal(const std::string& cp1251, TextRule rule) {
    switch (rule) {
        case TextRule::Free:
        case TextRule::Template:
            return {};
        case TextRule::Phone15:
        case TextRule::Phone11: {
            // An empty number is always accepted. When the number is invalid, the length message
            // is chosen whenever the size reaches the limit; for Phone11, 11 characters gives "at
            // most 10 characters". Otherwise the character message is used.
            const std::size_t limit = rule == TextRule::Phone15 ? 15 : 11;
            if (cp1251.empty() || isValidPhoneNumber(cp1251, limit)) return {};
            if (cp1251.size() >= limit)
                return "a telephone number has at most " + std::to_string(limit - 1) +
                       " characters";
            return "a telephone number holds only digits and # * + ? p t (п т)";
        }
        case TextRule::SimPin:
            // A PIN may be empty. A device address may not, because it must be exactly four
            // digits.
            if (cp1251.empty() || digitsRule(cp1251, 4, 4).empty()) return {};
            return "the PIN is empty or four digits";
        case TextRule::DeviceAddress:
            if (digitsRule(cp1251, 4, 4).empty()) return {};
            return "the device address is four digits";
        case TextRule::UserPassword:
            if (cp1251 == "???" || digitsRule(cp1251, 0, 6).empty()) return {};
            return "a user password is 0 to 6 digits";
    }
    // Reached only for a rule value outside the listed cases, which is then accepted.
    return {};
}

// Reads its node into a record. Every name asked for is added to used_, even when the key is
// absent, so that record() and tuple() can refuse any key no field asked for.
class Importer {
public:
    Importer(const Json& node, std::string path) : node_(node), path_(std::move(path)) {}

    template <class T>
    void integer(const char* name, T& field, long long lo, long long hi) {
        // An absent key leaves the field untouched. A present one must be a whole number inside
        // lo..hi, and it is checked before the cast to T.
        if (const Json* j = child(name))
            field = static_cast<T>(number(*j, join(path_, name), lo, hi));
    }
    template <class T>
    void integers(const char* name, T* first, std::size_t n, long long lo, long long hi) {
        const Json* j = child(name);
        if (!j) return;
        const std::string path = join(path_, name);
        // The array must have exactly n elements. A shorter array is refused, not padded.
        if (!j->is_array() || j->size() != n)
            throw Refusal{path, "must be an array of " + std::to_string(n) + " numbers, not " +
                                    describe(*j)};
        for (std::size_t i = 0; i < n; ++i)
            first[i] = static_cast<T>(number((*j)[i], indexed(path, i), lo, hi));
    }
    // Accepts up to n elements and sets the rest to zero, matching the trimming in Exporter::run.
    // For example, with n = 8 and [1,0,0,0,5], entries 5 to 7 become 0.
    void run(const char* name, int32_t* first, std::size_t n, long long lo, long long hi, int) {
        const Json* j = child(name);
        if (!j) return;
        const std::string path = join(path_, name);
        if (!j->is_array() || j->size() > n)
            throw Refusal{path, "must be an array of at most " + std::to_string(n) +
                                    " numbers, not " + describe(*j)};
        for (std::size_t i = 0; i < n; ++i)
            first[i] = i < j->size()
                           ? static_cast<int32_t>(number((*j)[i], indexed(path, i), lo, hi))
                           : 0;
    }
    // Any 32-bit signed value is accepted.
    void spare(const char* name, int32_t& field) {
        integer(name, field, fields::kI32Min, fields::kI32Max);
    }
    void text(const char* name, std::string& field, TextRule rule) {
        if (const Json* j = child(name)) field = textValue(*j, join(path_, name), rule);
    }
    template <std::size_t N>
    void texts(const char* name, std::array<std::string, N>& field, TextRule rule) {
        const Json* j = child(name);
        if (!j) return;
        const std::string path = join(path_, name);
        // Exactly N texts are required, and each one is checked with the same rule, with an
        // indexed path.
        if (!j->is_array() || j->size() != N)
            throw Refusal{path, "must be an array of " + std::to_string(N) + " texts, not " +
                                    describe(*j)};
        for (std::size_t i = 0; i < N; ++i) field[i] = textValue((*j)[i], indexed(path, i), rule);
    }
    template <class R, class F>
    void object(const char* name, R& record, F fields) {
        const Json* j = child(name);
        if (!j) return;
        Importer sub(*j, join(path_, name));
        sub.record(record, fields);
    }
    template <class R, class F>
    void list(const char* name, std::vector<R>& list, std::size_t max, F fields) {
        const Json* j = child(name);
        if (!j) return;
        Importer sub(*j, join(path_, name));
        sub.items(list, max, fields);
    }
    template <class R, class F>
    void items(std::vector<R>& list, std::size_t max, F fields) {
        if (!node_.is_array()) throw Refusal{path_, "must be an array, not " + describe(node_)};
        if (node_.size() > max)
            throw Refusal{path_, "holds " + std::to_string(node_.size()) +
                                     " elements, at most " + std::to_string(max) + " are allowed"};
        std::vector<R> result(node_.size());
        for (std::size_t i = 0; i < node_.size(); ++i) {
            Importer e(node_[i], indexed(path_, i));
            e.record(result[i], fields);
        }
        list = std::move(result);
    }
    template <class A, class F>
    void fixedList(const char* name, A& array, F fields) {
        const Json* j = child(name);
        if (!j) return;
        const std::string path = join(path_, name);
        if (!j->is_array() || j->size() != array.size())
            throw Refusal{path, "must be an array of " + std::to_string(array.size()) +
                                    " elements, not " + describe(*j)};
        for (std::size_t i = 0; i < array.size(); ++i) {
            Importer e((*j)[i], indexed(path, i));
            fields(e, array[i]);
        }
    }
    template <class A, class F>
    void tuple(A& array, std::initializer_list<const char*> names, F fields) {
        if (!node_.is_object()) throw Refusal{path_, "must be an object, not " + describe(node_)};
        std::size_t i = 0;
        for (const char* name : names) {
            used_.insert(name);
            auto it = node_.find(name);
            if (it != node_.end()) {
                Importer e(*it, join(path_, name));
                fields(e, array[i]);
            }
            ++i;
        }
        refuseUnknownKeys();
    }

    // Reads an object into `record`: its fields, then no key may be left over.
    template <class R, class F>
    void record(R& r, F fields) {
        if (!node_.is_object()) throw Refusal{path_, "must be an object, not " + describe(node_)};
        fields(*this, r);
        refuseUnknownKeys();
    }
    // Marks a key as consumed without reading it. ImportJson uses this for "format", which no
    // field reads.
    void use(const char* name) { used_.insert(name); }

private:
    // For example, a three-element array is described as "an array of 3"; any other value gets its
    // typeName.
    static std::string describe(const Json& j) {
        if (j.is_array()) return "an array of " + std::to_string(j.size());
        return typeName(j);
    }
    // The name is recorded before the type test. When this node is not an object, every child
    // reads as absent, so no field changes.
    const Json* child(const char* name) {
        used_.insert(name);
        if (!node_.is_object()) return nullptr;
        auto it = node_.find(name);
        return it == node_.end() ? nullptr : &*it;
    }
    // Both callers have already made sure the node is an object. The first unknown key in document
    // order is reported, with its full path.
    void refuseUnknownKeys() const {
        for (auto it = node_.begin(); it != node_.end(); ++it)
            if (!used_.count(it.key())) throw Refusal{join(path_, it.key()), "unknown key"};
    }
    // Example: with lo = 0 and hi = 255, the value 300 is refused as "300 is out of range 0..255",
    // -1 is refused the same way, and 255 is returned.
    static long long number(const Json& j, const std::string& path, long long lo, long long hi) {
        if (!isWholeNumber(j))
            throw Refusal{path, "must be a whole number, not " + std::string(typeName(j))};
        // Unsigned values beyond the signed range are above every field's range.
        if (j.is_number_unsigned() &&
            j.get<unsigned long long>() > static_cast<unsigned long long>(hi))
            throw Refusal{path, std::to_string(j.get<unsigned long long>()) + " is out of range " +
                                    std::to_string(lo) + ".." + std::to_string(hi)};
        const long long v = j.is_number_unsigned()
                                ? static_cast<long long>(j.get<unsigned long long>())
                                : j.get<long long>();
        if (v < lo || v > hi)
            throw Refusal{path, std::to_string(v) + " is out of range " + std::to_string(lo) +
                                    ".." + std::to_string(hi)};
        return v;
    }
    // UTF-8 is converted to code page 1251 and back. If the round trip changes the text, some
    // character has no 1251 form. The 255 limit counts 1251 bytes, one per character, and the
    // TextRule check runs last.
    static std::string textValue(const Json& j, const std::string& path, TextRule rule) {
        if (!j.is_string()) throw Refusal{path, "must be a text, not " + std::string(typeName(j))};
        const std::string& utf8 = j.get_ref<const std::string&>();
        std::string cp1251 = toCp1251(utf8);
        if (toUtf8(cp1251) != utf8)
            throw Refusal{path, "holds a character that code page 1251 does not have"};
        if (cp1251.size() > 255)
            throw Refusal{path, "a text of " + std::to_string(cp1251.size()) +
                                    " characters; at most 255 are allowed"};
        std::string why = textRefusal(cp1251, rule);
        if (!why.empty()) throw Refusal{path, why};
        return cp1251;
    }

    const Json& node_;
    std::string path_;
    // Collects the names asked for on this node, both by child() and by use().
    std::set<std::string> used_;
};

// Indices that point into other lists, and rules between fields.
void checkReferences(const Configuration& c) {
    const GeneralBlock& g = c.general;
    if ((g.gsmFlags & GsmFlag::TimeFromOwnNumber) && (g.gsmFlags & GsmFlag::TimeFromBalance))
        throw Refusal{"general.gsmFlags",
                      "bits 4 and 5 (time from the \"express\" balance number and from the own "
                      "number) exclude each other"};
    for (int z = 0; z < 4; ++z) {
        const std::string zone = "[" + std::to_string(z) + "]";
        // An index must be below the size of its list. With three intervalDefs, for example, 0 to
        // 2 are accepted and 3 is refused.
        if (g.zoneIntervalDef[z] >= c.intervalDefs.size())
            throw Refusal{"general.zoneIntervalDef" + zone,
                          std::to_string(g.zoneIntervalDef[z]) + " points outside intervalDefs (" +
                              std::to_string(c.intervalDefs.size()) + " entries)"};
        if (g.zoneEventIndex[z] >= c.events.size())
            throw Refusal{"general.zoneEventIndex" + zone,
                          std::to_string(g.zoneEventIndex[z]) + " points outside events (" +
                              std::to_string(c.events.size()) + " entries)"};
        if (g.zoneFirstIntervalEvent[z] >= c.events.size())
            throw Refusal{"general.zoneFirstIntervalEvent" + zone,
                          std::to_string(g.zoneFirstIntervalEvent[z]) +
                              " points outside events (" + std::to_string(c.events.size()) +
                              " entries)"};
    }
    // Descriptions and definitions pair up by position, so their counts must match.
    if (c.intervalDescriptions.size() != c.intervalDefs.size())
        throw Refusal{"intervalDescriptions",
                      "holds " + std::to_string(c.intervalDescriptions.size()) +
                          " descriptions for " + std::to_string(c.intervalDefs.size()) +
                          " interval definitions; there is one per definition"};
    // Gives group names for error paths, in the order of the second index of relayEvents[r][gr].
    static const char* const kGroups[5] = {"zone1", "zone2", "zone3", "zone4", "common"};
    for (int r = 0; r < 2; ++r)
        for (int gr = 0; gr < 5; ++gr)
            for (std::size_t k = 0; k < c.relayEvents[r][gr].size(); ++k) {
                const RelayEventEntry& entry = c.relayEvents[r][gr][k];
                // The entry's key is mapped to a device code, and the code must lie in
                // 0..vt::relay::kMaxDeviceCode.
                const int code = RelayDeviceCode(entry.key);
                if (code < 0 || code > vt::relay::kMaxDeviceCode)
                    throw Refusal{indexed(indexed("relayEvents", r) + "." + kGroups[gr], k) +
                                      ".key",
                                  "event key " + std::to_string(entry.key) +
                                      " has no code in the device (0-35 and 40-45 have)"};
                // Only the low six bits choose the pattern. For example, reaction 0x45 gives
                // pattern 5, which requires at least six relayReactions.
                const int pattern = entry.reaction & 0x3F;
                if (pattern >= static_cast<int>(c.relayReactions.size()))
                    throw Refusal{indexed(indexed("relayEvents", r) + "." + kGroups[gr], k) +
                                      ".reaction",
                                  "pattern " + std::to_string(pattern) +
                                      " (bits 0-5) points outside relayReactions (" +
                                      std::to_string(c.relayReactions.size()) + " entries)"};
            }
    // The event index of each time entry must fall inside events.
    for (std::size_t i = 0; i < c.timeEntries.size(); ++i)
        if (c.timeEntries[i].v[Item::TimeEvent] >= static_cast<int32_t>(c.events.size()))
            throw Refusal{indexed("timeEntries", i) + ".event",
                          std::to_string(c.timeEntries[i].v[Item::TimeEvent]) +
                              " points outside events (" + std::to_string(c.events.size()) +
                              " entries)"};
    // A set of the slots seen so far. insert() reports false on a repeated slot, and the later
    // user is named.
    std::set<int32_t> slots;
    for (std::size_t i = 0; i < c.users.size(); ++i)
        if (!slots.insert(c.users[i].slot()).second)
            throw Refusal{indexed("users", i) + ".slot",
                          "slot " + std::to_string(c.users[i].slot()) + " is taken twice"};

    // SMS templates: their length (what else the device cannot carry is refused when
    // programming, as for a settings file).
    const std::pair<const char*, const std::vector<ItemRecord>*> lists[] = {
        {"smsProfileTexts", &c.smsProfileTexts},
        {"smsSubstrings", &c.smsSubstrings},
        {"smsStrings", &c.smsStrings}};
    // Only the template length is checked here.
    for (auto [name, list] : lists)
        for (std::size_t i = 0; i < list->size(); ++i)
            if ((*list)[i].text.size() > kMaxTemplateLength)
                throw Refusal{indexed(name, i) + ".text",
                              "the SMS template does not compile: " +
                                  std::to_string((*list)[i].text.size()) +
                                  " characters, at most " + std::to_string(kMaxTemplateLength)};
}

// A device layout with the device's own tables back to back from the start of the
// configuration area, for a trial programming that needs no device.
AddressTable trialLayout() {
    // Lays the tables out back to back: each one starts where the previous one ended. SimPin
    // starts at 0x0080, General at 0x0080 + TableSize::SimPin, and so on, with 1024 bytes given to
    // Commands.
    AddressTable t;
    t.set(Entry::Identification, 0x0008);
    const std::pair<int, std::size_t> tables[] = {
        {Entry::SimPin, TableSize::SimPin},
        {Entry::General, TableSize::General},
        {Entry::Voice, TableSize::VoiceRead},
        {Entry::VoiceRepeat, TableSize::VoiceRepeat},
        {Entry::UserAttributes, TableSize::UserAttributes},
        {Entry::ZoneModes, TableSize::ZoneModes},
        {Entry::CommonZoneMasks, TableSize::CommonZoneMasks},
        {Entry::ZoneEventIndices, TableSize::ZoneEventIndices},
        {Entry::ZoneReactionTimes, TableSize::ZoneReactionTimes},
        {Entry::ZoneDelays, TableSize::ZoneDelays},
        {Entry::UserPasswords, TableSize::UserPasswords},
        {Entry::Names, TableSize::Names},
        {Entry::DestinationOptions, TableSize::DestinationOptions},
        {Entry::DeliveryLimits, TableSize::DeliveryLimits},
        {Entry::TestPeriods, TableSize::TestPeriods},
        {Entry::ZoneFirstIntervalEvents, TableSize::ZoneFirstIntervalEvents},
        {Entry::Keys, TableSize::Keys},
        {Entry::Reserved, TableSize::Reserved},
        {Entry::RemotePhoneModes, TableSize::RemotePhoneModes},
        {Entry::LatchRearm, TableSize::LatchRearm},
        {Entry::Commands, 1024},
    };
    uint16_t at = 0x0080;
    for (auto [e, size] : tables) {
        t.set(e, at);
        at = static_cast<uint16_t>(at + size);
    }
    return t;
}

// What the device would refuse: the tables are built as programming builds them.
void checkProgrammable(const Configuration& c) {
    // Builds a programming plan against the trial layout, with a host that records messages. The
    // first recorded message becomes the reason; a failed plan with no messages gets the generic
    // text.
    RecordingHost host;
    ProgrammingPlan plan =
        PlanProgramming(c, trialLayout(), 0x0010, ProgrammingMoment{}, RemoteProgrammingValues{},
                        host);
    if (plan.ok) return;
    std::string why = host.messages.empty() ? "the memory image cannot be built"
                                            : host.messages.front().text;
    throw Refusal{"", "the device would refuse this configuration: " + why};
}

// ---------------------------------------------------------------------------------------------
// Diff of two exported trees.

std::string shown(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Objects are compared key by key, and a key present on only one side is shown with "—" on the
// other. Arrays are compared index by index, and the extra tail is listed the same way. For
// example, {"x":[1,2]} against {"x":[1,3,4]} gives x[1]: 2 → 3 and x[2]: — → 4.
void diffTrees(const std::string& path, const Json& a, const Json& b,
               std::vector<JsonDifference>& out) {
    if (a.is_object() && b.is_object()) {
        for (auto it = a.begin(); it != a.end(); ++it) {
            auto other = b.find(it.key());
            if (other == b.end()) out.push_back({join(path, it.key()), shown(*it), "—"});
            else diffTrees(join(path, it.key()), *it, *other, out);
        }
        for (auto it = b.begin(); it != b.end(); ++it)
            if (a.find(it.key()) == a.end())
                out.push_back({join(path, it.key()), "—", shown(*it)});
        return;
    }
    if (a.is_array() && b.is_array()) {
        const std::size_t common = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < common; ++i) diffTrees(indexed(path, i), a[i], b[i], out);
        for (std::size_t i = common; i < a.size(); ++i)
            out.push_back({indexed(path, i), shown(a[i]), "—"});
        for (std::size_t i = common; i < b.size(); ++i)
            out.push_back({indexed(path, i), "—", shown(b[i])});
        return;
    }
    // Reached for scalars and for values of different kinds, such as an object against an array.
    // One entry then holds both whole values.
    if (a != b) out.push_back({path, shown(a), shown(b)});
}

// Pretty form for people and line-based diffs: arrays of numbers or texts, and small objects of
// them, stay on one line; everything else takes one line per member.
bool allScalars(const Json& j) {
    // An empty container counts as all scalars, but render handles empty containers before it
    // calls this.
    for (const auto& e : j)
        if (e.is_structured()) return false;
    return true;
}

// Member lines are indented by (depth + 1) × indent spaces and the closing bracket by depth ×
// indent. With indent 2 at depth 1, that is 4 and 2 spaces.
void render(const Json& j, int depth, int indent, std::string& out) {
    const std::string pad(static_cast<std::size_t>(depth + 1) * indent, ' ');
    const std::string close(static_cast<std::size_t>(depth) * indent, ' ');
    if (!j.is_structured()) {
        out += j.dump(-1, ' ', false);
        return;
    }
    if (j.empty()) {
        out += j.is_array() ? "[]" : "{}";
        return;
    }
    if (allScalars(j)) {
        std::string line;
        if (j.is_array()) {
            line = "[";
            for (std::size_t i = 0; i < j.size(); ++i)
                line += (i ? ", " : "") + j[i].dump(-1, ' ', false);
            line += "]";
        } else {
            line = "{";
            bool firstMember = true;
            for (auto it = j.begin(); it != j.end(); ++it) {
                line += (firstMember ? "" : ", ") + Json(it.key()).dump(-1, ' ', false) + ": " +
                        it->dump(-1, ' ', false);
                firstMember = false;
            }
            line += "}";
        }
        // An array of scalars always stays on one line, however long. An object of scalars stays
        // on one line only up to 100 characters, and otherwise falls through to one member per
        // line.
        if (j.is_array() || line.size() <= 100) {
            out += line;
            return;
        }
    }
    out += j.is_array() ? "[\n" : "{\n";
    bool firstMember = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (!firstMember) out += ",\n";
        firstMember = false;
        out += pad;
        if (j.is_object()) out += Json(it.key()).dump(-1, ' ', false) + ": ";
        render(*it, depth + 1, indent, out);
    }
    out += "\n" + close + (j.is_array() ? "]" : "}");
}

}  // namespace

// A negative indent gives the compact one-line dump. The output string is cleared and written only
// after the export succeeds, and it always ends with a newline.
bool ExportJson(const Configuration& c, std::string& json, JsonError& error,
                const JsonExportOptions& options) {
    Json root;
    if (!exportTree(c, root, error, options)) return false;
    json.clear();
    if (options.indent < 0) json = root.dump(-1, ' ', false);
    else render(root, 0, options.indent, json);
    json += "\n";
    return true;
}

bool ImportJson(const std::string& text, const Catalogue& catalogue, Configuration& out,
                JsonError& error) {
    // Any parse failure is reported with an empty path, so it refers to the whole text.
    Json root;
    try {
        root = Json::parse(text);
    } catch (const Json::exception& e) {
        // Syntax errors, and numbers too large for any number type (1e400) alike.
        error = {"", std::string("not valid JSON: ") + e.what()};
        return false;
    }
    try {
        if (!root.is_object())
            throw Refusal{"", "the text must hold one JSON object, not " +
                                  std::string(typeName(root))};
        auto format = root.find("format");
        if (format == root.end()) throw Refusal{"format", "missing: this key names the format"};
        if (!isWholeNumber(*format))
            throw Refusal{"format",
                          "must be a whole number, not " + std::string(typeName(*format))};
        // Only the exact format number this program writes is accepted.
        if (format->get<long long>() != kJsonFormat)
            throw Refusal{"format", "format " + format->dump() + " is not known to this program (" +
                                        std::to_string(kJsonFormat) + " is)"};

        // The working copy keeps out's address-table fields and is filled by NewConfiguration.
        // Keys absent from the JSON therefore take new-configuration values, not the values
        // already in out.
        Configuration c;
        c.addressTableAddress = out.addressTableAddress;
        c.addressTable = out.addressTable;
        NewConfiguration(c, catalogue);
        Importer importer(root, "");
        // Without this, the unknown-key check at the root would refuse "format".
        importer.use("format");
        importer.record(c, [](auto& v, auto& config) { fields::configuration(v, config); });
        checkReferences(c);
        // The bytes are built only to learn whether the settings file can hold the configuration.
        // A non-empty return is the reason it cannot.
        std::string bytes;
        std::string store = SettingsFileBytes(c, bytes);
        if (!store.empty()) throw Refusal{"", "the settings file cannot hold it: " + store};
        checkProgrammable(c);
        // The file name is carried over, and out is replaced only after every check has passed, so
        // a refusal leaves out unchanged.
        c.fileName = out.fileName;
        out = std::move(c);
    } catch (const Refusal& r) {
        error = {r.path, r.reason};
        return false;
    }
    return true;
}

// Both configurations are exported in complete form, so spare fields and trailing zeros in runs
// appear on both sides. If either export is refused, the error is set and differences is left as
// it was.
bool DiffConfigurations(const Configuration& a, const Configuration& b,
                        std::vector<JsonDifference>& differences, JsonError& error) {
    JsonExportOptions complete;
    complete.complete = true;
    Json ta, tb;
    if (!exportTree(a, ta, error, complete) || !exportTree(b, tb, error, complete)) return false;
    differences.clear();
    diffTrees("", ta, tb, differences);
    return true;
}

}  // namespace orl
