// The device tables whose length depends on the configuration, and the compressed text block.
//
// Every table has a build function (model -> bytes, exactly as they go into the device) and a
// parse function (configuration area -> model). Parsers read every byte through AreaCursor, so
// a table that runs outside the area throws ImageError; impossible table contents (an interval
// definition of more than 8 values, a relay pattern of more than 16 steps) throw ImageError too.
// The text block is the exception: it carries only names, so any damage to it is reported as a
// warning and the reading goes on.
//
// Build functions throw TableError when the model cannot be represented in the device (a relay
// block longer than 63 bytes, an SMS template of 200 characters or more, ...); programming
// shows its message and stops before anything is written.
//
// Byte layouts are declared once, in the `vt` namespace below; build and parse both use it.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/app/messages.h"
#include "core/app/model.h"
#include "core/device/image_bytes.h"

namespace orl {

// The model cannot be written into a table. what() is a UTF-8 message for the user (caption
// "Ошибка").
struct TableError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------------------------
// Layout constants shared by the builders and the parsers.
namespace vt {
constexpr uint8_t kEnd = 0xFF;  // end of the events, interval, pattern and time tables

// Events (entry 17): 9 bytes per event, then kEnd.
namespace event {
constexpr std::size_t kSize = 9;
constexpr std::size_t Qualifier = 0;
constexpr std::size_t CodeHundredsTens = 1;   // high nibble hundreds, low nibble tens
constexpr std::size_t CodeUnitsGroupHigh = 2; // high nibble units, low nibble group bits 4-7
constexpr std::size_t GroupLowZoneHigh = 3;   // high nibble group bits 0-3, low nibble zone 8-11
constexpr std::size_t ZoneLow = 4;            // zone bits 0-7
constexpr std::size_t Voice = 5;              // nibbleHigh << 4 | nibbleLow
constexpr std::size_t SmsA = 6;               // smsTextA + kSmsOffset, 0 = none
constexpr std::size_t Extra = 7;              // destination mask
constexpr std::size_t SmsB = 8;               // smsTextB + kSmsOffset, 0 = none
constexpr int kSmsOffset = 19;
}  // namespace event

// Interval definitions (entry 31): 4 zone numbers, definitions, kEnd.
namespace interval {
constexpr int kZones = 4;
constexpr int kStandard = 6;        // the first six definitions are always written
constexpr uint8_t kFlag = 0x80;     // in the count byte
constexpr uint8_t kCountMask = 0x7F;
constexpr int kMaxValues = 8;       // pairs of values a definition can hold in the model
}  // namespace interval

// Relay blocks (entry 32, relay 2 right behind relay 1).
namespace relay {
constexpr int kGroups = 5;              // zones 1-4, then the common events
constexpr int kCommonGroup = 4;
constexpr uint8_t kLengthMask = 0x3F;   // header bits 0-5: bytes that follow
constexpr uint8_t kNormallyOpen = 0x80; // header bit 7
constexpr std::size_t kMaxBody = 63;
constexpr uint8_t kEmptyPair[2] = {0x78, 0x01};
constexpr int kMinPairsZone = 1;
constexpr int kMinPairsCommon = 6;
constexpr int kMaxDeviceCode = 31;      // 5 bits of the pair's first byte
// Fixed block of a relay that powers a fire zone.
constexpr uint8_t kZoneDrivenHeader = 0x59;
constexpr uint8_t kZoneDrivenPair[2] = {0x40, 0x05};
constexpr std::size_t kZoneDrivenSize = 26;
}  // namespace relay

// Relay patterns (entry 33).
namespace pattern {
constexpr uint8_t kLastStep = 0x40;  // bit 6 marks the last step
constexpr int kMaxSteps = 16;        // integers 2..17 of the item record
}  // namespace pattern

// Destinations and phones (entry 16).
namespace dest {
constexpr uint8_t kMarker = 4;                // first byte of every destination
constexpr std::size_t kPhoneRecord = 17;
constexpr std::size_t kNumberBytes = 5;       // phone number, GSM prefix, line prefix: 5 each
constexpr std::size_t PhoneNumber = 0, GsmPrefix = 5, LinePrefix = 10, Formats = 15, Options = 16;
constexpr int kMaxDestinations = 8;
}  // namespace dest

// SMS texts (entry 26).
namespace sms {
constexpr int kProfileFirst = 1, kProfileCount = 19;
constexpr int kStringFirst = 20, kStringCount = 60;
constexpr int kSubstringFirst = 80, kSubstringCount = 170;
constexpr int kEndRun = 3;  // three kEnd bytes end the table
}  // namespace sms

// Commands (entry 25).
namespace command {
constexpr std::size_t kMinPassword = 4;  // padded with 0xFF
constexpr uint8_t kPad = 0xFF;
constexpr uint8_t kEnd = 0;
}  // namespace command

// Time-scheduled events (entry 39), followed by the text block.
namespace timed {
constexpr std::size_t kSize = 4;       // day, hour, minute, event position
constexpr uint8_t kTestEventMark = 0x80;
constexpr uint8_t kEventMask = 0x7F;
}  // namespace timed

// Text block.
namespace text {
constexpr uint8_t kLead = 0x01;
constexpr uint8_t kBlock = 0xF1;
constexpr uint8_t kTail = 0xFF;
constexpr std::size_t kMaxSize = 4000;  // both uncompressed and compressed
constexpr std::size_t kStampSize = 6;   // year high, year low, month, day, hour, minute
constexpr uint8_t kZoneDescription = 0x10;  // + zone 0..3
constexpr uint8_t kIntervalState0 = 0x20;   // + interval n, state 0 (0x30 state 1, 0x40 state 2)
constexpr uint8_t kDescriptionFlags = 0xC0;
constexpr uint8_t kDestination = 0xA0;      // + destination 0..7
constexpr uint8_t kPhone = 0xF0;            // + phone 0..15
constexpr uint8_t kEnd = 0xFF;
constexpr std::size_t kMaxName = 255;       // model strings never exceed this
}  // namespace text
}  // namespace vt

// ---------------------------------------------------------------------------------------------
// Events (entry 17)

// Event destination masks are written in the device's destination numbering
// (DeviceDestinationMask).
std::vector<uint8_t> BuildEventsTable(const Configuration& c);
// A model destination mask (bit 7 - i = destination i of `destinations`) in the device's
// numbering (bit 7 - s = the s-th destination of the device's destinations table).
uint8_t DeviceDestinationMask(const Configuration& c, uint8_t mask);
// One 9-byte record -> the values of an event record (integers 1..9); the name stays empty.
std::vector<uint8_t> EncodeEventRecord(const EventRecord& e);
EventRecord DecodeEventRecord(const uint8_t* bytes);
// Record `index` of the events table at `address`.
EventRecord ReadEventRecord(const AreaView& area, uint32_t address, int index);

// ---------------------------------------------------------------------------------------------
// Interval definitions (entry 31)

std::vector<uint8_t> BuildIntervalTable(const Configuration& c);
// Sets `zoneIntervalDef`, matches the device's definitions against `intervalDefs` and appends
// the ones that are new (with a new description each), remapping the zones.
void ParseIntervalTable(const AreaView& area, uint32_t address, Configuration& c);

// ---------------------------------------------------------------------------------------------
// Relays (entry 32; relay 2 directly behind relay 1)

// Relay r (0 or 1) powers a fire zone: some zone has mode bit 0 set and bit 4 equal to r.
bool RelayIsZoneDriven(const Configuration& c, int relay);
// Model event key <-> device event code of a relay pair.
int RelayDeviceCode(int key);
int RelayEventKey(int deviceCode, int group);
std::vector<uint8_t> BuildRelayBlock(const Configuration& c, int relay);
// Both blocks, relay 1 then relay 2.
std::vector<uint8_t> BuildRelayTables(const Configuration& c);
// Reads relay 1 at `address` and relay 2 behind it (zone modes must already be in the model).
void ParseRelayTables(const AreaView& area, uint32_t address, Configuration& c);

// ---------------------------------------------------------------------------------------------
// Relay patterns (entry 33)

std::vector<uint8_t> BuildRelayPatterns(const Configuration& c);
void ParseRelayPatterns(const AreaView& area, uint32_t address, Configuration& c);
// "Вкл. непрерывно", "Меандр 1".."Меандр 5", "Выкл", "Тип N" (cp1251).
std::string RelayPatternName(int position);

// ---------------------------------------------------------------------------------------------
// Destinations and phones (entry 16)

std::vector<uint8_t> BuildDestinationsTable(const Configuration& c);
// Appends the destinations of the table to `c.destinations` (default names, device positions).
void ParseDestinationsTable(const AreaView& area, uint32_t address, Configuration& c);
// Whether a destination reaches the device table (it has at least one phone and is among the
// first eight). The text block and the table number destinations by this order.
bool DestinationIsWritten(const Configuration& c, std::size_t index);

// ---------------------------------------------------------------------------------------------
// SMS texts (entry 26)

std::vector<uint8_t> BuildSmsTable(const Configuration& c);
// Appends to the three SMS lists (they should be empty).
void ParseSmsTable(const AreaView& area, uint32_t address, Configuration& c);

// ---------------------------------------------------------------------------------------------
// Commands (entry 25)

std::vector<uint8_t> BuildCommandsTable(const Configuration& c);
// Overwrites the existing `commands` entries in order.
void ParseCommandsTable(const AreaView& area, uint32_t address, Configuration& c);

// ---------------------------------------------------------------------------------------------
// Time-scheduled events (entry 39) and the text block behind them

std::vector<uint8_t> BuildTimeTable(const Configuration& c);
// Appends to `timeEntries`; returns the address just behind the table's end byte.
uint32_t ParseTimeTable(const AreaView& area, uint32_t address, Configuration& c);

// The moment of programming (local time).
struct ProgrammingTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
};

