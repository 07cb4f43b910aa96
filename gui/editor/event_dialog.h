// "Параметры события": the non-modal dialog in which one event of the table gets its code,
// partition and zone numbers, its restore, voice messages, SMS texts and destinations. It edits
// the model at once; the events page tells it which event to show.
#pragma once

#include <QDialog>

#include "gui/editor/editor_context.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class EventDialog : public QDialog {
    Q_OBJECT
public:
    explicit EventDialog(EditorContext& ctx, QWidget* parent = nullptr);

    // Shows event `event` (fills the controls; filling is not an edit). Nothing happens for an
    // index beyond the table.
    void openEvent(int event);
    // Fills the controls again for the same event (after the SMS texts were edited).
    void refill();
    // The event shown, or -1 while the dialog is closed.
    int event() const { return event_; }

    // The buttons that open the SMS texts editor on the event's SMS string (new event / restore).
    // They stay disabled until an editor is attached.
    void setSmsEditorAvailable(bool on);
    
signals:
    // The model's event changed (the events page updates its row).
    void eventEdited(int event);
    // The user asks to edit SMS string `smsString` (1-based; 0 = the event has none).
    void smsEditRequested(int smsString);

protected:
    void closeEvent(QCloseEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void numberEdited(QLineEdit* edit);
    void restoreChosen();
    void voiceChosen(QComboBox* box);
    void smsChosen(QComboBox* box);
    void destinationClicked(QListWidgetItem* item);
    // An event of the table is shown.
    bool shown() const;
    bool editable();
    void edited();

    EditorContext& ctx_;
    int event_ = -1;
    bool filling_ = false;

    QComboBox* restoreCombo;
    QLineEdit *codeEdit, *groupEdit, *zoneEdit;
    QComboBox *voiceNewCombo, *voiceRestoreCombo;
    QComboBox *smsNewCombo, *smsRestoreCombo;
    QListWidget* destinationList;
    QPushButton *editSmsNewButton, *editSmsRestoreButton;
};
