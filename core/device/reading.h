// Reading the device, without the port: the configuration area as read from the device becomes
// the configuration model, table by table in the fixed order.
//
// Everything the device sends is untrusted: every table is bounds-checked against the area; a
// table outside it fails the reading with "адрес при операции чтения отрицательный" (caption
// "Неисправимая ошибка"). A failed reading leaves the model as it was; the caller then replaces
// it by the default configuration.
#pragma once

#include <cstdint>
#include <vector>

#include "core/app/messages.h"
#include "core/app/model.h"
#include "core/catalogue/catalogue.h"
#include "core/device/memory_map.h"

namespace orl {

struct ReadingResult {
    bool ok = false;
    // General table bytes 20 and 21 for the fields "VGR" and "VGT"; the
    // hidden pair keeps its defaults.
    RemoteProgrammingValues remote;
    // The text block could not be inflated ("Ошибка чтения установочной информации" reported);
    // names stay at their defaults.
    bool textBlockFailed = false;
};

// Converts the area (`area` = the bytes from E[1] up to E[40]) into `model`, which starts as the
// current model (the lists that reading replaces are cleared first, the rest - interval
// definitions, command counts, code definitions - is kept and used). On success the model gets
// fileName "Read", the address table and its address. On failure (reported through `host`)
// `model` is left untouched.
ReadingResult ConvertReading(Configuration& model, const AddressTable& table,
                             uint16_t addressTableAddress, const std::vector<uint8_t>& area,
                             const Catalogue& catalogue, Host& host);

}  // namespace orl
