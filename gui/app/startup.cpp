/*
 * Prepares the window's start around the QApplication: it parses the command line while letting
 * Qt's own options through, checks for a display, holds Qt's messages while the platform plugin
 * starts, switches Qt's and the C library's texts to Russian, reads the font configuration on a
 * thread, and can quit after the first painted frame. GuardPlatformStart must come right before
 * the QApplication constructor and EndPlatformGuard right after it. They share a process-wide
 * message handler and a store of held messages. FirstPaintWatch belongs to the watched window and
 * filters the whole application's events until the first paint.
 */
#include "gui/app/startup.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#if defined(__unix__)
#include <dlfcn.h>
#include <langinfo.h>
#include <unistd.h>
#endif

#ifndef ORLICON_VERSION
// VersionText joins this macro to its neighbours by literal concatenation, so a build that defines
// it must give a string literal.
#define ORLICON_VERSION "3.1"
#endif

namespace startup {

namespace {

// Qt's own command-line options, as QGuiApplication and QApplication take them (with one dash
// or two, and "-name=value" for those with a value).
constexpr std::string_view kQtOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "qwindowicon", "qwindowtitle", "session", "display", "name", "title", "geometry", "icon",
    "visual", "style", "stylesheet"};
constexpr std::string_view kQtFlags[] = {"reverse", "nograb", "dograb", "sync", "widgetcount",
                                         "testability", "qmljsdebugger"};

// The option's name without its dashes and without "=value"; "" when `arg` is no option.
std::string_view optionName(std::string_view arg) {
    // Examples: "--platform=xcb" gives "platform", "-style" gives "style", a lone "-" gives ""
    // (too short), and "--" gives "" once both dashes are removed.
    if (arg.size() < 2 || arg[0] != '-') return {};
    arg.remove_prefix(arg[1] == '-' ? 2 : 1);
    return arg.substr(0, arg.find('='));
}

// A plain linear search; the lists hold a few short names.
bool isIn(std::string_view name, const std::string_view* list, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (list[i] == name) return true;
    return false;
}

bool takesValue(std::string_view name) { return isIn(name, kQtOptionsWithValue, std::size(kQtOptionsWithValue)); }
bool isQtFlag(std::string_view name) { return isIn(name, kQtFlags, std::size(kQtFlags)); }

// --- the platform guard ----------------------------------------------------------------------

QtMessageHandler previousHandler = nullptr;
// While true, guardHandler stores every non-fatal message instead of passing it on.
bool guarding = false;
struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
};
// The store is a function-local static, so it exists from the first call whatever the order of
// static initialisation.
std::vector<HeldMessage>& heldMessages() {
    static std::vector<HeldMessage> held;
    return held;
}

