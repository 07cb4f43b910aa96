/*
 * Converts a Configuration to and from the settings file's byte layout. The layout is a marker and
 * version byte, the general block, strings and lists each prefixed by a one-byte length or count,
 * then optional marked blocks. serialize drives Writer, which throws CannotStore on the first text
 * or list too long for its byte, so callers get either a complete image or a reason, with nothing
 * written. parse drives Reader, which throws Damaged on any read past the end or any impossible
 * count. LoadSettingsFile parses the data once into a throwaway model to check it, then again over
 * a model holding NewConfiguration defaults, completes it from the catalogue, and only then
 * replaces the caller's model.
 */
#include "core/app/settings_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/app/configuration.h"
#include "core/app/files.h"
#include "core/app/text.h"
#include "core/editor/zones.h"


namespace orl {

namespace {

// Written as a length-prefixed string at the very start. parse recognises it only by "Ver" within
// the first four bytes: the length byte 7 is followed by "Ver" at offsets 1 to 3.
constexpr std::string_view kMarker = "Ver 3.1";
// A file whose version byte is above this is refused as NewerVersion before any other field is
// read.
constexpr uint8_t kFormatVersion = 1;
// Text lengths and list counts each occupy a single byte in the file, hence this cap for both.
constexpr std::size_t kMaxCount = 255;
// Shared by Writer and Reader for the users list, so a saved file never exceeds what loading
// accepts.
constexpr std::size_t kMaxUsers = 32;
// No settings file comes near this; a larger one is not ours.
constexpr std::size_t kMaxFileSize = 64u << 20;

// Smallest stored size of one element of each list, to refuse counts the data cannot hold.
constexpr std::size_t kItemMin = ItemRecord::kInts * 4 + 1;
// One phone-count byte, four 32-bit fields, and the name's length byte.
constexpr std::size_t kDestinationMin = 1 + 16 + 1;
// Three 32-bit fields plus the length bytes of the four phone strings.
constexpr std::size_t kPhoneMin = 12 + 4;
// Four 32-bit fields; relay events carry no text.
constexpr std::size_t kRelayEventMin = 16;
// The flags field, the name's length byte, and one length byte for each name and each param of the
// pairs.
constexpr std::size_t kDescriptionMin = 4 + 1 + 8 * 3 * 2;

// ---------------------------------------------------------------------------------------------
// Saving: the whole file is built in memory first, so a model the format cannot hold is refused
// before anything touches the disk.

struct CannotStore {
    std::string reason;  // UTF-8
};

// Appends every value to `bytes` in call order; nothing reaches the disk until serialize has
// returned the whole image.
class Writer {
public:
    std::string bytes;

