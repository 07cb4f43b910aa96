// The page "Адресаты" and the dialog "Настройки адресата": adding with and without the
// dialog, the limit of eight, renaming, the context menu, drag and drop with the events'
// destination masks, the confirmation wait and the telephone-disabled rule.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "gui/editor/destinations_tab.h"
#include "gui/editor/destination_dialog.h"
#include "gui_fixture.h"

namespace {

// Runs `act` on the dialog once it is up (the dialog is modal).
void whenDialogShows(DestinationDialog* dialog, std::function<void(DestinationDialog*)> act) {
    // The zero-delay timer fires from the event loop that the modal dialog's own loop keeps
    // running, so `act` runs while the dialog is open rather than before it exists on screen.
    // Parenting the timer to the dialog drops the call if the dialog is destroyed first, and
    // QTRY_VERIFY keeps processing events until the dialog reports itself visible.
    QTimer::singleShot(0, dialog, [dialog, act] {
        QTRY_VERIFY(dialog->isVisible());
        act(dialog);
    });
}

// The button is looked up by object name and comes back null if no child has that name, so a
// renamed button makes the later click dereference null instead of failing a check.
QPushButton* dialogButton(DestinationDialog* d, const char* name) {
    return d->findChild<QPushButton*>(QString::fromLatin1(name));
}

QString name(const orl::Destination& d) { return fromModel(d.name); }

// Separators are written as "-" so an expected list can show exactly where a separator falls among
// the action texts.
QStringList menuTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* a : menu->actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

}  // namespace

// Each test builds its own WindowFixture, so configuration, tree and host messages start fresh
// every time and nothing carries over between tests.
class DestinationsTabTest : public QObject {
    Q_OBJECT
private slots:
    // With no destinations, the tree holds one hint item instead of being empty, and the context
    // menu then offers only the add action.
    void emptyTreeAsksForARightClick() {
        WindowFixture f;
        auto* tab = f.window->destinationsTab();
        QCOMPARE(tab->tree()->topLevelItemCount(), 1);
        QCOMPARE(tab->tree()->topLevelItem(0)->text(0), u("Правый клик"));
        tab->buildContextMenu(QPoint(5, 5));
        QCOMPARE(menuTexts(tab->contextMenu()), QStringList{u("Добавить адресат")});
    }

    // The name is edited before cancelling to show that cancelled edits are thrown away. The
    // configuration stays empty and the hint item is still the only row.
    void dialogCancelledAddsNothing() {
        WindowFixture f;
        auto* tab = f.window->destinationsTab();
        whenDialogShows(f.window->destinationDialog(), [](DestinationDialog* d) {
            d->findChild<QLineEdit*>(QStringLiteral("nameEdit"))->setText(QStringLiteral("Changed"));
            dialogButton(d, "cancelButton")->click();
        });
        tab->addDestination();
        QVERIFY(f.window->config().destinations.empty());
        QCOMPARE(tab->tree()->topLevelItem(0)->text(0), u("Правый клик"));
    }

    // Picking delivery mode 1 reveals the confirmation wait box, which opens at 60 seconds.
    // Ticking hideDialogBox clears showDestinationDialog, so the second addDestination builds a
    // default entry directly: the next numbered name plus one telephone called "Телефон 1".
    void dialogAcceptedThenSwitchedOff() {
        WindowFixture f;
        auto* tab = f.window->destinationsTab();
        whenDialogShows(f.window->destinationDialog(), [](DestinationDialog* d) {
            auto* mode = d->findChild<QComboBox*>(QStringLiteral("deliveryModeBox"));
            auto* wait = d->findChild<QComboBox*>(QStringLiteral("confirmWaitBox"));
            QVERIFY(!wait->isVisibleTo(d));
            mode->setCurrentIndex(1);
            emit mode->activated(1);
            QVERIFY(wait->isVisibleTo(d));
            QCOMPARE(wait->currentText(), u("60 сек."));
            d->findChild<QLineEdit*>(QStringLiteral("nameEdit"))->setText(QStringLiteral("Office"));
            d->findChild<QCheckBox*>(QStringLiteral("hideDialogBox"))->click();
            dialogButton(d, "addButton")->click();
        });
        tab->addDestination();
        auto& list = f.window->config().destinations;
        QCOMPARE(int(list.size()), 1);
        QCOMPARE(name(list[0]), QStringLiteral("Office"));
        QCOMPARE(list[0].flags & 0x41, 0x40);
        QVERIFY(!f.window->config().showDestinationDialog);

        // The next addition goes without the dialog.
        tab->addDestination();
        QCOMPARE(int(list.size()), 2);
        QCOMPARE(name(list[1]), u("Адресат2"));
        QCOMPARE(fromModel(list[1].phones[0].name), u("Телефон 1"));
        QCOMPARE(tab->tree()->topLevelItem(1)->child(0)->text(0), u("Телефон 1"));
    }

