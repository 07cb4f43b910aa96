// The page "Пользователи": the list of users with their zones and keys, the selected user's
// password, key and option, the "И" logic of the zones, "Считать описания" (the users stored in
// the device) and "Считать" (a key at the device's reader, through the key reader window).
#pragma once

#include <QWidget>

#include "gui/editor/editor_context.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;
class KeyReaderDialog;

class UsersTab : public QWidget {
    Q_OBJECT
public:
    explicit UsersTab(EditorContext& ctx, QWidget* parent = nullptr);

    // Rebuilds the list from the model; no user is selected afterwards.
    void refresh();
    // Shows the user of a row (-1: none) in the group "Параметры пользователя".
    void selectUser(int index);
    int selectedUser() const { return selected_; }

    // The right-click menu, rebuilt each time ("Добавить пользователя", "Удалить: ...").
    QMenu* buildContextMenu();
    void addUser(int slot);
    void deleteSelectedUser();
    void headerClicked(int column);
    void cellDoubleClicked(int row, int column);
    void readUserDescriptions();  // "Считать описания"
    void readKey();               // "Считать": the key reader window

    QTableWidget* list() const { return userList; }
    KeyReaderDialog* keyReader() const { return keyReader_; }

protected:
    // Shown again: the page shows the model as it stands now.
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillRow(int row);
    void storePassword();

    EditorContext& ctx_;
    int selected_ = -1;

    QTableWidget* userList;
    QGroupBox* userGroup;
    QLabel *passwordLabel, *keyLabel;
    QLineEdit *passwordEdit, *keyEdit;
    QPushButton *readKeyButton, *readUsersButton;
    QCheckBox *resetManualStartBox, *zonesAndLogicBox;
    QMenu* contextMenu;
    KeyReaderDialog* keyReader_ = nullptr;
};
