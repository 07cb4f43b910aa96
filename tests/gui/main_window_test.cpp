// The main window as a user meets it: caption, pages, menus, new / save / open, exit, and the
// programming page without a device link.
#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include "core/device/fake_port.h"
#include "gui/app/gui_host.h"
#include "gui/editor/programming_tab.h"
#include "gui_fixture.h"

// Each slot builds its own WindowFixture, so every test starts from a fresh copy of the catalogue
// and a new window. The recording host lets a test check afterwards that no message was shown and
// no question was asked.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Without a loaded file, the caption ends in "default". An empty message list shows that
    // building the window reported nothing.
    void captionAfterStart() {
        WindowFixture f;
        QCOMPARE(f.window->windowTitle(), u("Орликон v3.1 - default"));
        QCOMPARE(f.window->size(), QSize(768, 479));
        QVERIFY(f.host.messages.empty());
    }

    void portEntriesNameTheirDevices() {
        // Set before the fixture, so the window sees the variable from the start. It is unset at
        // the end so that later slots in the same process do not see it.
        qputenv("ORLICON_COM3", "/dev/pts/77");
        WindowFixture f;
        f.window->pageControl()->setCurrentWidget(f.window->programmingTab());
        auto* ports = f.find<QComboBox>("portBox");
        // Index 2 is the third entry, Com3. Its tool tip carries the device path taken from the
        // variable.
        QCOMPARE(ports->itemText(2), QStringLiteral("Com3"));
        QCOMPARE(ports->itemData(2, Qt::ToolTipRole).toString(), QStringLiteral("/dev/pts/77"));
        qunsetenv("ORLICON_COM3");
    }

    // Object names and captions are compared index by index against the tab control. Both arrays
    // must therefore follow the tab order, and both must hold as many entries as the count checked
    // below.
    void pagesInOrder() {
        WindowFixture f;
        QTabWidget* pages = f.window->pageControl();
        const char* names[] = {"generalTab", "destinationsTab", "zonesTab", "relaysTab",
                               "eventsTab", "reportsTab", "usersTab", "voiceTab",
                               "indicationTab", "remoteControlTab", "programmingTab"};
        const char* captions[] = {"Общие", "Адресаты", "Шлейфы", "Реле", "События", "Отчёты",
                                  "Пользователи", "Голос. сообщения", "Индикация", "Управление",
                                  "Программирование"};
        QCOMPARE(pages->count(), 11);
        for (int i = 0; i < 11; ++i) {
            QCOMPARE(pages->widget(i)->objectName(), QString::fromLatin1(names[i]));
            QCOMPARE(pages->tabText(i), u(captions[i]));
        }
    }

    // Every item of every top-level menu is collected in order, separators left out, so the
    // expected list fixes the order of the items as well as their texts. Each top-level action
    // must carry a menu here. The trailing space after "по умолчанию" is part of the expected
    // text.
    void menus() {
        WindowFixture f;
        QStringList items;
        for (QAction* top : f.window->menuBar()->actions())
            for (QAction* a : top->menu()->actions())
                if (!a->isSeparator()) items << a->text();
        QCOMPARE(items, (QStringList{u("Новый"), u("Открыть"), u("Сохранить как.."), u("Выход"),
                                     u("Редактор Sms сообщений"), u("Загрузить Sms по умолчанию "),
                                     u("Загрузить интервалы по умолчанию"), u("Загрузчик")}));
        QVERIFY(f.find<QAction>("loaderAction")->isEnabled());
        QVERIFY(f.find<QAction>("newAction")->isEnabled());
    }

    void saveNewAndOpenThroughTheMenuHandlers() {
        WindowFixture f;
        auto* own = f.find<QLineEdit>("ownNumberEdit");
        // Typing alone reaches the model, with no focus change and no Enter, as the next line
        // checks.
        QTest::keyClicks(own, QStringLiteral("+7912"));
        QCOMPARE(orl::toUtf8(f.window->config().ownNumber), std::string("+7912"));

        // No extension: ".dat" is added and the caption shows the new name at once.
        const QString path = f.dir.filePath(QStringLiteral("object"));
        QVERIFY(f.window->saveFile(path));
        QVERIFY(QFileInfo::exists(path + QStringLiteral(".dat")));
        QCOMPARE(f.window->windowTitle(), u("Орликон v3.1 - object.dat"));

        // Another extension is kept.
        QVERIFY(f.window->saveFile(f.dir.filePath(QStringLiteral("copy.bak"))));
        QVERIFY(QFileInfo::exists(f.dir.filePath(QStringLiteral("copy.bak"))));

        // The model and the field are cleared and the caption goes back to "default". This way the
        // opening below can only restore "+7912" from the file.
        f.window->newConfiguration();
        QCOMPARE(f.window->windowTitle(), u("Орликон v3.1 - default"));
        QCOMPARE(own->text(), QString());
        QVERIFY(f.window->config().ownNumber.empty());

        // The caption names object.dat because this is the file opened last, even though copy.bak
        // was saved after it.
        QVERIFY(f.window->openFile(path + QStringLiteral(".dat")));
        QCOMPARE(own->text(), QStringLiteral("+7912"));
        QCOMPARE(f.window->windowTitle(), u("Орликон v3.1 - object.dat"));
        QVERIFY(f.host.messages.empty());
    }

    // Focus stays in the PIN field and no focus-out is sent. The model is checked only after the
    // save, so saving must take in the field being edited.
    void savingStoresTheFieldBeingEdited() {
        WindowFixture f;
        auto* pin = f.find<QLineEdit>("simPinEdit");
        pin->setFocus();
        QTest::keyClicks(pin, QStringLiteral("4321"));
        const QString path = f.dir.filePath(QStringLiteral("pin.dat"));
        QVERIFY(f.window->saveFile(path));
        QCOMPARE(f.window->config().simPin, std::string("4321"));
    }

    void openingABrokenFileReportsAndKeepsTheWindowWorking() {
        WindowFixture f;
        // A file with a few bytes that the window has to reject as settings.
        const QString path = f.dir.filePath(QStringLiteral("broken.dat"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\x07Ver 3.1\x01short");
        file.close();
        // A failed opening gives exactly one Error message and leaves the caption at "default",
        // because no file became current.
        QVERIFY(!f.window->openFile(path));
        QCOMPARE(int(f.host.messages.size()), 1);
        QCOMPARE(f.host.messages[0].kind, orl::MessageKind::Error);
        QCOMPARE(f.window->windowTitle(), u("Орликон v3.1 - default"));
    }

    void exitAsksFirst() {
        WindowFixture f;
        // The answer given to confirm comes from host.answer, so the test picks the user's reply
        // before each call.
        f.host.answer = false;
        f.window->askAndExit();
        // Only one question has been asked so far, and with the answer "no" the window stays open.
        QCOMPARE(f.host.questions.size(), std::size_t(1));
        QCOMPARE(f.host.questions[0].first, std::string("Внимание"));
        QCOMPARE(f.host.questions[0].second, std::string("Закрыть приложение ?"));
        QVERIFY(f.window->isVisible());
        f.host.answer = true;
        f.window->askAndExit();
        QVERIFY(!f.window->isVisible());
    }

    void passwordsShowStars() {
        WindowFixture f;
        for (const char* name : {"passwordEdit", "simPinEdit"}) {
            auto* edit = f.find<QLineEdit>(name);
            QTest::keyClicks(edit, QStringLiteral("1234"));
            QCOMPARE(edit->text(), QStringLiteral("1234"));
            // The digits stay in text(), while the field shows one star for each character: four
            // here.
            QCOMPARE(edit->displayText(), QStringLiteral("****"));
        }
    }

    void failedTransferLeavesAnEmptyBarNotABusyOne() {
        QProgressBar bar;
        bar.setRange(0, 100);
        orl::RecordingHost messages;
        // The transfer host drives the given bar. Progress with a total of 200 replaces the bar's
        // 0..100 range.
        TransferHost transfer(messages, &bar);
        transfer.progress(40, 200);
        QCOMPARE(bar.maximum(), 200);
        QCOMPARE(bar.value(), 40);
        transfer.progress(0, 0);  // how a failed programming or reading resets the bar
        // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator. The reset
        // must therefore keep a real range and put the value at 0.
        QVERIFY(bar.maximum() > bar.minimum());
        QCOMPARE(bar.value(), 0);
    }

    // No port factory is set here, so each button fails. The messages are cleared before each
    // click, so the count of one is per button.
    void deviceButtonsWithoutALinkReportIt() {
        WindowFixture f;
        for (const char* name : {"programButton", "readButton", "restartButton"}) {
            f.host.messages.clear();
            QTest::mouseClick(f.find<QPushButton>(name), Qt::LeftButton);
            QCOMPARE(int(f.host.messages.size()), 1);
            QCOMPARE(f.host.messages[0].caption, std::string("Ошибка"));
        }
        // After the failures the pages are enabled again and the bar is empty. The remaining
        // checks pin the programming page's default values.
        QVERIFY(f.window->pageControl()->isEnabled());
        QCOMPARE(f.find<QProgressBar>("progressBar")->value(), 0);
        QVERIFY(!f.find<QPushButton>("syncTimeButton")->isEnabled());
        QCOMPARE(f.find<QLineEdit>("vgrEdit")->text(), QStringLiteral("0"));
        QCOMPARE(f.find<QLineEdit>("vgtEdit")->text(), QStringLiteral("30"));
        QVERIFY(f.find<QLineEdit>("vgrHiddenEdit")->isHidden());
        QCOMPARE(f.find<QComboBox>("portBox")->currentText(), QStringLiteral("Com1"));
        QCOMPARE(f.find<QComboBox>("baudBox")->currentText(), QStringLiteral("115200"));
    }

    // While a device button holds the line, nothing may change or replace the model: the menu
    // bar, the page control and the model's menu actions are disabled, their handlers refuse,
    // and closing the window waits for the end of the transfer.
    void modelLockedDuringATransfer_data() {
        // One row for each device button. The row name is the button's caption, and the column
        // holds its object name.
        QTest::addColumn<QString>("button");
        QTest::newRow("Загрузить") << QStringLiteral("programButton");
        QTest::newRow("Считать") << QStringLiteral("readButton");
        QTest::newRow("Перезапуск") << QStringLiteral("restartButton");
    }
    void modelLockedDuringATransfer() {
        QFETCH(QString, button);
        WindowFixture f;
        const QString saved = f.dir.filePath(QStringLiteral("other.dat"));
        // The saved file holds "555" while the model holds "777". An opening or reset that got
        // through during the transfer would show up at the check of ownNumber below.
        f.window->config().ownNumber = "555";
        QVERIFY(f.window->saveFile(saved));
        f.window->config().ownNumber = "777";
        f.host.messages.clear();
        // Kept to prove that neither the reset nor the opening changed the caption.
        const QString caption = f.window->windowTitle();

        int writes = 0;
        // Starts as true, so the check below passes only if openFile really refused.
        bool opened = true;
        bool menuBarEnabled = true, pagesEnabled = true, newEnabled = true, exitEnabled = true;
        // Called when a button starts a transfer. The port and its reply callback capture the
        // fixture and the locals by reference.
        f.window->context().portFactory = [&] {
            // A silent device: the transfer fails after its time-outs on the virtual clock.
            return std::make_unique<orl::FakePort>([&](const std::vector<uint8_t>&) -> orl::FakePort::Reply {
                // Only the first write samples the enabled states and tries the operations, so
                // they run once, in the middle of the transfer.
                if (writes++ == 0) {
                    menuBarEnabled = f.window->menuBar()->isEnabled();
                    pagesEnabled = f.window->pageControl()->isEnabled();
                    newEnabled = f.find<QAction>("newAction")->isEnabled();
                    exitEnabled = f.find<QAction>("exitAction")->isEnabled();
                    // What a user could still reach while events are pumped.
                    f.window->newConfiguration();
                    opened = f.window->openFile(saved);
                    f.window->loadDefaultSms();
                    f.window->askAndExit();
                    // The close is asked for now but carried out only after the transfer; the
                    // checks at the end show this.
                    f.window->close();
                }
                return orl::FakePort::Reply{};
            });
        };
        // The click returns only after the failed transfer, since the callback runs inside it.
        // This is why the flags can be checked at once.
        QTest::mouseClick(f.find<QPushButton>(button.toLatin1().constData()), Qt::LeftButton);
        QVERIFY(writes > 0);
        QVERIFY(!menuBarEnabled);
        QVERIFY(!pagesEnabled);
        QVERIFY(!newEnabled);
        QVERIFY(!exitEnabled);
        QVERIFY(!opened);
        // Still "777": neither newConfiguration, openFile nor loadDefaultSms replaced the model.
        QCOMPARE(f.window->config().ownNumber, std::string("777"));
        QCOMPARE(f.window->windowTitle(), caption);
        // The transfer is over: everything is enabled again, and the close asked for during
        // the transfer happens now.
        QVERIFY(f.window->menuBar()->isEnabled());
        QVERIFY(f.window->pageControl()->isEnabled());
        QVERIFY(f.find<QAction>("newAction")->isEnabled());
        QVERIFY(f.find<QAction>("loaderAction")->isEnabled());
        QVERIFY(f.window->isVisible());
        // QTRY_VERIFY pumps events until the delayed close hides the window, or until it times
        // out.
        QTRY_VERIFY(!f.window->isVisible());
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
