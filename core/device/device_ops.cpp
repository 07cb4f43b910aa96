#include "core/device/device_ops.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/app/configuration.h"

namespace orl {

namespace {

constexpr const char* kProgrammed = "Устройство запрограммированно";
constexpr const char* kRead = "Настройки считаны";

AddressTable tableOf(const Configuration& model) {
    return AddressTable::fromBytes(model.addressTable->data());
}

constexpr int kCheckRounds = 6;  // read-backs of a programming, each with its rewrites

// LoadAddressTable; after anything went wrong on the link, the table is loaded again until
// two loadings agree. true = loaded.
bool loadAddressTable(DeviceLink& link, Configuration& model) {
    if (link.LoadAddressTable(model) || !model.addressTable) return false;
    for (int i = 0; i < kAgreeingReads && link.irregularities() > 0; ++i) {
        const auto table = model.addressTable;
        const uint16_t at = model.addressTableAddress;
        link.settle();
        if (link.LoadAddressTable(model) || !model.addressTable) return false;
        if (model.addressTable == table && model.addressTableAddress == at) return true;
    }
    if (link.irregularities() == 0) return true;
    link.host().error("Ошибка: получен неверный ответ");
    return false;
}

// Reads the identification at E[0] and applies the rule. true = accepted.
bool identify(DeviceLink& link, const AddressTable& table) {
    uint8_t id[2] = {};
    if (link.ReadMemoryAgreed(id, table.entry(Entry::Identification), 2) != 0) return false;
    return CheckIdentification(id[0], id[1], link.host());
}

// Reads every planned write back and rewrites what differs, until the device holds what was
// written. The protocol cannot tell an answer from the late answer to an earlier request, so
// a reading that matches counts at once only when nothing went wrong on the link meanwhile;
// otherwise it must match twice in a row. Rewrites go in the pieces of 50 bytes that differ,
// between the write-in-progress byte set and cleared. true = the device holds the plan.
bool confirmWrites(DeviceLink& link, const ProgrammingPlan& plan) {
    struct Piece {
        uint32_t address;
        const uint8_t* expected;
        std::size_t n;
        int matches = 0;
        bool confirmed = false;
    };
    std::vector<Piece> pieces;
    // The write-in-progress byte is written twice (1, then 0); only its last value counts.
    for (std::size_t i = 1; i < plan.writes.size(); ++i) {
        const auto& w = plan.writes[i];
        for (std::size_t offset = 0; offset < w.bytes.size(); offset += kReadPiece)
            pieces.push_back({w.address + static_cast<uint32_t>(offset), w.bytes.data() + offset,
                              std::min(kReadPiece, w.bytes.size() - offset)});
    }
    const PlannedWrite& inProgress = plan.writes.front();
    std::string mismatch;  // the first difference of the last round
    uint8_t back[kReadPiece];
    for (int round = 0; round < kCheckRounds; ++round) {
        long total = 0;
        for (const auto& p : pieces)
            if (!p.confirmed) total += static_cast<long>(p.n);
        if (total == 0) return true;
        if (link.irregularities() > 0) link.settle();
        link.setProgress(0, total);
        const unsigned long before = link.irregularities();
        std::vector<PlannedWrite> rewrites;
        std::vector<Piece*> read;
        mismatch.clear();
        for (auto& p : pieces) {
            if (p.confirmed) continue;
            if (link.ReadPiece(back, p.address, p.n) != 0) return false;
            link.advance(static_cast<long>(p.n));
            read.push_back(&p);
            if (std::equal(back, back + p.n, p.expected)) {
                ++p.matches;
                continue;
            }
            p.matches = 0;
            for (std::size_t k = 0; k < p.n; ++k) {
                if (back[k] == p.expected[k]) continue;
                if (mismatch.empty()) {
                    char text[160];
                    std::snprintf(text, sizeof text,
                                  "Проверка записи: по адресу 0x%04X записано 0x%02X, считано 0x%02X",
                                  static_cast<unsigned>(p.address + k), p.expected[k], back[k]);
                    mismatch = text;
                }
                // The 50-byte piece of the original write that holds this byte, whole.
                const std::size_t from = k / kWritePiece * kWritePiece;
                const std::size_t to = std::min(p.n, from + kWritePiece);
                rewrites.push_back({p.address + static_cast<uint32_t>(from),
                                    std::vector<uint8_t>(p.expected + from, p.expected + to)});
                k = to - 1;
            }
        }
        const bool troubled = link.irregularities() != before;
        for (Piece* p : read)
            if (p->matches > 0 && (!troubled || p->matches >= 2)) p->confirmed = true;
        if (rewrites.empty()) continue;

        const uint8_t busy = 1;
        if (link.WriteMemory(inProgress.address, 1, &busy) != 0) return false;
        for (const auto& w : rewrites)
            if (link.WriteMemory(w.address, w.bytes.size(), w.bytes.data()) != 0) return false;
        const uint8_t done = 0;
        if (link.WriteMemory(inProgress.address, 1, &done) != 0) return false;
        for (auto& p : pieces) {
            if (p.address <= inProgress.address && inProgress.address < p.address + p.n) {
                p.matches = 0;
                p.confirmed = false;
            }
        }
    }
    if (std::all_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.confirmed; }))
        return true;
    link.host().error(mismatch.empty() ? std::string("Ошибка: получен неверный ответ") : mismatch);
    return false;
}

}  // namespace

