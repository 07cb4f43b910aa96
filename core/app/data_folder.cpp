/*
 * Picks the folder for the program's catalogue and its "Settings", "Capture" and "Firmware"
 * subfolders. ChooseDataFolder uses the executable's folder when it, and any shipped catalogue in
 * it, can be written. Otherwise it creates the user folder, copies the catalogue there once and
 * makes the copy owner-writable. A failure comes back in DataFolder::error with an empty folder.
 * XdgDataFolder and ExecutableFolder give candidate folders on Linux.
 */
#include "core/app/data_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/catalogue/catalogue.h"

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

namespace orl {

namespace fs = std::filesystem;

namespace {

// On Unix this asks access() for this process's real right to write; elsewhere it checks only the
// owner write bit of the permissions.
bool mayWrite(const std::string& p) {
#if defined(__unix__) || defined(__APPLE__)
    return ::access(p.c_str(), W_OK) == 0;
#else
    std::error_code ec;
    auto perms = fs::status(p, ec).permissions();
    return !ec && (perms & fs::perms::owner_write) != fs::perms::none;
#endif
}

void makeFolders(const fs::path& folder) {
    // One error code serves every create_directories call and is never read, so each failure is
    // dropped.
    std::error_code ec;
    for (const char* name : {"Settings", "Capture", "Firmware"})
        fs::create_directories(folder / name, ec);  // a missing folder only limits the dialogs
}

}  // namespace

DataFolder ChooseDataFolder(const std::string& programFolder, const std::string& userFolder,
                            const std::function<bool(const std::string&)>& canWrite) {
    // A given canWrite replaces the file system check entirely; an empty function falls back to
    // mayWrite.
    const auto writable = [&](const fs::path& p) {
        return canWrite ? canWrite(p.string()) : mayWrite(p.string());
    };
    DataFolder result;
    const fs::path program(programFolder);
    const fs::path shipped = program / kCatalogueFileName;
    std::error_code ec;
    // A portable copy: the program's own folder, as long as the program may write there.
    if (!programFolder.empty() && writable(program) &&
        (!fs::exists(shipped, ec) || writable(shipped))) {
        result.folder = program.string();
        result.catalogue = shipped.string();
        makeFolders(program);
        return result;
    }
    if (userFolder.empty()) {
        result.error = "no folder for the program's files: the program's folder " +
                       programFolder + " is read-only and the user's data folder is unknown";
        return result;
    }
    const fs::path user(userFolder);
    fs::create_directories(user, ec);
    if (ec) {
        result.error = "cannot create " + user.string() + ": " + ec.message();
        return result;
    }
    const fs::path copy = user / kCatalogueFileName;
    // An existing copy is kept untouched and copied stays false, so edits already written to it
    // survive.
    if (!fs::exists(copy, ec)) {
        fs::copy_file(shipped, copy, ec);
        if (ec) {
            result.error = "cannot copy " + shipped.string() + " to " + copy.string() + ": " +
                           ec.message();
            return result;
        }
        // The shipped file is read-only; the copy must take the program's writes.
        fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::add, ec);
        result.copied = true;
    }
    result.folder = user.string();
    result.catalogue = copy.string();
    makeFolders(user);
    return result;
}

std::string XdgDataFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // XDG_DATA_HOME counts only when it begins with '/'; a relative value such as "data" falls
    // through to HOME.
    if (xdg && *xdg == '/') return (fs::path(xdg) / "orlicon").string();
    const char* home = std::getenv("HOME");
    if (home && *home) return (fs::path(home) / ".local" / "share" / "orlicon").string();
    return {};
}

std::string ExecutableFolder() {
    std::error_code ec;
    // The path comes from the /proc/self/exe link, so without /proc the result is "".
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return {};
    return exe.parent_path().string();
}

}  // namespace orl
