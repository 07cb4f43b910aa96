// The window program `orlicon` run as a process: its command line, a start without a display
// or with a platform that cannot start, a start with a missing or damaged catalogue, and a
// settings file named on the command line.
//
// The runs that could open a window set ORLICON_EXIT_AFTER_FIRST_PAINT: a window that does
// come up prints its caption and ends the program, so a start that should have stopped before
// any window shows as exit code 0 and a caption instead of hanging.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include "core/app/configuration.h"
#include "core/app/messages.h"
#include "core/app/settings_file.h"
#include "core/catalogue/catalogue.h"

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

QString binDir() { return qEnvironmentVariable("ORLICON_BIN_DIR", QStringLiteral(ORLICON_BIN_DIR)); }

struct Outcome {
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QString out, err;
};

// The environment of a run: the user's data folder in `home`, and the display variables as
// given ("" removes one).
QProcessEnvironment environment(const QString& home, const QString& platform,
                                const QString& display = QString()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
    if (!platform.isEmpty()) env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    if (!display.isEmpty()) env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    env.insert(QStringLiteral("ORLICON_EXIT_AFTER_FIRST_PAINT"), QStringLiteral("1"));
    return env;
}

Outcome run(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Outcome o;
    if (!p.waitForStarted(10000)) return o;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        return o;
    }
    o.status = p.exitStatus();
    o.code = p.exitCode();
    o.out = QString::fromUtf8(p.readAllStandardOutput());
    o.err = QString::fromUtf8(p.readAllStandardError());
    return o;
}

