// The configuration model: the settings of one КЕДР device.
//
// Text held in the model is cp1251 bytes (std::string); the GUI converts at its boundary.
// Records are plain structures of fixed-width integers; lists own their records.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orl {

static_assert(std::endian::native == std::endian::little,
              "the general block is stored byte for byte in little-endian order");

// ---------------------------------------------------------------------------------------------
// General block: 104 bytes, packed, stored raw in the settings file.
#pragma pack(push, 1)
struct GeneralBlock {
    uint8_t testPeriod1 = 0;                 // 0   period code
    uint8_t reserved1[7] = {};               // 1-7 kept, never interpreted
    uint8_t testPeriod2 = 0;                 // 8   period code
    uint8_t lineCheckPeriod = 30;            // 9   period code
    uint8_t priorityDialTime = 8;            // 10  minutes
    uint8_t lineDialDelay = 2;               // 11  seconds
    uint8_t lineFlags = 0;                   // 12  option bits (see LineFlag)
    uint8_t gsmFlags = 0;                    // 13  option bits (see GsmFlag)
    uint8_t reserved2[2] = {};               // 14-15
    int32_t operatorProfile = 0;             // 16  0 = "Другой"
    uint8_t nextDestinationNumber = 1;       // 20
    uint8_t voiceRepeatTable[16] = {10, 20, 30, 40, 50, 60, 70, 80,
                                    90, 100, 110, 120, 130, 140, 150, 160};  // 21-36
    uint8_t voiceMessageCount = 0;           // 37
    uint8_t voiceLengthHigh[16] = {};        // 38-53
    uint8_t voiceLengthLow[16] = {};         // 54-69
    uint8_t zoneMode[4] = {0x18, 0x18, 0x18, 0x18};  // 70-73
    uint8_t zoneCommonMask[4] = {};          // 74-77
    uint8_t zoneEventIndex[4] = {};          // 78-81
    uint8_t zoneFirstIntervalEvent[4] = {};  // 82-85
    uint8_t zoneReactionTime[4] = {1, 1, 8, 8};     // 86-89  units of 50 ms
    uint8_t zoneEntryDelay[4] = {15, 15, 8, 8};     // 90-93  seconds
    uint8_t zoneExitDelay[4] = {30, 30, 8, 8};      // 94-97  seconds
    uint8_t zoneIntervalDef[4] = {2, 2, 5, 5};      // 98-101 index into intervalDefs
    uint8_t relayType[2] = {0, 0};           // 102-103 1 = normally closed
};
#pragma pack(pop)
static_assert(sizeof(GeneralBlock) == 104);
static_assert(offsetof(GeneralBlock, testPeriod2) == 8);
static_assert(offsetof(GeneralBlock, operatorProfile) == 16);
static_assert(offsetof(GeneralBlock, nextDestinationNumber) == 20);
static_assert(offsetof(GeneralBlock, voiceMessageCount) == 37);
static_assert(offsetof(GeneralBlock, zoneMode) == 70);
static_assert(offsetof(GeneralBlock, zoneIntervalDef) == 98);
static_assert(offsetof(GeneralBlock, relayType) == 102);

// Bits of GeneralBlock::lineFlags.
namespace LineFlag {
constexpr uint8_t ToneDialling = 1 << 7;      // "Тональный набор"
constexpr uint8_t No425Hz = 1 << 6;           // "Не контролировать 425 Гц"
constexpr uint8_t PulseRatio2 = 1 << 5;       // "Импульсный коэффициент 2"
constexpr uint8_t LineOff = 1 << 3;           // "Телефонная линия отключена"
constexpr uint8_t ZonesAndLogic = 1 << 2;     // ' Работы с шлейфами по логике "И".'
constexpr uint8_t ModemProtocol = 1 << 1;     // "Разрешить просмотр протокола обмена с модемом"
}  // namespace LineFlag

// Bits of GeneralBlock::gsmFlags.
namespace GsmFlag {
constexpr uint8_t Emulate = 1 << 7;
constexpr uint8_t EmulationPriority = 1 << 6;
constexpr uint8_t TimeFromOwnNumber = 1 << 5;
constexpr uint8_t TimeFromBalance = 1 << 4;
constexpr uint8_t ForwardUnknownSms = 1 << 3;
constexpr uint8_t ForwardBalanceSms = 1 << 2;
constexpr uint8_t Test1NoPickup = 1 << 1;
constexpr uint8_t Test2NoPickup = 1 << 0;
}  // namespace GsmFlag

