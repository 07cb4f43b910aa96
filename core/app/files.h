// Reading and replacing the program's files safely.
//
// Input files (settings, catalogue, JSON, firmware) must be regular files: a FIFO, a device node
// or a directory is refused at once instead of blocking or reading endless data. A file is
// replaced through a temporary file beside it ("NAME.tmpNNNNNN") and a rename; the temporary file
// is removed when the save fails or the program is ended by SIGINT, SIGTERM or SIGHUP while it
// exists, and a later save of the same file removes temporaries a killed program left behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orl {

// Reads the whole regular file at `path` into `out`. Refuses (false, `reason` in Russian, UTF-8)
// a file that cannot be opened, is not a regular file, or holds more than `maxSize` bytes.
bool ReadRegularFile(const std::string& path, std::size_t maxSize, std::string& out,
                     std::string& reason);

// Why `path` cannot be written as a file (it names an existing directory, FIFO, device node or
// socket, following symbolic links), or "" when it can be.
std::string OutputPathProblem(const std::string& path);

// Replaces the file at `path` (through a symbolic link: the file it points to) by `bytes`.
// Returns "" on success, else the reason (Russian, UTF-8); the old file then stays as it was.
std::string WriteFileAtomically(const std::string& path, const std::string& bytes);

// Whether `name` is a temporary file of `base` as WriteFileAtomically names them:
// base + ".tmp" + 1 to 6 decimal digits.
bool IsTemporaryOf(std::string_view name, std::string_view base);

}  // namespace orl
