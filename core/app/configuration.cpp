#include "core/app/configuration.h"

#include "core/app/text.h"
#include "core/editor/zones.h"

namespace orl {

void NewConfiguration(Configuration& c, const Catalogue& catalogue) {
    // The catalogue is read once for all the defaults below.
    const Catalogue::ReadingBatch oneReading(catalogue);
    // The device's address table is link bookkeeping, not configuration: it survives.
    const uint16_t tableAddress = c.addressTableAddress;
    const auto table = c.addressTable;
    c = Configuration{};
    c.addressTableAddress = tableAddress;
    c.addressTable = table;
    auto& g = c.general;

    // 1. File name and stamp (the window rebuilds its caption from them).
    c.programmedStamp.clear();
    c.fileName = "default";

    // 2. Bookkeeping and the marks that make every view refill.
    c.voiceCapacity = -1;
    c.zonesNeedRebuild = true;
    c.eventsNeedRebuild = true;
    c.destinationsNeedRebuild = true;
    c.showDestinationDialog = true;
    c.relayParamsChanged.fill(false);
    c.eventParamsChanged.fill(false);

    // 3. Strings of the device.
    c.simPin.clear();
    c.spareCode = "24681357";
    c.deviceAddress = "0000";

    // 4. General block.
    g.testPeriod1 = 0;
    g.testPeriod2 = 0;
    g.lineCheckPeriod = 30;
    g.priorityDialTime = 8;
    g.lineDialDelay = 2;
    g.lineFlags = 0;
    g.gsmFlags = 0;
    g.operatorProfile = 0;

    // 5, 6. Numbers of the general and remote control tabs.
    c.ownNumber.clear();
    c.smsCentreNumber.clear();
    c.balanceOutNumber.clear();
    c.balanceInNumber.clear();
    for (auto& p : c.remotePhones) p.clear();
    c.cusdForwardNumber.clear();

    // 7. Zones.
    static constexpr uint8_t kReaction[4] = {1, 1, 8, 8};
    static constexpr uint8_t kEntry[4] = {15, 15, 8, 8};
    static constexpr uint8_t kExit[4] = {30, 30, 8, 8};
    static constexpr uint8_t kInterval[4] = {2, 2, 5, 5};
    for (int z = 0; z < 4; ++z) {
        g.zoneMode[z] = 0x18;
        g.zoneCommonMask[z] = 0;
        g.zoneEventIndex[z] = 0;
        g.zoneReactionTime[z] = kReaction[z];
        g.zoneEntryDelay[z] = kEntry[z];
        g.zoneExitDelay[z] = kExit[z];
        g.zoneIntervalDef[z] = kInterval[z];
    }

    // 8. Voice messages.
    g.voiceMessageCount = 0;
    for (int i = 0; i < kVoiceMessages; ++i) {
        g.voiceLengthHigh[i] = 0;
        g.voiceLengthLow[i] = 0;
        c.voiceMessageNames[i] = toCp1251("Сообщение ") + std::to_string(i + 1);
    }

    // 9. One user: slot 32, an empty slot in the device, no key, no password.
    c.users.clear();
    UserRecord user;
    user.slot() = 32;
    user.attributes() = 0x80;
    c.users.push_back(user);
    c.timeEntries.clear();

    // 10. Small arrays of the later file blocks.
    c.remotePhoneModes.fill(0x80);
    c.zoneLatchRearm.fill(0);
    c.relayWorkLimit = {0, 0};
    c.indicationFlags = 0xFF;

    // 11. Catalogue-driven defaults, in this order.
    c.operatorProfiles = catalogue.loadOperatorProfiles();
    catalogue.loadIntervalSets(c.intervalDefs, c.intervalDescriptions);
    catalogue.loadRelayReactions(c.relayReactions);
    for (int i = 0; i < 16; ++i) g.voiceRepeatTable[i] = static_cast<uint8_t>(10 * (i + 1));
    c.destinations.clear();
    g.nextDestinationNumber = 1;
    c.destinationsNeedRebuild = true;
    g.relayType[0] = g.relayType[1] = 0;
    for (auto& relay : c.relayEvents)
        for (auto& list : relay) list.clear();
    zones::buildEventTable(c, catalogue);
    c.eventsNeedRebuild = true;
    c.zonesNeedRebuild = true;
    catalogue.loadCodeDefinitions(c.codeDefinitions);
    catalogue.loadSmsProfile(c.smsProfileTexts);
    catalogue.loadSmsSubstrings(c.smsSubstrings);
    catalogue.loadSmsStrings(c.smsStrings);
    c.eventFilter = true;
    catalogue.loadCommands(c.commandNames, c.commands, c.controlNames, c.specialCommands);
    c.commandCount = static_cast<int>(c.commands.size());
    c.specialCommandCount = static_cast<int>(c.specialCommands.size());
    catalogue.loadCodeDefinitions(c.codeDefinitions);
}

std::string BuildCaption(const Configuration& c) {
    const std::string& path = c.fileName;
    std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Model text (the file name included) is cp1251.
    std::string caption = "Орликон v3.1 - " + toUtf8(name);
    if (!c.programmedStamp.empty()) caption += " ( " + toUtf8(c.programmedStamp) + " )";
    return caption;
}

}  // namespace orl
