#include "core/app/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <random>

namespace orl {

namespace {

std::string errnoText(int err) { return std::strerror(err); }

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "это папка, а не файл";
    if (S_ISFIFO(mode)) return "это канал (FIFO), а не обычный файл";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "это устройство, а не обычный файл";
    if (S_ISSOCK(mode)) return "это сокет, а не обычный файл";
    return "это не обычный файл";
}

// --- the temporary file of a running save, removed when a signal ends the program ----------

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof kCleanupSignals / sizeof kCleanupSignals[0];

char gTempPath[4096];
volatile sig_atomic_t gTempActive = 0;
struct sigaction gPrevious[kSignalCount];

void onCleanupSignal(int sig, siginfo_t* info, void* context) {
    int i = 0;
    while (i < kSignalCount && kCleanupSignals[i] != sig) ++i;
    if (i == kSignalCount) return;
    const struct sigaction& prev = gPrevious[i];
    if (prev.sa_flags & SA_SIGINFO) {
        // The program handles the signal itself and goes on: the save goes on too.
        if (prev.sa_sigaction) prev.sa_sigaction(sig, info, context);
        return;
    }
    if (prev.sa_handler == SIG_IGN) return;
    if (prev.sa_handler != SIG_DFL) {
        prev.sa_handler(sig);
        return;
    }
    // The signal ends the program: take the temporary file along, then end as the signal would.
    if (gTempActive) ::unlink(gTempPath);
    gTempActive = 0;
    ::sigaction(sig, &prev, nullptr);
    ::raise(sig);
}

sigset_t cleanupSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kCleanupSignals) sigaddset(&set, s);
    return set;
}

// Installs the handlers for the life of one save and restores the previous ones afterwards.
class TempGuard {
public:
    TempGuard() {
        gTempActive = 0;
        struct sigaction sa {};
        sa.sa_sigaction = onCleanupSignal;
        sa.sa_flags = SA_SIGINFO;
        sa.sa_mask = cleanupSignals();
        // The previous handlers are recorded before ours can run.
        const sigset_t all = cleanupSignals();
        sigset_t old;
        ::pthread_sigmask(SIG_BLOCK, &all, &old);
        for (int i = 0; i < kSignalCount; ++i) ::sigaction(kCleanupSignals[i], &sa, &gPrevious[i]);
        installed_ = true;
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    // Creates the temporary file and makes it the one to remove, with the signals held back in
    // between: a signal can never find a file that it does not know of.
    int create(const std::string& temp) {
        const sigset_t set = cleanupSignals();
        sigset_t old;
        ::pthread_sigmask(SIG_BLOCK, &set, &old);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const int err = errno;
        if (fd >= 0 && temp.size() < sizeof gTempPath) {  // a longer path: saved, not cleaned up
            std::memcpy(gTempPath, temp.c_str(), temp.size() + 1);
            gTempActive = 1;
        }
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
        errno = err;
        return fd;
    }
    // The temporary file is gone (renamed or removed).
    void release() { gTempActive = 0; }
    ~TempGuard() {
        if (!installed_) return;
        const sigset_t all = cleanupSignals();
        sigset_t old;
        ::pthread_sigmask(SIG_BLOCK, &all, &old);
        gTempActive = 0;
        for (int i = 0; i < kSignalCount; ++i) ::sigaction(kCleanupSignals[i], &gPrevious[i], nullptr);
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    TempGuard(const TempGuard&) = delete;
    TempGuard& operator=(const TempGuard&) = delete;

private:
    bool installed_ = false;
};

// Removes the temporary files of `target` that no running save holds: a save keeps its
// temporary file locked, and a fresh one (younger than two seconds) is left alone in case its
// save has not locked it yet.
void removeStaleTemporaries(const std::string& target) {
    namespace fs = std::filesystem;
    const fs::path p(target);
    const std::string dir = p.has_parent_path() ? p.parent_path().string() : ".";
    const std::string base = p.filename().string();
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    const std::time_t now = std::time(nullptr);
    while (const dirent* e = ::readdir(d)) {
        if (!IsTemporaryOf(e->d_name, base)) continue;
        const std::string path = dir + "/" + e->d_name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime >= 2 &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(d);
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool ReadRegularFile(const std::string& path, std::size_t maxSize, std::string& out,
                     std::string& reason) {
    out.clear();
    // Not blocking: opening a FIFO for reading would otherwise wait for a writer forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = errnoText(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        reason = errnoText(errno);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = kindOf(st.st_mode);
        ::close(fd);
        return false;
    }
    if (static_cast<std::uintmax_t>(st.st_size) > maxSize) {
        reason = "файл слишком большой (" + std::to_string(st.st_size) + " байт, допускается не больше " +
                 std::to_string(maxSize) + ")";
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            reason = errnoText(errno);
            ::close(fd);
            out.clear();
            return false;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        if (out.size() > maxSize) {  // the file grew while it was read
            reason = "файл слишком большой (допускается не больше " + std::to_string(maxSize) +
                     " байт)";
            ::close(fd);
            out.clear();
            return false;
        }
    }
    ::close(fd);
    return true;
}

std::string OutputPathProblem(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return {};  // a new file (or the directory will tell)
    return S_ISREG(st.st_mode) ? std::string() : kindOf(st.st_mode);
}

bool IsTemporaryOf(std::string_view name, std::string_view base) {
    constexpr std::string_view kTmp = ".tmp";
    if (name.size() <= base.size() + kTmp.size() || name.substr(0, base.size()) != base ||
        name.substr(base.size(), kTmp.size()) != kTmp)
        return false;
    const std::string_view digits = name.substr(base.size() + kTmp.size());
    if (digits.size() > 6) return false;
    for (char ch : digits)
        if (ch < '0' || ch > '9') return false;
    return true;
}

std::string WriteFileAtomically(const std::string& path, const std::string& bytes) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Saving through a symbolic link replaces the file it points to, not the link.
    std::string target = path;
    if (fs::is_symlink(path, ec)) {
        fs::path resolved = fs::weakly_canonical(path, ec);
        if (ec) return ec.message();
        target = resolved.string();
    }
    if (std::string problem = OutputPathProblem(target); !problem.empty()) return problem;

    // One save at a time: the signal handlers know one temporary file.
    static std::mutex saving;
    std::lock_guard<std::mutex> lock(saving);
    removeStaleTemporaries(target);

    std::random_device rd;
    std::string temp;
    int fd = -1;
    TempGuard guard;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%06u", static_cast<unsigned>(rd() % 1000000));
        temp = target + ".tmp" + digits;
        fd = guard.create(temp);
        if (fd < 0 && errno != EEXIST) return errnoText(errno);
    }
    if (fd < 0) return errnoText(EEXIST);
    ::flock(fd, LOCK_EX | LOCK_NB);  // marks the temporary file as in use

    bool ok = writeAll(fd, bytes);
    int err = ok ? 0 : errno;
    if (ok && ::fsync(fd) != 0) { ok = false; err = errno; }
    // A file that is replaced keeps its permissions.
    struct stat old;
    if (ok && ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) { ok = false; err = errno; }
    if (!ok) ::unlink(temp.c_str());
    guard.release();
    ::close(fd);
    return ok ? std::string() : errnoText(err ? err : EIO);
}

}  // namespace orl