// Outside the guard, messages go to the handler that was installed before; when there was none,
// they are dropped. Inside it, a fatal message prints everything held so far, then the fatal text
// and the three display variables. It ends with _Exit(1), which skips static destructors and
// atexit handlers, so Qt never gets to abort.
void guardHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (!guarding) {
        if (previousHandler) previousHandler(type, context, text);
        return;
    }
    if (type != QtFatalMsg) {
        heldMessages().push_back({type, context.category ? context.category : "", text});
        return;
    }
    // Qt could not start its platform plugin: say so plainly instead of aborting.
    std::string why;
    for (const auto& m : heldMessages()) why += "  " + m.text.toStdString() + "\n";
    why += "  " + text.toStdString() + "\n";
    std::string shown;
    // Each variable is listed even when unset, as "DISPLAY=" with nothing after it, so the reader
    // sees which ones were empty.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (!shown.empty()) shown += ", ";
        shown += std::string(name) + "=" + (value ? value : "");
    }
    std::fprintf(stderr,
                 "orlicon: cannot open the window: Qt's platform plugin could not start (%s).\n"
                 "Qt reported:\n%s",
                 shown.c_str(), why.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

// --- the first paint -------------------------------------------------------------------------

class FirstPaintWatch : public QObject {
public:
    // Parented to the window, so it is deleted with it. The filter sits on the application because
    // paint events reach the window's child widgets, not only the window.
    FirstPaintWatch(QWidget* window, bool printCaption)
        : QObject(window), window_(window), printCaption_(printCaption) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    // It always returns false, so every paint goes ahead. seen_ stops a second paint that is
    // already queued from scheduling a second exit.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint && !seen_ && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == window_) {
            seen_ = true;
            QCoreApplication::instance()->removeEventFilter(this);
            // Once this frame is painted whole: the next turn of the event loop.
            QTimer::singleShot(0, this, [this] {
                // The time is read before anything is printed, so the printing is not counted. It
                // is given in nanoseconds of the steady clock and only means something next to
                // other readings of that clock.
                const auto painted = std::chrono::steady_clock::now().time_since_epoch();
                if (printCaption_ && window_) {
                    const QByteArray caption = window_->windowTitle().toUtf8();
                    std::fwrite(caption.constData(), 1, std::size_t(caption.size()), stdout);
                    std::fputc('\n', stdout);
                }
                // The benchmark's clock reading: when the first frame was done.
                if (qEnvironmentVariable("ORLICON_EXIT_AFTER_FIRST_PAINT") == QLatin1String("timed"))
                    std::printf("painted %lld\n", static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::nanoseconds>(painted).count()));
                std::fflush(stdout);
                // Makes app.exec() in main return 0.
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    QPointer<QWidget> window_;
    bool printCaption_;
    bool seen_ = false;
};

}  // namespace

// Options are looked at in order, so an earlier unknown option wins over a later --help. Qt's
// options are skipped here because QApplication takes them. Example: "-style Fusion a.dat" skips
// "-style" and "Fusion" and sets file to "a.dat". After "--", every argument is a file, and a lone
// "-" is taken as a file name too.
CommandLine ParseCommandLine(int argc, char** argv) {
    CommandLine line;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!optionsEnd && arg == "--") {
            optionsEnd = true;
            continue;
        }
        if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--help" || arg == "-h") return {CommandLine::Action::Help, {}, {}};
            if (arg == "--version") return {CommandLine::Action::Version, {}, {}};
            const std::string_view name = optionName(arg);
            if (takesValue(name)) {
                // "-platform=offscreen" carries its value; "-platform offscreen" takes the next
                // argument, and a missing one is a usage error.
                if (arg.find('=') == std::string_view::npos) {
                    if (i + 1 >= argc) {
                        line.action = CommandLine::Action::UsageError;
                        line.error = "option " + std::string(arg) + " needs a value";
                        return line;
                    }
                    ++i;  // Qt takes the value
                }
                continue;
            }
            if (isQtFlag(name)) continue;
            line.action = CommandLine::Action::UsageError;
            line.error = "unknown option " + std::string(arg);
            return line;
        }
        // A second file name, even the same name again, is a usage error.
        if (!line.file.empty()) {
            line.action = CommandLine::Action::UsageError;
            line.error = "only one settings file can be opened";
            return line;
        }
        line.file = std::string(arg);
    }
    return line;
}

std::string UsageText() {
    return "usage: orlicon [FILE.dat]\n"
           "The configurator window of the KEDR GSM alarm communicator.\n"
           "\n"
           "  FILE.dat     open this settings file at start\n"
           "  -h, --help   this text\n"
           "  --version    the program's version\n"
           "\n"
           "Qt's own options (-platform NAME, -style NAME, ...) are taken as well.\n"
           "Without a display the window cannot open: use orlicon-cli there.\n"
           "exit codes: 0 success; 1 failure (no display, damaged catalogue); 2 usage error\n";
}

std::string VersionText() { return "orlicon " ORLICON_VERSION "\n"; }

// Returns "" whenever the window might still open: a platform chosen through QT_QPA_PLATFORM, a
// -platform or -display option, or a set DISPLAY or WAYLAND_DISPLAY. On other systems it never
// reports.
std::string MissingDisplay(int argc, char** argv) {
#if defined(__unix__) && !defined(__APPLE__) && !defined(__ANDROID__)
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return {};
    for (int i = 1; i < argc; ++i)
        if (optionName(argv[i]) == "platform" || optionName(argv[i]) == "display") return {};
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return {};
    return "orlicon: no display: the window needs an X11 or Wayland display, and neither DISPLAY "
           "nor WAYLAND_DISPLAY is set.\n"
           "Start it in a desktop session (or with ssh -X), or use orlicon-cli without a window.\n";
#else
    (void)argc;
    (void)argv;
    return {};
#endif
}