// Uncompressed content: stamp, name items, end byte.
std::vector<uint8_t> TextBlockContent(const Configuration& c, const ProgrammingTime& t);
// The framed block (0x01, 0xF1, length high, length low, zlib data, 0xFF). When the content or
// its compressed form exceeds 4000 bytes: reports "Ошибка записи установочной информации"
// (caption "Внимание") and returns nothing; programming goes on without the block.
std::optional<std::vector<uint8_t>> BuildTextBlock(const Configuration& c,
                                                   const ProgrammingTime& t, Host& host);
// Applies uncompressed content to the model (stamp and names). False when it is too short to
// hold the stamp. Never reads outside [data, data + size).
bool ApplyTextBlockContent(const uint8_t* data, std::size_t size, Configuration& c);
// Reads the text block(s) starting at `address` (the 0x01 behind the time table). A missing
// block is not an error; a damaged one reports "Ошибка чтения установочной информации"
// (caption "Внимание") and leaves the names as they are; the result is then false. Never throws
// for damage inside the block.
bool ParseTextBlocks(const AreaView& area, uint32_t address, Configuration& c, Host& host);
// Entry 39 as a whole: time table, then the text block(s). False when a text block was damaged.
bool ParseTimeTableAndTextBlocks(const AreaView& area, uint32_t address, Configuration& c,
                                 Host& host);

// Texts of the two text-block messages (UTF-8).
constexpr const char* kTextBlockWriteError = "Ошибка записи установочной информации";
constexpr const char* kTextBlockReadError = "Ошибка чтения установочной информации";
constexpr const char* kTextBlockCaption = "Внимание";

}  // namespace orl
