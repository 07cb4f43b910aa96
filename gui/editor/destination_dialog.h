// "Настройки адресата": the modal dialog in which a destination being added gets its name and
// general parameters. It edits the record handed to prepare; the caller keeps the record only
// when the dialog ends with "Добавить".
#pragma once

#include <QDialog>

#include "core/app/model.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class DestinationDialog : public QDialog {
    Q_OBJECT
public:
    explicit DestinationDialog(QWidget* parent = nullptr);

    // Ties the dialog to the new record and the model's dialog flag, and fills the controls.
    void prepare(orl::Destination& record, bool& dialogFlag);

    void storeName();
    void setFlag(QCheckBox* box);
    void chooseDeliveryMode();
    void applyConfirmWait();
    void showConfirmWait();
    void chooseDeliveryLimit();
    void storeDialogChoice();

private:
    orl::Destination* record_ = nullptr;
    bool* dialogFlag_ = nullptr;
    int typing_ = 0;  // this dialog's own typing state
    bool preparing_ = false;

    QLineEdit* nameEdit;
    QCheckBox *backToFirstPhoneBox, *emsBox, *hideDialogBox;
    QComboBox *deliveryModeBox, *confirmWaitBox, *deliveryLimitBox;
    QLabel* confirmWaitLabel;
    QPushButton *addButton, *cancelButton;
};
