/*
 * Drives the modal voice-message window. prepare sets the message number and name. record and play
 * each open a device port, hold a DeviceOperation lock and a LineUse on it, and call
 * RecordVoiceMessage or PlayVoiceMessage with an EventLoopWaiter bound to stop_. While one of them
 * runs, busy_ is set, so the same button's click sets stop_ instead of starting a second
 * operation, and closing or rejecting the window is refused. recorded fires only when a recording
 * returns Finished.
 */
#include "gui/tools/recorder.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "core/device/voice_ops.h"
#include "gui/app/device_lock.h"
#include "gui/editor/device_line.h"

using namespace orl;

namespace {
template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}
const char* kRecord = "Записать";
const char* kPlay = "Проиграть";
const char* kStop = "Остановить";
}  // namespace

RecorderDialog::RecorderDialog(EditorContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("recorderDialog"));
    setWindowTitle(QString::fromUtf8("Запись сообщений"));
    setModal(true);
    positionLabel = named(new QLabel(QStringLiteral("0"), this), "positionLabel");
    nameEdit = named(new QLineEdit(this), "nameEdit");
    // The name is shown but cannot be edited here; prepare fills it in and record passes it on to
    // the model.
    nameEdit->setEnabled(false);
    recordButton = named(new QPushButton(QString::fromUtf8(kRecord), this), "recordButton");
    playButton = named(new QPushButton(QString::fromUtf8(kPlay), this), "playButton");
    progressBar = named(new QProgressBar(this), "recordProgressBar");
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->setTextVisible(false);

    auto* g = new QGridLayout(this);
    g->addWidget(nameEdit, 0, 0, 1, 2);
    g->addWidget(progressBar, 1, 0);
    g->addWidget(positionLabel, 1, 1);
    g->addWidget(recordButton, 2, 0);
    g->addWidget(playButton, 2, 1);
    resize(320, 120);

    connect(recordButton, &QPushButton::clicked, this, [this] { record(); });
    connect(playButton, &QPushButton::clicked, this, [this] { play(); });
}

void RecorderDialog::prepare(int number, bool isNew, const QString& name) {
    number_ = number;
    nameEdit->setText(name);
    // A new message has nothing to play yet, so Проиграть starts disabled for it.
    playButton->setEnabled(!isNew);
    recordButton->setEnabled(true);
    progressBar->setValue(0);
    positionLabel->setText(QStringLiteral("0"));
}

void RecorderDialog::record() {
    progressBar->setValue(0);
    if (busy_) {
        // "Остановить": the next poll asks the device to stop.
        stop_ = true;
        return;
    }
    std::unique_ptr<Port> port = makeDevicePort(ctx_);
    if (!port) return;
    DeviceOperation lock(ctx_);
    // If line.ok() is false, nothing is recorded and the buttons below just return to their idle
    // state.
    LineUse line(*port, deviceSession(ctx_).port, ctx_.host);
    if (line.ok()) {
        busy_ = true;
        stop_ = false;
        DeviceLink link(*port, ctx_.host);
        EventLoopWaiter waiter(stop_);
        RecordingHooks hooks;
        // started receives whether the device allows stopping; if it does not, the Остановить
        // button stays disabled for the run.
        hooks.started = [this](bool stoppable) {
            recordButton->setText(QString::fromUtf8(kStop));
            playButton->setEnabled(false);
            recordButton->setEnabled(stoppable);
        };
        hooks.progress = [this](const RecordingProgress& p) {
            // The scale is floored at 1 and the position clamped to 0..scale. For example, scale 0
            // with position 5 gives the range 0..1 and the value 0, while the label still shows 5.
            progressBar->setMaximum(int(std::max(p.scale, 1L)));
            progressBar->setValue(int(std::clamp(p.position, 0L, std::max(p.scale, 0L))));
            positionLabel->setText(QString::number(p.position));
        };
        const RecordOutcome outcome =
            RecordVoiceMessage(link, ctx_.config, number_, toModel(nameEdit->text()), waiter, hooks);
        busy_ = false;
        // busy_ is already cleared when recorded runs, and it fires only for a Finished outcome.
        if (outcome == RecordOutcome::Finished && recorded) recorded();
    }
    progressBar->setValue(0);
    recordButton->setText(QString::fromUtf8(kRecord));
    recordButton->setEnabled(true);
    playButton->setEnabled(true);
}

void RecorderDialog::play() {
    progressBar->setValue(0);
    if (busy_) {
        stop_ = true;
        return;
    }
    std::unique_ptr<Port> port = makeDevicePort(ctx_);
    if (!port) return;
    busy_ = true;
    stop_ = false;
    // Recording is disabled during playback, so only Остановить on the play button can act.
    recordButton->setEnabled(false);
    playButton->setText(QString::fromUtf8(kStop));
    {
        DeviceOperation lock(ctx_);
        LineUse line(*port, deviceSession(ctx_).port, ctx_.host);
        if (line.ok()) {
            DeviceLink link(*port, ctx_.host);
            EventLoopWaiter waiter(stop_);
            PlayVoiceMessage(link, number_, waiter);
        }
    }
    recordButton->setEnabled(true);
    playButton->setText(QString::fromUtf8(kPlay));
    busy_ = false;
}

void RecorderDialog::closeEvent(QCloseEvent* e) {
    // Ignoring the event keeps the window open while a recording or a playback runs.
    if (busy_) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void RecorderDialog::reject() {
    if (!busy_) QDialog::reject();
}
