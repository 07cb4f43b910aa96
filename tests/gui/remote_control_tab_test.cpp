// The page "Управление" driven as a user would: choosing commands and phone parameters in the
// tree, ticking phones, typing passwords and working phones, the call actions of the fourth
// phone parameter and the SMS forwarding boxes.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTreeWidget>

#include "core/editor/remote_control.h"
#include "gui/editor/remote_control_tab.h"
#include "gui_fixture.h"

using orl::remote::EntryRef;
using orl::remote::Root;

class RemoteControlTabTest : public QObject {
    Q_OBJECT

    struct Page {
        // Each Page owns a fresh fixture, so every case starts from a new window and
        // configuration.
        WindowFixture f;
        QTreeWidget* tree;
        QListWidget* phones;
        // The remote control page is shown first, because several checks depend on isVisible.
        Page() {
            QTabWidget* pages = f.window->pageControl();
            pages->setCurrentWidget(f.find<QWidget>("remoteControlTab"));
            tree = f.find<QTreeWidget>("commandTree");
            phones = f.find<QListWidget>("phoneCheckList");
        }
        // A negative child index selects the top-level node itself.
        void select(int root, int child) {
            QTreeWidgetItem* top = tree->topLevelItem(root);
            tree->setCurrentItem(child < 0 ? top : top->child(child));
        }
        // A click on the check box of phone item `row`, as the user ticks it.
        void tick(int row) {
            // The item is made current before it is ticked, because the call-action controls
            // follow the current phone.
            QListWidgetItem* item = phones->item(row);
            phones->setCurrentItem(item);
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        }
        // Reads the command mask of record k; each ticked phone row sets one bit in it.
        int32_t mask(const std::vector<orl::ItemRecord>& list, int k) {
            return list[std::size_t(k)].v[orl::Item::CommandMask];
        }
    };

private slots:
    void treeFollowsTheCatalogue() {
        Page p;
        QCOMPARE(p.tree->topLevelItemCount(), 2);
        QCOMPARE(p.tree->topLevelItem(0)->text(0), u("Команды"));
        QCOMPARE(p.tree->topLevelItem(1)->text(0), u("Параметры телефонов"));
        const auto& c = p.f.window->config();
        QCOMPARE(p.tree->topLevelItem(0)->childCount(), c.commandCount);
        QCOMPARE(p.tree->topLevelItem(1)->childCount(), c.specialCommandCount);
        QCOMPARE(p.tree->topLevelItem(0)->child(0)->text(0), u("Взятие под охрану"));
        QVERIFY(!p.f.find<QWidget>("commandEntryPanel")->isVisible());
    }

    void tickingAPhoneSetsOnlyThatCommandsBit() {
        Page p;
        auto& c = p.f.window->config();
        p.select(0, 0);
        QVERIFY(p.f.find<QWidget>("commandEntryPanel")->isVisible());
        // Both captions include the name of the selected command.
        QCOMPARE(p.f.find<QLabel>("phoneListCaption")->text(), u("Привязка Взятие под охрану к номерам:"));
        QCOMPARE(p.f.find<QLabel>("passwordLabel")->text(), u("Пароль для Взятие под охрану"));
        p.tick(1);  // "Тел 2"
        // Row 1 sets 0x40 and only in command 0; rows count down from 0x80, so row 7 gives 0x01.
        QCOMPARE(p.mask(c.commands, 0), 0x40);
        QCOMPARE(p.mask(c.commands, 1), 0);

        auto* password = p.f.find<QLineEdit>("commandPasswordEdit");
        QTest::keyClicks(password, QStringLiteral("1234"));
        // Every typed key is stored right away as the command's password.
        QCOMPARE(c.commands[0].text, std::string("1234"));

        p.select(0, 1);
        // Each command shows its own ticks and password, so command 1 starts with none.
        QCOMPARE(p.phones->item(1)->checkState(), Qt::Unchecked);
        QVERIFY(password->text().isEmpty());
        typeText(password, u("моя"));  // "я" pads passwords in the device: refused
        QCOMPARE(password->text(), u("мо"));
        // The accepted text is stored in the device's CP1251 encoding.
        QCOMPARE(c.commands[1].text, orl::toCp1251("мо"));
        p.select(0, 0);  // back: the tick and the password are shown again
        QCOMPARE(p.phones->item(1)->checkState(), Qt::Checked);
        QCOMPARE(password->text(), QStringLiteral("1234"));

        p.select(1, 0);  // a phone parameter: no password
        // Phone parameters have no password, so the field is hidden and the caption changes.
        QVERIFY(!password->isVisible());
        QCOMPARE(p.f.find<QLabel>("phoneListCaption")->text(), u("Получать ответы на команды"));
        p.tick(7);
        // Row 7 sets bit 0x01 in the parameter's own mask.
        QCOMPARE(p.mask(c.specialCommands, 0), 0x01);
        p.select(1, -1);  // a root hides the panel
        QVERIFY(!p.f.find<QWidget>("commandEntryPanel")->isVisible());
    }

