// The settings file (".dat"): one configuration model, "Ver 3.1", blocks _block1.._block4.
#pragma once

#include <string>

#include "core/app/messages.h"
#include "core/app/model.h"
#include "core/catalogue/catalogue.h"

namespace orl {

// Writes the model to `path` atomically (temporary file beside it, then rename) and makes the
// path the current fileName. On failure reports an "Ошибка" message naming the file and the
// reason, leaves the model and the old file untouched and returns false.
bool SaveSettingsFile(Configuration& c, const std::string& path, Host& host);

// The bytes SaveSettingsFile would write, without writing them. Returns "" and sets `bytes`,
// or returns why the settings file cannot hold `c` (a text or list too long for its length
// bytes): the refusal SaveSettingsFile would report.
std::string SettingsFileBytes(const Configuration& c, std::string& bytes);

// Replaces the model by the file's content. The file is read into a fresh model; only a file
// that loads completely replaces `c`. Returns false (model unchanged, message reported) for a
// file that cannot be opened, is cut short, holds impossible counts, has a newer version or
// lacks "_block4".
bool LoadSettingsFile(Configuration& c, const std::string& path, const Catalogue& catalogue,
                      Host& host);

}  // namespace orl
