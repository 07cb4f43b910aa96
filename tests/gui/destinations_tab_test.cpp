// The page "Адресаты" and the dialog "Настройки адресата": adding with and without the
// dialog, the limit of eight, renaming, the context menu, drag and drop with the events'
// destination masks, the confirmation wait and the telephone-disabled rule.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include "gui/editor/destinations_tab.h"
#include "gui/editor/destparam.h"
#include "gui_fixture.h"

namespace {

// Runs `act` on the dialog once it is up (the dialog is modal).
void whenDialogShows(TForm5* dialog, std::function<void(TForm5*)> act) {
    QTimer::singleShot(0, dialog, [dialog, act] {
        QTRY_VERIFY(dialog->isVisible());
        act(dialog);
    });
}

QPushButton* dialogButton(TForm5* d, const char* name) {
    return d->findChild<QPushButton*>(QString::fromLatin1(name));
}

QString name(const orl::Destination& d) { return fromModel(d.name); }

QStringList menuTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* a : menu->actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

}  // namespace

class DestinationsTabTest : public QObject {
    Q_OBJECT
private slots:
    void emptyTreeAsksForARightClick() {
        WindowFixture f;
        auto* tab = f.window->destinationsTab();
        QCOMPARE(tab->tree()->topLevelItemCount(), 1);
        QCOMPARE(tab->tree()->topLevelItem(0)->text(0), u("Правый клик"));
        tab->DestContextPopup(QPoint(5, 5));
        QCOMPARE(menuTexts(tab->destMenu()), QStringList{u("Добавить адресат")});
    }

