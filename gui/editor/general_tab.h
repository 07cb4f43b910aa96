// The page "Общие": SIM PIN, device address, the GSM numbers with the operator profiles, the
// telephone-line options, test and line-check periods, dialling timings and the GSM flags.
// Every control writes into the model at once; Refresh fills the page from the model.
#pragma once

#include <QWidget>
#include <functional>

#include "gui/editor/editor_context.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class GeneralTab : public QWidget {
    Q_OBJECT
public:
    GeneralTab(EditorContext& ctx, QWidget* parent = nullptr);

    // Fills every control from the model.
    void Refresh();
    // Writes the current profile's name and numbers back into the catalogue.
    void ProfileWriteBack();
    // CheckBox9 / CheckBox10 by the test periods and the time-scheduled entries.
    void UpdateTestBoxes();

    // Run when the telephone line is switched off (the destinations page re-evaluates its
    // telephones).
    std::function<void()> onLineSwitchedOff;
    // Opens the time-scheduled events dialog (none yet: the button stays disabled).
    std::function<void()> onAdditionalSettings;
    void setAdditionalSettingsAvailable(bool on);

    // Handlers, named after their controls.
    void MaskEdit4Change();
    void CheckBox1Click(QCheckBox* box);
    void CheckBox4Click();
    void CheckBox5Click(QCheckBox* box);
    void ComboBox1Change(QComboBox* box);   // a choice from the list
    void ApplyPeriod(QComboBox* box);       // Enter
    void ShowPeriod(QComboBox* box);        // leaving the box
    void ComboBox9Change();
    void ComboBox23Change();
    void Edit1Change(QLineEdit* edit);
    void Edit1Exit(QLineEdit* edit);
    void Edit4Change();
    void Edit4Exit();
    void Edit8Exit();
    void ComboBox4Change();
    void Button11Click();

protected:
    void showEvent(QShowEvent* e) override;  // TabSheet1Show
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    uint8_t& periodField(QComboBox* box);
    void UpdateTimeSourceBoxes();
    void setChecked(QCheckBox* box, bool on);

    EditorContext& ctx_;
    bool refreshing_ = false;
    bool writingBack_ = false;

    QLineEdit *Edit8, *MaskEdit4, *Edit1, *Edit2, *Edit3, *Edit4;
    QComboBox *ComboBox4, *ComboBox1, *ComboBox2, *ComboBox3, *ComboBox9, *ComboBox23;
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4, *CheckBox42;
    QCheckBox *CheckBox5, *CheckBox6, *CheckBox7, *CheckBox8, *CheckBox9, *CheckBox10;
    QPushButton* Button11;
};
