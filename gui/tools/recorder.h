// The window "Запись сообщений": records one voice message into the device ("Записать", which
// becomes "Остановить") following the position the device reports, and plays it back
// ("Проиграть"/"Остановить"). Afterwards the new length and name are in the model. No sound
// passes through the computer: the device records and plays by itself.
#pragma once

#include <QDialog>
#include <functional>

#include "gui/editor/editor_context.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class RecorderDialog : public QDialog {
    Q_OBJECT
public:
    explicit RecorderDialog(EditorContext& ctx, QWidget* parent = nullptr);

    // Prepares the window for message `number` (1-based): a new one cannot be played yet.
    void prepare(int number, bool isNew, const QString& name);
    int message() const { return number_; }

    void record();  // "Записать", or "Остановить" while recording
    void play();    // "Проиграть", or "Остановить" while playing
    // A message records or plays: the window cannot be closed meanwhile.
    bool busy() const { return busy_; }

    // After a recording stored its length (the voice page refreshes its list).
    std::function<void()> recorded;

    QProgressBar* progress() const { return progressBar; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    EditorContext& ctx_;
    int number_ = 0;
    bool busy_ = false;
    bool stop_ = false;

    QLabel* positionLabel;
    QLineEdit* nameEdit;
    QPushButton *recordButton, *playButton;
    QProgressBar* progressBar;
};
