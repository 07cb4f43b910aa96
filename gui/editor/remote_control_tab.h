// The page "Управление": which working phones may send each SMS command and the command
// passwords, the phone parameters with the call action of each working phone, the eight
// working phones, the CUSD forwarding number and the two SMS forwarding options (shared with
// the general page's GSM flags). Every control writes into the model at once.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "core/editor/remote_control.h"
#include "gui/editor/editor_context.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTreeWidget;
class QTreeWidgetItem;

class RemoteControlTab : public QWidget {
    Q_OBJECT
public:
    RemoteControlTab(EditorContext& ctx, QWidget* parent = nullptr);

    // Fills the page from the model: the tree of commands and phone parameters (keeping the
    // selected entry), the working phones, the CUSD number and the forwarding boxes.
    void refresh();

    // Run when a number field is left (the general page writes the operator profile back).
    std::function<void()> onNumberFieldLeft;

    // The entry shown on the right, or nothing while a root (or nothing) is selected.
    std::optional<orl::remote::EntryRef> selectedEntry() const { return selected_; }

    // Handlers.
    void showSelectedEntry();
    void phoneTickChanged(QListWidgetItem* item);
    void phoneFocused();
    void passwordEdited();
    void callActionChosen(int item);
    void armingUserChosen(int item);
    void numberEdited(QLineEdit* edit);
    void numberLeft(QLineEdit* edit);
    void forwardingBoxClicked(QCheckBox* box);

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildTree();
    void showPhoneItems();
    void showCallActionControls();
    int focusedPhone() const;  // 1..8, 0 = none
    std::string& numberField(QLineEdit* edit);

    EditorContext& ctx_;
    bool filling_ = false;
    std::optional<orl::remote::EntryRef> selected_;

    QTreeWidget* commandTree;
    QWidget* commandEntryPanel;
    QLabel* phoneListCaption;
    QListWidget* phoneCheckList;
    QLabel* passwordLabel;
    QLineEdit* commandPasswordEdit;
    QWidget* callActionRow;
    QLabel* callPhoneLabel;
    QComboBox* callActionCombo;
    QLabel* armingUserLabel;
    QComboBox* armingUserCombo;
    std::array<QLineEdit*, orl::remote::kWorkingPhones> workingPhoneEdits{};
    QLineEdit* cusdForwardEdit;
    QCheckBox* forwardUnknownSmsBox;
    QCheckBox* forwardBalanceSmsBox;
};
