/*
 * Shows the listed events as rows against the report destinations as columns. A `Snapshot` holds
 * the listed event positions, every row's cell texts and the column count: `current()` builds it
 * from the model, and `fill()` paints it and keeps it as `shown_`. The staleness flags in
 * `ctx_.eventViews` together with a snapshot comparison decide whether a show repaints the grid.
 * Clicks toggle marks in the model through `reports`, repaint only the affected rows and flag the
 * events page as stale.
 */
#include "gui/editor/reports_tab.h"

#include <QHeaderView>
#include <QVBoxLayout>

#include "core/editor/events.h"
#include "core/editor/reports.h"
#include "gui/editor/report_list.h"

using namespace orl;

ReportsTab::ReportsTab(EditorContext& ctx, QWidget* parent)
    : QWidget(parent), ctx_(ctx), common_(ctx.catalogue.commonEventCount()) {
    setObjectName(QStringLiteral("reportsTab"));
    reportGrid = reportList(this, "reportGrid");
    reportGrid->horizontalHeader()->setSectionsClickable(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(reportGrid);

    connect(reportGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { headerClicked(column); });
    connect(reportGrid, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int column) { cellDoubleClicked(row, column); });
}

// Returns -1 outside the shown rows, for example on an empty grid.
int ReportsTab::eventOfRow(int row) const {
    return row >= 0 && row < static_cast<int>(shown_.listed.size()) ? shown_.listed[row] : -1;
}

void ReportsTab::refresh() {
    common_ = ctx_.catalogue.commonEventCount();
    ctx_.eventViews.setAllStale();
    // While the page is hidden, the rebuild is left to `showEvent` through the stale flag.
    if (isVisible()) rebuildGrid();
}

ReportsTab::Snapshot ReportsTab::current() const {
    Snapshot s;
    s.listed = events::listedEvents(ctx_.config, common_, ctx_.config.eventFilter);
    for (int i : s.listed) s.rows.push_back(reports::rowCells(ctx_.config, i));
    s.columns = static_cast<int>(reports::columns(ctx_.config).size());
    return s;
}

void ReportsTab::fill(const Snapshot& s) {
    ctx_.eventViews.reportsStale = false;
    shown_ = s;
    const QSignalBlocker quiet(reportGrid);
    reportGrid->clear();
    const auto columns = reports::columns(ctx_.config);
    reportGrid->setColumnCount(static_cast<int>(columns.size()));
    QStringList captions;
    for (const auto& c : columns) captions << qs(c.caption);
    reportGrid->setHorizontalHeaderLabels(captions);
    for (int i = 0; i < static_cast<int>(columns.size()); ++i)
        reportGrid->setColumnWidth(i, columns[i].width);
    reportGrid->setRowCount(static_cast<int>(s.rows.size()));
    for (int r = 0; r < static_cast<int>(s.rows.size()); ++r) setRowCells(reportGrid, r, s.rows[r]);
}

void ReportsTab::rebuildGrid() { fill(current()); }

void ReportsTab::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    ctx_.eventViews.takeRebuildMark(ctx_.config);
    // Besides the flags, a destination deleted or moved on its page changes the columns or the
    // masks: the comparison catches that.
    Snapshot s = current();
    // When nothing changed, the grid is left alone, which keeps its selection and scroll position.
    if (ctx_.eventViews.reportsStale || !(s == shown_)) fill(s);
}

void ReportsTab::updateRow(int row) {
    const int event = eventOfRow(row);
    if (event < 0) return;
    shown_.rows[row] = reports::rowCells(ctx_.config, event);
    setRowCells(reportGrid, row, shown_.rows[row]);
}

void ReportsTab::changed() { ctx_.eventViews.eventsStale = true; }

void ReportsTab::headerClicked(int column) {
    // Columns before the first destination are ignored. For example, column
    // `kFirstDestinationColumn + 2` means destination 2. When no mark was toggled, the rows are
    // not repainted and nothing is flagged.
    if (column < reports::kFirstDestinationColumn) return;
    const int dest = column - reports::kFirstDestinationColumn;
    if (reports::toggleDestinationForAll(ctx_.config, ctx_.marks, shown_.listed, dest) == 0)
        return;
    for (int r = 0; r < static_cast<int>(shown_.listed.size()); ++r) updateRow(r);
    changed();
}

void ReportsTab::cellDoubleClicked(int row, int column) {
    const int event = eventOfRow(row);
    if (event < 0) return;
    if (!reports::toggleCell(ctx_.config, ctx_.marks, event, column)) return;
    updateRow(row);
    changed();
}
