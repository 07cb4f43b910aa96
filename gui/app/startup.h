// Start-up of the window program before and around the main window: the command line, the
// check for a display, Qt's own Russian texts and the C library's Russian error texts.
#pragma once

#include <string>
#include <thread>

class QCoreApplication;
class QWidget;

namespace startup {

struct CommandLine {
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::Run;
    std::string file;   // the settings file to open at start ("" for none)
    std::string error;  // why the command line was refused (UsageError)
};

// Reads the command line before the application object exists, so that --help and --version
// work without a display. Qt's own options (-platform NAME, -style NAME, ...) are let through
// for Qt; any other option is refused. At most one file.
CommandLine ParseCommandLine(int argc, char** argv);
std::string UsageText();
std::string VersionText();

// Why no window can be opened, judged before Qt tries: on a desktop system without an X11 or
// Wayland display and with no platform or display chosen (QT_QPA_PLATFORM, -platform, -display).
// "" when a window may be tried.
std::string MissingDisplay(int argc, char** argv);

// While the application object is being made: Qt ends the process with an abort when its
// platform plugin cannot start. The guard turns that into a clear message and exit code 1, and
// holds back Qt's own warnings until it is known whether they matter.
void GuardPlatformStart();
void EndPlatformGuard();

// Installs Qt's own Russian texts (buttons, file dialogs, context menus of text fields) from
// Qt's translations folder. false when they are not installed; the window then speaks Qt's
// English in those places.
bool LoadQtRussian(QCoreApplication& app);

// The C library's error texts ("Permission denied" ...) in Russian where it has them: the
// messages locale ru_RU.UTF-8 when the system has it, else the Russian message catalogue under
// the current UTF-8 locale. false (nothing changed) when neither is available.
bool UseRussianSystemMessages();

// The system's font configuration (fontconfig's: some sixty XML files on a Debian desktop) read
// on a second thread while Qt starts, instead of on the main thread when the window lays out its
// first text: several milliseconds off the start wherever there is a second core. Where Qt does
// not use fontconfig, nothing is started. Call wait() before the first window is made (the
// destructor waits too); until then Qt may start on the configuration itself, which fontconfig
// allows (the second reading is thrown away).
class FontConfigurationReader {
public:
    FontConfigurationReader();
    ~FontConfigurationReader() { wait(); }
    FontConfigurationReader(const FontConfigurationReader&) = delete;
    FontConfigurationReader& operator=(const FontConfigurationReader&) = delete;
    void wait() {
        if (thread_.joinable()) thread_.join();
    }
    bool started() const { return started_; }

private:
    std::thread thread_;
    bool started_ = false;
};

// For the start-up benchmark and the process tests: when ORLICON_EXIT_AFTER_FIRST_PAINT is set,
// the program prints the caption of `window` on stdout once the window has been painted for the
// first time, and ends with exit code 0. Set to "timed", it also prints "painted NS", the
// steady clock's reading in nanoseconds when the first frame was done.
void ExitAfterFirstPaintIfAsked(QWidget* window);
// The same unconditionally (the benchmark's bare window uses it).
void ExitAfterFirstPaint(QWidget* window);

}  // namespace startup
