// The modem terminal on the programming page: "Открыть Com порт" opens the line, everything the
// device sends is shown (CR as a line break, LF dropped), typed keys go to the line (1000 wait
// at most, never shown by themselves), the lamp shows CTS, and the context menu clears, saves,
// captures the raw bytes into a ".cap" file and switches the device into its modem's AT mode.
//
// The line is opened, used and closed by a receive thread of its own; the window thread only
// gets the received bytes and the CTS changes, queued, so the window never waits on the line.
// Closing stops the thread before the line is closed.
#pragma once

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

#include "core/tools/terminal.h"
#include "gui/editor/editor_context.h"

class QCheckBox;
class QFrame;
class QPlainTextEdit;
class QThread;

class TerminalView : public QWidget {
    Q_OBJECT
public:
    explicit TerminalView(EditorContext& ctx, QWidget* parent = nullptr);
    ~TerminalView() override;

    bool isOpen() const { return open_; }
    // Opens the line (the port of the programming page); false when it does not open.
    bool openTerminal();
    void closeTerminal();
    // The page was left / shown again: the terminal closes and reopens with it.
    void pageHidden();
    void pageShown();

    // Capture: `append` keeps what the file holds. false when the file cannot be opened.
    bool startCapture(const QString& path, bool append);
    void stopCapture();
    bool capturing() const { return capture_.active(); }
    // Asks for a file (and what to do with an existing one) and starts the capture.
    void startCaptureWithDialog();
    // "Сохранить как...": the terminal text into a file.
    void saveTextWithDialog();
    bool saveText(QString path);
    // "Режим AT комманд": the modem-mode frame to the line.
    void sendModemMode();
    // The context menu as it stands now (built anew every time).
    void fillContextMenu(QMenu& menu);

    QCheckBox* portBox() const { return portBox_; }
    QPlainTextEdit* memo() const { return memo_; }
    QFrame* ctsLamp() const { return ctsLamp_; }
    // The folder of the capture dialogs ("Capture" beside the program).
    static QString captureFolder();

    // Told when the terminal opens or closes (the page enables its device buttons).
    std::function<void(bool open)> openChanged;

    // What to do with an existing capture file.
    enum class ExistingFile { Closed, Replace, Append, Cancel };
    // The questions of "Включить запись"; tests answer them without dialogs. By default the
    // save dialog of the "Capture" folder and the question "Заменить" / "Добавить" / "Отменить".
    std::function<QString()> askCaptureFile;
    std::function<ExistingFile(const QString& path)> askExistingFile;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void received(const QByteArray& bytes);
    void ctsChanged(bool on);
    void setOpenState(bool open);
    void showCts(bool on);

    EditorContext& ctx_;
    QCheckBox* portBox_;
    QFrame* ctsLamp_;
    QPlainTextEdit* memo_;

    bool open_ = false;
    bool reopenOnShow_ = false;
    std::unique_ptr<orl::Port> port_;
    QThread* thread_ = nullptr;  // the receive thread, while the terminal is open
    std::atomic<bool> stop_{false};
    std::atomic<bool> modemModeRequested_{false};
    orl::terminal::KeyQueue keys_;
    orl::terminal::Capture capture_;
    QPointer<QWidget> watchedWindow_;
};
