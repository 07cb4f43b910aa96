// The pages "События" and "Отчёты" driven as a user would: the filtered list and its context
// menu, an event edited in the parameters dialog, report cells and columns ticked, and what
// they change programmed into the simulated device and read back.
#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include "core/editor/destinations.h"
#include "core/editor/events.h"
#include "core/editor/zones.h"
#include "gui/app/device_lock.h"
#include "gui/editor/event_dialog.h"
#include "gui/editor/events_tab.h"
#include "gui/editor/programming_tab.h"
#include "gui/editor/reports_tab.h"
#include "gui/sms/sms_editor.h"
#include "gui_fixture.h"
#include "port/serial_port.h"

namespace {

// Switches the window's page control to the page, then processes pending events so any work the
// switch posts has run before the caller reads the page's widgets.
void showPage(WindowFixture& f, QWidget* page) {
    f.window->pageControl()->setCurrentWidget(page);
    QApplication::processEvents();
}

// Appends n destinations straight into the configuration, giving each one's first phone a number
// ending in its index (i = 0 gives "79001112230") and GSM format entry 3; callers follow with
// RefreshAllTabs because the pages did not see these changes.
void addDestinations(WindowFixture& f, int n) {
    auto& c = f.window->config();
    for (int i = 0; i < n; ++i) {
        orl::dest::appendDestination(c, orl::dest::newDestination(c));
        c.destinations.back().phones[0].phoneNumber = "7900111223" + std::to_string(i);
        orl::dest::setGsmFormatEntry(c.destinations.back().phones[0], 3);
    }
}

// The row of event `event` in a page's list, -1 when it is not listed.
template <class Page>
int rowOf(Page* page, int event) {
    // Version for pages whose table is reached through grid(), such as ReportsTab; a plain scan of
    // every row.
    for (int r = 0; r < page->grid()->rowCount(); ++r)
        if (page->eventOfRow(r) == event) return r;
    return -1;
}
// Non-template overload for EventsTab, whose table is list(); an EventsTab* argument picks this
// exact match over the template.
int rowOf(EventsTab* page, int event) {
    for (int r = 0; r < page->list()->rowCount(); ++r)
        if (page->eventOfRow(r) == event) return r;
    return -1;
}

void doubleClickCell(QTableWidget* table, int row, int column) {
    // Scrolls the item into view first, because visualItemRect gives viewport coordinates and an
    // item scrolled out of sight would put the clicks outside the cell.
    table->scrollToItem(table->item(row, column));
    const QRect cell = table->visualItemRect(table->item(row, column));
    // A single click and then a double click at the cell centre, as a user's double click arrives.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
}

void clickHeader(QTableWidget* table, int column) {
    QHeaderView* header = table->horizontalHeader();
    // The point is the middle of the section: its viewport position plus half its width, at half
    // the header height; a section at 200 that is 40 wide gives x = 220.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// Chooses item `index` of a pick list as the user does, with the keyboard.
void choose(QComboBox* box, int index) {
    // Focus goes to the box so the key clicks reach it; index must be a valid item, because the
    // loops only stop once currentIndex equals it.
    box->setFocus();
    while (box->currentIndex() < index) QTest::keyClick(box, Qt::Key_Down);
    while (box->currentIndex() > index) QTest::keyClick(box, Qt::Key_Up);
}

}  // namespace

// Each slot builds its own WindowFixture, so every test starts from a fresh window and
// configuration and no state carries between tests.
class EventsReportsTest : public QObject {
    Q_OBJECT

private slots:
    // The two buttons of the dialog open the SMS texts editor on the event's own strings, and
    // what is edited there shows in the dialog once the editor closes.
    void dialogOpensTheSmsEditorOnItsString() {
        WindowFixture f;
        EventsTab* page = f.window->eventsTab();
        showPage(f, page);
        auto& c = f.window->config();
        QVERIFY(c.smsStrings.size() >= 3);
        // The event's two SMS text numbers are set in the model before the dialog opens, so the
        // dialog is filled with strings 2 and 3.
        const int event = page->eventOfRow(0);
        c.events[event].smsTextA() = 2;
        c.events[event].smsTextB() = 3;
        // Column 1 of row 0; a double click there opens the parameters dialog on that row's event.
        doubleClickCell(page->list(), 0, 1);
        EventDialog* dialog = page->dialog();
        QVERIFY(dialog->isVisible());
        auto* newButton = dialog->findChild<QPushButton*>(QStringLiteral("editSmsNewButton"));
        auto* restoreButton = dialog->findChild<QPushButton*>(QStringLiteral("editSmsRestoreButton"));
        QVERIFY(newButton && restoreButton);
        QVERIFY(newButton->isEnabled());

        SmsEditorWindow* editor = f.window->smsEditor();
        QTest::mouseClick(newButton, Qt::LeftButton);
        QVERIFY(editor->isVisible());
        // The first button opens the editor on the string of text A (2), the second on that of
        // text B (3).
        QCOMPARE(editor->currentEntry(), (orl::smsedit::Entry{orl::smsedit::Section::Strings, 2}));
        QTest::mouseClick(restoreButton, Qt::LeftButton);
        QCOMPARE(editor->currentEntry(), (orl::smsedit::Entry{orl::smsedit::Section::Strings, 3}));

        // An edit of string 2 reaches the dialog's list when the editor closes.
        auto* edit = editor->findChild<QLineEdit*>(QStringLiteral("templateEdit"));
        // String number 2 is held at index 1 of smsStrings: the numbers count from one.
        editor->openOnEventString(2);
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("Zx edited"));
        QCOMPARE(c.smsStrings[1].text, std::string("Zx edited"));
        editor->close();
        // Every pick list of the dialog is searched, since any of them may list the edited string.
        bool shown = false;
        for (auto* box : dialog->findChildren<QComboBox*>())
            for (int i = 0; i < box->count(); ++i) shown = shown || box->itemText(i).contains("Zx edited");
        QVERIFY(shown);
    }

