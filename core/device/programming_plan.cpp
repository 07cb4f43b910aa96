/*
 * Turns a configuration model into the ordered EEPROM writes that program the device. QueueWrite
 * collects table blocks into a WriteQueue. It either reads each block's address from a working
 * copy of the address table or records the address there. MergeWrites then sorts the blocks and
 * joins neighbours. PlanProgramming checks the address table address and the SMS texts, queues the
 * tables and the text block, then checks every block against the EEPROM size, the protected areas
 * and its neighbour. Only when all checks pass does the plan get its writes, framed by setting and
 * clearing the write-in-progress byte at A - 1.
 */
#include "core/device/programming_plan.h"

#include <algorithm>
#include <cstdio>

#include "core/app/text.h"
#include "core/device/variable_tables.h"
#include "core/sms/template.h"

namespace orl {

void QueueWrite(WriteQueue& queue, AddressTable& table, int k, uint32_t address,
                std::vector<uint8_t> bytes) {
    // With address 0 the block takes the address already held in entry k - 1; with k = 0 as well
    // it stays at address 0.
    if (address == 0) {
        if (k >= 1) address = table.entry(k - 1);
    } else if (k >= 1) {
        // The entry holds 16 bits, so the address is stored truncated.
        table.set(k - 1, static_cast<uint16_t>(address));
    }
    uint32_t length = static_cast<uint32_t>(bytes.size());
    // writeTop only grows: a 0x20-byte block at 0x1000 raises it to 0x1020 unless it is already
    // higher, and programming-placed tables start there.
    queue.writeTop = std::max(queue.writeTop, address + length);
    queue.writeTotal += length;
    queue.writes.push_back({address, std::move(bytes)});
}

void MergeWrites(WriteQueue& queue) {
    auto& w = queue.writes;
    // Stable, so blocks with equal addresses keep their queueing order.
    std::stable_sort(w.begin(), w.end(), [](const PlannedWrite& a, const PlannedWrite& b) {
        return a.address < b.address;
    });
    std::vector<PlannedWrite> merged;
    for (auto& block : w) {
        // Only an exact touch joins: 16 bytes at 0x100 and a block at 0x110 become one 32-byte
        // block, while gapped or overlapping blocks stay separate for the overlap check.
        if (!merged.empty() &&
            merged.back().address + merged.back().bytes.size() == block.address) {
            auto& cur = merged.back().bytes;
            cur.insert(cur.end(), block.bytes.begin(), block.bytes.end());
        } else {
            merged.push_back(std::move(block));
        }
    }
    w = std::move(merged);
}

void ClearWrites(WriteQueue& queue) { queue.writes.clear(); }

namespace {

// A short, readable quote of a template for a message (UTF-8).
std::string quote(const std::string& cp1251) {
    // The cut is made on the single-byte text before conversion, so it never splits a character.
    constexpr std::size_t kShown = 40;
    std::string shown = cp1251.substr(0, kShown);
    return "\"" + toUtf8(shown) + (cp1251.size() > kShown ? "…\"" : "\"");
}

}  // namespace

bool CheckSmsTexts(const Configuration& model, Host& host) {
    struct List {
        const std::vector<ItemRecord>* texts;
        const char* label;
    };
    const List lists[] = {{&model.smsProfileTexts, "Профиль SMS"},
                          {&model.smsStrings, "Строка SMS"},
                          {&model.smsSubstrings, "Подстрока SMS"}};
    TemplateContext ctx = TemplateContext::of(model);
    for (const auto& list : lists) {
        for (std::size_t i = 0; i < list.texts->size(); ++i) {
            const std::string& text = (*list.texts)[i].text;
            const Compiled compiled = CompileTemplate(text, ctx);
            if (compiled.ok) continue;
            // An over-long text is reported by its length; any other failure is reported with the
            // compiler's own problem text.
            if (text.size() > kMaxTemplateLength)
                host.error(std::string("Текст SMS не может быть записан в устройство: в нём ") +
                           std::to_string(text.size()) + " символов, допустимо не более " +
                           std::to_string(kMaxTemplateLength) + ".\n" + list.label + " " +
                           std::to_string(i + 1) + ": " + quote(text));
            else
                host.error("Текст SMS не может быть записан в устройство: " + compiled.problem +
                           ".\n" + list.label + " " + std::to_string(i + 1) + ": " + quote(text));
            // The first failing text ends the check, so later texts are not examined.
            return false;
        }
    }
    return true;
}

ProgrammingPlan PlanProgramming(const Configuration& model, const AddressTable& table,
                                uint16_t addressTableAddress, const ProgrammingMoment& moment,
                                const RemoteProgrammingValues& remote, Host& host) {
    ProgrammingPlan plan;
    const uint32_t A = addressTableAddress;
    // A - 1 holds the write-in-progress byte, so A must be nonzero, and the whole address table
    // must fit below the EEPROM end.
    if (A == 0 || A + kAddressTableBytes > kEepromSize) {
        host.error(ImageText::MemoryOverflow);
        return plan;
    }
    if (!CheckSmsTexts(model, host)) return plan;

    // A working copy leaves the caller's table untouched; the rewritten copy is returned in the
    // plan.
    AddressTable t = table;
    WriteQueue q;
    std::optional<std::vector<uint8_t>> textBlock;
    try {
        // Device-placed tables, at the addresses the device gives them.
        auto dev = [&](int entry, std::vector<uint8_t> bytes) {
            // entry + 1 because QueueWrite counts entries from 1, with 0 meaning no table.
            QueueWrite(q, t, entry + 1, 0, std::move(bytes));
        };
        dev(Entry::SimPin, BuildSimPin(model));
        dev(Entry::UserPasswords, BuildUserPasswords(model));
        dev(Entry::UserAttributes, BuildUserAttributes(model));
        dev(Entry::Keys, BuildKeys(model));
        dev(Entry::General, BuildGeneralTable(model, remote));
        dev(Entry::Voice, BuildVoiceTable(model));
        dev(Entry::RemotePhoneModes, BuildRemotePhoneModes(model));
        dev(Entry::VoiceRepeat, BuildVoiceRepeatTable(model));
        dev(Entry::DestinationOptions, BuildDestinationOptions(model));
        dev(Entry::DeliveryLimits, BuildDeliveryLimits(model));
        dev(Entry::TestPeriods, BuildTestPeriods(model));
        dev(Entry::Reserved, BuildReservedTable());
        dev(Entry::ZoneModes, BuildZoneModes(model));
        dev(Entry::CommonZoneMasks, BuildCommonZoneMasks(model));
        dev(Entry::ZoneEventIndices, BuildZoneEventIndices(model));
        dev(Entry::ZoneReactionTimes, BuildZoneReactionTimes(model));
        dev(Entry::LatchRearm, BuildLatchRearm(model));
        dev(Entry::ZoneDelays, BuildZoneDelays(model));
        dev(Entry::ZoneFirstIntervalEvents, BuildZoneFirstIntervalEvents(model));
        dev(Entry::Names, BuildNamesTable(model));
        dev(Entry::Commands, BuildCommandsTable(model));

        // Programming-placed tables, one behind the other from the running end.
        auto placed = [&](int entry, std::vector<uint8_t> bytes) {
            // Each table starts where the previous block ended, so the order of these calls is
            // their order in memory.
            QueueWrite(q, t, entry + 1, q.writeTop, std::move(bytes));
        };
        placed(Entry::Events, BuildEventsTable(model));
        placed(Entry::IntervalDefs, BuildIntervalTable(model));
        placed(Entry::Relays, BuildRelayBlock(model, 0));
        // k = 0: the second relay block follows the first and has no entry of its own.
        QueueWrite(q, t, 0, q.writeTop, BuildRelayBlock(model, 1));
        placed(Entry::RelayPatterns, BuildRelayPatterns(model));
        placed(Entry::Destinations, BuildDestinationsTable(model));
        placed(Entry::SmsTexts, BuildSmsTable(model));
        placed(Entry::TimeEntries, BuildTimeTable(model));

        ProgrammingTime when{moment.year, moment.month, moment.day, moment.hour, moment.minute};
        textBlock = BuildTextBlock(model, when, host);
    } catch (const TableError& e) {
        host.error(e.what());
        return plan;
    }
    // A missing text block does not stop programming; it is only flagged in the plan.
    if (textBlock)
        QueueWrite(q, t, 0, q.writeTop, std::move(*textBlock));
    else
        plan.textBlockLeftOut = true;

    MergeWrites(q);
    // The end of the highest block is clamped to what a 16-bit entry can hold.
    t.set(Entry::AreaEnd, static_cast<uint16_t>(std::min<uint32_t>(q.writeTop, 0xFFFF)));

    // Nothing may reach beyond the EEPROM: refuse before anything is written.
    for (const auto& w : q.writes) {
        if (w.address + w.bytes.size() > kEepromSize) {
            host.error(ImageText::MemoryOverflow);
            return plan;
        }
    }
    // The device's own table addresses must leave every table inside the configuration area,
    // clear of the address table with its write-in-progress byte and of the identification,
    // and apart from each other (the writes are sorted): else the device would be left
    // unreadable or with mixed tables.
    const uint32_t base = t.entry(Entry::SimPin);
    const uint32_t id = t.entry(Entry::Identification);
    for (std::size_t i = 0; i < q.writes.size(); ++i) {
        const auto& w = q.writes[i];
        const uint32_t end = w.address + static_cast<uint32_t>(w.bytes.size());
        // The range starts at A - 1 so the write-in-progress byte is protected along with the
        // table.
        const bool overTable = (w.address < A + kAddressTableBytes && end > A - 1) ||
                               (w.address < id + TableSize::Identification && end > id);
        // Because the writes are sorted, any end past the next block's start means the two
        // overlap.
        const bool overNext = i + 1 < q.writes.size() && end > q.writes[i + 1].address;
        if (w.address < base || overTable || overNext) {
            host.error(ImageText::BrokenAddressTable);
            return plan;
        }
    }

    // The flag is set before any table and cleared only after the new address table, so a sequence
    // stopped midway leaves it at 1.
    plan.writes.push_back({A - 1, {1}});
    for (auto& w : q.writes) plan.writes.push_back(std::move(w));
    plan.writes.push_back({A, std::vector<uint8_t>(t.bytes.begin(), t.bytes.end())});
    plan.writes.push_back({A - 1, {0}});
    plan.writeTotal = 0;
    // Starts at 1 so the first flag write lies outside the progress range.
    for (std::size_t i = 1; i < plan.writes.size(); ++i)
        plan.writeTotal += static_cast<uint32_t>(plan.writes[i].bytes.size());
    plan.addressTable = t;

    char stamp[64];
    // %.2d pads to at least two digits, so a four-digit year prints in full.
    std::snprintf(stamp, sizeof stamp, "%.2d.%.2d.%.2d %.2d:%.2d", moment.day, moment.month,
                  moment.year, moment.hour, moment.minute);
    plan.programmedStamp = stamp;
    plan.ok = true;
    return plan;
}

}  // namespace orl
