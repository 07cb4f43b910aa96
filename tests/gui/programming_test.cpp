// The programming page against the simulated device on a pseudo-terminal: "Загрузить" writes
// the model, "Считать" brings it back into the pages, "Перезапуск" restarts.
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include "gui/editor/destinations_tab.h"
#include "gui_fixture.h"
#include "port/serial_port.h"

// init starts a fresh simulator before each test slot and cleanup stops it after each one. The
// fields sim and line are shared between these and the test.
class ProgrammingTest : public QObject {
    Q_OBJECT
    QProcess sim;
    // The first line the simulator prints, trimmed. It is used as the device path of the window's
    // port.
    QString line;

private slots:
    void init() {
        // The binary folder comes from the environment when that is set, otherwise from the
        // build-time default. The test is skipped if the simulator is absent.
        const QString exe = qEnvironmentVariable("ORLICON_BIN_DIR", QStringLiteral(ORLICON_BIN_DIR)) +
                            QStringLiteral("/kedr-sim");
        if (!QFileInfo::exists(exe)) QSKIP("kedr-sim is not built");
        sim.start(exe, {});
        QVERIFY(sim.waitForStarted());
        // Waits up to five seconds for the simulator to print its device line.
        QVERIFY(sim.waitForReadyRead(5000));
        line = QString::fromLocal8Bit(sim.readLine()).trimmed();
        QVERIFY(!line.isEmpty());
    }
    void cleanup() {
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            // A polite stop first; kill only if the process has not ended within three seconds.
            if (!sim.waitForFinished(3000)) sim.kill();
            sim.waitForFinished(3000);
        }
    }

    void programThenReadBack() {
        WindowFixture f;
        // The real serial port is opened on the simulator's device instead of the default. The
        // destination dialog is turned off so that adding a destination does not open it.
        f.window->context().portFactory = [] { return std::make_unique<orl::SerialPort>(); };
        f.window->context().deviceOverride = line;
        f.window->config().showDestinationDialog = false;

        QTest::keyClicks(f.find<QLineEdit>("ownNumberEdit"), QStringLiteral("+79001112233"));
        f.window->destinationsTab()->addDestination();
        QTest::mouseClick(f.find<QPushButton>("programButton"), Qt::LeftButton);
        // On failure, shows the last message received, or nothing if there was none.
        QVERIFY2(f.host.has("Устройство запрограммированно"),
                 f.host.messages.empty() ? "" : f.host.messages.back().text.c_str());
        QVERIFY(f.window->pageControl()->isEnabled());
        QCOMPARE(f.find<QProgressBar>("progressBar")->value(), 0);
        // After programming, the caption gains " ( ".
        QVERIFY(f.window->windowTitle().contains(QStringLiteral(" ( ")));

        // The model is cleared, so the own number and the destination checked below can only come
        // from the read-back.
        f.window->newConfiguration();
        QVERIFY(f.find<QLineEdit>("ownNumberEdit")->text().isEmpty());
        f.host.messages.clear();
        QTest::mouseClick(f.find<QPushButton>("readButton"), Qt::LeftButton);
        QVERIFY2(f.host.has("Настройки считаны"),
                 f.host.messages.empty() ? "" : f.host.messages.back().text.c_str());
        QVERIFY(f.window->windowTitle().startsWith(u("Орликон v3.1 - Read ( ")));
        QCOMPARE(f.find<QLineEdit>("ownNumberEdit")->text(), QStringLiteral("+79001112233"));
        QCOMPARE(f.window->destinationsTab()->tree()->topLevelItem(0)->text(0), u("Адресат1"));
        QVERIFY(f.window->pageControl()->isEnabled());

        f.host.messages.clear();
        QTest::mouseClick(f.find<QPushButton>("restartButton"), Qt::LeftButton);
        QVERIFY(f.host.has("Команда выполнена"));
    }

    // The path does not exist, so the reading fails before it reaches any device. The model keeps
    // what was typed, exactly one "Ошибка" message is shown, the caption stays "default" and the
    // pages are enabled again.
    void missingPortIsReported() {
        WindowFixture f;
        f.window->context().portFactory = [] { return std::make_unique<orl::SerialPort>(); };
        f.window->context().deviceOverride = QStringLiteral("/nonexistent/tty");
        // Typed but not read from any device: a reading that never reached the device keeps it.
        f.window->config().ownNumber = "123";
        QTest::mouseClick(f.find<QPushButton>("readButton"), Qt::LeftButton);
        QCOMPARE(f.window->config().ownNumber, std::string("123"));
        QCOMPARE(int(f.host.messages.size()), 1);
        QCOMPARE(f.host.messages[0].caption, std::string("Ошибка"));
        QCOMPARE(f.window->windowTitle(), u("Орликон v3.1 - default"));
        QVERIFY(f.window->pageControl()->isEnabled());
    }
};

QTEST_MAIN(ProgrammingTest)
#include "programming_test.moc"
