// The users page: the list, its menu, header and double clicks, the password field, and against
// the simulated device "Считать описания" and the key reader window "Запрос Кода".
#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include "core/device/device_ops.h"
#include "core/editor/users.h"
#include "gui/editor/users_tab.h"
#include "gui/tools/key_reader.h"
#include "gui_fixture.h"
#include "port/serial_port.h"
#include "sim_process.h"

namespace {

// Lists only the top-level actions, in order; the add submenu counts as a single action, which is
// why a menu with no Удалить has size 1.
QStringList menuTexts(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions()) out << a->text();
    return out;
}

// Returns the first action whose text matches exactly, or nullptr when none does.
QAction* actionNamed(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

// The add submenu is found by its object name among the menu's children.
QMenu* addMenuOf(QMenu* menu) { return menu->findChild<QMenu*>(QStringLiteral("addUserMenu")); }

// Must run before the first device operation, which asks portFactory for a new SerialPort that
// uses the simulator's line.
void useSim(WindowFixture& f, const SimForWindow& sim) {
    f.window->context().portFactory = [] { return std::make_unique<orl::SerialPort>(); };
    f.window->context().deviceOverride = sim.line;
}

}  // namespace

class UsersTabTest : public QObject {
    Q_OBJECT

private slots:
    // A new configuration holds only the engineer. The add submenu offers all 31 places, numbered
    // from 01, with places 27 and 31 captioned by their role, and the key field stays disabled and
    // shows 14 zeros.
    void newConfigurationListsTheEngineerAlone() {
        WindowFixture f;
        UsersTab* tab = f.window->usersTab();
        QCOMPARE(tab->list()->rowCount(), 1);
        QCOMPARE(tab->list()->item(0, 0)->text(), u("Инженер"));
        QMenu* menu = tab->buildContextMenu();
        QCOMPARE(menuTexts(menu).size(), 1);  // "no Удалить"
        QMenu* add = addMenuOf(menu);
        QVERIFY(add);
        QCOMPARE(add->actions().size(), 31);
        QCOMPARE(add->actions().first()->text(), u("Пользователь 01"));
        QCOMPARE(add->actions().at(26)->text(), u("Польз. 27 (\"Ручной запуск\" реле)"));
        QCOMPARE(add->actions().last()->text(), u("Польз. 31 (Периметр)"));
        tab->list()->selectRow(0);
        QCOMPARE(tab->selectedUser(), 0);
        QCOMPARE(menuTexts(tab->buildContextMenu()).size(), 1);  // "the first row is never deleted"
        QVERIFY(!f.find<QLineEdit>("keyCodeEdit")->isEnabled());
        QCOMPARE(f.find<QLineEdit>("keyCodeEdit")->text(), QStringLiteral("00000000000000"));
    }

    // Places are added in click order, not sorted, and each added place leaves the submenu, so 31
    // - 2 = 29 remain. Deleting the last row selects the row before it and removes the user from
    // the configuration.
    void placesAreAppendedUnsortedAndDeletedFromTheMenu() {
        WindowFixture f;
        UsersTab* tab = f.window->usersTab();
        actionNamed(addMenuOf(tab->buildContextMenu()), u("Пользователь 05"))->trigger();
        actionNamed(addMenuOf(tab->buildContextMenu()), u("Пользователь 02"))->trigger();
        QCOMPARE(tab->list()->rowCount(), 3);
        QCOMPARE(tab->list()->item(1, 0)->text(), u("Пользователь 05"));
        QCOMPARE(tab->list()->item(2, 0)->text(), u("Пользователь 02"));
        QCOMPARE(addMenuOf(tab->buildContextMenu())->actions().size(), 29);

        tab->list()->selectRow(2);
        QAction* del = actionNamed(tab->buildContextMenu(), u("Удалить: Пользователь 02"));
        QVERIFY(del);
        del->trigger();
        QCOMPARE(tab->list()->rowCount(), 2);
        QCOMPARE(tab->selectedUser(), 1);  // "the row before becomes selected"
        QCOMPARE(int(f.window->config().users.size()), 2);
    }

