// "Настройка событий по времени" driven as a user would: opened by "Дополнительные настройки",
// times added from the context menu, day and time chosen, times deleted, an event cleared, and
// another event added through the chooser. The general page's test boxes follow.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>

#include "core/editor/time_events.h"
#include "gui/editor/general_tab.h"
#include "gui/editor/time_events_dialog.h"
#include "gui_fixture.h"

// Each slot opens the real dialog from the general page, acts inside the dialog's modal loop, and
// checks the configuration after it has closed.
class TimeEventsDialogTest : public QObject {
    Q_OBJECT

    // Opens the dialog with the general page's button; `inside` runs while it is shown, then
    // the dialog is closed.
    static void withDialog(WindowFixture& f, const std::function<void(TimeEventsDialog*)>& inside) {
        // Page 0 is the general page, which holds the button that opens the dialog.
        f.window->pageControl()->setCurrentIndex(0);
        auto* button = f.find<QPushButton>("additionalSettingsButton");
        QVERIFY(button->isEnabled());
        TimeEventsDialog* dialog = f.window->timeEventsDialog();
        bool ran = false;
        // Queued before the click: the click enters the dialog's modal loop, this timer fires
        // inside it, and accept ends that loop so that click returns. A failed QVERIFY in here
        // leaves only the lambda, so ran is checked afterwards.
        QTimer::singleShot(0, dialog, [&] {
            QVERIFY(dialog->isVisible());
            QVERIFY(dialog->isModal());
            ran = true;
            inside(dialog);
            dialog->accept();
        });
        button->click();
        QVERIFY(ran);
    }

    // The context menu is built straight from the current item, not popped up; each action is
    // found by object name and must be enabled, so a test never triggers what a user could not.
    static void trigger(TimeEventsDialog* d, QTreeWidgetItem* item, const char* action) {
        d->tree()->setCurrentItem(item);
        QMenu* menu = d->buildContextMenu();
        auto* a = menu->findChild<QAction*>(QString::fromLatin1(action));
        QVERIFY2(a, action);
        QVERIFY2(a->isEnabled(), action);
        a->trigger();
    }

private slots:
    void freshConfigurationShowsTheTwoTests() {
        WindowFixture f;
        withDialog(f, [&](TimeEventsDialog* d) {
            QCOMPARE(d->windowTitle(), u("Настройка событий по времени"));
            QTreeWidget* tree = d->tree();
            // A fresh configuration always shows the two periodic tests, with no times under them.
            QCOMPARE(tree->topLevelItemCount(), 2);
            QCOMPARE(tree->topLevelItem(0)->text(0), u("Периодический тест 1"));
            QCOMPARE(tree->topLevelItem(1)->text(0), u("Периодический тест 2"));
            QCOMPARE(tree->topLevelItem(0)->childCount(), 0);
            // Day and time stay disabled until a time row is current.
            QVERIFY(!d->findChild<QComboBox*>("dayCombo")->isEnabled());
            QVERIFY(!d->findChild<QTimeEdit*>("timeEdit")->isEnabled());
        });
    }

