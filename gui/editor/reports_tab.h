// The page "Отчёты": the listed events against the destinations; a header click ticks or
// unticks a destination for every listed event, a double click toggles one cell (or, on the
// number or the name, all destinations of the event).
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "gui/editor/editor_context.h"

class QTableWidget;

class ReportsTab : public QWidget {
    Q_OBJECT
public:
    explicit ReportsTab(EditorContext& ctx, QWidget* parent = nullptr);

    // After "Новый", loading and reading: the grid rebuilds when next shown.
    void refresh();
    // Rebuilds the columns and rows now.
    void rebuildGrid();

    // A click on the header of `column`; a double click on cell (`row`, `column`).
    void headerClicked(int column);
    void cellDoubleClicked(int row, int column);

    QTableWidget* grid() const { return reportGrid; }
    int eventOfRow(int row) const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    struct Snapshot {
        std::vector<int> listed;
        std::vector<std::vector<std::string>> rows;
        int columns = 0;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot current() const;
    void fill(const Snapshot& s);
    void updateRow(int row);
    void changed();

    EditorContext& ctx_;
    int common_;
    Snapshot shown_;

    QTableWidget* reportGrid;
};