    // A header click toggles its column for every row, and column 3 is bit 0x02. Sections 5 and 0
    // change nothing, so the attributes stay 0.
    void headerAndDoubleClicksBindZones() {
        WindowFixture f;
        UsersTab* tab = f.window->usersTab();
        tab->addUser(3);
        auto column = [&](int c) {
            QStringList out;
            for (int r = 0; r < tab->list()->rowCount(); ++r) out << tab->list()->item(r, c)->text();
            return out;
        };
        const QStringList bound{QStringLiteral("+"), QStringLiteral("+")}, free{QString(), QString()};
        QCOMPARE(column(3), free);
        emit tab->list()->horizontalHeader()->sectionClicked(3);
        QCOMPARE(column(3), bound);
        QCOMPARE(f.window->config().users[1].attributes(), 0x02);
        emit tab->list()->horizontalHeader()->sectionClicked(3);
        QCOMPARE(column(3), free);
        emit tab->list()->horizontalHeader()->sectionClicked(5);  // "Dalas": nothing
        emit tab->list()->horizontalHeader()->sectionClicked(0);
        QCOMPARE(f.window->config().users[1].attributes(), 0);

        // A double click does nothing unless a row is selected. On row 1, column 0 sets 0x0F, and
        // column 2 then clears 0x04 (0x0F & ~0x04 = 0x0B). Column 5 changes nothing.
        tab->cellDoubleClicked(1, 0);  // nothing selected: nothing
        QCOMPARE(f.window->config().users[1].attributes(), 0);
        tab->list()->selectRow(1);
        tab->cellDoubleClicked(1, 0);
        QCOMPARE(column(1), (QStringList{QString(), QStringLiteral("+")}));
        QCOMPARE(f.window->config().users[1].attributes(), 0x0F);
        tab->cellDoubleClicked(1, 2);
        QCOMPARE(f.window->config().users[1].attributes(), 0x0B);
        tab->cellDoubleClicked(1, 5);
        QCOMPARE(f.window->config().users[1].attributes(), 0x0B);
    }

    // The field keeps digits only, six at most: "1a2b34567" gives the digits 1234567, cut to
    // 123456. The value reaches the configuration only when focus leaves the field.
    void passwordTakesSixDigitsOnly() {
        WindowFixture f;
        f.window->pageControl()->setCurrentWidget(f.window->usersTab());
        UsersTab* tab = f.window->usersTab();
        tab->addUser(4);
        tab->list()->selectRow(1);
        QLineEdit* edit = f.find<QLineEdit>("userPasswordEdit");
        QVERIFY(edit->isEnabled());
        edit->setFocus();
        typeText(edit, QStringLiteral("1a2b34567"));
        QCOMPARE(edit->text(), QStringLiteral("123456"));
        leave(edit);
        QCOMPARE(f.window->config().users[1].password(), std::string("123456"));
        auto* box = f.find<QCheckBox>("resetManualStartBox");
        // The manual start reset box is bit 0x20 of the selected user's attributes.
        box->click();
        QCOMPARE(f.window->config().users[1].attributes(), 0x20);
    }