    void filteredListAndContextMenu() {
        WindowFixture f;
        EventsTab* page = f.window->eventsTab();
        showPage(f, page);
        const auto& c = f.window->config();
        const int common = f.catalogue->commonEventCount();
        // With the filter on, the expected rows are the listed events; requiring fewer than all
        // events makes sure the filter really hides some.
        const auto listed = orl::events::listedEvents(c, common, true);
        QCOMPARE(page->list()->rowCount(), int(listed.size()));
        QVERIFY(listed.size() < c.events.size());
        QCOMPARE(page->list()->horizontalHeaderItem(8)->text(), u("Привязка"));
        // Column 0 holds the event's number.
        QCOMPARE(page->list()->item(0, 0)->text(), QStringLiteral("0"));

        QMenu* menu = page->buildContextMenu();
        QAction* filter = menu->findChild<QAction*>(QStringLiteral("filterAction"));
        QVERIFY(filter);
        QCOMPARE(filter->text(), u("Показывать все события"));
        // Triggering the action shows every event, so the last row holds the last index, size - 1.
        filter->trigger();
        QCOMPARE(page->list()->rowCount(), int(c.events.size()));
        QCOMPARE(page->list()->item(c.events.size() - 1, 0)->text(),
                 QString::number(c.events.size() - 1));
        // The menu is built anew each time, and its action's text reflects the current filter
        // state.
        menu = page->buildContextMenu();
        QCOMPARE(menu->findChild<QAction*>(QStringLiteral("filterAction"))->text(),
                 u("Показывать отфильтрованные события"));

        // "Новый" switches the filter on again.
        f.window->newConfiguration();
        QCOMPARE(page->list()->rowCount(), int(listed.size()));
    }

