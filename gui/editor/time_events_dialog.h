// "Настройка событий по времени": the events that the device raises at fixed times of day,
// every day or on one day of the month. Opened modally by "Дополнительные настройки" on the
// general page. The tree lists events 1 and 2 (the two tests) and every other event that has
// times; its context menu adds and removes times, clears an event and adds another event.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>

#include "gui/editor/editor_context.h"

class QComboBox;
class QGroupBox;
class QListWidget;
class QMenu;
class QTimeEdit;
class QTreeWidget;
class QTreeWidgetItem;

class TimeEventsDialog : public QDialog {
    Q_OBJECT
public:
    TimeEventsDialog(EditorContext& ctx, QWidget* parent = nullptr);

    // Fills the tree and the day box from the model (before every display).
    void prepare();
    // Run after every change of the time entries (the general page recomputes its test boxes).
    std::function<void()> onEntriesChanged;

    // The context menu for the selected node, as a right click builds it; empty without one.
    QMenu* buildContextMenu();

    // Handlers.
    void selectionChanged();
    void dayChosen(int day);
    void timeChanged();
    void addTime();        // "Добавить время срабатывания"
    void addEvent();       // "Добавить событие": choose an event, give it a first time
    void clearEvent();     // "<event>: Очистить"
    void deleteTime();     // "<time>: Удалить"

    QTreeWidget* tree() const { return eventTimeTree; }

private:
    struct Resolved {
        int event = -1;      // -1: an undefined node (no data)
        bool defined = false;
        std::optional<std::size_t> entry;  // a time node's entry in the list
        QTreeWidgetItem* eventItem = nullptr;
    };
    Resolved resolve(QTreeWidgetItem* item) const;
    void entriesChanged();

    EditorContext& ctx_;
    bool filling_ = false;
    QTreeWidgetItem* editedItem_ = nullptr;

    QTreeWidget* eventTimeTree;
    QGroupBox* timeGroup;
    QComboBox* dayCombo;
    QTimeEdit* timeEdit;
    QMenu* contextMenu;
};

// The chooser of "Добавить событие": every event the device can schedule that has no times yet.
class EventChooserDialog : public QDialog {
    Q_OBJECT
public:
    EventChooserDialog(const orl::Configuration& config, QWidget* parent = nullptr);
    std::optional<int> chosenEvent() const;

private:
    QListWidget* eventList;
};
