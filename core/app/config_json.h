// Configurations as JSON text: export, import with full validation, and a field-by-field diff.
//
// Every field the settings file keeps appears under the model's own name; text is UTF-8 in the
// JSON and cp1251 in the model. The field list is declared once (config_fields.h) and walked by
// all three operations.
#pragma once

#include <string>
#include <vector>

#include "core/app/model.h"
#include "core/catalogue/catalogue.h"

namespace orl {

// The value of the top-level "format" key this program writes and reads.
constexpr int kJsonFormat = 1;

struct JsonExportOptions {
    // Item-record integers that no field name describes are left out while they are 0 (they
    // are 0 in every configuration the program builds); `complete` writes them all, and the
    // value arrays at their full length.
    bool complete = false;
    int indent = 2;
};

struct JsonError {
    std::string path;    // e.g. "destinations[2].phones[0].phoneNumber"; "" for the whole text
    std::string reason;  // UTF-8
    std::string message() const { return path.empty() ? reason : path + ": " + reason; }
};

// The JSON text of the configuration (UTF-8, ending in a newline). Fails only for a text that
// holds a byte without a character in cp1251 (0x98), which JSON could not carry back.
bool ExportJson(const Configuration& c, std::string& json, JsonError& error,
                const JsonExportOptions& options = {});

// Builds a configuration from JSON text. Keys that are missing keep the values of the default
// configuration built from `catalogue` (a list element's missing keys take the values of a new
// record of that list). Everything a hand-edited file can get wrong is refused with the JSON
// path and the reason: syntax, unknown keys, types, ranges, list lengths, telephone numbers,
// passwords, SMS templates that do not compile, indices that point outside their lists, and any
// configuration the settings file or the device would refuse. On refusal `out` is unchanged.
bool ImportJson(const std::string& json, const Catalogue& catalogue, Configuration& out,
                JsonError& error);

// One difference between two configurations: the JSON path and both values in readable form
// ("—" where one side has no such element).
struct JsonDifference {
    std::string path;
    std::string before;
    std::string after;
    bool operator==(const JsonDifference&) const = default;
};

// Every differing field of `a` and `b`, in field order. Both must be exportable.
bool DiffConfigurations(const Configuration& a, const Configuration& b,
                        std::vector<JsonDifference>& differences, JsonError& error);

}  // namespace orl