    void eventEditedInTheDialog() {
        WindowFixture f;
        addDestinations(f, 2);
        f.window->RefreshAllTabs();
        EventsTab* page = f.window->eventsTab();
        showPage(f, page);
        auto& c = f.window->config();
        // Index 2 of zoneFirstIntervalEvent belongs to zone 3; the test needs an event tied to a
        // zone to see the zone mark set.
        const int event = c.general.zoneFirstIntervalEvent[2];  // zone 3's first interval event
        const int row = rowOf(page, event);
        QVERIFY(row >= 0);

        doubleClickCell(page->list(), row, 1);
        EventDialog* dialog = page->dialog();
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->event(), event);
        QCOMPARE(dialog->windowTitle(), u("Параметры события: ") + fromModel(c.events[event].name()));
        // Opening is not an edit.
        QVERIFY(!f.window->context().marks.zoneEventsEdited[2]);
        QVERIFY(!f.window->context().marks.eventsEdited);

        auto* code = dialog->findChild<QLineEdit*>(QStringLiteral("codeEdit"));
        code->selectAll();
        // Typing stores the code at once; column 2 shows it padded to three digits, so 45 reads
        // "045".
        QTest::keyClicks(code, QStringLiteral("45"));
        QCOMPARE(c.events[event].eventCode(), 45);
        QCOMPARE(page->list()->item(row, 2)->text(), QStringLiteral("045"));
        // An edit of a zone's event sets that zone's mark and leaves the general events mark
        // clear.
        QVERIFY(f.window->context().marks.zoneEventsEdited[2]);
        QVERIFY(!f.window->context().marks.eventsEdited);

        // Bits 0x05 are set directly so the checks below prove that the restore list only changes
        // bit 0x40: item 0 sets it, item 1 clears it, and the other bits stay.
        const int32_t qualifier = c.events[event].qualifier() | 0x05;
        c.events[event].qualifier() = qualifier;
        auto* restore = dialog->findChild<QComboBox*>(QStringLiteral("restoreCombo"));
        choose(restore, 0);
        QCOMPARE(c.events[event].qualifier(), qualifier | 0x40);
        QCOMPARE(page->list()->item(row, 5)->text(), u("Есть"));
        choose(restore, 1);
        QCOMPARE(c.events[event].qualifier(), qualifier & ~0x40);

        choose(dialog->findChild<QComboBox*>(QStringLiteral("voiceNewCombo")), 3);
        // The voice list for a new event writes its index into the low nibble; column 6 then reads
        // "Есть".
        QCOMPARE(c.events[event].nibbleLow(), 3);
        QCOMPARE(page->list()->item(row, 6)->text(), u("Есть"));
        auto* sms = dialog->findChild<QComboBox*>(QStringLiteral("smsRestoreCombo"));
        // The SMS list holds one more item than there are strings, so item n stands for string n;
        // item 2 stores 2 as text B.
        QCOMPARE(sms->count(), int(c.smsStrings.size()) + 1);
        choose(sms, 2);
        QCOMPARE(c.events[event].smsTextB(), 2);

        auto* destinations = dialog->findChild<QListWidget*>(QStringLiteral("destinationList"));
        QCOMPARE(destinations->count(), 2);
        // Cleared first so the check below proves the tick itself made the reports grid stale.
        f.window->context().eventViews.reportsStale = false;
        destinations->item(1)->setCheckState(Qt::Checked);
        // Destination items map to bits of the extra value's low byte from the top down: item 0 is
        // 0x80, item 1 is 0x40, item 2 is 0x20.
        QCOMPARE(c.events[event].extra() & 0xFF, 0x40);
        QCOMPARE(page->list()->item(row, 8)->text(), u("Есть"));
        QVERIFY(f.window->context().eventViews.reportsStale);

        // The SMS editor buttons are there (the editor itself is tested above).
        QVERIFY(dialog->findChild<QPushButton*>(QStringLiteral("editSmsNewButton"))->isEnabled());
        QVERIFY(dialog->findChild<QPushButton*>(QStringLiteral("editSmsRestoreButton"))->isEnabled());

