// libFuzzer entry: the catalogue file "VovOduv.ini" over arbitrary bytes: the checksum in both
// modes, every reader (through a new configuration and on their own), the profile parser, and
// the writers.
//
// Properties: the profile text is kept byte for byte; a catalogue whose checksum the program has
// just refreshed passes the check; a key the program writes reads back as written and the
// catalogue then still passes the check.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/app/configuration.h"
#include "core/catalogue/catalogue.h"
#include "core/catalogue/profile.h"
#include "fuzz/support/fuzz_support.h"

using namespace orl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ProfileFile parsed = ProfileFile::fromText(text);
    fuzz::require(parsed.text() == text, "the profile text is not kept as it was");

    const std::string path = fuzz::scratchPath("VovOduv.ini");
    fuzz::writeFile(path, data, size);
    const Catalogue cat(path);
    SilentHost host;
    const uint16_t sum = cat.computeChecksum();
    const bool matched = cat.check(host);
    (void)sum;
    (void)matched;

    // Every reader, in the order of a new configuration (which also erases section "0" and
    // refreshes $CRC), then the ones a new configuration leaves out.
    Configuration c;
    NewConfiguration(c, cat);
    (void)cat.commonEventCount();
    for (int n = 0; n < 32; n += 7) (void)cat.eventName(n);
    for (int k = 0; k < 50; k += 7) (void)cat.readProfileNumbers(k);
    std::vector<EventRecord> events;
    for (int n = 1; n <= 3; ++n) cat.commonEvent(n, events, true);

    if (cat.refreshChecksum()) {
        fuzz::require(cat.check(host), "a refreshed checksum does not pass its own check");
        Catalogue::ProfileNumbers numbers{"+79001112233", "*102#", ""};
        if (cat.writeProfile(0, "", numbers)) {
            const auto back = cat.readProfileNumbers(0);
            fuzz::require(back.servNum == numbers.servNum && back.outNum == numbers.outNum,
                          "written profile numbers read back differently");
            fuzz::require(cat.check(host), "the catalogue fails its check after a write");
        }
    }
    return 0;
}
