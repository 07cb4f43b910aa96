// "Настройки адресата": the modal dialog in which a destination being added gets its name and
// general parameters. It edits the record handed to Prepare; the caller keeps the record only
// when the dialog ends with "Добавить".
#pragma once

#include <QDialog>

#include "core/app/model.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TForm5 : public QDialog {
    Q_OBJECT
public:
    explicit TForm5(QWidget* parent = nullptr);

    // Ties the dialog to the new record and the model's dialog flag, and fills the controls.
    void Prepare(orl::Destination& record, bool& dialogFlag);

    void Edit1Change();
    void CheckBox1Click(QCheckBox* box);
    void ComboBox1Change();
    void ComboBox2Apply();
    void ComboBox2Exit();
    void ComboBox31Change();
    void CheckBox3Click();

private:
    orl::Destination* record_ = nullptr;
    bool* dialogFlag_ = nullptr;
    int typing_ = 0;  // this dialog's own typing state
    bool preparing_ = false;

    QLineEdit* Edit1;
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3;
    QComboBox *ComboBox1, *ComboBox2, *ComboBox31;
    QLabel* Label5;
    QPushButton *Button1, *Button2;
};