        // While open, the dialog follows the selection; filling it again is not an edit either.
        f.window->context().marks.clear();
        page->list()->selectRow(0);
        QCOMPARE(dialog->event(), 0);
        QCOMPARE(code->text(), QString::number(c.events[0].eventCode()));
        QVERIFY(!f.window->context().marks.eventsEdited);
        QVERIFY(!f.window->context().marks.zoneEventsEdited[2]);

        // The reports grid shows the tick made in the dialog.
        showPage(f, f.window->reportsTab());
        // Leaving the page hides the dialog and resets it to event -1.
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->event(), -1);
        ReportsTab* reports = f.window->reportsTab();
        // Grid column 3 is destination 2, the bit 0x40 ticked in the dialog.
        QCOMPARE(reports->grid()->item(rowOf(reports, event), 3)->text(), QStringLiteral("+"));
    }

    void dialogKeepsTheModelDuringADeviceOperation() {
        WindowFixture f;
        EventsTab* page = f.window->eventsTab();
        showPage(f, page);
        page->list()->selectRow(0);
        page->editSelectedEvent();
        auto& c = f.window->config();
        const int32_t before = c.events[0].eventCode();
        auto* code = page->dialog()->findChild<QLineEdit*>(QStringLiteral("codeEdit"));
        {
            // While this object lives, typed text changes neither the model nor the box: the box
            // shows the stored code again.
            DeviceOperation busy(f.window->context());
            code->selectAll();
            QTest::keyClicks(code, QStringLiteral("9"));
            QCOMPARE(c.events[0].eventCode(), before);
            QCOMPARE(code->text(), QString::number(before));
        }
        // The refused key leaves no edit mark after the operation ends.
        QVERIFY(!f.window->context().marks.eventsEdited);
    }

    void reportCellsAndColumns() {
        WindowFixture f;
        addDestinations(f, 3);
        f.window->RefreshAllTabs();
        ReportsTab* page = f.window->reportsTab();
        showPage(f, page);
        QTableWidget* grid = page->grid();
        // Column 0, the name in column 1, then one column per destination: three destinations give
        // five columns, the last headed "3".
        QCOMPARE(grid->columnCount(), 5);
        QCOMPARE(grid->horizontalHeaderItem(4)->text(), QStringLiteral("3"));
        auto& c = f.window->config();
        const int event = c.general.zoneFirstIntervalEvent[0];
        const int row = rowOf(page, event);
        QVERIFY(row >= 0);

        // A cell: destination 2 of the zone's event.
        doubleClickCell(grid, row, 3);
        QCOMPARE(c.events[event].extra() & 0xFF, 0x40);
        QCOMPARE(grid->item(row, 3)->text(), QStringLiteral("+"));
        QVERIFY(f.window->context().marks.zoneEventsEdited[0]);
        // The name: a mask that is not empty is cleared, an empty one gets every destination.
        doubleClickCell(grid, row, 1);
        QCOMPARE(c.events[event].extra(), 0);
        doubleClickCell(grid, row, 1);
        // With three destinations "every destination" is 0x80 | 0x40 | 0x20 = 0xE0.
        QCOMPARE(c.events[event].extra(), 0xE0);

        // A header: nobody listed goes to destination 3 but this event: it is unticked for all.
        clickHeader(grid, 4);
        for (int r = 0; r < grid->rowCount(); ++r) {
            QCOMPARE(grid->item(r, 4)->text(), QString());
            QVERIFY(!orl::events::reportsTo(c.events[page->eventOfRow(r)], 2));
        }
        // The second click ticks destination 3 for every listed row; index 2 in reportsTo is
        // destination 3 counted from zero.
        clickHeader(grid, 4);
        for (int r = 0; r < grid->rowCount(); ++r)
            QVERIFY(orl::events::reportsTo(c.events[page->eventOfRow(r)], 2));
        // The hidden events are not touched.
        for (std::size_t i = 0; i < c.events.size(); ++i)
            if (rowOf(page, int(i)) < 0) QVERIFY(!orl::events::reportsTo(c.events[i], 2));
        // A change made in the grid marks the events list stale so it rebuilds when next shown.
        QVERIFY(f.window->context().eventViews.eventsStale);

        // The events list follows.
        EventsTab* events = f.window->eventsTab();
        showPage(f, events);
        QCOMPARE(events->list()->item(rowOf(events, event), 8)->text(), u("Есть"));

        // A destination deleted on its page: the grid loses its column and the ticks move up.
        orl::dest::deleteDestination(c, 0);
        showPage(f, page);
        QCOMPARE(grid->columnCount(), 4);
        QCOMPARE(grid->item(row, 3)->text(), QStringLiteral("+"));
    }

    // Each view is rebuilt when the other one changed what it shows, and not otherwise (a mark
    // left on a cell survives only when the grid was not rebuilt).
    void viewsRebuildOnlyWhenNeeded() {
        WindowFixture f;
        addDestinations(f, 2);
        f.window->RefreshAllTabs();
        EventsTab* events = f.window->eventsTab();
        ReportsTab* reports = f.window->reportsTab();
        // A rebuilt table has fresh items without UserRole 42, so a surviving mark proves the
        // table was not rebuilt.
        auto marked = [](QTableWidget* t) { return t->item(0, 0)->data(Qt::UserRole).toInt() == 42; };
        auto mark = [](QTableWidget* t) { t->item(0, 0)->setData(Qt::UserRole, 42); };

        showPage(f, reports);
        mark(reports->grid());
        showPage(f, events);
        mark(events->list());
        showPage(f, reports);
        QVERIFY(marked(reports->grid()));

        // A tick in the dialog: the grid rebuilds, the list keeps its rows.
        showPage(f, events);
        QVERIFY(marked(events->list()));
        events->list()->selectRow(0);
        events->editSelectedEvent();
        // Ticking destination 1 for row 0's event shows as "+" in grid column 2 after the grid
        // rebuilds.
        events->dialog()->findChild<QListWidget*>(QStringLiteral("destinationList"))
            ->item(0)->setCheckState(Qt::Checked);
        QVERIFY(marked(events->list()));
        showPage(f, reports);
        QVERIFY(!marked(reports->grid()));
        QCOMPARE(reports->grid()->item(0, 2)->text(), QStringLiteral("+"));

        // A cell of the grid: the list rebuilds.
        mark(reports->grid());
        // A change in the grid: the list rebuilds, while the grid, which made the change, keeps
        // its mark.
        doubleClickCell(reports->grid(), 0, 3);
        showPage(f, events);
        QVERIFY(!marked(events->list()));
        showPage(f, reports);
        QVERIFY(marked(reports->grid()));
    }

    void changesReachTheSettingsFile() {
        WindowFixture f;
        addDestinations(f, 2);
        f.window->RefreshAllTabs();
        auto& c = f.window->config();
        EventsTab* events = f.window->eventsTab();
        showPage(f, events);
        events->list()->selectRow(1);
        events->editSelectedEvent();
        auto* zone = events->dialog()->findChild<QLineEdit*>(QStringLiteral("zoneEdit"));
        zone->selectAll();
        QTest::keyClicks(zone, QStringLiteral("77"));
        showPage(f, f.window->reportsTab());
        // Column 3 is destination 2, so this sets bit 0x40 of that row's event next to the zone
        // typed in the dialog.
        doubleClickCell(f.window->reportsTab()->grid(), 1, 3);
        const orl::EventRecord edited = c.events[events->eventOfRow(1)];
        QCOMPARE(edited.zone(), 77);
        QCOMPARE(edited.extra() & 0xFF, 0x40);

        // The file goes into the fixture's directory.
        const QString path = f.dir.filePath(QStringLiteral("events.dat"));
        QVERIFY(f.window->saveFile(path));
        // A new configuration must make event 1 differ, or the reload below would prove nothing.
        f.window->newConfiguration();
        QVERIFY(!(c.events[1] == edited));
        showPage(f, events);
        events->list()->selectRow(1);
        events->editSelectedEvent();
        // The dialog is open before loading so the check below shows that loading closes it.
        QVERIFY(events->dialog()->isVisible());
        QVERIFY(f.window->openFile(path));
        QVERIFY(!events->dialog()->isVisible());  // its event may be another one now
        QCOMPARE(c.events[1], edited);
        // Column 4 shows the zone padded to three digits, so 77 reads "077".
        QCOMPARE(events->list()->item(1, 4)->text(), QStringLiteral("077"));
        QVERIFY(!f.window->context().marks.eventsEdited);  // loading starts clean
    }

    // The dialog fits the screen the window was laid out for, with its captions whole; with
    // ORLICON_SCREENSHOT_DIR set, the dialog and a ticked reports grid are saved there.
    void dialogLayoutAndScreenshots() {
        WindowFixture f;
        addDestinations(f, 3);
        f.window->RefreshAllTabs();
        auto& c = f.window->config();
        // Zones 1 to 4 get 0x80, 0x40, 0x20 and 0x10 in turn and event 0 gets 0xE0, so the saved
        // grid shows a spread of ticks.
        for (int z = 0; z < 4; ++z) c.events[c.general.zoneFirstIntervalEvent[z]].extra() = 0x80 >> z;
        c.events[0].extra() = 0xE0;
        EventsTab* events = f.window->eventsTab();
        showPage(f, events);
        const int event = c.general.zoneFirstIntervalEvent[2];
        events->list()->selectRow(rowOf(events, event));
        events->editSelectedEvent();
        EventDialog* dialog = events->dialog();
        QApplication::processEvents();
        // The dialog must fit within 768 by 479.
        QVERIFY(dialog->width() <= 768 && dialog->height() <= 479);
        // Each caption must be at least as wide as its minimum size hint; the failing caption is
        // printed.
        for (auto* label : dialog->findChildren<QLabel*>())
            QVERIFY2(label->width() >= label->minimumSizeHint().width(), qPrintable(label->text()));
        for (auto* button : dialog->findChildren<QAbstractButton*>())
            QVERIFY2(button->width() >= button->minimumSizeHint().width(), qPrintable(button->text()));
        const QString shots = qEnvironmentVariable("ORLICON_SCREENSHOT_DIR");
        // Without the variable the test ends here and saves nothing.
        if (shots.isEmpty()) return;
        QDir().mkpath(shots);
        dialog->grab().save(QDir(shots).filePath(QStringLiteral("eventDialog.png")));
        showPage(f, f.window->reportsTab());
        f.window->reportsTab()->grid()->scrollToBottom();
        f.window->grab().save(QDir(shots).filePath(QStringLiteral("reportsTab_ticked.png")));
    }

    void roundTripThroughTheSimulator() {
        // The simulator's directory comes from ORLICON_BIN_DIR in the environment, or else from
        // the build-time value; without the program the test is skipped.
        const QString exe = qEnvironmentVariable("ORLICON_BIN_DIR", QStringLiteral(ORLICON_BIN_DIR)) +
                            QStringLiteral("/kedr-sim");
        if (!QFileInfo::exists(exe)) QSKIP("kedr-sim is not built");
        QProcess sim;
        sim.start(exe, {});
        QVERIFY(sim.waitForStarted());
        // The simulator's first output line, awaited for up to 5 s, names the device the window
        // will use.
        QVERIFY(sim.waitForReadyRead(5000));
        const QString line = QString::fromLocal8Bit(sim.readLine()).trimmed();
        QVERIFY(!line.isEmpty());

        WindowFixture f;
        // A real serial port is used instead of the fixture's default, so programming goes to the
        // simulator.
        f.window->context().portFactory = [] { return std::make_unique<orl::SerialPort>(); };
        f.window->context().deviceOverride = line;
        addDestinations(f, 3);
        f.window->RefreshAllTabs();
        auto& c = f.window->config();

        // The dialog: code, partition, zone, restore, voice, SMS and a destination of an event.
        EventsTab* events = f.window->eventsTab();
        showPage(f, events);
        const int event = c.general.zoneFirstIntervalEvent[1];
        events->list()->selectRow(rowOf(events, event));
        events->editSelectedEvent();
        EventDialog* dialog = events->dialog();
        for (auto [name, text] : {std::pair{"codeEdit", "321"}, {"groupEdit", "12"}, {"zoneEdit", "654"}}) {
            auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromLatin1(text));
        }
        choose(dialog->findChild<QComboBox*>(QStringLiteral("restoreCombo")), 0);
        // The voice list for restore writes its index into the high nibble, as the check for 5
        // below shows.
        choose(dialog->findChild<QComboBox*>(QStringLiteral("voiceRestoreCombo")), 5);
        choose(dialog->findChild<QComboBox*>(QStringLiteral("smsNewCombo")), 1);
        dialog->findChild<QListWidget*>(QStringLiteral("destinationList"))
            ->item(2)->setCheckState(Qt::Checked);
        // The reports page: destination 1 for every listed event.
        ReportsTab* reports = f.window->reportsTab();
        showPage(f, reports);
        // Column 2 is destination 1, so clicking its header ticks it for every listed event.
        clickHeader(reports->grid(), 2);

        const std::vector<orl::EventRecord> before = c.events;
        QCOMPARE(before[event].eventCode(), 321);
        QCOMPARE(before[event].group(), 12);
        QCOMPARE(before[event].zone(), 654);
        QCOMPARE(before[event].nibbleHigh(), 5);
        QCOMPARE(before[event].smsTextA(), 1);
        // Bit 0x80 from the header click plus 0x20 from dialog item 2 gives 0xA0.
        QCOMPARE(before[event].extra() & 0xFF, 0xA0);

        // On failure the last host message is shown.
        f.window->programmingTab()->programDevice();
        QVERIFY2(f.host.has("Устройство запрограммированно"),
                 f.host.messages.empty() ? "" : f.host.messages.back().text.c_str());
        // The new configuration clears the edits, so only reading the device can bring 321 back.
        f.window->newConfiguration();
        QVERIFY(c.events[event].eventCode() != 321);
        f.host.messages.clear();
        f.window->programmingTab()->readDevice();
        QVERIFY2(f.host.has("Настройки считаны"),
                 f.host.messages.empty() ? "" : f.host.messages.back().text.c_str());
        QCOMPARE(c.events.size(), before.size());
        // Integers 1 to 9 of every event must match what was programmed.
        for (std::size_t i = 0; i < before.size(); ++i)
            for (int k = 1; k <= 9; ++k)
                QVERIFY2(c.events[i].v[k] == before[i].v[k],
                         qPrintable(QStringLiteral("event %1 integer %2").arg(i).arg(k)));
        // A reading counts as edited everywhere.
        QVERIFY(f.window->context().marks.eventsEdited);

        showPage(f, events);
        const int row = rowOf(events, event);
        QCOMPARE(events->list()->item(row, 2)->text(), QStringLiteral("321"));
        QCOMPARE(events->list()->item(row, 3)->text(), QStringLiteral("12"));
        showPage(f, reports);
        // Column 4 is destination 3, ticked in the dialog.
        QCOMPARE(reports->grid()->item(rowOf(reports, event), 4)->text(), QStringLiteral("+"));

        sim.terminate();
        // The simulator is given 3 s to exit before it is killed.
        if (!sim.waitForFinished(3000)) sim.kill();
    }
};

QTEST_MAIN(EventsReportsTest)
#include "events_reports_test.moc"
