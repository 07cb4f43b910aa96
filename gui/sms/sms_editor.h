// The SMS texts editor ("Sms"): the substrings, the head of an event SMS and the SMS strings,
// each with how it reads for a new event and for the restore and a length counter against the
// SMS limits (70 characters with Cyrillic letters, 160 without). Entries that the device cannot
// take are marked before anyone tries to program them.
#pragma once

#include <QWidget>
#include <array>
#include <functional>

#include "core/sms/sms_editor_rules.h"
#include "gui/editor/editor_context.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class SmsEditorWindow : public QWidget {
    Q_OBJECT
public:
    SmsEditorWindow(EditorContext& ctx, QWidget* parent = nullptr);

    // Menu "Редактор Sms сообщений": fills the list and shows the window.
    void openFromMenu();
    // The event dialog's buttons: open on SMS string `smsIndex` (1-based, 0 = none chosen)
    // sent for the new event, or for the restore.
    void openOnEventString(int smsIndex);
    void openOnRestoreString(int smsIndex);

    // Refills the list from the model (after the model was replaced or reloaded).
    void fill();
    // While a device operation uses the model nothing here may change it.
    void setEditingLocked(bool locked);

    orl::smsedit::Entry currentEntry() const { return current_; }

    // Handlers.
    void rowSelected();
    void templateEdited();
    void addSms();
    void addSubstring();
    void deleteRow();

signals:
    // The window was closed (the event dialog refills its SMS choices).
    void closed();
    // Deleting an SMS string renumbered the events' SMS choices (the events page refills).
    void eventChoicesChanged();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void openOn(orl::smsedit::Section section, int index);
    orl::smsedit::Entry entryOfRow(int row) const;
    QTreeWidgetItem* rowOf(orl::smsedit::Entry e) const;
    void showRow(QTreeWidgetItem* row, orl::smsedit::Entry e);
    void showRenderings(orl::smsedit::Entry e);
    void updateButtons();
    bool locked() const;

    EditorContext& ctx_;
    bool filling_ = false;
    bool locked_ = false;
    orl::smsedit::Entry current_;
    std::array<int, 3> headerRows_{0, 0, 0};

    QTreeWidget* smsList;
    QLineEdit* templateEdit;
    QLineEdit* newEventTextEdit;
    QLineEdit* restoreTextEdit;
    QLabel* newEventCounterLabel;
    QLabel* restoreCounterLabel;
    QLabel* notProgrammableLabel;
    QPushButton* addSmsButton;
    QPushButton* addSubstringButton;
    QPushButton* deleteRowButton;
    QPushButton* refreshButton;
};