// A copy of the program in `folder` (a hard link where the file system allows it), so that it
// looks for its catalogue there.
bool placeProgram(const QString& folder) {
    const QString source = binDir() + QStringLiteral("/orlicon");
    const QString target = QDir(folder).filePath(QStringLiteral("orlicon"));
    if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    return QFile::copy(source, target) &&
           QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace

class CommandLineTest : public QObject {
    Q_OBJECT
    QTemporaryDir home;
    QString program() const { return binDir() + QStringLiteral("/orlicon"); }

private slots:
    void initTestCase() {
        QVERIFY(home.isValid());
        if (!QFileInfo::exists(program())) QSKIP("orlicon is not built");
    }

    // --help and --version answer on stdout with exit code 0, without a display.
    void helpAndVersion() {
        const QProcessEnvironment env = environment(home.path(), QString());
        Outcome o = run(program(), {QStringLiteral("--help")}, env);
        QCOMPARE(o.status, QProcess::NormalExit);
        QCOMPARE(o.code, 0);
        QVERIFY2(o.out.startsWith(QStringLiteral("usage: orlicon [FILE.dat]")), qPrintable(o.out));
        QVERIFY(o.out.contains(QStringLiteral("--version")));
        QVERIFY(o.err.isEmpty());

        o = run(program(), {QStringLiteral("--version")}, env);
        QCOMPARE(o.code, 0);
        QCOMPARE(o.out, QStringLiteral("orlicon 3.1\n"));
    }

    void usageErrors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("said");
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--frobnicate")} << QStringLiteral("unknown option --frobnicate");
        QTest::newRow("two files") << QStringList{QStringLiteral("a.dat"), QStringLiteral("b.dat")} << QStringLiteral("only one settings file");
        QTest::newRow("Qt option without its value") << QStringList{QStringLiteral("-platform")} << QStringLiteral("needs a value");
    }
    void usageErrors() {
        QFETCH(QStringList, args);
        QFETCH(QString, said);
        const Outcome o = run(program(), args, environment(home.path(), QStringLiteral("offscreen")));
        QCOMPARE(o.status, QProcess::NormalExit);
        QCOMPARE(o.code, 2);
        QVERIFY2(o.err.contains(said), qPrintable(o.err));
        QVERIFY(o.out.isEmpty());
    }

    // No display at all, and a display or platform that Qt cannot start: a plain message and
    // exit code 1, never Qt's abort.
    void withoutADisplay_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("said");
        const QString failed = QStringLiteral("platform plugin could not start");
        QTest::newRow("nothing set") << QString() << QString() << QStringList() << QStringLiteral("orlicon: no display");
        QTest::newRow("unknown platform") << QStringLiteral("no-such-platform") << QString() << QStringList() << failed;
        QTest::newRow("unreachable X display") << QString() << QStringLiteral(":97") << QStringList() << failed;
        QTest::newRow("unreachable -display") << QString() << QString()
                                              << QStringList{QStringLiteral("-display"), QStringLiteral(":97")} << failed;
    }
    void withoutADisplay() {
        QFETCH(QString, platform);
        QFETCH(QString, display);
        QFETCH(QStringList, args);
        QFETCH(QString, said);
        const Outcome o = run(program(), args, environment(home.path(), platform, display));
        QCOMPARE(o.status, QProcess::NormalExit);
        QCOMPARE(o.code, 1);
        QVERIFY2(o.err.contains(said), qPrintable(o.err));
        QVERIFY(o.out.isEmpty());  // no window came up
    }

    // A missing or damaged catalogue: the catalogue's message (on stderr offscreen, where no one
    // could answer a box), exit code 1, and no window.
    void brokenCatalogue_data() {
        QTest::addColumn<QString>("catalogue");  // "" = none
        QTest::addColumn<QString>("caption");
        QTest::newRow("missing") << QString() << u("Ошибка Crc: 1: ");
        QTest::newRow("damaged") << QStringLiteral("damaged") << u("Ошибка Crc: ");
    }
    void brokenCatalogue() {
        QFETCH(QString, catalogue);
        QFETCH(QString, caption);
        QTemporaryDir folder;
        QVERIFY(placeProgram(folder.path()));
        if (!catalogue.isEmpty()) {
            QFile source(QStringLiteral(ORLICON_SOURCE_DIR "/data/VovOduv.ini"));
            QVERIFY(source.open(QIODevice::ReadOnly));
            QByteArray text = source.readAll();
            const qsizetype at = text.indexOf("Name1=");
            QVERIFY(at > 0);
            text[at + 6] = text[at + 6] == 'X' ? 'Y' : 'X';  // one visible character changed
            QFile damaged(folder.filePath(QStringLiteral("VovOduv.ini")));
            QVERIFY(damaged.open(QIODevice::WriteOnly));
            damaged.write(text);
        }
        const Outcome o = run(folder.filePath(QStringLiteral("orlicon")), {},
                              environment(home.path(), QStringLiteral("offscreen")));
        QCOMPARE(o.status, QProcess::NormalExit);
        QCOMPARE(o.code, 1);
        QVERIFY2(o.err.contains(caption), qPrintable(o.err));
        QVERIFY2(o.err.contains(u("Конфигурационный файл нарушен")), qPrintable(o.err));
        QVERIFY2(o.out.isEmpty(), qPrintable(o.out));  // no window was painted
    }

    // A settings file on the command line is open when the window first shows; one that cannot
    // be read is reported and the window starts with the default configuration.
    void opensTheFileGiven() {
        QTemporaryDir folder;
        orl::Catalogue catalogue(ORLICON_SOURCE_DIR "/data/VovOduv.ini");
        orl::Configuration config;
        orl::NewConfiguration(config, catalogue);
        orl::RecordingHost host;
        const QString file = folder.filePath(QStringLiteral("site.dat"));
        QVERIFY(orl::SaveSettingsFile(config, QFile::encodeName(file).toStdString(), host));

        // The file as the user types it: relative to the current folder.
        QProcess p;
        p.setWorkingDirectory(folder.path());
        p.setProcessEnvironment(environment(home.path(), QStringLiteral("offscreen")));
        p.start(program(), {QStringLiteral("site.dat")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), u("Орликон v3.1 - site.dat\n"));

        const QString broken = folder.filePath(QStringLiteral("broken.dat"));
        QFile b(broken);
        QVERIFY(b.open(QIODevice::WriteOnly));
        b.write("not a settings file");
        b.close();
        const Outcome o = run(program(), {broken}, environment(home.path(), QStringLiteral("offscreen")));
        QCOMPARE(o.code, 0);
        QCOMPARE(o.out, u("Орликон v3.1 - default\n"));
        QVERIFY2(o.err.contains(u("Ошибка")), qPrintable(o.err));
    }

    // Nothing up to the first frame makes Qt load its image-format plugins (and the JPEG library
    // behind one of them): they were a tenth of the start-up. The C library's loader lists
    // every library it loads; the caption is printed once the first frame is painted.
    void firstFrameLoadsNoImagePlugin() {
        QProcessEnvironment env = environment(home.path(), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program(), {});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QString out = QString::fromUtf8(p.readAll());
        if (!out.contains(QStringLiteral("calling init:"))) QSKIP("the loader here does not list its libraries");
        const qsizetype painted = out.indexOf(u("Орликон v3.1 - default"));
        QVERIFY(painted > 0);
        const QString before = out.left(painted);
        QVERIFY(before.contains(QStringLiteral("plugins/platforms/")));  // the list does show plugins
        QVERIFY2(!before.contains(QStringLiteral("plugins/imageformats/")), "an image plugin was loaded");
        QVERIFY2(!before.contains(QStringLiteral("libjpeg")), "the JPEG library was loaded");
    }
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "command_line_test.moc"