    void addSetDayAndTimeThenDelete() {
        WindowFixture f;
        auto& c = f.window->config();
        auto* test1Box = f.find<QCheckBox>("test1NoPickupBox");
        // The box depends on test 1 having a period or at least one time.
        QVERIFY(!test1Box->isEnabled());  // test period 1 is "нет" and there is no time yet
        withDialog(f, [&](TimeEventsDialog* d) {
            QTreeWidgetItem* test1 = d->tree()->topLevelItem(0);
            trigger(d, test1, "addTimeAction");
            QCOMPARE(test1->childCount(), 1);
            QCOMPARE(test1->child(0)->text(0), QStringLiteral("00:00:00"));
            // The first time added makes the box usable at once, while the dialog is still open.
            QVERIFY(test1Box->isEnabled());

            d->tree()->setCurrentItem(test1->child(0));
            auto* day = d->findChild<QComboBox*>("dayCombo");
            auto* time = d->findChild<QTimeEdit*>("timeEdit");
            QVERIFY(day->isEnabled() && time->isEnabled());
            // Index 0 means no day and shows no prefix; index 5 shows "05 " in front of the time.
            QCOMPARE(day->count(), 32);
            day->setCurrentIndex(5);
            // setCurrentIndex does not emit activated, which the dialog listens to, so the signal
            // is sent by hand.
            emit day->activated(5);
            time->setTime(QTime(7, 30));
            QCOMPARE(test1->child(0)->text(0), QStringLiteral("05 07:30:00"));
            day->setCurrentIndex(0);
            emit day->activated(0);
            QCOMPARE(test1->child(0)->text(0), QStringLiteral("07:30:00"));
            QCOMPARE(c.timeEntries.size(), std::size_t(1));
            // The model holds the event number and the hour and minute, and follows each change.
            QCOMPARE(c.timeEntries[0].v[orl::Item::TimeEvent], 1);
            QCOMPARE(c.timeEntries[0].v[orl::Item::TimeHour], 7);
            QCOMPARE(c.timeEntries[0].v[orl::Item::TimeMinute], 30);

            // A second time, then the first one deleted: the second stays with its own values.
            trigger(d, test1->child(0), "addTimeAction");
            QCOMPARE(test1->childCount(), 2);
            d->tree()->setCurrentItem(test1->child(1));
            time->setTime(QTime(23, 5));
            trigger(d, test1->child(0), "deleteTimeAction");
            QCOMPARE(test1->childCount(), 1);
            QCOMPARE(test1->child(0)->text(0), QStringLiteral("23:05:00"));
            QCOMPARE(c.timeEntries.size(), std::size_t(1));
            QCOMPARE(c.timeEntries[0].v[orl::Item::TimeHour], 23);
            trigger(d, test1->child(0), "deleteTimeAction");
            // With the last time gone and no period, the box is disabled again.
            QVERIFY(!test1Box->isEnabled());  // no time left and no test period
        });
        // Read after the dialog has closed: deletions reach the model.
        QVERIFY(c.timeEntries.empty());
    }

    void clearKeepsTheTestNodeAndOtherEventsLeave() {
        WindowFixture f;
        auto& c = f.window->config();
        // Event 1 gets two times and event 5 one, so the tree shows the two tests plus a node for
        // event 5.
        orl::timed::addEntry(c, 1);
        orl::timed::addEntry(c, 1);
        orl::timed::addEntry(c, 5);
        withDialog(f, [&](TimeEventsDialog* d) {
            QTreeWidget* tree = d->tree();
            QCOMPARE(tree->topLevelItemCount(), 3);
            QCOMPARE(tree->topLevelItem(2)->text(0), fromModel(c.events[5].name()));
            // Clearing a test's times keeps its node, since both tests are always shown.
            trigger(d, tree->topLevelItem(0), "clearEventAction");
            QCOMPARE(tree->topLevelItemCount(), 3);
            QCOMPARE(tree->topLevelItem(0)->childCount(), 0);
            trigger(d, tree->topLevelItem(2), "clearEventAction");
            // Event 5's node goes once it has no times, while the test nodes stay.
            QCOMPARE(tree->topLevelItemCount(), 2);  // an event above 2 without times leaves
        });
        // Both times of event 1 and the one of event 5 are removed from the model.
        QVERIFY(c.timeEntries.empty());
    }

    void undefinedEventCannotGetTimes() {
        WindowFixture f;
        auto& c = f.window->config();
        orl::ItemRecord broken;
        // An event number beyond the defined events, so the entry refers to nothing.
        broken.v[orl::Item::TimeEvent] = int(c.events.size()) + 3;
        c.timeEntries.push_back(broken);
        withDialog(f, [&](TimeEventsDialog* d) {
            QTreeWidgetItem* node = d->tree()->topLevelItem(2);
            // Shown after the two test nodes, with an error caption.
            QCOMPARE(node->text(0), u("Ошибка: событие не определено"));
            d->tree()->setCurrentItem(node);
            QMenu* menu = d->buildContextMenu();
            // Adding is disabled on the broken node, while deleting its existing time still works.
            QVERIFY(!menu->findChild<QAction*>("addTimeAction")->isEnabled());
            // Its time can still be removed, so a broken entry does not stay forever.
            trigger(d, node->child(0), "deleteTimeAction");
        });
        QVERIFY(c.timeEntries.empty());
    }