    // The dialog is switched off so the loop of eight additions never blocks on a modal window.
    // The ninth addition changes neither the configuration nor the tree, and the host receives
    // exactly one error message.
    void ninthDestinationRefused() {
        WindowFixture f;
        f.window->config().showDestinationDialog = false;
        auto* tab = f.window->destinationsTab();
        for (int i = 0; i < 8; ++i) tab->addDestination();
        QVERIFY(f.host.messages.empty());
        tab->addDestination();
        QCOMPARE(int(f.window->config().destinations.size()), 8);
        QCOMPARE(tab->tree()->topLevelItemCount(), 8);
        QCOMPARE(int(f.host.messages.size()), 1);
        QCOMPARE(f.host.messages[0],
                 (orl::Message{orl::MessageKind::Error, "Ошибка", "Адресатов может быть не больше 8"}));
    }

    // Setting the item text stands in for an in-place edit and renames the model entry straight
    // away. The renamed third entry no longer holds number 3, so the fourth addition is given
    // "Адресат3" again rather than "Адресат4".
    void numberingAfterARenameInTheTree() {
        WindowFixture f;
        f.window->config().showDestinationDialog = false;
        auto* tab = f.window->destinationsTab();
        for (int i = 0; i < 3; ++i) tab->addDestination();
        tab->tree()->topLevelItem(2)->setText(0, QStringLiteral("Guard"));  // in-place edit
        QCOMPARE(name(f.window->config().destinations[2]), QStringLiteral("Guard"));
        tab->addDestination();
        QCOMPARE(name(f.window->config().destinations[3]), u("Адресат3"));
    }

