/*
 * Turns the bytes of the configuration area read from the device into the configuration model.
 * ConvertReading works on a copy of the model: it clears the lists that the parsers append to,
 * then calls the table parsers one after another on one AreaView, each at its own address-table
 * entry. If any parser or address check throws, the copy is dropped, one error is reported and the
 * model stays as it was. The event table is rebuilt only after the tables it depends on have been
 * parsed. WatchingHost wraps the caller's Host so that a text-block read failure is noted in the
 * result as well as shown.
 */
#include "core/device/reading.h"

#include <algorithm>

#include "core/app/text.h"
#include "core/device/image_bytes.h"
#include "core/device/variable_tables.h"

namespace orl {
namespace {

// Passes messages on and notes whether the text block could not be read.
class WatchingHost : public Host {
public:
    explicit WatchingHost(Host& inner) : inner_(inner) {}
    // The text is compared with kTextBlockReadError and the message is still passed on, so the
    // flag is in addition to the report, not in place of it.
    void report(const Message& m) override {
        if (m.text == kTextBlockReadError) textBlockFailed = true;
        inner_.report(m);
    }
    // The other overrides pass straight through to the wrapped host, so confirmations, progress
    // and event pumping behave exactly as without the wrapper.
    bool confirm(const std::string& caption, const std::string& text) override {
        return inner_.confirm(caption, text);
    }
    void progress(long p, long m) override { inner_.progress(p, m); }
    void pump() override { inner_.pump(); }
    bool textBlockFailed = false;

private:
    Host& inner_;
};

// State index of a zone's kind in the interval descriptions.
int zoneState(uint8_t mode) {
    // Bit 0 is tested before bit 4, so mode 0x11 reads as fire, 0x10 as control and 0x00 as guard.
    if (mode & 0x01) return StateFire;
    if (mode & 0x10) return StateControl;
    return StateGuard;
}

std::string cp(const char* utf8) { return toCp1251(utf8); }

// The event table rebuilt from the device's records: the common events, then for every zone
// its own event and its interval events (at least 2 for zones 1-2, 3 for zones 3-4).
void rebuildEvents(const AreaView& area, uint32_t address, Configuration& c,
                   const Catalogue& catalogue) {
    GeneralBlock& g = c.general;
    c.events.clear();
    // The smallest zone event index marks where the common events end: records 0..m-1 are read
    // from the device and named from the catalogue. A zone index of 0 means no common event is
    // read from the device.
    int m = *std::min_element(std::begin(g.zoneEventIndex), std::end(g.zoneEventIndex));
    for (int i = 0; i < m; ++i) {
        EventRecord e = ReadEventRecord(area, address, i);
        e.name() = catalogue.eventName(i);
        c.events.push_back(std::move(e));
    }
    const int common = catalogue.commonEventCount();
    // The catalogue supplies any common events still missing, numbered size+1, up to
    // commonEventCount. A false return ends the loop, so a catalogue that cannot supply more
    // cannot make it spin.
    while (static_cast<int>(c.events.size()) < common) {
        if (!catalogue.commonEvent(static_cast<int>(c.events.size()) + 1, c.events, false)) break;
    }

    uint8_t ownIndex[4], firstInterval[4];
    for (int z = 0; z < 4; ++z) {
        const std::string zoneName = cp("Шлейф") + std::to_string(z + 1);
        // The positions in the rebuilt table are kept so they can be written back to the zone
        // indices at the end. They are capped at 255 because those fields are bytes.
        ownIndex[z] = static_cast<uint8_t>(std::min<std::size_t>(c.events.size(), 255));
        EventRecord own = ReadEventRecord(area, address, g.zoneEventIndex[z]);
        own.name() = zoneName + cp(": Норма");
        c.events.push_back(std::move(own));
        firstInterval[z] = static_cast<uint8_t>(std::min<std::size_t>(c.events.size(), 255));

        // A zone whose definition index is outside the model keeps count 1 and gets no
        // description. Otherwise count comes from its definition and is clamped to 1..kMaxValues.
        // The loop reads count-1 interval events. For example, count 3 reads events first+0 and
        // first+1 and names them from description pairs 1 and 2 in the zone's state.
        int count = 1;
        const IntervalDescription* description = nullptr;
        const std::size_t def = g.zoneIntervalDef[z];
        if (def < c.intervalDefs.size()) count = c.intervalDefs[def].v[Item::IntervalCount];
        if (def < c.intervalDescriptions.size()) description = &c.intervalDescriptions[def];
        count = std::clamp(count, 1, vt::interval::kMaxValues);
        const int state = zoneState(g.zoneMode[z]);
        int added = 0;
        for (int k = 1; k < count; ++k, ++added) {
            EventRecord e = ReadEventRecord(area, address, g.zoneFirstIntervalEvent[z] + k - 1);
            // Without a description the name is only the zone prefix followed by ": ".
            e.name() = zoneName + ": " + (description ? description->pairs[k][state].name : "");
            c.events.push_back(std::move(e));
        }
        // Zones 1-2 get at least two interval events and zones 3-4 at least three. Default records
        // fill the gap: for zone 3 with count 2, one read event is followed by two fillers.
        const int minimum = z < 2 ? 2 : 3;
        for (; added < minimum; ++added) {
            EventRecord e;
            applyParameterString(e, kDefaultEventParams);
            e.name() = cp("Событие неопределено");
            c.events.push_back(std::move(e));
        }
    }
    // The indices follow the rebuilt table, so that the events tab and the next programming
    // find every zone's events where they now are.
    for (int z = 0; z < 4; ++z) {
        g.zoneEventIndex[z] = ownIndex[z];
        g.zoneFirstIntervalEvent[z] = firstInterval[z];
    }
}

}  // namespace

ReadingResult ConvertReading(Configuration& model, const AddressTable& table,
                             uint16_t addressTableAddress, const std::vector<uint8_t>& area,
                             const Catalogue& catalogue, Host& host) {
    ReadingResult result;
    WatchingHost watch(host);
    // The parsers write into the copy c; the caller's model is replaced only after every parser
    // has succeeded.
    Configuration c = model;
    try {
        // Device addresses are taken relative to the SimPin entry. The view is cut to the shorter
        // of the bytes received and the configuration area, so a table lying past either one is
        // outside the view.
        const uint16_t base = table.entry(Entry::SimPin);
        AreaRange range = ConfigurationArea(table);
        if (!range.ok) throw ImageError("no configuration area");
        AreaView view(area.data(), std::min(area.size(), range.length), base);
        // A table address below base would give a negative offset into the area, so it is rejected
        // before any parser sees it.
        auto at = [&](int entry) -> uint32_t {
            uint32_t a = table.entry(entry);
            if (a < base) throw ImageError("table below the configuration area");
            return a;
        };

        // The parsers that rebuild lists append to them (destinations, relay patterns, SMS texts,
        // time entries), so these lists are cleared first. Otherwise a second reading would double
        // them.
        c.eventsNeedRebuild = true;
        c.destinationsNeedRebuild = true;
        c.relayParamsChanged.fill(true);
        c.eventParamsChanged.fill(true);
        c.destinations.clear();
        c.general.nextDestinationNumber = 1;
        c.events.clear();
        for (auto& relay : c.relayEvents)
            for (auto& group : relay) group.clear();
        c.general.relayType[0] = c.general.relayType[1] = 0;
        c.relayReactions.clear();
        c.smsProfileTexts.clear();
        c.smsSubstrings.clear();
        c.smsStrings.clear();
        c.timeEntries.clear();
        c.general.operatorProfile = 0;
        c.programmedStamp.clear();

        // The call order matters. ParseRelayTables consults the zone modes parsed earlier.
        // rebuildEvents needs the general table, zone event indices and interval definitions. The
        // text block renames destinations and interval descriptions created by the calls before
        // it.
        ParseSimPin(view, at(Entry::SimPin), c);
        ParseUserAttributes(view, at(Entry::UserAttributes), c);
        ParseKeys(view, at(Entry::Keys), c);
        ParseUserPasswords(view, at(Entry::UserPasswords), c);
        ParseDestinationsTable(view, at(Entry::Destinations), c);
        ParseGeneralTable(view, at(Entry::General), c, &result.remote);
        ParseVoiceTable(view, at(Entry::Voice), c);
        ParseRemotePhoneModes(view, at(Entry::RemotePhoneModes), c);
        ParseVoiceRepeatTable(view, at(Entry::VoiceRepeat), c);
        ParseDestinationOptions(view, at(Entry::DestinationOptions), c);
        ParseDeliveryLimits(view, at(Entry::DeliveryLimits), c);
        ParseTestPeriods(view, at(Entry::TestPeriods), c);
        ParseZoneModes(view, at(Entry::ZoneModes), c);
        ParseCommonZoneMasks(view, at(Entry::CommonZoneMasks), c);
        ParseZoneReactionTimes(view, at(Entry::ZoneReactionTimes), c);
        ParseLatchRearm(view, at(Entry::LatchRearm), c);
        ParseZoneDelays(view, at(Entry::ZoneDelays), c);
        ParseZoneFirstIntervalEvents(view, at(Entry::ZoneFirstIntervalEvents), c);
        ParseZoneEventIndices(view, at(Entry::ZoneEventIndices), c);
        ParseNamesTable(view, at(Entry::Names), c);
        ParseCommandsTable(view, at(Entry::Commands), c);
        ParseIntervalTable(view, at(Entry::IntervalDefs), c);
        rebuildEvents(view, at(Entry::Events), c, catalogue);
        ParseRelayTables(view, at(Entry::Relays), c);
        ParseRelayPatterns(view, at(Entry::RelayPatterns), c);
        ParseSmsTable(view, at(Entry::SmsTexts), c);
        // This is the only parser given the wrapping host rather than the caller's. A text block
        // that cannot be read does not throw, so the reading still succeeds, with textBlockFailed
        // set.
        ParseTimeTableAndTextBlocks(view, at(Entry::TimeEntries), c, watch);
    } catch (const std::exception&) {
        host.report({MessageKind::Error, ImageText::NegativeAddressCaption,
                     ImageText::NegativeAddress});
        return result;
    }

    // Reached only when no parser threw; the copy becomes the model in one move.
    c.fileName = "Read";
    c.addressTable = table.bytes;
    c.addressTableAddress = addressTableAddress;
    model = std::move(c);
    result.ok = true;
    result.textBlockFailed = watch.textBlockFailed;
    return result;
}

}  // namespace orl
