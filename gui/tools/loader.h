// The window "Загрузчик" (menu "Настройки"): choose a firmware file, optionally the GSM modem
// fields, and "Запрограммировать". The file is checked whole before the line opens; the line
// opens at 115200 whatever the programming page says; "Отменить" stops the run. The file name
// stays for the next time the window is shown.
#pragma once

#include <QDialog>
#include <memory>

#include "gui/editor/editor_context.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace orl::loader {
class FirmwareLoader;
enum class Outcome;
}  // namespace orl::loader

class LoaderDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoaderDialog(EditorContext& ctx, QWidget* parent = nullptr);
    ~LoaderDialog() override;

    // Shows the window of `owner` (made once, kept for the whole run), modal.
    static void showFor(EditorContext& ctx, QWidget* owner);

    void setFile(const QString& path);
    QString file() const;
    void chooseFile();            // "Открыть"
    bool programDevice();         // "Запрограммировать"; true = programmed
    void cancelProgramming();     // "Отменить"
    bool running() const { return engine_ != nullptr; }
    // Closes the window unless a run is going on.
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void setRemote(bool on);

    EditorContext& ctx_;
    QLineEdit *fileEdit, *pinEdit, *phoneEdit, *passwordEdit;
    QLabel *pinLabel, *phoneLabel, *passwordLabel;
    QCheckBox* remoteBox;
    QPushButton *openButton, *programButton, *cancelButton;
    QProgressBar* progressBar;
    QLabel *stepLabel, *badFramesLabel, *secondsLabel;
    orl::loader::FirmwareLoader* engine_ = nullptr;
};