// ---------------------------------------------------------------------------------------------
// Item record: eighteen 32-bit integers (stored raw, 72 bytes) and one string.
struct ItemRecord {
    static constexpr int kInts = 18;
    std::array<int32_t, kInts> v{};
    std::string text;
    bool operator==(const ItemRecord&) const = default;
};

// The event table's record. The textual catalogue default "0, 000,00,000, 0,0, 0,0, 0" fills
// integers 1..9 in the order of the accessors below.
struct EventRecord : ItemRecord {
    int32_t& qualifier() { return v[1]; }   // bit 6: the event has a restore
    int32_t& eventCode() { return v[2]; }   // three decimal digits
    int32_t& group() { return v[3]; }       // partition
    int32_t& zone() { return v[4]; }
    int32_t& smsTextA() { return v[5]; }    // smsStrings entry (1-based) for the event, 0 = none
    int32_t& smsTextB() { return v[6]; }    // ... for the restore
    int32_t& nibbleHigh() { return v[7]; }  // voice message for the restore
    int32_t& nibbleLow() { return v[8]; }   // voice message for the new event
    int32_t& extra() { return v[9]; }       // destination mask, bit 7 - i = destination i
    std::string& name() { return text; }
    int32_t qualifier() const { return v[1]; }
    int32_t eventCode() const { return v[2]; }
    int32_t group() const { return v[3]; }
    int32_t zone() const { return v[4]; }
    int32_t smsTextA() const { return v[5]; }
    int32_t smsTextB() const { return v[6]; }
    int32_t nibbleHigh() const { return v[7]; }
    int32_t nibbleLow() const { return v[8]; }
    int32_t extra() const { return v[9]; }
    const std::string& name() const { return text; }
    bool operator==(const EventRecord&) const = default;
};
constexpr int32_t kEventHasRestore = 0x40;

struct UserRecord : ItemRecord {
    int32_t& slot() { return v[1]; }        // 1..32, place in the device
    int32_t& attributes() { return v[2]; }  // bit 6: empty slot in the device
    int32_t& hasKey() { return v[3]; }      // 1 when the user has a touch-memory key
    int32_t& keyByte(int i) { return v[4 + i]; }  // i = 0..5
    std::string& password() { return text; }      // digits, at most 6; "???" after a reading
    int32_t slot() const { return v[1]; }
    int32_t attributes() const { return v[2]; }
    int32_t hasKey() const { return v[3]; }
    int32_t keyByte(int i) const { return v[4 + i]; }
    const std::string& password() const { return text; }
    bool operator==(const UserRecord&) const = default;
};

// Accessor helpers for the other item-record lists (which integer means what).
namespace Item {
// intervalDefs: integer 0 = flag (the device's bit 7), 1 = count n, 2..2n+1 = the values
constexpr int IntervalFlag = 0, IntervalCount = 1, IntervalFirstValue = 2;
// relayReactions: integer 1 = byte count n, 2..n+1 = pattern bytes, string = name
constexpr int PatternCount = 1, PatternFirstStep = 2;
// smsProfileTexts / smsStrings / smsSubstrings: integer 1 = device identifier, string = template
constexpr int SmsIdentifier = 1;
// commands / specialCommands: integer 1 = working-phone mask, string = password
constexpr int CommandMask = 1;
// timeEntries: 1 = day (0 = every day), 2 = hour, 3 = minute, 4 = event position
constexpr int TimeDay = 1, TimeHour = 2, TimeMinute = 3, TimeEvent = 4;
}  // namespace Item

// ---------------------------------------------------------------------------------------------
struct Phone {
    int32_t number = 0;    // N of the default name "Телефон N"; 0 once renamed
    int32_t formats = 0;   // high nibble GSM channel format, low nibble line format
    int32_t options = 0xF0;  // option bits; bits 0-3 index into voiceRepeatTable
    std::string name;
    std::string phoneNumber;
    std::string gsmPrefix;
    std::string linePrefix;
    bool operator==(const Phone&) const = default;
};

struct Destination {
    int32_t number = 0;        // N of the default name "АдресатN"; 0 once renamed
    int32_t deliveryLimit = 1;
    int32_t confirmWait = 30;  // steps of 2 seconds
    int32_t flags = 0x88;
    std::string name;
    std::vector<Phone> phones;
    bool operator==(const Destination&) const = default;
};

