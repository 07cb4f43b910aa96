// Catalogue benchmark: building a new configuration (every reader of the catalogue) from the
// shipped catalogue, and from the same catalogue padded with blank lines up to the largest size
// accepted. Blank lines are not counted by the checksum, so the padded file is a valid catalogue
// that must cost time and memory in proportion to its size, and be read once per operation.
//
//   bench_catalogue [--rounds N (default 5)]
//
// Each case runs in a child process of its own, so its peak memory is its own. Printed: the
// median time of a new configuration, the child's peak memory above the plain case, and the
// ratios padded / plain. Targets: extra memory at most 4 bytes per byte of file; time at most
// 50 ms per MB of padding.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "core/app/configuration.h"
#include "core/catalogue/catalogue.h"
#include "core/catalogue/profile.h"
#include "tests/support/temp_dir.h"

using namespace orl;

namespace {

struct Result {
    double ms = 0;     // median time of one new configuration
    long peakKb = 0;   // peak resident memory of the child
};

// Runs `rounds` new configurations from `path` in a child; the result comes back through a pipe.
Result measure(const std::string& path, int rounds) {
    int fds[2];
    if (::pipe(fds) != 0) std::exit(1);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::vector<double> times;
        for (int r = 0; r < rounds; ++r) {
            const auto start = std::chrono::steady_clock::now();
            Catalogue catalogue(path);  // a fresh start: the file is read in every round
            Configuration c;
            NewConfiguration(c, catalogue);
            times.push_back(std::chrono::duration<double, std::milli>(
                                std::chrono::steady_clock::now() - start)
                                .count());
        }
        std::sort(times.begin(), times.end());
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        Result res{times[times.size() / 2], usage.ru_maxrss};
        if (::write(fds[1], &res, sizeof res) != static_cast<ssize_t>(sizeof res)) ::_exit(1);
        ::_exit(0);
    }
    ::close(fds[1]);
    Result res;
    if (::read(fds[0], &res, sizeof res) != static_cast<ssize_t>(sizeof res)) std::exit(1);
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
    return res;
}

void age(const std::string& path) {
    const time_t then = ::time(nullptr) - 3600;
    const utimbuf times{then, then};
    ::utime(path.c_str(), &times);
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: bench_catalogue [--rounds N]\n");
            return 2;
        }
    }
    std::ifstream in(std::string(ORLICON_SOURCE_DIR) + "/data/VovOduv.ini", std::ios::binary);
    const std::string shipped((std::istreambuf_iterator<char>(in)), {});
    test::TempDir dir;
    const std::string plain = dir.write("plain.ini", shipped);
    std::string padded = shipped;
    const std::size_t padding = kMaxProfileFileSize - shipped.size();
    padded.insert(shipped.find("[SmsString]"), std::string(padding, '\n'));
    const std::string big = dir.write("padded.ini", padded);
    age(plain);
    age(big);

    const Result a = measure(plain, rounds);
    const Result b = measure(big, rounds);
    const double mb = double(padding) / (1 << 20);
    const double extraBytes = double(b.peakKb - a.peakKb) * 1024.0;
    const double memRatio = extraBytes / double(padded.size());
    const double msPerMb = (b.ms - a.ms) / mb;
    std::printf("plain catalogue   %8zu bytes  %8.2f ms  peak %6ld KB\n", shipped.size(), a.ms,
                a.peakKb);
    std::printf("padded catalogue  %8zu bytes  %8.2f ms  peak %6ld KB\n", padded.size(), b.ms,
                b.peakKb);
    std::printf("time ratio padded/plain %.1f; %.1f ms per MB of padding (target <= 50)\n",
                b.ms / a.ms, msPerMb);
    std::printf("extra memory %.2f bytes per byte of file (target <= 4)\n", memRatio);
    return memRatio <= 4.0 && msPerMb <= 50.0 ? 0 : 1;
}
