// Start-up of the configurator window: the real program `orlicon`, started as a process until
// its window is painted for the first time and it quits, against a bare Qt main window with
// the same eleven (empty) tabs, started the same way by this program itself. Prints the median
// of each over several rounds and their ratio (target: at most 1.3): the time from the start
// of the process to the end of its first frame (what the user waits for), and beside it the
// time to the end of the process (the closing included).
//
//   bench_startup [--rounds N] [--each] [--platform NAME] [--program PATH]
//
// The platform is "offscreen" unless another is named (--platform xcb with a display).
#include <QApplication>
#include <QMainWindow>
#include <QTabWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/app/data_folder.h"
#include "gui/app/startup.h"

extern char** environ;

namespace {

int bareWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    auto* pages = new QTabWidget(&window);
    for (const char* caption : {"Общие", "Адресаты", "Шлейфы", "Реле", "События", "Отчёты",
                                "Пользователи", "Голос. сообщения", "Индикация", "Управление",
                                "Программирование"})
        pages->addTab(new QWidget, QString::fromUtf8(caption));
    window.setCentralWidget(pages);
    window.resize(768, 479);
    window.show();
    startup::ExitAfterFirstPaint(&window);
    return app.exec();
}

struct Run {
    double ms = 0;       // start to the end of the process
    double paintMs = 0;  // start to the end of the first frame
    bool ok = false;
    std::string out;
};

// Starts `args` and waits for it; the wall time from the start to the end of the process.
Run runOnce(const std::vector<std::string>& args) {
    Run r;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        std::fprintf(stderr, "bench_startup: cannot start %s: %s\n", argv[0], std::strerror(spawned));
        return r;
    }
    char buffer[512];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) r.out.append(buffer, std::size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // "painted NS": the child's steady clock (the same clock as ours) at its first frame.
    const std::size_t at = r.out.find("painted ");
    if (at == std::string::npos) {
        r.ok = false;
        return r;
    }
    const long long painted = std::atoll(r.out.c_str() + at + 8);
    r.paintMs = (painted - std::chrono::duration_cast<std::chrono::nanoseconds>(
                               start.time_since_epoch()).count()) / 1e6;
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--bare-window") == 0) return bareWindow(argc, argv);

    int rounds = 11;
    bool each = false;
    std::string platform = "offscreen";
    const std::string here = orl::ExecutableFolder();
    std::string program = here + "/orlicon";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--each") each = true;
        else if (a == "--platform" && i + 1 < argc) platform = argv[++i];
        else if (a == "--program" && i + 1 < argc) program = argv[++i];
        else {
            std::fprintf(stderr, "usage: bench_startup [--rounds N] [--each] [--platform NAME] [--program PATH]\n");
            return 2;
        }
    }
    if (!platform.empty()) ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    ::setenv("ORLICON_EXIT_AFTER_FIRST_PAINT", "timed", 1);
    const std::string self = here + "/bench_startup";
    const std::vector<std::string> bare{self, "--bare-window"};
    const std::vector<std::string> real{program};

    // One start of each that is not counted: the libraries and fonts come into the cache.
    const Run first = runOnce(real);
    if (!first.ok || first.out.empty()) {
        std::fprintf(stderr, "bench_startup: %s did not start and paint its window\n", program.c_str());
        return 1;
    }
    if (!runOnce(bare).ok) {
        std::fprintf(stderr, "bench_startup: the bare window did not start\n");
        return 1;
    }
    std::vector<double> bareMs, realMs, barePaint, realPaint;
    for (int i = 0; i < rounds; ++i) {
        // Alternating which goes first, so that neither always follows the other.
        Run a, b;
        if (i % 2) {
            b = runOnce(real);
            a = runOnce(bare);
        } else {
            a = runOnce(bare);
            b = runOnce(real);
        }
        if (!a.ok || !b.ok) {
            std::fprintf(stderr, "bench_startup: round %d failed\n", i + 1);
            return 1;
        }
        bareMs.push_back(a.ms);
        realMs.push_back(b.ms);
        barePaint.push_back(a.paintMs);
        realPaint.push_back(b.paintMs);
        if (each)
            std::printf("round %2d: first paint orlicon %7.1f ms, bare %7.1f ms; process end orlicon %7.1f ms, bare %7.1f ms\n",
                        i + 1, b.paintMs, a.paintMs, b.ms, a.ms);
    }
    const auto line = [](const char* what, const std::vector<double>& v) {
        std::printf("  %-12s %7.1f ms (%.1f ... %.1f)\n", what, median(v),
                    *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
    };
    std::printf("start-up (%s), median of %d rounds\n",
                platform.empty() ? "platform from the environment" : platform.c_str(), rounds);
    std::printf("to the first paint:\n");
    line("orlicon", realPaint);
    line("bare window", barePaint);
    std::printf("to the end of the process:\n");
    line("orlicon", realMs);
    line("bare window", bareMs);
    const double ratio = median(realPaint) / median(barePaint);
    std::printf("ratio to the first paint %.2f (target <= 1.30: %s); to the end of the process %.2f\n",
                ratio, ratio <= 1.3 ? "met" : "not met", median(realMs) / median(bareMs));
    return 0;
}
