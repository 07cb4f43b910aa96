// libFuzzer entry: the firmware readers and the bootloader's answer decoder over arbitrary bytes.
//
// The first byte picks the reader (even: Intel HEX, odd: the packed container); the rest is the
// file. A file that is read must give a consistent image; nothing may read outside its input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/tools/boot_frame.h"
#include "core/tools/firmware_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::vector<uint8_t> file(data + 1, data + size);
    orl::firmware::Image image;
    orl::firmware::Refusal why;
    bool ok;
    if (data[0] % 2 == 0) ok = orl::firmware::HexReader().read(file, image, why);
    else ok = orl::firmware::HwrReader().read(file, image, why);
    if (ok) {
        image.storeCrc();
        if (image.loaded > 0 && (image.lowest > image.highest || image.highest >= 0x8000)) std::abort();
    } else if (why.text.empty()) {
        std::abort();  // every refusal says why
    }
    orl::boot::Decoder decoder(orl::boot::kDeviceStart);
    orl::boot::Frame frame;
    for (uint8_t b : file) decoder.feed(b, frame);
    return 0;
}
