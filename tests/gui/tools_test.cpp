// The modem terminal on the programming page and the loader window, against kedr-sim on a
// pseudo-terminal. With ORLICON_SCREENSHOT_DIR set, the terminal at work and the loader window are
// saved there as PNG.
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "gui/editor/programming_tab.h"
#include "gui/tools/loader.h"
#include "gui/tools/terminal.h"
#include "gui_fixture.h"
#include "port/serial_port.h"
#include "tests/support/firmware_fixture.h"

// Each slot that needs the device starts its own kedr-sim through startSim, and cleanup stops it,
// so no simulator outlives a slot; the temporary directory lives as long as the test object and is
// shared by all slots.
class ToolsTest : public QObject {
    Q_OBJECT
    QProcess sim;
    // The first line kedr-sim prints, trimmed; useSim hands it to the window as deviceOverride, so
    // the window opens the line the simulator serves.
    QString line;
    // Captures and firmware files are written here; because it is shared, a slot that reuses a
    // name such as exists.cap must write the starting contents again itself.
    QTemporaryDir files;

    // The directory comes from ORLICON_BIN_DIR in the environment, or else from the value built
    // into the test. A missing executable skips the test, and a simulator that prints nothing
    // within 5 s fails it.
    void startSim(const QStringList& args) {
        const QString exe = qEnvironmentVariable("ORLICON_BIN_DIR", QStringLiteral(ORLICON_BIN_DIR)) +
                            QStringLiteral("/kedr-sim");
        if (!QFileInfo::exists(exe)) QSKIP("kedr-sim is not built");
        sim.start(exe, args);
        QVERIFY(sim.waitForStarted());
        QVERIFY(sim.waitForReadyRead(5000));
        // readLine takes only the first line; any later output stays unread in the process buffer.
        line = QString::fromLocal8Bit(sim.readLine()).trimmed();
        QVERIFY(!line.isEmpty());
    }
    // Must run before anything opens the line: each open asks portFactory for a fresh SerialPort,
    // and the port uses deviceOverride as its device.
    void useSim(WindowFixture& f) {
        f.window->context().portFactory = [] { return std::make_unique<orl::SerialPort>(); };
        f.window->context().deviceOverride = line;
    }
    // Empty when the variable is unset, and every screenshot step checks for that before it saves
    // anything.
    static QString shots() { return qEnvironmentVariable("ORLICON_SCREENSHOT_DIR"); }
    // Writes the HEX text built by the firmware fixture helpers to Firmware/kedr_v9.hex and
    // returns its path; each call writes the file again.
    QString firmwareFile() {
        // QFile creates no directories, so the Firmware subdirectory is made first.
        QDir(files.path()).mkpath(QStringLiteral("Firmware"));
        const QString path = files.filePath(QStringLiteral("Firmware/kedr_v9.hex"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        const std::string text = orl::test::hexText(520, orl::test::programBytes(4000, 8));
        f.write(text.data(), qint64(text.size()));
        return path;
    }

private slots:
    // Runs after every slot. terminate asks the simulator to stop, kill follows if it is still
    // running after 3 s, and the last wait lets the process finish before the next slot calls
    // start on the same QProcess.
    void cleanup() {
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            if (!sim.waitForFinished(3000)) sim.kill();
            sim.waitForFinished(3000);
        }
    }

    // Opening the terminal locks the device operations and the loader, and its context menu gains
    // the AT mode action. The capture then records the modem exchange, and leaving the page closes
    // the line until the user comes back.
    void terminalTalksToTheModemAndCaptures() {
        startSim({});
        WindowFixture f;
        useSim(f);
        auto* pages = f.window->pageControl();
        pages->setCurrentWidget(f.window->programmingTab());
        TerminalView* term = f.window->programmingTab()->terminal();
        auto* box = f.find<QCheckBox>("terminalPortBox");
        auto* memo = f.find<QPlainTextEdit>("terminalMemo");
        QMenu menu;
        term->fillContextMenu(menu);
        // The four actions present while the line is closed; index 3 among them is the capture
        // toggle used below.
        QCOMPARE(menu.actions().size(), 4);  // no "Режим AT комманд" while closed

        box->click();
        QVERIFY(term->isOpen());
        QVERIFY(!f.find<QPushButton>("programButton")->isEnabled());
        QVERIFY(!f.find<QPushButton>("readButton")->isEnabled());
        QVERIFY(!f.find<QPushButton>("restartButton")->isEnabled());
        QVERIFY(!f.find<QAction>("loaderAction")->isEnabled());
        term->fillContextMenu(menu);
        QCOMPARE(menu.actions().last()->text(), u("Режим AT комманд"));

        const QString cap = files.filePath(QStringLiteral("t.cap"));
        // Capture starts before AT mode is entered, so the file holds the whole exchange, from the
        // "[Capture: " header to the "[End: " trailer that stopCapture writes.
        QVERIFY(term->startCapture(cap, false));
        menu.actions().last()->trigger();  // the device's line now carries its modem
        QTest::keyClicks(memo, QStringLiteral("ATI"));
        QTest::keyClick(memo, Qt::Key_Return);
        // Waits up to 5 s for the simulated modem's OK. The memo shows the echo as "ATI\n", while
        // the capture below holds the raw "ATI\r" that the Return key sent.
        QTRY_VERIFY_WITH_TIMEOUT(memo->toPlainText().contains(QStringLiteral("OK")), 5000);
        QVERIFY2(memo->toPlainText().startsWith(QStringLiteral("ATI\n")), qPrintable(memo->toPlainText()));
        if (!shots().isEmpty()) {
            QDir().mkpath(shots());
            f.window->grab().save(QDir(shots()).filePath(QStringLiteral("terminal.png")));
        }
        term->stopCapture();
        QFile c(cap);
        QVERIFY(c.open(QIODevice::ReadOnly));
        const QByteArray captured = c.readAll();
        QVERIFY(captured.startsWith("\n[Capture: "));
        QVERIFY2(captured.contains("ATI\r"), captured.constData());
        QVERIFY(captured.contains("\r\nOK\r\n"));
        QVERIFY(captured.contains("\n[End: "));

        // Leaving the page closes the terminal; coming back opens it again.
        pages->setCurrentIndex(0);
        QVERIFY(!term->isOpen());
        QVERIFY(f.find<QPushButton>("programButton")->isEnabled());
        QVERIFY(f.find<QAction>("loaderAction")->isEnabled());
        pages->setCurrentWidget(f.window->programmingTab());
        QVERIFY(term->isOpen());
        box->click();
        QVERIFY(!term->isOpen());
        QVERIFY(f.find<QPushButton>("readButton")->isEnabled());
    }

    // An accepted close (close returns true) must end the capture with its trailer and close the
    // terminal before the window goes.
    void closingTheWindowEndsCaptureAndTerminal() {
        startSim({});
        WindowFixture f;
        useSim(f);
        f.window->pageControl()->setCurrentWidget(f.window->programmingTab());
        TerminalView* term = f.window->programmingTab()->terminal();
        const QString cap = files.filePath(QStringLiteral("close.cap"));
        QVERIFY(term->startCapture(cap, false));
        f.find<QCheckBox>("terminalPortBox")->click();
        QVERIFY(term->isOpen());
        QVERIFY(f.window->close());
        QVERIFY(!term->isOpen());
        QVERIFY(!term->capturing());
        QFile c(cap);
        QVERIFY(c.open(QIODevice::ReadOnly));
        QVERIFY(c.readAll().contains("\n[End: "));
    }

    // Destroying the fixture sends no close event; the test passes when destruction finishes
    // without hanging or crashing while the receive thread is still running.
    void windowDestroyedWithTheTerminalOpen() {
        startSim({});
        auto f = std::make_unique<WindowFixture>();
        useSim(*f);
        f->window->pageControl()->setCurrentWidget(f->window->programmingTab());
        f->find<QCheckBox>("terminalPortBox")->click();
        QVERIFY(f->window->programmingTab()->terminal()->isOpen());
        f.reset();  // no close event: the receive thread still ends before the line goes
    }

    // No simulator is needed: the capture file is handled even while the terminal is closed.
    void captureIntoAnExistingFile() {
        // "Заменить" starts anew, "Добавить" keeps the old contents; "Отменить" and closing the
        // question start no capture.
        using E = TerminalView::ExistingFile;
        struct Case {
            E answer;
            bool capturing;
            // For the capturing cases this is only a prefix, because the header continues with
            // more text; for the other cases it is the whole expected content.
            QByteArray before;  // what the file starts with afterwards
        };
        const Case cases[] = {{E::Replace, true, "\n[Capture: "},
                              {E::Append, true, "old\n[Capture: "},
                              {E::Cancel, false, "old"},
                              {E::Closed, false, "old"}};
        for (const auto& c : cases) {
            WindowFixture f;
            TerminalView* term = f.window->programmingTab()->terminal();
            const QString path = files.filePath(QStringLiteral("exists.cap"));
            // Written again on every pass, since the Replace case has already overwritten the
            // file.
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write("old");
            old.close();
            // The chooser returns "exists" without an extension, and askExistingFile is expected
            // to receive "exists.cap", so the terminal adds the .cap ending before it checks
            // whether the file exists.
            term->askCaptureFile = [&] { return files.filePath(QStringLiteral("exists")); };
            term->askExistingFile = [&](const QString& p) {
                // QCOMPARE returns void when it fails, so it runs inside an inner lambda; the
                // outer one must still return an ExistingFile answer.
                [&] { QCOMPARE(p, path); }();
                return c.answer;
            };
            QMenu menu;
            term->fillContextMenu(menu);
            QCOMPARE(menu.actions().at(3)->text(), u("Включить запись"));
            menu.actions().at(3)->trigger();
            QCOMPARE(term->capturing(), c.capturing);
            term->fillContextMenu(menu);
            // The menu is filled again after the answer, so its fourth action reflects the new
            // capture state.
            QCOMPARE(menu.actions().at(3)->text(), c.capturing ? u("Остановить запись") : u("Включить запись"));
            // Called in every case, whether or not a capture started, so a started capture ends
            // with its trailer before the file is read.
            term->stopCapture();
            QFile now(path);
            QVERIFY(now.open(QIODevice::ReadOnly));
            const QByteArray content = now.readAll();
            if (c.capturing) QVERIFY2(content.startsWith(c.before), content.constData());
            else QCOMPARE(content, c.before);
        }
    }

    // An unopenable device leaves the box unticked and the terminal closed, gives exactly one
    // message, and leaves the device operations enabled.
    void terminalThatCannotOpenUnticks() {
        WindowFixture f;
        f.window->context().portFactory = [] { return std::make_unique<orl::SerialPort>(); };
        f.window->context().deviceOverride = QStringLiteral("/nonexistent/tty");
        f.window->pageControl()->setCurrentWidget(f.window->programmingTab());
        auto* box = f.find<QCheckBox>("terminalPortBox");
        box->click();
        QVERIFY(!box->isChecked());
        QVERIFY(!f.window->programmingTab()->terminal()->isOpen());
        QCOMPARE(int(f.host.messages.size()), 1);
        QVERIFY(f.find<QPushButton>("programButton")->isEnabled());
    }

    // The first run must lock the pages while it works, announce success and fill the bar. The
    // second run is cancelled from a timer and must end quietly, with the buttons restored.
    void loaderProgramsAndCancels() {
        startSim({QStringLiteral("--bootloader"), QStringLiteral("--block-delay"), QStringLiteral("1"),
                  QStringLiteral("--flip-rate"), QStringLiteral("0.01")});
        WindowFixture f;
        useSim(f);
        LoaderDialog dialog(f.window->context(), f.window.get());
        dialog.setFile(firmwareFile());
        dialog.resize(dialog.sizeHint());
        dialog.show();
        // programDevice blocks but keeps the event loop running, so the 20 ms probe samples the
        // state during the run; lockedDuringRun can only become true that way.
        bool lockedDuringRun = false;
        bool shot = false;
        QTimer probe;
        auto* bar = dialog.findChild<QProgressBar*>("progressBar");
        connect(&probe, &QTimer::timeout, this, [&] {
            if (dialog.running() && !f.window->pageControl()->isEnabled()) lockedDuringRun = true;
            // value * 2 > maximum means more than half: with a maximum of 40, a value of 20 gives
            // 40, which is not enough, and 21 gives 42, which is. The shot flag limits this to one
            // picture.
            if (!shots().isEmpty() && !shot && dialog.running() && bar->value() * 2 > bar->maximum()) {
                shot = true;  // the window at work, half the blocks acknowledged
                QDir().mkpath(shots());
                dialog.grab().save(QDir(shots()).filePath(QStringLiteral("loaderDialog.png")));
            }
        });
        probe.start(20);
        QVERIFY(dialog.programDevice());
        QVERIFY(f.host.has("Устройство запрограммированно"));
        QVERIFY(lockedDuringRun);
        QVERIFY(f.window->pageControl()->isEnabled());
        QCOMPARE(dialog.findChild<QProgressBar*>("progressBar")->value(),
                 dialog.findChild<QProgressBar*>("progressBar")->maximum());

        // Cleared so that the check below sees only what the cancelled run reports.
        f.host.messages.clear();
        // Fires 300 ms into the second programDevice, which is still running the event loop at
        // that point.
        QTimer::singleShot(300, &dialog, [&] { dialog.findChild<QPushButton*>("cancelButton")->click(); });
        QVERIFY(!dialog.programDevice());
        QVERIFY2(f.host.messages.empty(), f.host.messages.empty() ? "" : f.host.messages[0].text.c_str());
        QVERIFY(dialog.findChild<QPushButton*>("programButton")->isEnabled());
        QVERIFY(dialog.findChild<QPushButton*>("cancelButton")->isHidden());
    }

    // The loader action runs the dialog modally, so trigger does not return until the dialog is
    // rejected; a 50 ms single shot inspects and rejects it from inside that loop.
    void loaderOpensFromTheSettingsMenuAndKeepsItsFile() {
        WindowFixture f;
        QString title;
        bool modal = false;
        QTimer::singleShot(50, f.window.get(), [&] {
            auto* d = f.window->findChild<LoaderDialog*>();
            QVERIFY(d);
            title = d->windowTitle();
            modal = d->isModal() && d->isVisible();
            d->setFile(QStringLiteral("/some/where/fw.hwr"));
            d->reject();
        });
        f.find<QAction>("loaderAction")->trigger();
        QCOMPARE(title, u("Загрузчик"));
        QVERIFY(modal);
        // title is reused to carry the file that the second opening shows; a matching path and a
        // single LoaderDialog child mean the same dialog was opened again.
        QTimer::singleShot(50, f.window.get(), [&] {
            auto* d = f.window->findChild<LoaderDialog*>();
            title = d->file();
            d->reject();
        });
        f.find<QAction>("loaderAction")->trigger();
        QCOMPARE(title, QStringLiteral("/some/where/fw.hwr"));
        QCOMPARE(int(f.window->findChildren<LoaderDialog*>().size()), 1);
    }

    // The file holds only "Hwx", so it is refused. The one message must name the file and must not
    // contain the "Не удаётся обнаружить" text.
    void loaderRefusesADamagedFileBeforeTheLine() {
        WindowFixture f;
        int opened = 0;
        f.window->context().portFactory = [&opened] {
            ++opened;
            return std::make_unique<orl::SerialPort>();
        };
        f.window->context().deviceOverride = QStringLiteral("/nonexistent/tty");
        LoaderDialog dialog(f.window->context(), f.window.get());
        const QString path = files.filePath(QStringLiteral("bad.hwr"));
        QFile bad(path);
        bad.open(QIODevice::WriteOnly);
        bad.write("Hwx");
        bad.close();
        dialog.setFile(path);
        QVERIFY(!dialog.programDevice());
        QCOMPARE(int(f.host.messages.size()), 1);
        QVERIFY(f.host.messages[0].text.find("bad.hwr") != std::string::npos);
        QVERIFY(f.host.messages[0].text.find("Не удаётся обнаружить") == std::string::npos);
    }
};

// QTEST_MAIN builds the application and runs the private slots in order; the moc include is needed
// because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(ToolsTest)
#include "tools_test.moc"
