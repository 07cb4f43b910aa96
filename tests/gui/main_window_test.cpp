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

#include "gui/app/gui_host.h"
#include "gui_fixture.h"

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void captionAfterStart() {
        WindowFixture f;
        QCOMPARE(f.window->windowTitle(), u("Орликон v3.1 - default"));
        QCOMPARE(f.window->size(), QSize(768, 479));
        QVERIFY(f.host.messages.empty());
    }

    void portEntriesNameTheirDevices() {
        qputenv("ORLICON_COM3", "/dev/pts/77");
        WindowFixture f;
        auto* ports = f.find<QComboBox>("ComboBox22");
        QCOMPARE(ports->itemText(2), QStringLiteral("Com3"));
        QCOMPARE(ports->itemData(2, Qt::ToolTipRole).toString(), QStringLiteral("/dev/pts/77"));
        qunsetenv("ORLICON_COM3");
    }

    void pagesInOrder() {
        WindowFixture f;
        QTabWidget* pages = f.window->pageControl();
        const char* names[] = {"TabSheet1", "TabSheet2", "TabSheet3", "TabSheet4",
                               "TabSheet5", "TabSheet6", "TabSheet8", "TabSheet10",
                               "TabSheet11", "TabSheet9", "TabSheet7"};
        const char* captions[] = {"Общие", "Адресаты", "Шлейфы", "Реле", "События", "Отчёты",
                                  "Пользователи", "Голос. сообщения", "Индикация", "Управление",
                                  "Программирование"};
        QCOMPARE(pages->count(), 11);
        for (int i = 0; i < 11; ++i) {
            QCOMPARE(pages->widget(i)->objectName(), QString::fromLatin1(names[i]));
            QCOMPARE(pages->tabText(i), u(captions[i]));
        }
    }

    void menus() {
        WindowFixture f;
        QStringList items;
        for (QAction* top : f.window->menuBar()->actions())
            for (QAction* a : top->menu()->actions())
                if (!a->isSeparator()) items << a->text();
        QCOMPARE(items, (QStringList{u("Новый"), u("Открыть"), u("Сохранить как.."), u("Выход"),
                                     u("Редактор Sms сообщений"), u("Загрузить Sms по умолчанию "),
                                     u("Загрузить интервалы по умолчанию"), u("Загрузчик")}));
        QVERIFY(!f.find<QAction>("Loader1")->isEnabled());
        QVERIFY(f.find<QAction>("New1")->isEnabled());
    }

    void saveNewAndOpenThroughTheMenuHandlers() {
        WindowFixture f;
        auto* own = f.find<QLineEdit>("Edit1");
        QTest::keyClicks(own, QStringLiteral("+7912"));
        QCOMPARE(orl::toUtf8(f.window->config().ownNumber), std::string("+7912"));

        // No extension: ".dat" is added and the caption shows the new name at once.
        const QString path = f.dir.filePath(QStringLiteral("object"));
        QVERIFY(f.window->SaveFile(path));
        QVERIFY(QFileInfo::exists(path + QStringLiteral(".dat")));
        QCOMPARE(f.window->windowTitle(), u("Орликон v3.1 - object.dat"));

        // Another extension is kept.
        QVERIFY(f.window->SaveFile(f.dir.filePath(QStringLiteral("copy.bak"))));
        QVERIFY(QFileInfo::exists(f.dir.filePath(QStringLiteral("copy.bak"))));

        f.window->NewClick();
        QCOMPARE(f.window->windowTitle(), u("Орликон v3.1 - default"));
        QCOMPARE(own->text(), QString());
        QVERIFY(f.window->config().ownNumber.empty());

        QVERIFY(f.window->OpenFile(path + QStringLiteral(".dat")));
        QCOMPARE(own->text(), QStringLiteral("+7912"));
        QCOMPARE(f.window->windowTitle(), u("Орликон v3.1 - object.dat"));
        QVERIFY(f.host.messages.empty());
    }

    void savingStoresTheFieldBeingEdited() {
        WindowFixture f;
        auto* pin = f.find<QLineEdit>("Edit8");
        pin->setFocus();
        QTest::keyClicks(pin, QStringLiteral("4321"));
        const QString path = f.dir.filePath(QStringLiteral("pin.dat"));
        QVERIFY(f.window->SaveFile(path));
        QCOMPARE(f.window->config().simPin, std::string("4321"));
    }

    void openingABrokenFileReportsAndKeepsTheWindowWorking() {
        WindowFixture f;
        const QString path = f.dir.filePath(QStringLiteral("broken.dat"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\x07Ver 3.1\x01short");
        file.close();
        QVERIFY(!f.window->OpenFile(path));
        QCOMPARE(int(f.host.messages.size()), 1);
        QCOMPARE(f.host.messages[0].kind, orl::MessageKind::Error);
        QCOMPARE(f.window->windowTitle(), u("Орликон v3.1 - default"));
    }

    void exitAsksFirst() {
        WindowFixture f;
        f.host.answer = false;
        f.window->ExitClick();
        QVERIFY(f.window->isVisible());
        f.host.answer = true;
        f.window->ExitClick();
        QVERIFY(!f.window->isVisible());
    }

    void passwordsShowStars() {
        WindowFixture f;
        for (const char* name : {"Edit10", "Edit8"}) {
            auto* edit = f.find<QLineEdit>(name);
            QTest::keyClicks(edit, QStringLiteral("1234"));
            QCOMPARE(edit->text(), QStringLiteral("1234"));
            QCOMPARE(edit->displayText(), QStringLiteral("****"));
        }
    }

    void failedTransferLeavesAnEmptyBarNotABusyOne() {
        QProgressBar bar;
        bar.setRange(0, 100);
        orl::RecordingHost messages;
        TransferHost transfer(messages, &bar);
        transfer.progress(40, 200);
        QCOMPARE(bar.maximum(), 200);
        QCOMPARE(bar.value(), 40);
        transfer.progress(0, 0);  // how a failed programming or reading resets the bar
        QVERIFY(bar.maximum() > bar.minimum());
        QCOMPARE(bar.value(), 0);
    }

    void deviceButtonsWithoutALinkReportIt() {
        WindowFixture f;
        for (const char* name : {"Button1", "Button3", "Button9"}) {
            f.host.messages.clear();
            QTest::mouseClick(f.find<QPushButton>(name), Qt::LeftButton);
            QCOMPARE(int(f.host.messages.size()), 1);
            QCOMPARE(f.host.messages[0].caption, std::string("Ошибка"));
        }
        QVERIFY(f.window->pageControl()->isEnabled());
        QCOMPARE(f.find<QProgressBar>("pBar")->value(), 0);
        QVERIFY(!f.find<QPushButton>("Button13")->isEnabled());
        QCOMPARE(f.find<QLineEdit>("Edit21")->text(), QStringLiteral("0"));
        QCOMPARE(f.find<QLineEdit>("Edit24")->text(), QStringLiteral("30"));
        QVERIFY(f.find<QLineEdit>("Edit28")->isHidden());
        QCOMPARE(f.find<QComboBox>("ComboBox22")->currentText(), QStringLiteral("Com1"));
        QCOMPARE(f.find<QComboBox>("ComboBox24")->currentText(), QStringLiteral("115200"));
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