    void addEventThroughTheChooser() {
        WindowFixture f;
        auto& c = f.window->config();
        withDialog(f, [&](TimeEventsDialog* d) {
            QTreeWidgetItem* test2 = d->tree()->topLevelItem(1);
            d->tree()->setCurrentItem(test2);
            QMenu* menu = d->buildContextMenu();
            QAction* addEvent = menu->findChild<QAction*>("addEventAction");
            QVERIFY(addEvent && addEvent->isEnabled());
            bool chose = false;
            // The chooser is a second modal dialog opened inside the first; this timer answers it
            // from within its own loop.
            QTimer::singleShot(0, d, [&] {
                auto* chooser = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                QVERIFY(chooser);
                auto* list = chooser->findChild<QListWidget*>("eventList");
                QVERIFY(list);
                // Events 1 and 2 already have nodes; event 4 is offered.
                for (int i = 0; i < list->count(); ++i) {
                    // Each list item carries its event number under Qt::UserRole.
                    const int e = list->item(i)->data(Qt::UserRole).toInt();
                    QVERIFY(e != 1 && e != 2);
                    if (e == 4) list->setCurrentRow(i);
                }
                chose = true;
                // OK adds event 4's node with one empty time, which trigger() then returns to
                // check.
                chooser->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            });
            addEvent->trigger();
            QVERIFY(chose);
            QCOMPARE(d->tree()->topLevelItemCount(), 3);
            QTreeWidgetItem* node = d->tree()->topLevelItem(2);
            QCOMPARE(node->text(0), fromModel(c.events[4].name()));
            QCOMPARE(node->childCount(), 1);
            // The new time is selected, so the time editor applies straight to it.
            QCOMPARE(d->tree()->currentItem(), node->child(0));  // ready for its time
            d->findChild<QTimeEdit*>("timeEdit")->setTime(QTime(12, 0));
        });
        QCOMPARE(c.timeEntries.size(), std::size_t(1));
        QCOMPARE(c.timeEntries[0].v[orl::Item::TimeEvent], 4);
        // The chosen event and time land in one model entry once the dialog closes.
        QCOMPARE(c.timeEntries[0].v[orl::Item::TimeHour], 12);
    }

    void screenshot() {
        const QString shots = qEnvironmentVariable("ORLICON_SCREENSHOT_DIR");
        if (shots.isEmpty()) QSKIP("ORLICON_SCREENSHOT_DIR is not set");
        WindowFixture f;
        auto& c = f.window->config();
        // Two times for test 1, one for test 2 and one for event 5, each at half past the given
        // hour.
        for (auto [event, day, hour] : {std::tuple{1, 0, 6}, {1, 15, 18}, {2, 0, 12}, {5, 1, 9}}) {
            const auto i = orl::timed::addEntry(c, event);
            orl::timed::setDay(c, *i, day);
            orl::timed::setTime(c, *i, hour, 30);
        }
        withDialog(f, [&](TimeEventsDialog* d) {
            // Selects the second time under the first node, so the day and time editors are shown
            // filled in the screenshot.
            d->tree()->setCurrentItem(d->tree()->topLevelItem(0)->child(1));
            d->resize(768, 479);
            QDir().mkpath(shots);
            QVERIFY(d->grab().save(QDir(shots).filePath(QStringLiteral("timeEventsDialog.png"))));
        });
    }
};

// Same harness as the other test files: QTEST_MAIN runs the slots in order, and the moc include
// supplies this class's meta-object code.
QTEST_MAIN(TimeEventsDialogTest)
#include "time_events_dialog_test.moc"