    void byte(uint8_t b) { bytes += static_cast<char>(b); }
    void raw(const void* p, std::size_t n) { bytes.append(static_cast<const char*>(p), n); }
    // Copies the value's bytes as they lie in memory, so in the machine's byte order; Reader::i32
    // reads them back the same way.
    void i32(int32_t v) { raw(&v, 4); }
    void str(const std::string& s, const std::string& what) {
        // A 300-character text throws here rather than having its length truncated to one byte.
        if (s.size() > kMaxCount)
            throw CannotStore{what + ": строка из " + std::to_string(s.size()) +
                              " символов, в файле настроек допускается не больше 255"};
        byte(static_cast<uint8_t>(s.size()));
        bytes += s;
    }
    // `limit` below 255 for the lists whose longer files the loader refuses (so every file
    // saved loads back).
    void count(std::size_t n, const std::string& what, std::size_t limit = kMaxCount) {
        if (n > limit)
            throw CannotStore{"список \"" + what + "\": " + std::to_string(n) +
                              " элементов, в файле настроек допускается не больше " +
                              std::to_string(limit)};
        byte(static_cast<uint8_t>(n));
    }
    template <class Record>
    void itemList(const std::vector<Record>& list, const std::string& what,
                  std::size_t limit = kMaxCount) {
        count(list.size(), what, limit);
        // Each record is stored as its ints and then its text, the layout Reader::itemList reads.
        for (const ItemRecord& r : list) {
            for (int32_t v : r.v) i32(v);
            str(r.text, what);
        }
    }
};

// The order of fields here must match parse exactly; any field added or moved needs the same
// change there.
std::string serialize(const Configuration& c) {
    Writer w;
    w.str(std::string(kMarker), "marker");
    w.byte(kFormatVersion);
    // The general block is copied byte for byte at its in-memory size, so its layout is part of
    // the file format.
    w.raw(&c.general, sizeof(GeneralBlock));

    w.str(c.ownNumber, "Собственный номер");
    w.str(c.smsCentreNumber, "Номер сервиса службы SMS");
    w.str(c.balanceOutNumber, "Исходящий номер express баланса");
    w.str(c.balanceInNumber, "Входящий номер express баланса");
    // remotePhones has a fixed number of entries, so no count is written; parse fills its own
    // array of the same size.
    for (const auto& p : c.remotePhones) w.str(p, "Рабочие телефоны");
    w.str(c.simPin, "PIN-код");
    w.str(c.spareCode, "Запасной код");
    w.str(c.deviceAddress, "Адрес КЕДР");

    // Uses the same kMaxDestinations limit that parse passes to Reader::count.
    w.count(c.destinations.size(), "Адресаты", kMaxDestinations);
    for (const auto& d : c.destinations) {
        // The phone count precedes the destination's own fields, and parse reads it in that
        // position.
        w.count(d.phones.size(), "Телефоны адресата");
        w.i32(d.number);
        w.i32(d.deliveryLimit);
        w.i32(d.confirmWait);
        w.i32(d.flags);
        w.str(d.name, "Адресаты");
        for (const auto& p : d.phones) {
            w.i32(p.number);
            w.i32(p.formats);
            w.i32(p.options);
            w.str(p.name, "Телефоны адресата");
            w.str(p.phoneNumber, "Телефоны адресата");
            w.str(p.gsmPrefix, "Телефоны адресата");
            w.str(p.linePrefix, "Телефоны адресата");
        }
    }

    w.itemList(c.intervalDefs, "Интервалы");
    // Only the innermost lists get a count byte; the outer arrays are fixed in size on both sides.
    for (const auto& relay : c.relayEvents)
        for (const auto& list : relay) {
            w.count(list.size(), "События реле");
            for (const auto& e : list) {
                w.i32(e.unused);
                w.i32(e.key);
                w.i32(e.reaction);
                w.i32(e.priority);
            }
        }
    w.itemList(c.relayReactions, "Реакции реле");
    w.itemList(c.events, "События");
    w.itemList(c.smsProfileTexts, "Sms профиль");
    w.itemList(c.smsSubstrings, "Sms подстроки");
    w.itemList(c.smsStrings, "Sms строки");
    w.itemList(c.users, "Пользователи", kMaxUsers);
    w.itemList(c.commands, "Команды");
    w.itemList(c.specialCommands, "Параметры телефонов");
    w.itemList(c.timeEntries, "События по времени");

    // Block markers are ordinary length-prefixed strings, which is what Reader::marker expects.
    // This lets parse treat each later block as optional.
    w.str("_block1", "marker");
    w.count(c.intervalDescriptions.size(), "Описания интервалов");
    for (const auto& d : c.intervalDescriptions) {
        w.i32(d.flags);
        w.str(d.name, "Описания интервалов");
        for (const auto& value : d.pairs)
            for (const auto& pair : value) {
                w.str(pair.name, "Описания интервалов");
                w.str(pair.param, "Описания интервалов");
            }
    }
    w.str(c.programmedStamp, "Дата программирования");

    w.str("_block2", "marker");
    // Raw arrays with no count: the reader copies exactly its own array sizes, so both sides must
    // agree on them.
    w.raw(c.remotePhoneModes.data(), c.remotePhoneModes.size());
    w.raw(c.zoneLatchRearm.data(), c.zoneLatchRearm.size());

    w.str("_block3", "marker");
    w.raw(c.relayWorkLimit.data(), c.relayWorkLimit.size());
    w.str(c.cusdForwardNumber, "Переслать CUSD ответ на номер");

    w.str("_block4", "marker");
    w.byte(c.indicationFlags);
    return std::move(w.bytes);
}

// ---------------------------------------------------------------------------------------------
// Loading: every read is checked against the end of the data.

struct Damaged {
    std::string reason;  // UTF-8
};

// A cursor over the file's bytes. Every read goes through need(), so a cut-short file throws
// Damaged instead of reading past the end.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& data) : d_(data) {}