// One relay event entry: four 32-bit integers, stored raw.
struct RelayEventEntry {
    int32_t unused = 0;
    int32_t key = 0;       // event key (0..19 interval events, 20.. named events)
    int32_t reaction = 0;  // bits 0-5 pattern index, bit 6 "не проверять на стоп", bit 7 cyclic
    int32_t priority = 1;  // 0..9
    bool operator==(const RelayEventEntry&) const = default;
};

struct IntervalPair {
    std::string name;   // state name of the value
    std::string param;  // event parameter text of the value
    bool operator==(const IntervalPair&) const = default;
};

// Zone kinds as the interval descriptions index their three states.
enum ZoneState : int { StateControl = 0, StateGuard = 1, StateFire = 2 };

struct IntervalDescription {
    int32_t flags = 0;
    std::string name;
    // pairs[value][state]: value 0..7, state 0..2 (control input, guard, fire)
    std::array<std::array<IntervalPair, 3>, 8> pairs{};
    bool operator==(const IntervalDescription&) const = default;
};

// Catalogue-derived data that the settings file does not store.
struct OperatorProfile {
    int number = 0;        // catalogue section number; 0 = "Другой"
    std::string name;      // cp1251
};

struct CodeDefinition {
    int code = 0;          // 151..255
    std::string text;      // cp1251
    bool operator==(const CodeDefinition&) const = default;
};

struct CommandEntry {
    std::string name;      // tree caption (cp1251)
    std::string form;      // the command's form text (cp1251)
};

constexpr int kMaxDestinations = 8;
constexpr int kVoiceMessages = 16;
constexpr int kAddressTableEntries = 43;
constexpr int kAddressTableBytes = 86;

// ---------------------------------------------------------------------------------------------
struct Configuration {
    GeneralBlock general;

    // Strings of the general and remote control tabs.
    std::string ownNumber, smsCentreNumber, balanceOutNumber, balanceInNumber;
    std::array<std::string, 8> remotePhones;
    std::string simPin;
    std::string spareCode = "24681357";
    std::string deviceAddress = "0000";
    std::string cusdForwardNumber;
    std::string programmedStamp;
    std::string fileName = "default";
    std::array<std::string, kVoiceMessages> voiceMessageNames;

    // Small arrays of the later settings-file blocks.
    std::array<uint8_t, 8> remotePhoneModes{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    std::array<uint8_t, 8> zoneLatchRearm{};
    std::array<uint8_t, 2> relayWorkLimit{};
    uint8_t indicationFlags = 0xFF;

    // Lists.
    std::vector<Destination> destinations;
    std::vector<ItemRecord> intervalDefs;
    std::vector<IntervalDescription> intervalDescriptions;
    std::array<std::array<std::vector<RelayEventEntry>, 5>, 2> relayEvents;  // [relay][group]
    std::vector<ItemRecord> relayReactions;
    std::vector<EventRecord> events;
    std::vector<ItemRecord> smsProfileTexts;
    std::vector<ItemRecord> smsSubstrings;
    std::vector<ItemRecord> smsStrings;
    std::vector<UserRecord> users;
    std::vector<ItemRecord> commands;
    std::vector<ItemRecord> specialCommands;
    std::vector<ItemRecord> timeEntries;

    // Counts taken from the catalogue.
    int commandCount = 0;
    int specialCommandCount = 0;

    // Catalogue-derived, not stored in the settings file.
    std::vector<OperatorProfile> operatorProfiles;  // "Другой" first
    std::vector<CodeDefinition> codeDefinitions;
    std::vector<CommandEntry> commandNames;         // section "Command"
    std::vector<CommandEntry> controlNames;         // section "Control"

    // Bookkeeping outside the device data.
    uint16_t addressTableAddress = 0;
    std::optional<std::array<uint8_t, kAddressTableBytes>> addressTable;
    int32_t voiceCapacity = -1;

    // Change marks used by the tabs.
    std::array<bool, 5> relayParamsChanged{};  // per zone 0..3, [4] general
    std::array<bool, 5> eventParamsChanged{};  // per zone 0..3, [4] general
    bool zonesNeedRebuild = true;
    bool eventsNeedRebuild = true;
    bool destinationsNeedRebuild = true;
    bool destinationsChanged = false;
    bool showDestinationDialog = true;
    bool eventFilter = true;
    bool showIntervalValues = true;
};

}  // namespace orl
