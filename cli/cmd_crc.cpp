// orlicon-cli crc [--check | --update] FILE
//
// Prints the checksum of a catalogue file in decimal. --check compares it with the stored $CRC:
// exit 0 when they agree, else the failure message and exit 1. --update stores the checksum in
// [$CRC] $CRC (for a catalogue edited by hand) and prints it.
#include <iostream>

#include "cli/common.h"
#include "core/catalogue/catalogue.h"
#include "core/catalogue/profile.h"

namespace orl::cli {

int cmdCrc(Args& args) {
    bool check = takeFlag(args, "--check");
    bool update = takeFlag(args, "--update");
    if (check && update) throw UsageError("crc: --check and --update exclude each other");
    for (const auto& a : args.rest)
        if (a.size() > 1 && a[0] == '-') throw UsageError("crc: unknown option " + a);
    if (args.rest.empty()) throw UsageError("crc: FILE is missing");
    if (args.rest.size() > 1) throw UsageError("crc: only one FILE may be given");

    Catalogue catalogue(args.rest[0]);
    if (check) {
        StderrHost host;
        return catalogue.check(host) ? kOk : kFailure;
    }
    std::string bytes, reason;
    if (!readFileBytes(args.rest[0], bytes, &reason)) {
        std::cerr << "orlicon-cli: cannot open " << args.rest[0] << ": " << reason << "\n";
        return kFailure;
    }
    std::string why;
    if (update && !catalogue.refreshChecksum(&why)) {
        std::cerr << "orlicon-cli: cannot store the checksum in " << args.rest[0] << ": " << why
                  << "\n";
        return kFailure;
    }
    std::cout << catalogue.computeChecksum() << "\n";
    return kOk;
}

}  // namespace orl::cli