// The old handler is kept so that messages can go through to it outside the guard and so that it
// can be put back at the end.
void GuardPlatformStart() {
    heldMessages().clear();
    guarding = true;
    previousHandler = qInstallMessageHandler(guardHandler);
}

void EndPlatformGuard() {
    guarding = false;
    // The platform started: Qt's warnings of the start go out as they would have.
    std::vector<HeldMessage> held;
    // After the swap the store is empty for any later guard. The rebuilt context keeps only the
    // category; the file, line and function are null.
    held.swap(heldMessages());
    for (const auto& m : held) {
        const QByteArray category = QByteArray::fromStdString(m.category);
        QMessageLogContext context(nullptr, 0, nullptr, category.isEmpty() ? nullptr : category.constData());
        if (previousHandler) previousHandler(m.type, context, m.text);
        else std::fprintf(stderr, "%s\n", qPrintable(m.text));
    }
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
}

// The translator is parented to the application, which deletes it. When the catalogue is missing,
// Qt's texts stay untranslated and the result is false.
bool LoadQtRussian(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_ru"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

// Russian is detected from the text of strerror(ENOENT). First it tries a Russian messages locale.
// When such a locale exists but its text is not Russian, the second spelling is not tried. Next it
// tries LANGUAGE=ru, only when the codeset is UTF-8. Failing both, the locale and LANGUAGE are put
// back as they were.
bool UseRussianSystemMessages() {
#if defined(__unix__)
    // Russian texts come in UTF-8, where Cyrillic letters begin with 0xD0 or 0xD1.
    const auto russian = [] {
        for (const char* t = std::strerror(ENOENT); *t; ++t)
            if (static_cast<unsigned char>(*t) == 0xD0 || static_cast<unsigned char>(*t) == 0xD1)
                return true;
        return false;
    };
    if (russian()) return true;  // a Russian session already
    const char* current = std::setlocale(LC_MESSAGES, nullptr);
    // A copy is kept because the next setlocale call may overwrite the string it returned.
    const std::string oldLocale = current ? current : "C";
    const char* oldLanguage = std::getenv("LANGUAGE");
    const std::string language = oldLanguage ? oldLanguage : "";

    for (const char* name : {"ru_RU.UTF-8", "ru_RU.utf8"}) {
        if (std::setlocale(LC_MESSAGES, name)) {
            if (russian()) return true;
            break;  // the locale without its message catalogue
        }
    }
    // No Russian locale on this system: the C library still takes its Russian catalogue
    // through LANGUAGE, as long as the messages locale is not the plain "C" one and the texts
    // arrive in UTF-8.
    if (oldLocale == "C" || oldLocale == "POSIX") std::setlocale(LC_MESSAGES, "C.UTF-8");
    else std::setlocale(LC_MESSAGES, oldLocale.c_str());
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) {
        ::setenv("LANGUAGE", "ru", 1);
        if (russian()) return true;
    }
    // Nothing Russian to be had: everything as it was.
    if (oldLanguage) ::setenv("LANGUAGE", language.c_str(), 1);
    else ::unsetenv("LANGUAGE");
    std::setlocale(LC_MESSAGES, oldLocale.c_str());
    return false;
#else
    return false;
#endif
}

FontConfigurationReader::FontConfigurationReader() {
#if defined(__unix__)
    // Qt's library for the screen links fontconfig where it uses it: found among the libraries
    // already loaded, or not at all.
    using Init = int (*)();
    // RTLD_DEFAULT searches only the libraries already loaded and never loads fontconfig. The
    // thread starts only when FcInit is found, and started_ records whether there is a thread to
    // wait for.
    if (auto init = reinterpret_cast<Init>(::dlsym(RTLD_DEFAULT, "FcInit"))) {
        thread_ = std::thread([init] { init(); });
        started_ = true;
    }
#endif
}

void ExitAfterFirstPaint(QWidget* window) { new FirstPaintWatch(window, true); }

// Any non-empty value makes the program exit after the first paint; the value "timed" also prints
// the clock reading.
void ExitAfterFirstPaintIfAsked(QWidget* window) {
    if (!qEnvironmentVariableIsEmpty("ORLICON_EXIT_AFTER_FIRST_PAINT")) ExitAfterFirstPaint(window);
}

}  // namespace startup
