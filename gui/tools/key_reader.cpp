/*
 * Runs a non-modal key request. start takes an open port and a user index, takes the device lock
 * and arms a single-shot timer. Each timeout runs one poll, which ends in one of three ways: it
 * stores the read key through users::storeKey and closes, it closes when the link is lost, or it
 * advances the bar and rearms the timer. release stops the timer, closes and drops the port and
 * frees the lock. It runs from start, the destructor, closeEvent and done, so the port and lock
 * are let go on each of these paths.
 */
#include "gui/tools/key_reader.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/device/port.h"
#include "core/device/protocol.h"
#include "core/device/user_ops.h"
#include "core/editor/users.h"

using namespace orl;

KeyReaderDialog::KeyReaderDialog(EditorContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("keyReaderDialog"));
    setWindowTitle(QString::fromUtf8("Запрос Кода"));
    setModal(false);
    promptLabel = new QLabel(QString::fromUtf8("Поднесите таблетку"), this);
    promptLabel->setObjectName(QStringLiteral("promptLabel"));
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("keyProgressBar"));
    progressBar->setRange(0, users::kKeyProgressMaximum);
    progressBar->setTextVisible(false);
    cancelButton = new QPushButton(QString::fromUtf8("Отмена"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    pollTimer = new QTimer(this);
    pollTimer->setObjectName(QStringLiteral("pollTimer"));
    pollTimer->setInterval(int(kKeyPollMs));
    // Single-shot, so a new poll is armed only after the previous one has ended; poll rearms it
    // itself on NoKey.
    pollTimer->setSingleShot(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(promptLabel, 0, Qt::AlignHCenter);
    layout->addWidget(progressBar);
    layout->addWidget(cancelButton, 0, Qt::AlignHCenter);
    resize(260, 110);

    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(pollTimer, &QTimer::timeout, this, [this] { poll(); });
}

KeyReaderDialog::~KeyReaderDialog() { release(); }

void KeyReaderDialog::start(std::unique_ptr<Port> port, int index) {
    // A previous run's port and lock are let go before the new ones are taken, so a second start
    // never holds two ports.
    release();
    port_ = std::move(port);
    user_ = index;
    lock_.emplace(ctx_);
    progressBar->setValue(0);
    setEnabled(true);
    show();
    raise();
    pollTimer->start();
}

void KeyReaderDialog::poll() {
    if (!port_) return;
    // No second poll while this one runs.
    pollTimer->stop();
    // The window is disabled while PollKey runs. If it is closed meanwhile, release resets port_,
    // and the check after the call returns without using the result.
    setEnabled(false);
    DeviceLink link(*port_, ctx_.host);
    std::array<uint8_t, 6> key{};
    const KeyPoll result = PollKey(link, key);
    setEnabled(true);
    if (!port_) return;  // closed meanwhile
    switch (result) {
    case KeyPoll::Key: {
        // lost is the user who held the key before (-1 for nobody). It goes out together with
        // user_ before the window closes.
        const int lost = users::storeKey(ctx_.config, user_, key);
        if (keyStored) keyStored(user_, lost);
        close();
        break;
    }
    case KeyPoll::LinkLost:
        close();
        break;
    case KeyPoll::NoKey:
        progressBar->setValue(users::nextKeyProgress(progressBar->value()));
        pollTimer->start();
        break;
    }
}

void KeyReaderDialog::release() {
    pollTimer->stop();
    if (port_) {
        ClosePort(*port_);
        port_.reset();
    }
    lock_.reset();
}

void KeyReaderDialog::closeEvent(QCloseEvent* e) {
    // polling() is read before release resets port_, so finished fires only when the window was
    // still polling, and a second close after the port was dropped does not fire it again.
    const bool wasPolling = polling();
    release();
    QDialog::closeEvent(e);
    if (wasPolling && finished) finished();
}

void KeyReaderDialog::done(int result) {
    const bool wasPolling = polling();
    release();
    QDialog::done(result);
    if (wasPolling && finished) finished();
}
