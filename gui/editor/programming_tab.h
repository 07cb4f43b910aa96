// The page "Программирование": the engineer password, the port and its speed, the device
// buttons "Загрузить", "Считать" and "Перезапуск" with the progress bar, the remote
// programming group (VGR/VGT) and the place of the modem terminal.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "gui/editor/editor_context.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TerminalView;

namespace orl {
class Host;
class Port;
struct DeviceSession;
}  // namespace orl

class ProgrammingTab : public QWidget {
    Q_OBJECT
public:
    explicit ProgrammingTab(EditorContext& ctx, QWidget* parent = nullptr);

    // The page keeps no model state.
    void refresh() {}

    void programDevice();  // "Загрузить"
    void readDevice();     // "Считать"
    void restartDevice();  // "Перезапуск"

    // The line settings of this page.
    orl::DeviceSession session() const;
    // Which device node each "ComN" stands for on this machine, as a hint on its entry;
    // renewed whenever the page is shown and before every transfer.
    void showPortDevices();

    QProgressBar* progressBar() const { return progressBar_; }
    TerminalView* terminal() const { return terminal_; }

protected:
    // The terminal closes when the page is left and opens again on return.
    void hideEvent(QHideEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    // The line for one transfer; reports and gives nothing when there is no device link.
    std::unique_ptr<orl::Port> makePort();
    // Holds the device lock, keeps the progress bar moving and runs one of the device flows.
    // true = the flow succeeded.
    bool runTransfer(orl::DeviceSession& s,
                     const std::function<bool(orl::Port&, orl::DeviceSession&, orl::Host&)>& flow);

    EditorContext& ctx_;

    QLineEdit *passwordEdit, *remotePhoneEdit, *vgrEdit, *vgtEdit, *vgrHiddenEdit, *vgtHiddenEdit;
    QComboBox *portBox, *baudBox;
    QPushButton *programButton, *readButton, *restartButton, *syncTimeButton;
    QPushButton *connectButton, *disconnectButton, *remoteControlButton;
    QProgressBar* progressBar_;
    TerminalView* terminal_;
};
