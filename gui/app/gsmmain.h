// The main window: the menus, the page control with every page, the caption, and the
// programming page with its device buttons.
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>

#include "core/app/messages.h"
#include "core/app/model.h"
#include "core/catalogue/catalogue.h"
#include "gui/editor/editor_context.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class GeneralTab;
class DestinationsTab;
class TForm5;

namespace orl {
class Port;
struct DeviceSession;
}

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // `host` is the message place (owned by the caller); the catalogue is the checked one.
    TForm1(const orl::Catalogue& catalogue, orl::Host& host, QWidget* parent = nullptr);
    ~TForm1() override;

    orl::Configuration& config() { return config_; }
    orl::Host& host() { return host_; }

    void RebuildCaption();
    void RefreshAllTabs();

    // Menu "Файл".
    void NewClick();
    void OpenClick();                        // asks for a file, then OpenFile
    void SaveAsClick();                      // asks for a name, then SaveFile
    bool OpenFile(const QString& path);
    bool SaveFile(QString path);             // appends ".dat" when the name has no extension
    void ExitClick();
    // Menu "Настройки".
    void LoadDefaultSmsClick();

    // The programming page.
    void Button1Click();  // "Загрузить"
    void Button3Click();  // "Считать"
    void Button9Click();  // "Перезапуск"
    // Where the device buttons get their port from; without one they report that the device
    // link is not available.
    std::function<std::unique_ptr<orl::Port>()> portFactory;
    // The device path that overrides "Com1" (tests, the simulator).
    QString deviceOverride;

    // The folder of the open and save dialogs ("Settings" beside the executable).
    void showPortDevices();
    QString settingsFolder() const;

    GeneralTab* generalTab() const { return general_; }
    DestinationsTab* destinationsTab() const { return destinations_; }
    TForm5* destParamDialog() const { return form5_; }
    QTabWidget* pageControl() const { return PageControl1; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void buildMenus();
    QWidget* buildProgrammingTab();
    void commitPendingEdits();
    // The line for one transfer; reports and gives nothing when there is no device link.
    std::unique_ptr<orl::Port> makePort();
    orl::DeviceSession session() const;
    // Opens the line, keeps the pages disabled while it is open and the progress bar moving,
    // and runs one of the device flows. true = the flow succeeded.
    bool runTransfer(orl::DeviceSession& s,
                     const std::function<bool(orl::Port&, orl::DeviceSession&, orl::Host&)>& flow);

    const orl::Catalogue& catalogue_;
    orl::Host& host_;
    orl::Configuration config_;
    EditorContext ctx_;

    QTabWidget* PageControl1;
    GeneralTab* general_;
    DestinationsTab* destinations_;
    TForm5* form5_;

    QLineEdit *Edit10, *Edit21, *Edit24, *Edit28, *Edit29, *Edit23;
    QComboBox *ComboBox22, *ComboBox24;
    QPushButton *Button1, *Button3, *Button9, *Button13, *Button10, *Button12, *Button14;
    QProgressBar* pBar;
    QCheckBox* CheckBox48;
    QPlainTextEdit* Memo2;
};