    void dialogCancelledAddsNothing() {
        WindowFixture f;
        auto* tab = f.window->destinationsTab();
        whenDialogShows(f.window->destParamDialog(), [](TForm5* d) {
            d->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("Changed"));
            dialogButton(d, "Button2")->click();
        });
        tab->AddDestClick();
        QVERIFY(f.window->config().destinations.empty());
        QCOMPARE(tab->tree()->topLevelItem(0)->text(0), u("Правый клик"));
    }

    void dialogAcceptedThenSwitchedOff() {
        WindowFixture f;
        auto* tab = f.window->destinationsTab();
        whenDialogShows(f.window->destParamDialog(), [](TForm5* d) {
            auto* mode = d->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
            auto* wait = d->findChild<QComboBox*>(QStringLiteral("ComboBox2"));
            QVERIFY(!wait->isVisibleTo(d));
            mode->setCurrentIndex(1);
            emit mode->activated(1);
            QVERIFY(wait->isVisibleTo(d));
            QCOMPARE(wait->currentText(), u("60 сек."));
            d->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("Office"));
            d->findChild<QCheckBox*>(QStringLiteral("CheckBox3"))->click();
            dialogButton(d, "Button1")->click();
        });
        tab->AddDestClick();
        auto& list = f.window->config().destinations;
        QCOMPARE(int(list.size()), 1);
        QCOMPARE(name(list[0]), QStringLiteral("Office"));
        QCOMPARE(list[0].flags & 0x41, 0x40);
        QVERIFY(!f.window->config().showDestinationDialog);

        // The next addition goes without the dialog.
        tab->AddDestClick();
        QCOMPARE(int(list.size()), 2);
        QCOMPARE(name(list[1]), u("Адресат2"));
        QCOMPARE(fromModel(list[1].phones[0].name), u("Телефон 1"));
        QCOMPARE(tab->tree()->topLevelItem(1)->child(0)->text(0), u("Телефон 1"));
    }

    void ninthDestinationRefused() {
        WindowFixture f;
        f.window->config().showDestinationDialog = false;
        auto* tab = f.window->destinationsTab();
        for (int i = 0; i < 8; ++i) tab->AddDestClick();
        QVERIFY(f.host.messages.empty());
        tab->AddDestClick();
        QCOMPARE(int(f.window->config().destinations.size()), 8);
        QCOMPARE(tab->tree()->topLevelItemCount(), 8);
        QCOMPARE(int(f.host.messages.size()), 1);
        QCOMPARE(f.host.messages[0],
                 (orl::Message{orl::MessageKind::Error, "Ошибка", "Адресатов может быть не больше 8"}));
    }

    void numberingAfterARenameInTheTree() {
        WindowFixture f;
        f.window->config().showDestinationDialog = false;
        auto* tab = f.window->destinationsTab();
        for (int i = 0; i < 3; ++i) tab->AddDestClick();
        tab->tree()->topLevelItem(2)->setText(0, QStringLiteral("Guard"));  // in-place edit
        QCOMPARE(name(f.window->config().destinations[2]), QStringLiteral("Guard"));
        tab->AddDestClick();
        QCOMPARE(name(f.window->config().destinations[3]), u("Адресат3"));
    }

    void namesHoldAtMost255Characters() {
        WindowFixture f;
        f.window->config().showDestinationDialog = false;
        auto* tab = f.window->destinationsTab();
        tab->AddDestClick();
        auto* tree = tab->tree();
        tree->topLevelItem(0)->setText(0, QString(300, QLatin1Char('d')));  // in-place edit
        QCOMPARE(f.window->config().destinations[0].name, std::string(255, 'd'));
        QCOMPARE(tree->topLevelItem(0)->text(0), QString(255, QLatin1Char('d')));
        tree->topLevelItem(0)->child(0)->setText(0, QString(256, QLatin1Char('t')));
        QCOMPARE(f.window->config().destinations[0].phones[0].name, std::string(255, 't'));
        for (const char* name : {"Edit26", "Edit25"})
            QCOMPARE(f.find<QLineEdit>(name)->maxLength(), 255);
        QCOMPARE(f.window->destParamDialog()->findChild<QLineEdit*>(QStringLiteral("Edit1"))->maxLength(),
                 255);
    }

    void contextMenuOfDestinationAndTelephone() {
        WindowFixture f;
        f.window->config().showDestinationDialog = false;
        auto* tab = f.window->destinationsTab();
        tab->AddDestClick();
        QTreeWidget* tree = tab->tree();
        tree->setCurrentItem(tree->topLevelItem(0));
        tab->DestContextPopup(QPoint(-100, -100));  // nothing under the pointer: the selection counts
        QCOMPARE(menuTexts(tab->destMenu()),
                 (QStringList{u("Добавить адресат"), u("Удалить адресат"), u("Удалить все адресаты"),
                              u("Переименовать адресат"), QStringLiteral("-"),
                              u("Адресат1 : добавить телефон.")}));
        tab->destMenu()->actions().last()->trigger();  // add a telephone
        QCOMPARE(tree->currentItem()->text(0), u("Телефон 2"));
        tab->DestContextPopup(QPoint(-100, -100));
        QCOMPARE(menuTexts(tab->destMenu()),
                 (QStringList{u("Телефон 2 : удалить телефон."), u("Переименовать телефон"),
                              QStringLiteral("-"), u("Адресат1 : добавить телефон.")}));
        tab->destMenu()->actions().first()->trigger();
        QCOMPARE(int(f.window->config().destinations[0].phones.size()), 1);
    }

    void confirmationWait() {
        WindowFixture f;
        f.window->config().showDestinationDialog = false;
        auto* tab = f.window->destinationsTab();
        tab->AddDestClick();
        auto* mode = f.find<QComboBox>("ComboBox7");
        auto* wait = f.find<QComboBox>("ComboBox21");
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

    void storedDeliveryLimitZeroIsShownAndRewritten() {
        WindowFixture f;
        f.window->config().showDestinationDialog = false;
        auto* tab = f.window->destinationsTab();
        tab->AddDestClick();
        f.window->config().destinations[0].deliveryLimit = 0;
        tab->tree()->setCurrentItem(tab->tree()->topLevelItem(0)->child(0));
        tab->tree()->setCurrentItem(tab->tree()->topLevelItem(0));
        QCOMPARE(f.find<QComboBox>("ComboBox31")->currentText(), u("16 минут"));
        QCOMPARE(f.window->config().destinations[0].deliveryLimit, 3);
    }

    void dragRefusalsAndMoves() {
        WindowFixture f;
        f.window->config().showDestinationDialog = false;
        auto* tab = f.window->destinationsTab();
        for (int i = 0; i < 3; ++i) tab->AddDestClick();
        tab->tree()->setCurrentItem(tab->tree()->topLevelItem(0));
        tab->AddFhoneClick();
        auto& c = f.window->config();
        orl::EventRecord e;
        e.extra() = 0b1010'0000;  // destinations 1 and 3
        c.events.push_back(e);

        QTreeWidget* tree = tab->tree();
        auto* d0 = tree->topLevelItem(0);
        auto* d1 = tree->topLevelItem(1);
        QVERIFY(!tab->DestDragOver(d0->child(0), d1->child(0)));  // another destination's telephone
        QVERIFY(!tab->DestDragOver(d0->child(0), d1));            // onto a destination
        QVERIFY(!tab->DestDragOver(d0, d1->child(0)));            // destination onto a telephone
        QVERIFY(!tab->DestDragOver(d0, nullptr));                 // empty space
        QVERIFY(tab->DestDragOver(d0->child(1), d0->child(0)));
        tab->DestEndDrag(d0->child(0), d1->child(0), false);      // refused: nothing moves
        QCOMPARE(int(c.destinations[1].phones.size()), 1);

        // Telephone 2 in front of telephone 1.
        tab->DestEndDrag(tree->topLevelItem(0)->child(1), tree->topLevelItem(0)->child(0), false);
        QCOMPARE(fromModel(c.destinations[0].phones[0].name), u("Телефон 2"));

        // The third destination in front of the first: the event's ticks move with it.
        tab->DestEndDrag(tree->topLevelItem(2), tree->topLevelItem(0), false);
        QCOMPARE(name(c.destinations[0]), u("Адресат3"));
        QCOMPARE(name(c.destinations[1]), u("Адресат1"));
        QCOMPARE(c.events.back().extra(), 0b1100'0000);
        QCOMPARE(tree->topLevelItem(0)->text(0), u("Адресат3"));

        // Deleting the first drops its tick and moves the others up.
        tree->setCurrentItem(tree->topLevelItem(0));
        tab->DelDestClick();
        QCOMPARE(c.events.back().extra(), 0b1000'0000);
        tab->DelAllDestClick();
        QCOMPARE(c.events.back().extra(), 0);
        QCOMPARE(tree->topLevelItem(0)->text(0), u("Правый клик"));
    }

    void telephoneDisabledRule() {
        WindowFixture f;
        f.window->config().showDestinationDialog = false;
        auto* tab = f.window->destinationsTab();
        tab->AddDestClick();
        tab->tree()->setCurrentItem(tab->tree()->topLevelItem(0)->child(0));
        auto* off = f.find<QCheckBox>("CheckBox19");
        auto* number = f.find<QLineEdit>("Edit5");
        auto* gsm = f.find<QComboBox>("ComboBox5");
        QVERIFY(off->isChecked() && !off->isEnabled());  // both formats "Отсутствует"

        QTest::keyClicks(number, QStringLiteral("123"));
        gsm->setCurrentIndex(3);  // "Sms - текст"
        emit gsm->activated(3);
        QVERIFY(off->isEnabled());
        // Switched off by the user's choice (bit 5 still set): shown on a medium grey face.
        const QColor grey(160, 160, 164);
        QVERIFY(off->autoFillBackground());
        QCOMPARE(off->palette().color(off->backgroundRole()), grey);
        off->click();  // switch it on again
        QCOMPARE(f.window->config().destinations[0].phones[0].options & 0x20, 0);
        QVERIFY(off->palette().color(off->backgroundRole()) != grey);

        // Switching the line off changes nothing for a GSM telephone.
        f.find<QCheckBox>("CheckBox4")->click();
        QCOMPARE(f.window->config().destinations[0].phones[0].options & 0x20, 0);
        QVERIFY(!f.find<QWidget>("RadioButton1")->isEnabled());

        // Removing the number forces it off.
        number->selectAll();
        QTest::keyClick(number, Qt::Key_Backspace);
        QVERIFY(off->isChecked() && !off->isEnabled());
        QCOMPARE(f.window->config().destinations[0].phones[0].options & 0x20, 0x20);
    }

    void unknownFormatCodesShowTheirText() {
        WindowFixture f;
        f.window->config().showDestinationDialog = false;
        auto* tab = f.window->destinationsTab();
        tab->AddDestClick();
        f.window->config().destinations[0].phones[0].formats = 0x27;
        tab->tree()->setCurrentItem(tab->tree()->topLevelItem(0));
        tab->tree()->setCurrentItem(tab->tree()->topLevelItem(0)->child(0));
        // No entry is selected; the box shows the code's text in its place.
        auto* gsm = f.find<QComboBox>("ComboBox5");
        auto* line = f.find<QComboBox>("ComboBox6");
        QCOMPARE(gsm->currentIndex(), -1);
        QCOMPARE(gsm->placeholderText(), u("Талвис (?\?\?)"));
        QCOMPARE(line->currentIndex(), -1);
        QCOMPARE(line->placeholderText(), u("неподдерживаемый тип"));
        const QImage shot = gsm->grab().toImage();
        QVERIFY(!shot.isNull());
    }
};

QTEST_MAIN(DestinationsTabTest)
#include "destinations_tab_test.moc"
