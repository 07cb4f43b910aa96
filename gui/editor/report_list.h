// The read-only report-style list of the events and reports pages: whole-row single selection,
// grid lines, no row header, rows as tall as the font.
#pragma once

#include <QHeaderView>
#include <QTableWidget>
#include <string>
#include <vector>

#include "gui/editor/editor_context.h"

inline QTableWidget* reportList(QWidget* parent, const char* name) {
    auto* list = new QTableWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setShowGrid(true);
    list->setWordWrap(false);
    list->verticalHeader()->hide();
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 4);
    list->horizontalHeader()->setHighlightSections(false);
    list->horizontalHeader()->setStretchLastSection(false);
    return list;
}

// Sets the cells of row `row` from UTF-8 texts, creating the items as needed.
inline void setRowCells(QTableWidget* list, int row, const std::vector<std::string>& cells) {
    for (int col = 0; col < static_cast<int>(cells.size()) && col < list->columnCount(); ++col) {
        QTableWidgetItem* item = list->item(row, col);
        if (!item) {
            item = new QTableWidgetItem;
            list->setItem(row, col, item);
        }
        item->setText(qs(cells[col]));
    }
}
