#include "core/device/device_ops.h"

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

// Reads the identification at E[0] and applies the rule. true = accepted.
bool identify(DeviceLink& link, const AddressTable& table) {
    uint8_t id[2] = {};
    if (link.ReadMemory(id, table.entry(Entry::Identification), 2) != 0) return false;
    return CheckIdentification(id[0], id[1], link.host());
}

// Reads every planned write back and compares. true = the device holds what was written.
bool verifyWrites(DeviceLink& link, const ProgrammingPlan& plan) {
    long total = 0;
    for (std::size_t i = 1; i < plan.writes.size(); ++i) total += plan.writes[i].bytes.size();
    link.setProgress(0, total);
    for (std::size_t i = 1; i < plan.writes.size(); ++i) {
        const auto& w = plan.writes[i];
        // The write-in-progress byte is written twice (1, then 0); only its last value counts.
        if (i + 1 < plan.writes.size() && w.bytes.size() == 1 &&
            plan.writes.back().address == w.address)
            continue;
        std::vector<uint8_t> back(w.bytes.size());
        if (link.ReadMemory(back.data(), w.address, back.size()) != 0) return false;
        for (std::size_t k = 0; k < back.size(); ++k) {
            if (back[k] != w.bytes[k]) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "Проверка записи: по адресу 0x%04X записано 0x%02X, считано 0x%02X",
                              static_cast<unsigned>(w.address + k), w.bytes[k], back[k]);
                link.host().error(text);
                return false;
            }
        }
    }
    return true;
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
    if (link.LoadAddressTable(model) || !model.addressTable) return false;
    const AddressTable table = tableOf(model);
    link.setProgress(0, 0);
    if (!identify(link, table)) return false;

    // A new configuration does not know the device's voice messages: fetch them first.
    if (model.general.voiceMessageCount == 0) {
        uint8_t general[10] = {};
        uint8_t voice[34] = {};
        if (link.ReadMemory(general, table.entry(Entry::General), sizeof general) != 0 ||
            link.ReadMemory(voice, table.entry(Entry::Voice), sizeof voice) != 0)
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
    if (session.verify && !verifyWrites(link, plan)) {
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
    if (link.LoadAddressTable(work) || !work.addressTable) return false;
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
    if (range.length > 0 && link.ReadMemory(area.data(), range.start, area.size()) != 0)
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