    void callActionsOfTheFourthPhoneParameter() {
        Page p;
        auto& c = p.f.window->config();
        auto* action = p.f.find<QComboBox>("callActionCombo");
        auto* user = p.f.find<QComboBox>("armingUserCombo");
        p.select(1, 0);
        QVERIFY(!action->isVisible());  // only the fourth parameter has call actions
        p.select(1, orl::remote::kCallControlParameter);
        QVERIFY(action->isVisible());
        // Call actions need a current phone, and that phone must be ticked.
        QVERIFY(!action->isEnabled());  // no phone focused yet

        p.phones->setCurrentRow(2);     // phone 3, not ticked: the action cannot be chosen
        // The label names the current phone even when its action cannot be chosen.
        QCOMPARE(p.f.find<QLabel>("callPhoneLabel")->text(), u("Тел. 3"));
        QVERIFY(!action->isEnabled());
        p.tick(2);
        QVERIFY(action->isEnabled());
        // Ticking enables the action and adds the " у.з." suffix to the phone's caption, while the
        // user combo stays hidden.
        QCOMPARE(p.phones->item(2)->text(), u("Тел 3 у.з."));
        QVERIFY(!user->isVisible());

        action->setCurrentIndex(1);
        emit action->activated(1);  // "Взятие\Снятие"
        // Action 1 stores mode 0x00 and changes the suffix; the user combo appears.
        QCOMPARE(int(c.remotePhoneModes[2]), 0x00);
        QCOMPARE(p.phones->item(2)->text(), u("Тел 3 в\\с."));
        QVERIFY(user->isVisible());
        user->setCurrentIndex(4);
        emit user->activated(4);    // user 5
        // The chosen user index goes into the mode: index 4 gives 0x04.
        QCOMPARE(int(c.remotePhoneModes[2]), 0x04);

        p.select(1, 0);
        // Selecting another parameter and coming back rebuilds the captions from the stored modes.
        p.select(1, orl::remote::kCallControlParameter);  // the same caption after a reselection
        QCOMPARE(p.phones->item(2)->text(), u("Тел 3 в\\с."));
        p.phones->setCurrentRow(2);
        QCOMPARE(user->currentIndex(), 4);
        QCOMPARE(action->currentIndex(), 1);
        // Phones that were never given an action keep mode 0x80.
        for (int i : {0, 1, 3, 4, 5, 6, 7}) QCOMPARE(int(c.remotePhoneModes[std::size_t(i)]), 0x80);
    }

