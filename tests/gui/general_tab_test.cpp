// The page "Общие" driven as a user would: typing into the period boxes, the number fields,
// the SIM PIN, the line and time-source check boxes, and the operator profiles.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QLineEdit>

#include "gui/editor/general_tab.h"
#include "gui_fixture.h"

// Each slot builds a fresh WindowFixture and finds controls by object name, so no state passes
// between tests.
class GeneralTabTest : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs the typed text with the value stored and the text the box shows back; "x" is
    // accepted like "ч", and "200" is refused, leaving the earlier 10.
    void periodTypedWithEnter_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("hours by ч") << u("2 ч") << 130 << u("2 часа");
        QTest::newRow("hours by x") << u("2 x") << 130 << u("2 часа");
        QTest::newRow("нет") << u("нет") << 0 << u("нет");
        QTest::newRow("127 minutes") << u("127") << 127 << u("127 минут");
        QTest::newRow("200 keeps") << u("200") << 10 << u("10 минут");
    }
    void periodTypedWithEnter() {
        QFETCH(QString, typed);
        QFETCH(int, stored);
        QFETCH(QString, shown);
        WindowFixture f;
        auto* box = f.find<QComboBox>("testPeriod1Box");
        // setCurrentIndex alone emits no activated signal, so the test emits it to make the page
        // store 10 as a user's choice would; a refused entry must leave this value.
        box->setCurrentIndex(1);  // "10 минут" chosen from the list first
        emit box->activated(1);
        QCOMPARE(int(f.window->config().general.testPeriod1), 10);
        typeInto(box, typed, true);
        QCOMPARE(int(f.window->config().general.testPeriod1), stored);
        QCOMPARE(box->currentText(), shown);
    }

    // The boxes that take typed values complete nothing (typing "1" must not become "10 минут"),
    // and their lists open and choose like the fixed ones'.
    void typedValueBoxesOpenTheirListsAndCompleteNothing() {
        WindowFixture f;
        for (const char* name : {"testPeriod1Box", "testPeriod2Box", "lineDialDelayBox",
                                 "lineCheckPeriodBox", "priorityDialTimeBox"}) {
            auto* box = f.find<QComboBox>(name);
            QVERIFY2(box->isEditable(), name);
            // Neither the box nor its line edit has a completer.
            QVERIFY2(!box->completer() && !box->lineEdit()->completer(), name);
            // Its drop-down list is made when it is first opened, not with the window.
            QVERIFY2(!box->findChild<QAbstractItemView*>(), name);
            // Opening the list must show it with one row per item of the box.
            box->showPopup();
            QVERIFY2(box->view()->isVisible(), name);
            QCOMPARE(box->view()->model()->rowCount(), box->count());
            box->hidePopup();
        }
        auto* box = f.find<QComboBox>("testPeriod1Box");
        // After choosing item 0, typing "1" stays "1" rather than being completed.
        box->setCurrentIndex(0);
        emit box->activated(0);
        typeInto(box, u("1"), false);
        QCOMPARE(box->currentText(), u("1"));
    }

    void leavingWithoutEnterDropsTheTypedText() {
        WindowFixture f;
        auto* box = f.find<QComboBox>("lineCheckPeriodBox");
        typeInto(box, u("5 ч"), false);
        QCOMPARE(box->currentText(), u("5 ч"));  // the first key emptied the box
        // Leaving without Enter drops the text: the stored 30 stays and the box shows it in words
        // again.
        leave(box);
        QCOMPARE(int(f.window->config().general.lineCheckPeriod), 30);
        QCOMPARE(box->currentText(), u("30 минут"));
    }

    void minutesBoxTakesDigitsOnly() {
        WindowFixture f;
        auto* box = f.find<QComboBox>("priorityDialTimeBox");
        // Typed with Enter, the letter is dropped and the digits give 15.
        typeInto(box, u("1x5"), true);
        QCOMPARE(int(f.window->config().general.priorityDialTime), 15);
        QCOMPARE(box->currentText(), u("15 минут"));
        // "8 секунда" chosen from the list is shown back in proper wording.
        auto* delay = f.find<QComboBox>("lineDialDelayBox");
        // Item 3 of the delay list stores 8 and is shown back as "8 секунд".
        delay->setCurrentIndex(3);
        emit delay->activated(3);
        QCOMPARE(int(f.window->config().general.lineDialDelay), 8);
        QCOMPARE(delay->currentText(), u("8 секунд"));
    }

    void numbersOfFourteenCharacters() {
        WindowFixture f;
        auto* own = f.find<QLineEdit>("ownNumberEdit");
        // Fourteen characters with the plus sign fill the field; the number is stored as it is
        // typed.
        QTest::keyClicks(own, QStringLiteral("+7912345678901"));
        QCOMPARE(own->text().size(), 14);
        QTest::keyClicks(own, QStringLiteral("2"));  // a 15th character cannot be entered
        QCOMPARE(own->text(), QStringLiteral("+7912345678901"));
        QCOMPARE(f.window->config().ownNumber, std::string("+7912345678901"));
        QTest::keyClicks(own, QStringLiteral("a"));  // refused key
        QCOMPARE(own->text().size(), 14);
    }

    void pastedLetterEmptiesTheNumberAndItsTimeSource() {
        WindowFixture f;
        auto* own = f.find<QLineEdit>("ownNumberEdit");
        auto* timeOwn = f.find<QCheckBox>("timeFromOwnBox");
        QTest::keyClicks(own, QStringLiteral("123"));
        // The own-number time source can be ticked only once a number is entered; ticking it sets
        // bit 0x20.
        QVERIFY(timeOwn->isEnabled());
        timeOwn->click();
        QCOMPARE(f.window->config().general.gsmFlags & 0x20, 0x20);
        // Setting text with a letter empties the number, which disables and unticks the time
        // source and clears bit 0x20.
        own->setText(QStringLiteral("12b4"));  // as a paste does
        QCOMPARE(own->text(), QString());
        QVERIFY(f.window->config().ownNumber.empty());
        QVERIFY(!timeOwn->isEnabled());
        QVERIFY(!timeOwn->isChecked());
        QCOMPARE(f.window->config().general.gsmFlags & 0x20, 0);
    }

    void simPin() {
        WindowFixture f;
        auto* pin = f.find<QLineEdit>("simPinEdit");
        // Three digits are dropped on leaving: the PIN is kept empty.
        QTest::keyClicks(pin, QStringLiteral("123"));
        leave(pin);
        QCOMPARE(pin->text(), QString());
        QVERIFY(f.window->config().simPin.empty());
        // Of five typed digits only the first four are taken.
        QTest::keyClicks(pin, QStringLiteral("12345"));  // at most 4
        leave(pin);
        QCOMPARE(f.window->config().simPin, std::string("1234"));
    }

    // Switching to another program: the SIM PIN typed so far stays, and leaving it for another
    // control of the window afterwards still applies the PIN rule.
    void simPinSurvivesSwitchingToAnotherProgram() {
        WindowFixture f;
        auto* pin = f.find<QLineEdit>("simPinEdit");
        pin->setFocus();
        QTest::keyClicks(pin, QStringLiteral("12"));
        // Another window takes activation, and with it the field's focus, while the typed "12"
        // stays.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!pin->hasFocus());
        QCOMPARE(pin->text(), QStringLiteral("12"));
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        // Typing resumes after "12", and leaving applies the rule to all four digits.
        QTest::keyClicks(pin, QStringLiteral("34"));
        leave(pin);
        QCOMPARE(f.window->config().simPin, std::string("1234"));
    }

    // Neither the window losing activation nor a popup (context menu, drop-down list) counts as
    // leaving a field or an editable box: the typed text stays and is applied later.
    void focusLossToAPopupOrAnotherWindowKeepsTheTypedText_data() {
        QTest::addColumn<int>("reason");
        QTest::newRow("another window") << int(Qt::ActiveWindowFocusReason);
        QTest::newRow("popup") << int(Qt::PopupFocusReason);
    }
    void focusLossToAPopupOrAnotherWindowKeepsTheTypedText() {
        QFETCH(int, reason);
        WindowFixture f;
        // Sends a FocusOut with the given reason straight to the widget, without a real change of
        // focus.
        auto loseFocus = [reason](QWidget* w) {
            QFocusEvent out(QEvent::FocusOut, Qt::FocusReason(reason));
            QApplication::sendEvent(w, &out);
        };
        auto* pin = f.find<QLineEdit>("simPinEdit");
        QTest::keyClicks(pin, QStringLiteral("12"));
        loseFocus(pin);
        QCOMPARE(pin->text(), QStringLiteral("12"));

        auto* box = f.find<QComboBox>("testPeriod1Box");
        typeInto(box, u("5 ч"), false);
        loseFocus(box);
        QCOMPARE(box->currentText(), u("5 ч"));
        // The kept "5 ч" is still applied when Return comes later, storing 133.
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(int(f.window->config().general.testPeriod1), 133);

        auto* own = f.find<QLineEdit>("ownNumberEdit");
        QTest::keyClicks(own, QStringLiteral("+7"));
        loseFocus(own);
        QCOMPARE(own->text(), QStringLiteral("+7"));
    }

    void deviceAddressBlanksBecomeZeros() {
        WindowFixture f;
        auto* address = f.find<QLineEdit>("deviceAddressEdit");
        // A short address is padded on the right with zeros to four characters: "12" becomes
        // "1200".
        address->setText(QStringLiteral("12"));
        QCOMPARE(f.window->config().deviceAddress, std::string("1200"));
        QCOMPARE(address->displayText(), QStringLiteral("1200"));  // blanks are shown as 0
        // Clearing the field stores and shows "0000".
        address->clear();
        QCOMPARE(address->displayText(), QStringLiteral("0000"));
        QCOMPARE(f.window->config().deviceAddress, std::string("0000"));
    }

    void lineSwitchedBackOnClearsEmulation() {
        WindowFixture f;
        auto* line = f.find<QCheckBox>("lineOffBox");
        auto* emulate = f.find<QCheckBox>("emulationBox");
        auto* priority = f.find<QCheckBox>("emulationPriorityBox");
        auto* tone = f.find<QCheckBox>("toneDialBox");
        QVERIFY(!emulate->isEnabled());
        // Switching the line off enables emulation and disables tone dialling.
        line->click();
        QVERIFY(emulate->isEnabled());
        QVERIFY(!tone->isEnabled());
        emulate->click();
        priority->click();
        // Emulation and its priority together set 0xC0.
        QCOMPARE(int(f.window->config().general.gsmFlags), 0xC0);
        // Switching the line back on clears both flags and unticks and disables their boxes.
        line->click();
        QCOMPARE(int(f.window->config().general.gsmFlags), 0);
        QVERIFY(!emulate->isChecked() && !priority->isChecked());
        QVERIFY(!emulate->isEnabled());
        QVERIFY(tone->isEnabled());
    }

    void timeSourcesExcludeEachOther() {
        WindowFixture f;
        // An own number and both balance strings make both time sources available.
        QTest::keyClicks(f.find<QLineEdit>("ownNumberEdit"), QStringLiteral("1"));
        QTest::keyClicks(f.find<QLineEdit>("balanceOutEdit"), QStringLiteral("*100#"));
        QTest::keyClicks(f.find<QLineEdit>("balanceInEdit"), QStringLiteral("Balance"));
        auto* own = f.find<QCheckBox>("timeFromOwnBox");
        auto* balance = f.find<QCheckBox>("timeFromBalanceBox");
        QVERIFY(balance->isEnabled());
        own->click();
        // Ticking one source unticks the other: balance alone is 0x10, own number alone is 0x20.
        balance->click();
        QVERIFY(!own->isChecked());
        QCOMPARE(int(f.window->config().general.gsmFlags), 0x10);
        own->click();
        QVERIFY(!balance->isChecked());
        QCOMPARE(int(f.window->config().general.gsmFlags), 0x20);
    }

    void testDeliveryBoxFollowsThePeriod() {
        WindowFixture f;
        // Bit 0x02 is set in the model and shown by refreshing the pages.
        f.window->config().general.gsmFlags = 0x02;
        f.window->RefreshAllTabs();
        auto* box = f.find<QCheckBox>("test1NoPickupBox");
        QVERIFY(!box->isEnabled());
        QVERIFY(box->isChecked());  // disabled, bit kept
        // A period other than "нет" enables the box; going back to "нет" disables it again, and
        // bit 0x02 is kept throughout.
        typeInto(f.find<QComboBox>("testPeriod1Box"), u("1ч"), true);
        QVERIFY(box->isEnabled());
        typeInto(f.find<QComboBox>("testPeriod1Box"), u("нет"), true);
        QVERIFY(!box->isEnabled());
        QCOMPARE(int(f.window->config().general.gsmFlags), 0x02);
    }

    void operatorProfileFillsAndWritesBack() {
        WindowFixture f;
        auto* profiles = f.find<QComboBox>("operatorProfileBox");
        QVERIFY(profiles->count() > 1);
        QCOMPARE(profiles->itemText(0), u("Другой"));
        profiles->setCurrentIndex(1);
        emit profiles->activated(1);
        // Each profile item carries its profile number, which is stored in the configuration.
        const int number = profiles->itemData(1).toInt();
        QCOMPARE(f.window->config().general.operatorProfile, number);
        // The profile's catalogue entry fills the SMS centre number and the incoming balance text.
        const auto numbers = f.catalogue->readProfileNumbers(number);
        QCOMPARE(f.window->config().smsCentreNumber, numbers.servNum);
        QCOMPARE(f.find<QLineEdit>("balanceInEdit")->text(), fromModel(numbers.inbNum));

        auto* out = f.find<QLineEdit>("balanceOutEdit");
        out->clear();
        QTest::keyClicks(out, QStringLiteral("#111#"));
        // Leaving the field writes the new outgoing balance string back into the catalogue's
        // profile.
        leave(out);
        QCOMPARE(f.catalogue->readProfileNumbers(number).outNum, std::string("#111#"));
        orl::RecordingHost check;
        QVERIFY(f.catalogue->check(check));  // the checksum follows the write-back
    }

    void profileUnknownToTheCatalogueIsNotWrittenBack() {
        // A settings file prepared with another catalogue names a profile this one lacks.
        WindowFixture f;
        // Profile 47 is set straight into the model; with no item for it the list shows no
        // selection.
        f.window->config().general.operatorProfile = 47;
        f.window->RefreshAllTabs();
        auto* profiles = f.find<QComboBox>("operatorProfileBox");
        QCOMPARE(profiles->currentIndex(), -1);
        auto* out = f.find<QLineEdit>("balanceOutEdit");
        QTest::keyClicks(out, QStringLiteral("#102#"));
        leave(out);
        QCOMPARE(f.window->config().balanceOutNumber, std::string("#102#"));
        // Nothing is written to the catalogue for the unknown profile: reading from section "47"
        // returns the default passed in.
        QCOMPARE(f.catalogue->readString("47", "Name", "null"), std::string("null"));
        QCOMPARE(f.window->config().general.operatorProfile, 47);
        // The next start lists no nameless profile.
        for (const auto& p : f.catalogue->loadOperatorProfiles()) QVERIFY(!p.name.empty());
    }
};

QTEST_MAIN(GeneralTabTest)
#include "general_tab_test.moc"