    // Programs a configuration into the simulator, starts a new one, and reads it back: "Считать
    // описания" must restore both places with the key mark in column 5 and the password.
    void descriptionsAndKeyFromTheDevice() {
        SimForWindow sim;
        if (!sim.start({QStringLiteral("--key"), QStringLiteral("0A0B0C0D0E0F"),
                        QStringLiteral("--key-after"), QStringLiteral("3")}))
            QSKIP("kedr-sim is not available");
        WindowFixture f;
        useSim(f, sim);
        // The device gets the engineer, place 2 with the key and place 6 with a hidden password.
        auto& c = f.window->config();
        orl::users::addUser(c, 2);
        orl::users::storeKey(c, 1, {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F});
        orl::users::addUser(c, 6);
        c.users[2].password() = "???";
        QTest::mouseClick(f.find<QPushButton>("programButton"), Qt::LeftButton);
        QVERIFY(f.host.has("Устройство запрограммированно"));

        f.window->newConfiguration();
        UsersTab* tab = f.window->usersTab();
        QCOMPARE(tab->list()->rowCount(), 1);
        f.host.messages.clear();
        tab->readUserDescriptions();
        QVERIFY2(f.host.messages.empty(), f.host.messages.empty() ? "" : f.host.messages[0].text.c_str());
        QCOMPARE(tab->list()->rowCount(), 3);
        QCOMPARE(tab->list()->item(1, 0)->text(), u("Пользователь 02"));
        QCOMPARE(tab->list()->item(1, 5)->text(), QStringLiteral("+"));
        tab->list()->selectRow(2);
        QCOMPARE(f.find<QLineEdit>("userPasswordEdit")->text(), QStringLiteral("???"));

        // The key at the reader: the window polls until it comes, moves it from place 2 to
        // place 6, and releases the line and the main window.
        tab->readKey();
        KeyReaderDialog* reader = tab->keyReader();
        QVERIFY(reader && reader->isVisible());
        QCOMPARE(reader->windowTitle(), u("Запрос Кода"));
        QVERIFY(!f.window->pageControl()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!reader->isVisible(), 20000);
        QVERIFY(f.window->pageControl()->isEnabled());
        QCOMPARE(f.window->config().users[2].hasKey(), 1);
        QCOMPARE(f.window->config().users[1].hasKey(), 0);
        QCOMPARE(tab->list()->item(1, 5)->text(), QString());
        QCOMPARE(tab->list()->item(2, 5)->text(), QStringLiteral("+"));
        QCOMPARE(f.find<QLineEdit>("keyCodeEdit")->text(), QStringLiteral("000F0E0D0C0B0A"));
        QVERIFY(f.host.messages.empty());

        // The line is free again: the next device operation gets it.
        tab->readUserDescriptions();
        QVERIFY(f.host.messages.empty());
    }

    // With its timer stopped, the reader is driven by direct poll calls against a simulator that
    // never offers a key. After 51 polls the bar is back at 1, so it has wrapped around, and no
    // message is given.
    void keyReaderWrapsItsBarAndCancels() {
        SimForWindow sim;
        if (!sim.start({})) QSKIP("kedr-sim is not available");  // no key ever
        WindowFixture f;
        useSim(f, sim);
        UsersTab* tab = f.window->usersTab();
        tab->list()->selectRow(0);
        tab->readKey();
        KeyReaderDialog* reader = tab->keyReader();
        QVERIFY(reader->isVisible());
        reader->timer()->stop();
        QCOMPARE(reader->progress()->value(), 0);
        for (int i = 0; i < 51; ++i) reader->poll();
        QCOMPARE(reader->progress()->value(), 1);
        QVERIFY(f.host.messages.empty());  // "no key is no message"
        // Cancel stops polling, hides the reader, enables the pages again and stores no key.
        QTest::mouseClick(reader->findChild<QPushButton*>(QStringLiteral("cancelButton")),
                          Qt::LeftButton);
        QVERIFY(!reader->isVisible());
        QVERIFY(!reader->polling());
        QVERIFY(f.window->pageControl()->isEnabled());
        QCOMPARE(f.window->config().users[0].hasKey(), 0);
    }

    // With the simulator killed, one unanswered poll is enough to close the reader, report the
    // loss of contact and enable the pages again.
    void keyReaderClosesWhenTheDeviceIsSilent() {
        WindowFixture f;
        // The simulator goes away while the window polls: nobody answers on the line.
        SimForWindow sim;
        if (!sim.start({})) QSKIP("kedr-sim is not available");
        useSim(f, sim);
        UsersTab* tab = f.window->usersTab();
        tab->list()->selectRow(0);
        tab->readKey();
        KeyReaderDialog* reader = tab->keyReader();
        reader->timer()->stop();
        sim.process.kill();
        sim.process.waitForFinished(3000);
        reader->poll();
        QVERIFY(!reader->isVisible());
        QVERIFY(f.host.has("Отсутствие связи с устройством"));
        QVERIFY(f.window->pageControl()->isEnabled());
    }
};

// The moc include is needed because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(UsersTabTest)
#include "users_tab_test.moc"
