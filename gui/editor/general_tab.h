// The page "Общие": SIM PIN, device address, the GSM numbers with the operator profiles, the
// telephone-line options, test and line-check periods, dialling timings and the GSM flags.
// Every control writes into the model at once; refresh fills the page from the model.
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
    void refresh();
    // Writes the current profile's name and numbers back into the catalogue.
    void writeProfileBack();
    // test1NoPickupBox / test2NoPickupBox by the test periods and the time-scheduled entries.
    void updateTestBoxes();

    // Run when the telephone line is switched off (the destinations page re-evaluates its
    // telephones).
    std::function<void()> onLineSwitchedOff;
    // Opens the time-scheduled events dialog (none yet: the button stays disabled).
    std::function<void()> onAdditionalSettings;
    void setAdditionalSettingsAvailable(bool on);

    // Handlers.
    void storeDeviceAddress();               // "Адрес КЕДР" changed
    void setLineFlag(QCheckBox* box);        // a telephone-line option
    void switchLineOff();                    // "Телефонная линия отключена"
    void setGsmFlag(QCheckBox* box);         // a GSM option
    void choosePeriod(QComboBox* box);       // a period chosen from the list
    void applyPeriod(QComboBox* box);        // Enter in a period box
    void showPeriod(QComboBox* box);         // leaving a period box
    void applyPriorityDialTime();
    void applyLineDialDelay();
    void storeNumber(QLineEdit* edit);       // own, SMS centre and balance-out numbers
    void leaveNumber(QLineEdit* edit);
    void storeBalanceIn();
    void leaveBalanceIn();
    void leaveSimPin();
    void chooseOperatorProfile();
    void openAdditionalSettings();

protected:
    void showEvent(QShowEvent* e) override;  // refills the page
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    uint8_t& periodField(QComboBox* box);
    void updateTimeSourceBoxes();
    void setChecked(QCheckBox* box, bool on);

    EditorContext& ctx_;
    bool refreshing_ = false;
    bool writingBack_ = false;

    QLineEdit *simPinEdit, *deviceAddressEdit, *ownNumberEdit, *smsCentreEdit, *balanceOutEdit, *balanceInEdit;
    QComboBox *operatorProfileBox, *testPeriod1Box, *testPeriod2Box, *lineCheckPeriodBox, *priorityDialTimeBox, *lineDialDelayBox;
    QCheckBox *toneDialBox, *ignore425HzBox, *pulseRatio2Box, *lineOffBox, *modemLogBox;
    QCheckBox *emulationBox, *emulationPriorityBox, *timeFromOwnBox, *timeFromBalanceBox, *test1NoPickupBox, *test2NoPickupBox;
    QPushButton* additionalSettingsButton;
};