    void workingPhoneFieldsFilterAndStore() {
        Page p;
        auto& c = p.f.window->config();
        auto* phone2 = p.f.find<QLineEdit>("workingPhoneEdit2");
        phone2->setFocus();
        // Only allowed characters get in: "a" is dropped, and digits and "#" are kept and stored.
        QTest::keyClicks(phone2, QStringLiteral("12a#"));  // "a" is refused
        QCOMPARE(phone2->text(), QStringLiteral("12#"));
        QCOMPARE(c.remotePhones[1], std::string("12#"));
        QTest::keyClick(phone2, '?');                       // any number
        QCOMPARE(phone2->text(), QStringLiteral("???"));
        QCOMPARE(c.remotePhones[1], std::string("???"));
        QTest::keyClick(phone2, '5');                       // a real number replaces it
        QCOMPARE(phone2->text(), QStringLiteral("5"));
        QCOMPARE(c.remotePhones[1], std::string("5"));
        phone2->setText(QStringLiteral("12x4"));            // pasted text that breaks the rule
        // Setting text that breaks the rule clears both the field and the model, not just the bad
        // character.
        QVERIFY(phone2->text().isEmpty());
        QVERIFY(c.remotePhones[1].empty());

        auto* cusd = p.f.find<QLineEdit>("cusdForwardEdit");
        QTest::keyClicks(cusd, QStringLiteral("+7900123456789"));
        QCOMPARE(c.cusdForwardNumber, std::string("+7900123456789"));
        // The 14-character number fills the field, so the extra key is refused.
        QTest::keyClick(cusd, '1');                          // MaxLength 14
        QCOMPARE(c.cusdForwardNumber.size(), std::size_t(14));
    }

    void forwardingBoxesShareTheGsmFlags() {
        Page p;
        auto& c = p.f.window->config();
        auto* unknown = p.f.find<QCheckBox>("forwardUnknownSmsBox");
        auto* balance = p.f.find<QCheckBox>("forwardBalanceSmsBox");
        // Bit 0x02 is set first to show that the boxes leave bits they do not own alone.
        c.general.gsmFlags = 0x02;
        unknown->click();
        // The unknown box toggles 0x08 and the balance box toggles 0x04: 0x02 becomes 0x0A, then
        // 0x0E, then 0x06.
        QCOMPARE(int(c.general.gsmFlags), 0x0A);
        balance->click();
        QCOMPARE(int(c.general.gsmFlags), 0x0E);
        unknown->click();
        QCOMPARE(int(c.general.gsmFlags), 0x06);
        // A model replaced from elsewhere is shown when the page is refilled.
        c.remotePhones[0] = "555";
        c.general.gsmFlags = 0x08;
        // Changes made straight in the model appear only after the tabs are refreshed.
        p.f.window->RefreshAllTabs();
        QCOMPARE(p.f.find<QLineEdit>("workingPhoneEdit1")->text(), QStringLiteral("555"));
        QVERIFY(unknown->isChecked());
        QVERIFY(!balance->isChecked());
    }

    void selectionSurvivesARefreshAndShortLists() {
        Page p;
        auto& c = p.f.window->config();
        p.select(0, 2);
        p.f.window->RefreshAllTabs();
        // The current command survives a refresh.
        QCOMPARE(p.tree->currentItem()->text(0), u("Запрос состояния"));
        // A settings file written with a shorter command list: the entry shows, nothing breaks.
        c.commands.resize(1);
        p.f.window->RefreshAllTabs();
        // With the command list cut to one record, the phone list is disabled, so a tick cannot
        // add records.
        QVERIFY(!p.phones->isEnabled());
        p.phones->item(0)->setCheckState(Qt::Checked);
        QCOMPARE(c.commands.size(), std::size_t(1));
    }

    void screenshot() {
        const QString shots = qEnvironmentVariable("ORLICON_SCREENSHOT_DIR");
        // Runs only when a directory for pictures is given.
        if (shots.isEmpty()) QSKIP("ORLICON_SCREENSHOT_DIR is not set");
        Page p;
        p.select(1, orl::remote::kCallControlParameter);
        p.tick(0);
        p.tick(2);
        p.phones->setCurrentRow(2);
        // Emitting activated on its own stores the action for the current phone, phone 3.
        emit p.f.find<QComboBox>("callActionCombo")->activated(1);
        p.f.find<QLineEdit>("workingPhoneEdit1")->setText(QStringLiteral("+79001234567"));
        p.f.find<QLineEdit>("workingPhoneEdit2")->setText(QStringLiteral("???"));
        QDir().mkpath(shots);
        QVERIFY(p.f.window->grab().save(QDir(shots).filePath(QStringLiteral("remoteControlTab.png"))));
    }
};

QTEST_MAIN(RemoteControlTabTest)
#include "remote_control_tab_test.moc"
