// The window "Запрос Кода": polls the device's touch-memory reader four times a second until a
// key is held to it, stores the key in the user selected on the users page (taking it from the
// user who held it) and closes. The line is opened before the window shows and released on
// every way out; the main window is locked meanwhile.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

#include "gui/app/device_lock.h"
#include "gui/editor/editor_context.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
namespace orl {
class Port;
}

class KeyReaderDialog : public QDialog {
    Q_OBJECT
public:
    explicit KeyReaderDialog(EditorContext& ctx, QWidget* parent = nullptr);
    ~KeyReaderDialog() override;

    // Shows the window (not modal) and polls on `port`, which is open, for user `index`.
    void start(std::unique_ptr<orl::Port> port, int index);
    // One poll, as the timer runs it.
    void poll();

    // After a key was stored: the user who got it and the one who lost it (-1: nobody).
    std::function<void(int got, int lost)> keyStored;
    // After the window closed and the line is released.
    std::function<void()> finished;

    QProgressBar* progress() const { return progressBar; }
    QTimer* timer() const { return pollTimer; }
    bool polling() const { return port_ != nullptr; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void done(int result) override;

private:
    void release();

    EditorContext& ctx_;
    std::unique_ptr<orl::Port> port_;
    std::optional<DeviceOperation> lock_;
    int user_ = -1;

    QLabel* promptLabel;
    QProgressBar* progressBar;
    QPushButton* cancelButton;
    QTimer* pollTimer;
};
