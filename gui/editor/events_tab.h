// The page "События": the event table as a list, filtered to the events the zone settings use
// or complete, and the event parameters dialog for the selected event.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "gui/editor/editor_context.h"

class QMenu;
class QTableWidget;
class EventDialog;

class EventsTab : public QWidget {
    Q_OBJECT
public:
    explicit EventsTab(EditorContext& ctx, QWidget* parent = nullptr);

    // After "Новый", loading and reading: the list and the reports grid rebuild when next shown,
    // and the dialog closes (its event may be gone).
    void refresh();
    // Rebuilds the list now.
    void rebuildList();

    // The selected row's event in the dialog ("Изменить параметры события", double click).
    void editSelectedEvent();
    // "Показывать все события" / "Показывать отфильтрованные события".
    void toggleFilter();
    // The context menu, emptied and built afresh (the list shows it on a right click).
    QMenu* buildContextMenu();

    QTableWidget* list() const { return eventList; }
    // The event parameters dialog, made when first wanted.
    EventDialog* dialog();
    // The dialog when it has been made, else null.
    EventDialog* existingDialog() const { return eventDialog; }
    // Called once, when the dialog has just been made (the window ties it to the SMS editor).
    std::function<void(EventDialog*)> onDialogMade;
    // The event of list row `row`, -1 for none.
    int eventOfRow(int row) const;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void selectionChanged();
    void updateRow(int event);
    std::vector<std::vector<std::string>> currentRows() const;
    void fillRows(const std::vector<std::vector<std::string>>& rows);

    EditorContext& ctx_;
    int common_;  // the catalogue's events ahead of the zone blocks
    std::vector<int> listed_;
    std::vector<std::vector<std::string>> shown_;

    QTableWidget* eventList;
    QMenu* eventMenu;
    EventDialog* eventDialog = nullptr;
};
