// Programming the device, without the port: the model becomes the ordered list of EEPROM writes
// that "Загрузить" sends (the write-in-progress byte set, every table, the rewritten address
// table, the write-in-progress byte cleared).
//
// The caller sends the writes in order with WriteMemory and stops at the first failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/app/messages.h"
#include "core/app/model.h"
#include "core/device/memory_map.h"

namespace orl {

// One pending write.
struct PlannedWrite {
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
    bool operator==(const PlannedWrite&) const = default;
};

// The write queue with its two counters: writeTop (highest end address queued so far, the
// running end behind which programming places its tables) and writeTotal (sum of lengths).
struct WriteQueue {
    std::vector<PlannedWrite> writes;
    uint32_t writeTop = 0;
    uint32_t writeTotal = 0;
};

// Queues one block. k counts table entries from 1 (0 = no table): with no address (0) the
// block goes to entry k - 1 of `table`; with an address and k >= 1 the entry is set to it.
void QueueWrite(WriteQueue& queue, AddressTable& table, int k, uint32_t address,
                std::vector<uint8_t> bytes);
// Sorts by address (stable) and joins blocks that touch; overlapping blocks stay apart.
void MergeWrites(WriteQueue& queue);
// Empties the list; the counters are the caller's to reset.
void ClearWrites(WriteQueue& queue);

// Local date and time of the programming (stored in the text block and the stamp).
struct ProgrammingMoment {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0;
};

struct ProgrammingPlan {
    bool ok = false;
    // In sending order: [0] the write-in-progress byte 1 at A - 1 (sent on its own, before the
    // progress bar range is set); then the merged tables; then the 86 bytes of the new address
    // table at A; last the byte 0 at A - 1.
    std::vector<PlannedWrite> writes;
    // Progress range: the lengths of every write after the first.
    uint32_t writeTotal = 0;
    // The address table as rewritten (programming-placed entries and entry 40 updated).
    AddressTable addressTable;
    // "%.2d.%.2d.%.2d %.2d:%.2d" of the moment (day, month, four-digit year, hour, minute).
    std::string programmedStamp;
    // The names and time did not compress into 4000 bytes: the text block was left out (the
    // warning "Ошибка записи установочной информации" has been reported).
    bool textBlockLeftOut = false;
};

// Builds the plan. Refusals are reported through `host` and give ok = false with no writes:
// an SMS text that does not compile (200 or more characters), a table that would reach beyond
// 0x8000 ("Переполнение памяти"), an address table address of 0. The model is not changed.
ProgrammingPlan PlanProgramming(const Configuration& model, const AddressTable& table,
                                uint16_t addressTableAddress, const ProgrammingMoment& moment,
                                const RemoteProgrammingValues& remote, Host& host);

// Checks every SMS text of the model; reports the first that does not compile, naming it.
// true = all compile.
bool CheckSmsTexts(const Configuration& model, Host& host);

}  // namespace orl