ProgrammingMoment CurrentMoment() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    ProgrammingMoment m;
    m.year = local.tm_year + 1900;
    m.month = local.tm_mon + 1;
    m.day = local.tm_mday;
    m.hour = local.tm_hour;
    m.minute = local.tm_min;
    return m;
}

bool ProgramDevice(DeviceLink& link, Configuration& model, DeviceSession& session,
                   const ProgrammingMoment& moment) {
    Host& host = link.host();
    if (!loadAddressTable(link, model)) return false;
    const AddressTable table = tableOf(model);
    link.setProgress(0, 0);
    if (!identify(link, table)) return false;

    // A new configuration does not know the device's voice messages: fetch them first.
    if (model.general.voiceMessageCount == 0) {
        uint8_t general[10] = {};
        uint8_t voice[34] = {};
        if (link.ReadMemoryAgreed(general, table.entry(Entry::General), sizeof general) != 0 ||
            link.ReadMemoryAgreed(voice, table.entry(Entry::Voice), sizeof voice) != 0)
            return false;
        ApplyFetchedVoice(model, general, voice);
    }

    // Everything is built and checked before the first byte goes out, so that a model the
    // device cannot hold is refused with the device untouched.
    ProgrammingPlan plan =
        PlanProgramming(model, table, model.addressTableAddress, moment, session.remote, host);
    if (!plan.ok || plan.writes.empty()) return false;

    link.setProgress(0, 0);
    const auto& first = plan.writes.front();  // the write-in-progress byte
    if (link.WriteMemory(first.address, first.bytes.size(), first.bytes.data()) != 0) return false;

    link.setProgress(0, static_cast<long>(plan.writeTotal));
    for (std::size_t i = 1; i < plan.writes.size(); ++i) {
        const auto& w = plan.writes[i];
        if (link.WriteMemory(w.address, w.bytes.size(), w.bytes.data()) != 0) {
            link.setProgress(0, 0);
            host.progress(0, 0);
            return false;
        }
    }
    // Something went wrong on the way (a retry, a late or damaged answer): an answer taken
    // for a write may have been another's, so the device is read back and put right.
    if ((session.verify || link.irregularities() > 0) && !confirmWrites(link, plan)) {
        host.progress(0, 0);
        return false;
    }

    model.programmedStamp = plan.programmedStamp;
    model.addressTable = plan.addressTable.bytes;
    host.progress(static_cast<long>(plan.writeTotal), static_cast<long>(plan.writeTotal));
    if (session.beforeSuccessMessage) session.beforeSuccessMessage();
    host.info(kProgrammed);
    host.progress(0, static_cast<long>(plan.writeTotal));
    return true;
}

bool ReadDevice(DeviceLink& link, Configuration& model, const Catalogue& catalogue,
                DeviceSession& session) {
    Host& host = link.host();
    Configuration work = model;
    work.eventsNeedRebuild = true;
    work.destinationsNeedRebuild = true;
    if (!loadAddressTable(link, work)) return false;
    const AddressTable table = tableOf(work);
    link.setProgress(0, 0);
    if (!identify(link, table)) return false;

    const AreaRange range = ConfigurationArea(table);
    if (!range.ok) {
        host.report({MessageKind::Error, ImageText::NegativeAddressCaption,
                     ImageText::NegativeAddress});
        return false;
    }
    std::vector<uint8_t> area(range.length);
    link.setProgress(0, static_cast<long>(range.length));
    if (range.length > 0 && link.ReadMemoryAgreed(area.data(), range.start, area.size()) != 0)
        return false;

    ReadingResult result =
        ConvertReading(work, table, work.addressTableAddress, area, catalogue, host);
    if (!result.ok) return false;
    session.remote.vgr = result.remote.vgr;
    session.remote.vgt = result.remote.vgt;
    model = std::move(work);
    if (session.beforeSuccessMessage) session.beforeSuccessMessage();
    host.progress(static_cast<long>(range.length), static_cast<long>(range.length));
    host.info(kRead);
    host.progress(0, static_cast<long>(range.length));
    return true;
}

bool ProgramButton(Port& port, Configuration& model, DeviceSession& session, Host& host) {
    if (OpenPort(port, session.port, host) != kPortOpen) return false;
    if (session.portOpened) session.portOpened();
    DeviceLink link(port, host);
    bool ok = !link.TakeAccess(session.password) &&
              ProgramDevice(link, model, session, CurrentMoment());
    if (!ok) host.progress(0, 0);
    ClosePort(port);
    return ok;
}

bool ReadButton(Port& port, Configuration& model, const Catalogue& catalogue,
                DeviceSession& session, Host& host) {
    session.modelReplaced = false;
    if (OpenPort(port, session.port, host) != kPortOpen) return false;
    if (session.portOpened) session.portOpened();
    DeviceLink link(port, host);
    if (link.TakeAccess(session.password)) {
        ClosePort(port);
        return false;
    }
    session.modelReplaced = true;
    bool ok = ReadDevice(link, model, catalogue, session);
    if (!ok) {
        // A failed reading leaves the default configuration, never a half-read one.
        host.progress(0, 0);
        NewConfiguration(model, catalogue);
    }
    ClosePort(port);
    return ok;
}

bool RestartButton(Port& port, DeviceSession& session, Host& host) {
    return RestartDevice(port, session.port, session.password, host) == 0;
}

}  // namespace orl
