/*
 * Shows the event table as rows built from the model and opens the event parameters dialog for the
 * chosen row. listed_ maps each table row to its event index, and shown_ keeps the cells last put
 * on screen. fillRows replaces both together, and updateRow changes single rows when the dialog
 * reports an edit. The dialog is made on first use, closed on refresh and whenever the page hides,
 * and, while open, follows the table's selection. When the page is shown, showEvent compares fresh
 * rows with shown_ and refills only when they differ or the events are marked stale.
 */
#include "gui/editor/events_tab.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QVBoxLayout>

#include "core/editor/events.h"
#include "gui/editor/event_dialog.h"
#include "gui/editor/report_list.h"

using namespace orl;
using namespace orl::events;

EventsTab::EventsTab(EditorContext& ctx, QWidget* parent)
    : QWidget(parent), ctx_(ctx), common_(ctx.catalogue.commonEventCount()) {
    setObjectName(QStringLiteral("eventsTab"));
    eventList = reportList(this, "eventList");
    const auto& columns = listColumns();
    eventList->setColumnCount(static_cast<int>(columns.size()));
    QStringList captions;
    for (const auto& c : columns) captions << qs(c.caption);
    eventList->setHorizontalHeaderLabels(captions);
    for (int i = 0; i < static_cast<int>(columns.size()); ++i)
        if (columns[i].width > 0) eventList->setColumnWidth(i, columns[i].width);
    eventList->setContextMenuPolicy(Qt::CustomContextMenu);

    eventMenu = new QMenu(this);
    eventMenu->setObjectName(QStringLiteral("eventMenu"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(eventList);

    connect(eventList, &QTableWidget::cellDoubleClicked, this, [this] { editSelectedEvent(); });
    connect(eventList, &QTableWidget::itemSelectionChanged, this, [this] { selectionChanged(); });
    connect(eventList, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The menu is rebuilt on each request so that the filter action's caption matches the
        // current filter.
        buildContextMenu()->popup(eventList->viewport()->mapToGlobal(pos));
    });
}

EventDialog* EventsTab::dialog() {
    if (!eventDialog) {
        eventDialog = new EventDialog(ctx_, this);
        connect(eventDialog, &EventDialog::eventEdited, this, [this](int event) { updateRow(event); });
        // An optional hook that runs once, when the dialog is first made.
        if (onDialogMade) onDialogMade(eventDialog);
    }
    return eventDialog;
}

int EventsTab::eventOfRow(int row) const {
    // Rows out of range, including -1 for no current row, give -1.
    return row >= 0 && row < static_cast<int>(listed_.size()) ? listed_[row] : -1;
}

void EventsTab::refresh() {
    // Closing sets the dialog's event to -1, so it stops editing an index from the old model.
    if (eventDialog) eventDialog->close();
    common_ = ctx_.catalogue.commonEventCount();
    ctx_.eventViews.setAllStale();
    // A hidden page skips the rebuild; its showEvent catches up through the stale flags set above.
    if (isVisible()) rebuildList();
}

std::vector<std::vector<std::string>> EventsTab::currentRows() const {
    std::vector<std::vector<std::string>> rows;
    for (int i : listedEvents(ctx_.config, common_, ctx_.config.eventFilter)) {
        const auto cells = rowCells(ctx_.config, i);
        rows.emplace_back(cells.begin(), cells.end());
    }
    return rows;
}

void EventsTab::fillRows(const std::vector<std::vector<std::string>>& rows) {
    ctx_.eventViews.eventsStale = false;
    // listed_ is computed again here and must match the rows passed in; currentRows builds them
    // from the same listedEvents call.
    listed_ = listedEvents(ctx_.config, common_, ctx_.config.eventFilter);
    shown_ = rows;
    // Signals are blocked so that clearing and refilling do not raise itemSelectionChanged, which
    // would reopen the dialog on some other row.
    const QSignalBlocker quiet(eventList);
    eventList->clearContents();
    eventList->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) setRowCells(eventList, r, rows[r]);
}

void EventsTab::rebuildList() { fillRows(currentRows()); }

void EventsTab::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    ctx_.eventViews.takeRebuildMark(ctx_.config);
    // The flags say when the table changed; a destination deleted or moved on its page changes
    // the masks without them, which the comparison catches.
    auto rows = currentRows();
    if (ctx_.eventViews.eventsStale || rows != shown_) fillRows(rows);
}

void EventsTab::hideEvent(QHideEvent* e) {
    // Leaving the page closes the dialog.
    if (eventDialog) eventDialog->close();
    QWidget::hideEvent(e);
}

void EventsTab::editSelectedEvent() {
    const int event = eventOfRow(eventList->currentRow());
    // currentRow can be set while nothing is selected, so both a current row and a selection are
    // required.
    if (event < 0 || eventList->selectedItems().isEmpty()) return;
    dialog()->openEvent(event);
}

void EventsTab::selectionChanged() {
    // The dialog follows the selection only while it is open (event() is not -1); a selection
    // change never opens it.
    if (!eventDialog || eventDialog->event() < 0 || eventList->selectedItems().isEmpty()) return;
    const int event = eventOfRow(eventList->currentRow());
    if (event >= 0) eventDialog->openEvent(event);
}

void EventsTab::toggleFilter() {
    ctx_.config.eventFilter = !ctx_.config.eventFilter;
    // The filter changes which events are listed, so the whole list is rebuilt rather than single
    // rows.
    rebuildList();
}

QMenu* EventsTab::buildContextMenu() {
    eventMenu->clear();
    QAction* edit = eventMenu->addAction(QString::fromUtf8("Изменить параметры события"));
    edit->setObjectName(QStringLiteral("editEventAction"));
    connect(edit, &QAction::triggered, this, [this] { editSelectedEvent(); });
    eventMenu->addSeparator();
    QAction* filter = eventMenu->addAction(qs(filterActionCaption(ctx_.config.eventFilter)));
    filter->setObjectName(QStringLiteral("filterAction"));
    connect(filter, &QAction::triggered, this, [this] { toggleFilter(); });
    return eventMenu;
}

void EventsTab::updateRow(int event) {
    // An event that is filtered out matches no row and changes nothing.
    for (int r = 0; r < static_cast<int>(listed_.size()); ++r) {
        if (listed_[r] != event) continue;
        const auto cells = rowCells(ctx_.config, event);
        std::vector<std::string> row(cells.begin(), cells.end());
        setRowCells(eventList, r, row);
        // Keeping shown_ equal to the screen stops showEvent's comparison from treating this edit
        // as a difference.
        shown_[r] = std::move(row);
    }
}
