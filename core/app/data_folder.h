// Where the program keeps its files: the catalogue and the folders "Settings", "Capture" and
// "Firmware" beside it.
//
// A portable copy keeps them beside the executable and writes there. An installed program
// cannot write into its own folder: it copies the catalogue once into the user's data folder
// and works from there.
#pragma once

#include <functional>
#include <string>

namespace orl {

struct DataFolder {
    std::string folder;     // where the catalogue and the three folders are ("" on failure)
    std::string catalogue;  // folder + "/VovOduv.ini"
    bool copied = false;    // the catalogue was copied there just now
    std::string error;      // why no usable folder was found (UTF-8)
};

// `programFolder`: the folder of the executable, which holds the shipped catalogue.
// `userFolder`: the user's data folder for this program (the GUI passes its application data
// location, the CLI XdgDataFolder()). The program folder is used when it and its catalogue
// can be written; otherwise `userFolder` is created, the catalogue copied into it unless it is
// there already (a copy the user's program has written to is kept), and used. The folders
// "Settings", "Capture" and "Firmware" are created in the folder chosen when they are missing.
// `writable` tells whether a path may be written (default: the file system's answer for this
// process; tests give their own, as the superuser may write anywhere).
DataFolder ChooseDataFolder(const std::string& programFolder, const std::string& userFolder,
                            const std::function<bool(const std::string&)>& writable = {});

// $XDG_DATA_HOME/orlicon, or ~/.local/share/orlicon when XDG_DATA_HOME is unset or not an
// absolute path; "" when neither it nor HOME is known.
std::string XdgDataFolder();

// The folder of the running executable ("" when it cannot be found).
std::string ExecutableFolder();

}  // namespace orl