    // Ending an in-place edit renames, even with the text left as it was: the name number goes
    // to 0. Escape cancels and keeps it.
    void inPlaceEditEndedUnchangedClearsTheNumber_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("number");
        QTest::newRow("Enter") << int(Qt::Key_Return) << 0;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 2;
    }
    // Destination 2 is edited while destination 1 is left alone, so the final check shows that
    // ending the edit changes only the number of the edited entry.
    void inPlaceEditEndedUnchangedClearsTheNumber() {
        QFETCH(int, key);
        QFETCH(int, number);
        WindowFixture f;
        f.window->config().showDestinationDialog = false;
        f.window->pageControl()->setCurrentWidget(f.window->destinationsTab());
        auto* tab = f.window->destinationsTab();
        tab->addDestination();
        tab->addDestination();
        QTreeWidget* tree = tab->tree();
        tree->setCurrentItem(tree->topLevelItem(1));
        tree->editItem(tree->topLevelItem(1));
        QLineEdit* editor = nullptr;
        // The view creates its editor inside the viewport only after events have been processed,
        // so the lookup is retried until a line edit shows up.
        QTRY_VERIFY((editor = tree->viewport()->findChild<QLineEdit*>()) != nullptr);
        QCOMPARE(editor->text(), u("Адресат2"));
        // The view may delete the editor when the edit ends, so a QPointer is used: the wait
        // accepts either a deleted editor or a hidden one.
        QPointer<QLineEdit> open(editor);
        QTest::keyClick(editor, Qt::Key(key));
        // The view ends an edit from its event queue.
        QTRY_VERIFY(open.isNull() || !open->isVisible());
        QCOMPARE(f.window->config().destinations[1].number, number);
        QCOMPARE(name(f.window->config().destinations[1]), u("Адресат2"));
        QCOMPARE(f.window->config().destinations[0].number, 1);
    }

    // Both ways of entering text are capped at 255 characters. A 300-character destination name
    // and a 256-character telephone name are each stored and shown cut to 255, and the page's
    // edits and the dialog's name edit set the same maxLength.
    void namesHoldAtMost255Characters() {
        WindowFixture f;
        f.window->config().showDestinationDialog = false;
        auto* tab = f.window->destinationsTab();
        tab->addDestination();
        auto* tree = tab->tree();
        tree->topLevelItem(0)->setText(0, QString(300, QLatin1Char('d')));  // in-place edit
        QCOMPARE(f.window->config().destinations[0].name, std::string(255, 'd'));
        QCOMPARE(tree->topLevelItem(0)->text(0), QString(255, QLatin1Char('d')));
        tree->topLevelItem(0)->child(0)->setText(0, QString(256, QLatin1Char('t')));
        QCOMPARE(f.window->config().destinations[0].phones[0].name, std::string(255, 't'));
        for (const char* name : {"destinationNameEdit", "phoneNameEdit"})
            QCOMPARE(f.find<QLineEdit>(name)->maxLength(), 255);
        QCOMPARE(f.window->destinationDialog()->findChild<QLineEdit*>(QStringLiteral("nameEdit"))->maxLength(),
                 255);
    }

    // A point far outside the tree hits no item, so the menu is built for the current selection.
    // For a destination, the last action adds a telephone, and that new telephone becomes the
    // current item. For a telephone, the first action deletes it, which leaves one telephone.
    void contextMenuOfDestinationAndTelephone() {
        WindowFixture f;
        f.window->config().showDestinationDialog = false;
        auto* tab = f.window->destinationsTab();
        tab->addDestination();
        QTreeWidget* tree = tab->tree();
        tree->setCurrentItem(tree->topLevelItem(0));
        tab->buildContextMenu(QPoint(-100, -100));  // nothing under the pointer: the selection counts
        QCOMPARE(menuTexts(tab->contextMenu()),
                 (QStringList{u("Добавить адресат"), u("Удалить адресат"), u("Удалить все адресаты"),
                              u("Переименовать адресат"), QStringLiteral("-"),
                              u("Адресат1 : добавить телефон.")}));
        tab->contextMenu()->actions().last()->trigger();  // add a telephone
        QCOMPARE(tree->currentItem()->text(0), u("Телефон 2"));
        tab->buildContextMenu(QPoint(-100, -100));
        QCOMPARE(menuTexts(tab->contextMenu()),
                 (QStringList{u("Телефон 2 : удалить телефон."), u("Переименовать телефон"),
                              QStringLiteral("-"), u("Адресат1 : добавить телефон.")}));
        tab->contextMenu()->actions().first()->trigger();
        QCOMPARE(int(f.window->config().destinations[0].phones.size()), 1);
    }

    // The stored wait is half the shown seconds. Typing 75 stores 37 and shows 74 seconds. Typing
    // 0 is raised to 1 and shows 2 seconds. Typing 9 without Enter and then leaving drops the
    // text, and the box goes back to "2 сек.".
    void confirmationWait() {
        WindowFixture f;
        f.window->config().showDestinationDialog = false;
        auto* tab = f.window->destinationsTab();
        tab->addDestination();
        auto* mode = f.find<QComboBox>("deliveryModeBox");
        auto* wait = f.find<QComboBox>("confirmWaitBox");
        mode->setCurrentIndex(1);
        emit mode->activated(1);
        typeInto(wait, QStringLiteral("75"), true);
        QCOMPARE(f.window->config().destinations[0].confirmWait, 37);
        QCOMPARE(wait->currentText(), u("74 сек."));
        typeInto(wait, QStringLiteral("0"), true);
        QCOMPARE(f.window->config().destinations[0].confirmWait, 1);
        QCOMPARE(wait->currentText(), u("2 сек."));
        typeInto(wait, QStringLiteral("9"), false);
        leave(wait);
        QCOMPARE(wait->currentText(), u("2 сек."));
    }

    // The voice repeat box: a choice from the list sets the telephone's index; typed text with
    // Enter stores the value in the entry being edited and keeps that entry selected; leaving
    // without Enter drops the text and selects the entry again; switching to another window
    // in between keeps the typing.
    void voiceRepeatBox() {
        // Each of the eight entries reads "index: value". Choosing entry 2 puts 2 in the low four
        // bits of the telephone's options, while typed values go into voiceRepeatTable at the
        // selected index instead of adding new entries.
        WindowFixture f;
        f.window->config().showDestinationDialog = false;
        auto* tab = f.window->destinationsTab();
        tab->addDestination();
        tab->tree()->setCurrentItem(tab->tree()->topLevelItem(0)->child(0));
        auto& c = f.window->config();
        auto* box = f.find<QComboBox>("voiceRepeatBox");
        QCOMPARE(box->count(), 8);
        box->setCurrentIndex(2);
        emit box->activated(2);
        QCOMPARE(c.destinations[0].phones[0].options & 0x0F, 2);
        QCOMPARE(box->itemText(2), QStringLiteral("2: 30"));

        typeInto(box, QStringLiteral("45"), true);
        QCOMPARE(int(c.general.voiceRepeatTable[2]), 45);
        QCOMPARE(box->currentIndex(), 2);
        QCOMPARE(box->currentText(), QStringLiteral("2: 45"));
        QCOMPARE(c.destinations[0].phones[0].options & 0x0F, 2);

        typeInto(box, QStringLiteral("300"), true);  // beyond a byte: the value stays
        QCOMPARE(int(c.general.voiceRepeatTable[2]), 45);
        QCOMPARE(box->currentIndex(), 2);

        typeInto(box, QStringLiteral("99"), false);
        leave(box);
        QCOMPARE(int(c.general.voiceRepeatTable[2]), 45);
        QCOMPARE(box->currentIndex(), 2);
        QCOMPARE(box->currentText(), QStringLiteral("2: 45"));

        typeInto(box, QStringLiteral("77"), false);
        // A focus-out whose reason is a window switch counts as going elsewhere, not as leaving
        // the box, so the typed "77" survives and Enter still stores it.
        QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(box, &away);
        QCOMPARE(box->currentText(), QStringLiteral("77"));
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(int(c.general.voiceRepeatTable[2]), 77);
        QCOMPARE(box->currentIndex(), 2);
    }

    // Selecting the telephone and then the destination again reloads the destination controls from
    // the model. The reload is what displays the stored 0 as "16 минут" and writes 3 back into
    // deliveryLimit.
    void storedDeliveryLimitZeroIsShownAndRewritten() {
        WindowFixture f;
        f.window->config().showDestinationDialog = false;
        auto* tab = f.window->destinationsTab();
        tab->addDestination();
        f.window->config().destinations[0].deliveryLimit = 0;
        tab->tree()->setCurrentItem(tab->tree()->topLevelItem(0)->child(0));
        tab->tree()->setCurrentItem(tab->tree()->topLevelItem(0));
        QCOMPARE(f.find<QComboBox>("deliveryLimitBox")->currentText(), u("16 минут"));
        QCOMPARE(f.window->config().destinations[0].deliveryLimit, 3);
    }

    // Event masks are read from the top bit down: 0b1010'0000 ticks destinations 1 and 3. Moving
    // the third destination to the front gives the order 3, 1, 2, which puts ticks on the first
    // two places, 0b1100'0000. Deleting the new first entry removes its bit and moves the rest up
    // to 0b1000'0000, and deleting every destination clears the mask.
    void dragRefusalsAndMoves() {
        WindowFixture f;
        f.window->config().showDestinationDialog = false;
        auto* tab = f.window->destinationsTab();
        for (int i = 0; i < 3; ++i) tab->addDestination();
        tab->tree()->setCurrentItem(tab->tree()->topLevelItem(0));
        tab->addPhone();
        auto& c = f.window->config();
        orl::EventRecord e;
        e.extra() = 0b1010'0000;  // destinations 1 and 3
        c.events.push_back(e);

        QTreeWidget* tree = tab->tree();
        auto* d0 = tree->topLevelItem(0);
        auto* d1 = tree->topLevelItem(1);
        // A telephone may only be dropped onto another telephone of the same destination, and a
        // destination only onto another destination. Dropping onto empty space is refused, and
        // dropNode does nothing for a pair that dropAllowed turns down.
        QVERIFY(!tab->dropAllowed(d0->child(0), d1->child(0)));  // another destination's telephone
        QVERIFY(!tab->dropAllowed(d0->child(0), d1));            // onto a destination
        QVERIFY(!tab->dropAllowed(d0, d1->child(0)));            // destination onto a telephone
        QVERIFY(!tab->dropAllowed(d0, nullptr));                 // empty space
        QVERIFY(tab->dropAllowed(d0->child(1), d0->child(0)));
        tab->dropNode(d0->child(0), d1->child(0), false);      // refused: nothing moves
        QCOMPARE(int(c.destinations[1].phones.size()), 1);

        // Telephone 2 in front of telephone 1.
        tab->dropNode(tree->topLevelItem(0)->child(1), tree->topLevelItem(0)->child(0), false);
        QCOMPARE(fromModel(c.destinations[0].phones[0].name), u("Телефон 2"));

        // The third destination in front of the first: the event's ticks move with it.
        tab->dropNode(tree->topLevelItem(2), tree->topLevelItem(0), false);
        QCOMPARE(name(c.destinations[0]), u("Адресат3"));
        QCOMPARE(name(c.destinations[1]), u("Адресат1"));
        QCOMPARE(c.events.back().extra(), 0b1100'0000);
        QCOMPARE(tree->topLevelItem(0)->text(0), u("Адресат3"));

        // Deleting the first drops its tick and moves the others up.
        tree->setCurrentItem(tree->topLevelItem(0));
        tab->deleteDestination();
        QCOMPARE(c.events.back().extra(), 0b1000'0000);
        tab->deleteAllDestinations();
        QCOMPARE(c.events.back().extra(), 0);
        QCOMPARE(tree->topLevelItem(0)->text(0), u("Правый клик"));
    }

    // While both formats are "Отсутствует", the off box is forced on and greyed out. A number plus
    // a GSM format make it editable again, and bit 0x20 of the options then follows the box.
    // Deleting the number forces the box back on.
    void telephoneDisabledRule() {
        WindowFixture f;
        f.window->config().showDestinationDialog = false;
        auto* tab = f.window->destinationsTab();
        tab->addDestination();
        tab->tree()->setCurrentItem(tab->tree()->topLevelItem(0)->child(0));
        auto* off = f.find<QCheckBox>("phoneOffBox");
        auto* number = f.find<QLineEdit>("phoneNumberEdit");
        auto* gsm = f.find<QComboBox>("gsmFormatBox");
        QVERIFY(off->isChecked() && !off->isEnabled());  // both formats "Отсутствует"

        QTest::keyClicks(number, QStringLiteral("123"));
        gsm->setCurrentIndex(3);  // "Sms - текст"
        emit gsm->activated(3);
        QVERIFY(off->isEnabled());
        // Switched off by the user's choice (bit 5 still set): the box itself is medium grey,
        // while the row behind it keeps the page's face (no band across the group).
        const QColor grey(160, 160, 164);
        // Only the box's Base colour turns grey. With autoFillBackground off, the background role
        // keeps the page colour, so the group shows no grey band.
        QCOMPARE(off->palette().color(QPalette::Base), grey);
        QVERIFY(!off->autoFillBackground());
        QVERIFY(off->palette().color(off->backgroundRole()) != grey);
        off->click();  // switch it on again
        QCOMPARE(f.window->config().destinations[0].phones[0].options & 0x20, 0);
        QVERIFY(off->palette().color(QPalette::Base) != grey);

        // Switching the line off changes nothing for a GSM telephone.
        f.find<QCheckBox>("lineOffBox")->click();
        QCOMPARE(f.window->config().destinations[0].phones[0].options & 0x20, 0);
        QVERIFY(!f.find<QWidget>("wiredChannelButton")->isEnabled());

        // Removing the number forces it off.
        number->selectAll();
        QTest::keyClick(number, Qt::Key_Backspace);
        QVERIFY(off->isChecked() && !off->isEnabled());
        QCOMPARE(f.window->config().destinations[0].phones[0].options & 0x20, 0x20);
    }

    // Format code 0x27 matches no entry in either box, so both end up with index -1 and show a
    // placeholder text instead. Selecting the destination and then the telephone forces the
    // controls to reload from the edited model.
    void unknownFormatCodesShowTheirText() {
        WindowFixture f;
        f.window->config().showDestinationDialog = false;
        auto* tab = f.window->destinationsTab();
        tab->addDestination();
        f.window->config().destinations[0].phones[0].formats = 0x27;
        tab->tree()->setCurrentItem(tab->tree()->topLevelItem(0));
        tab->tree()->setCurrentItem(tab->tree()->topLevelItem(0)->child(0));
        // No entry is selected; the box shows the code's text in its place.
        auto* gsm = f.find<QComboBox>("gsmFormatBox");
        auto* line = f.find<QComboBox>("lineFormatBox");
        QCOMPARE(gsm->currentIndex(), -1);
        QCOMPARE(gsm->placeholderText(), u("Талвис (?\?\?)"));
        QCOMPARE(line->currentIndex(), -1);
        QCOMPARE(line->placeholderText(), u("неподдерживаемый тип"));
        f.window->pageControl()->setCurrentWidget(tab);  // painted as the user sees it
        // Grabbing the box after its page is made current paints it, placeholder included, the way
        // it appears on screen; a null image would mean nothing was painted.
        const QImage shot = gsm->grab().toImage();
        QVERIFY(!shot.isNull());
    }
};

// Unlike the GUI-less main of the command-line test, QTEST_MAIN sets up a full QApplication, which
// the window, dialogs and widget events here require.
QTEST_MAIN(DestinationsTabTest)
#include "destinations_tab_test.moc"