    std::size_t pos() const { return pos_; }
    std::size_t left() const { return d_.size() - pos_; }
    void seek(std::size_t p) { pos_ = p; }

    // For example, with 3 bytes left, a 4-byte read reports that 1 more byte was needed.
    void need(std::size_t n) const {
        if (n > left())
            throw Damaged{"данные обрываются на байте " + std::to_string(d_.size()) +
                          " (нужно ещё " + std::to_string(n - left()) + ")"};
    }
    uint8_t byte() {
        need(1);
        return d_[pos_++];
    }
    void raw(void* p, std::size_t n) {
        need(n);
        std::memcpy(p, d_.data() + pos_, n);
        pos_ += n;
    }
    int32_t i32() {
        int32_t v;
        raw(&v, 4);
        return v;
    }
    std::string str() {
        std::size_t n = byte();
        need(n);
        std::string s(reinterpret_cast<const char*>(d_.data() + pos_), n);
        pos_ += n;
        return s;
    }
    // A list count; refused when the remaining data cannot hold that many elements.
    std::size_t count(std::size_t minElement, const std::string& what, std::size_t limit = 255) {
        std::size_t n = byte();
        if (n > limit)
            throw Damaged{"список \"" + what + "\" содержит " + std::to_string(n) +
                          " элементов, допускается не больше " + std::to_string(limit)};
        // With at most 255 elements and small minimum sizes, the product cannot overflow. For
        // example, 10 destinations of 18 bytes against 100 remaining bytes is refused before any
        // allocation.
        if (n * minElement > left())
            throw Damaged{"список \"" + what + "\" объявляет " + std::to_string(n) +
                          " элементов, а данных осталось только " + std::to_string(left()) +
                          " байт"};
        return n;
    }
    // True and consumed when a block marker follows; otherwise nothing is consumed, so a missing
    // marker leaves the next field readable.
    bool marker(std::string_view name) {
        // For "_block1" it needs 8 bytes: a length byte of 7 followed by the name.
        if (left() < 1 + name.size() || d_[pos_] != name.size()) return false;
        if (std::memcmp(d_.data() + pos_ + 1, name.data(), name.size()) != 0) return false;
        pos_ += 1 + name.size();
        return true;
    }
    template <class Record>
    std::vector<Record> itemList(const std::string& what, std::size_t limit = 255) {
        std::size_t n = count(kItemMin, what, limit);
        // The list is sized from the checked count before any element is read.
        std::vector<Record> list(n);
        for (auto& r : list) {
            for (auto& v : r.v) v = i32();
            r.text = str();
        }
        return list;
    }

private:
    // Only a reference is held, so the data vector must outlive the Reader.
    const std::vector<uint8_t>& d_;
    std::size_t pos_ = 0;
};

// The default description of interval definition `number` (a file without "_block1").
IntervalDescription defaultDescription(std::size_t number) {
    IntervalDescription d;
    d.flags = 6;
    // The number is appended in decimal after the converted prefix.
    d.name = toCp1251("Описание ") + std::to_string(number);
    for (std::size_t i = 0; i < d.pairs.size(); ++i)
        for (auto& pair : d.pairs[i]) {
            // The name uses the outer index i, so every pair in row i gets the same name.
            pair.name = toCp1251("Интервал ") + std::to_string(i);
            pair.param = kDefaultIntervalParams;
        }
    return d;
}

// NewerVersion comes from the version byte; OlderConfigurator comes from a missing "_block4".
enum class Outcome { Loaded, NewerVersion, OlderConfigurator };

// Reads the file's fields over `c`. Needs nothing but the data, so a file can be checked in full
// before the catalogue is touched.
Outcome parse(const std::vector<uint8_t>& data, Configuration& c) {
    Reader r(data);
    // A file of the earliest kind starts directly with the general block.
    if (data.size() >= 4 && std::string_view(reinterpret_cast<const char*>(data.data()), 4)
                                    .find("Ver") != std::string_view::npos) {
        // Skips the marker by its own length byte; its text is not compared beyond the "Ver" test.
        r.str();
        if (r.byte() > kFormatVersion) return Outcome::NewerVersion;
    }

    // Without a marker, reading begins here at offset 0.
    r.raw(&c.general, sizeof(GeneralBlock));
    c.ownNumber = r.str();
    c.smsCentreNumber = r.str();
    c.balanceOutNumber = r.str();
    c.balanceInNumber = r.str();
    for (auto& p : c.remotePhones) p = r.str();
    c.simPin = r.str();
    c.spareCode = r.str();
    c.deviceAddress = r.str();

    c.destinations.assign(r.count(kDestinationMin, "Адресаты", kMaxDestinations), Destination{});
    for (auto& d : c.destinations) {
        // The phone count is checked against the remaining data only after the name has been read,
        // using kPhoneMin per phone.
        std::size_t phones = r.byte();
        d.number = r.i32();
        d.deliveryLimit = r.i32();
        d.confirmWait = r.i32();
        d.flags = r.i32();
        d.name = r.str();
        if (phones * kPhoneMin > r.left())
            throw Damaged{"адресат объявляет " + std::to_string(phones) +
                          " телефонов, а данных осталось только " + std::to_string(r.left()) +
                          " байт"};
        d.phones.assign(phones, Phone{});
        for (auto& p : d.phones) {
            p.number = r.i32();
            p.formats = r.i32();
            p.options = r.i32();
            p.name = r.str();
            p.phoneNumber = r.str();
            p.gsmPrefix = r.str();
            p.linePrefix = r.str();
        }
    }

    c.intervalDefs = r.itemList<ItemRecord>("Интервалы");
    for (auto& relay : c.relayEvents)
        for (auto& list : relay) {
            list.assign(r.count(kRelayEventMin, "События реле"), RelayEventEntry{});
            for (auto& e : list) {
                e.unused = r.i32();
                e.key = r.i32();
                e.reaction = r.i32();
                e.priority = r.i32();
            }
        }
    c.relayReactions = r.itemList<ItemRecord>("Реакции реле");
    c.events = r.itemList<EventRecord>("События");
    c.smsProfileTexts = r.itemList<ItemRecord>("Sms профиль");
    c.smsSubstrings = r.itemList<ItemRecord>("Sms подстроки");
    c.smsStrings = r.itemList<ItemRecord>("Sms строки");
    c.users = r.itemList<UserRecord>("Пользователи", kMaxUsers);
    c.commands = r.itemList<ItemRecord>("Команды");
    c.specialCommands = r.itemList<ItemRecord>("Параметры телефонов");
    c.timeEntries = r.itemList<ItemRecord>("События по времени");

    // Without this block, the descriptions are not read and are instead made to match the
    // definitions below.
    if (r.marker("_block1")) {
        c.intervalDescriptions.assign(r.count(kDescriptionMin, "Описания интервалов"),
                                      IntervalDescription{});
        for (auto& d : c.intervalDescriptions) {
            d.flags = r.i32();
            d.name = r.str();
            for (auto& value : d.pairs)
                for (auto& pair : value) {
                    pair.name = r.str();
                    pair.param = r.str();
                }
        }
        c.programmedStamp = r.str();
    } else {
        // One description per interval definition, in step with the definitions.
        if (c.intervalDescriptions.size() > c.intervalDefs.size())
            c.intervalDescriptions.resize(c.intervalDefs.size());
        // For example, 3 definitions and 1 existing description: descriptions numbered 1 and 2 are
        // appended.
        while (c.intervalDescriptions.size() < c.intervalDefs.size())
            c.intervalDescriptions.push_back(defaultDescription(c.intervalDescriptions.size()));
    }
    // When a block's marker is absent, its fields keep whatever `c` already held.
    if (r.marker("_block2")) {
        r.raw(c.remotePhoneModes.data(), c.remotePhoneModes.size());
        r.raw(c.zoneLatchRearm.data(), c.zoneLatchRearm.size());
    }
    if (r.marker("_block3")) {
        r.raw(c.relayWorkLimit.data(), c.relayWorkLimit.size());
        c.cusdForwardNumber = r.str();
    }
    // Fields read before this point are already stored in `c`; LoadSettingsFile refuses this
    // outcome.
    if (!r.marker("_block4")) return Outcome::OlderConfigurator;
    // Any bytes after the indication flags are ignored.
    c.indicationFlags = r.byte();
    return Outcome::Loaded;
}

// What loading adds to a file's content from the current catalogue.
void complete(Configuration& c, const Catalogue& catalogue) {
    // Common events the catalogue has gained since the file was written go ahead of the zone
    // blocks (the time entries' event positions move with them).
    zones::completeCommonEvents(c, catalogue);
    while (static_cast<int>(c.commands.size()) < c.commandCount) c.commands.emplace_back();
    // Both lists are only ever padded with default entries up to the counts; a longer list is not
    // shortened.
    while (static_cast<int>(c.specialCommands.size()) < c.specialCommandCount)
        c.specialCommands.emplace_back();
}

// The read is capped at kMaxFileSize, and the text is copied into bytes for Reader.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& data, std::string& reason) {
    std::string bytes;
    if (!ReadRegularFile(path, kMaxFileSize, bytes, reason)) return false;
    data.assign(bytes.begin(), bytes.end());
    return true;
}

}  // namespace

// On refusal `bytes` is left as it was and the reason is returned; an empty return means success.
std::string SettingsFileBytes(const Configuration& c, std::string& bytes) {
    try {
        bytes = serialize(c);
    } catch (const CannotStore& e) {
        return e.reason;
    }
    return {};
}

bool SaveSettingsFile(Configuration& c, const std::string& path, Host& host) {
    std::string bytes;
    try {
        bytes = serialize(c);
    } catch (const CannotStore& e) {
        host.error("Не удалось сохранить файл \"" + path + "\": " + e.reason);
        return false;
    }
    // An empty reason means the write succeeded.
    std::string reason = WriteFileAtomically(path, bytes);
    if (!reason.empty()) {
        host.error("Не удалось сохранить файл \"" + path + "\": " + reason);
        return false;
    }
    // fileName changes only after a successful write, and is stored converted to cp1251.
    c.fileName = toCp1251(path);
    return true;
}

bool LoadSettingsFile(Configuration& c, const std::string& path, const Catalogue& catalogue,
                      Host& host) {
    std::vector<uint8_t> data;
    std::string reason;
    if (!readWholeFile(path, data, reason)) {
        host.error("Не удалось открыть файл \"" + path + "\": " + reason);
        return false;
    }
    // The whole file is checked first, so a refused file costs nothing and changes nothing.
    Outcome outcome;
    try {
        // A fresh model, so a damaged file throws before the caller's model or the catalogue is
        // involved.
        Configuration probe;
        outcome = parse(data, probe);
    } catch (const Damaged& e) {
        host.error("Файл \"" + path + "\" повреждён: " + e.reason +
                   ". Настройки не изменены.");
        return false;
    }
    switch (outcome) {
        case Outcome::NewerVersion:
            host.error("Обновите программное обеспечение");
            return false;
        case Outcome::OlderConfigurator:
            host.error("Невозможно открыть файл созданный в конфигураторе КЕДР исп5.");
            return false;
        case Outcome::Loaded:
            break;
    }
    // Every field the file does not set keeps the default of a new configuration.
    Configuration loaded;
    // The address table is copied in before NewConfiguration runs, so the fresh model starts from
    // the current one.
    loaded.addressTableAddress = c.addressTableAddress;
    loaded.addressTable = c.addressTable;
    NewConfiguration(loaded, catalogue);
    loaded.fileName = toCp1251(path);
    try {
        parse(data, loaded);  // the same data as checked above: cannot fail differently
    } catch (const Damaged& e) {
        host.error("Файл \"" + path + "\" повреждён: " + e.reason +
                   ". Настройки не изменены.");
        return false;
    }
    // Catalogue completion runs only on a fully parsed file, and before `c` is replaced.
    complete(loaded, catalogue);
    c = std::move(loaded);
    return true;
}

}  // namespace orl
