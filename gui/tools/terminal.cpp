/*
 * Implements a serial terminal page. Checking the box opens the line on a QThread, which owns the
 * port from OpenPort to ClosePort. The thread runs a terminal::Link every 5 ms and hands received
 * bytes and CTS changes back to the window thread through QueuedSink. Typed keys go from the
 * memo's event filter into keys_ for the thread, and a modem-mode request travels through an
 * atomic flag. The window side shows the text, can capture bytes and CTS changes to a file, and
 * saves the memo. stop_ ends the thread; closeTerminal, the destructor and the main window's close
 * each wait for the thread before port_ is dropped.
 */
#include "gui/tools/terminal.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QThread>
#include <QVBoxLayout>
#include <future>

#include "core/device/device_ops.h"
#include "core/device/port.h"

using namespace orl;

namespace {

// Hands what the receive thread gets to the window thread, queued.
class QueuedSink : public terminal::Sink {
public:
    QueuedSink(QObject* view, std::function<void(QByteArray)> bytes, std::function<void(bool)> cts)
        : view_(view), bytes_(std::move(bytes)), cts_(std::move(cts)) {}
    void received(const uint8_t* b, std::size_t n) override {
        // The bytes are copied so the lambda queued for the window thread owns its own data, apart
        // from b after this call returns.
        QByteArray copy(reinterpret_cast<const char*>(b), qsizetype(n));
        // The queued invocation runs f later on view_'s thread, not on the receive thread.
        QMetaObject::invokeMethod(view_, [f = bytes_, copy] { f(copy); }, Qt::QueuedConnection);
    }
    void ctsChanged(bool on) override {
        QMetaObject::invokeMethod(view_, [f = cts_, on] { f(on); }, Qt::QueuedConnection);
    }

private:
    QObject* view_;
    std::function<void(QByteArray)> bytes_;
    std::function<void(bool)> cts_;
};

void setPanelColour(QFrame* f, const QColor& c) {
    QPalette p = f->palette();
    p.setColor(QPalette::Window, c);
    f->setPalette(p);
}

}  // namespace

TerminalView::TerminalView(EditorContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("terminalView"));
    portBox_ = new QCheckBox(QString::fromUtf8("Открыть Com порт"), this);
    portBox_->setObjectName(QStringLiteral("terminalPortBox"));
    ctsLamp_ = new QFrame(this);
    ctsLamp_->setObjectName(QStringLiteral("ctsLamp"));
    ctsLamp_->setFrameShape(QFrame::Box);
    ctsLamp_->setFixedSize(16, 16);
    ctsLamp_->setAutoFillBackground(true);
    // The CTS lamp starts in its off colour.
    showCts(false);
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName(QStringLiteral("terminalMemo"));
    memo_->setReadOnly(true);  // only what the device sends is shown
    memo_->setFont(QFont(QStringLiteral("Courier New")));
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter turns key presses in the read-only memo into bytes for the line (see
    // eventFilter).
    memo_->installEventFilter(this);

    auto* row = new QHBoxLayout;
    row->addWidget(portBox_);
    row->addWidget(ctsLamp_);
    row->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(row);
    layout->addWidget(memo_, 1);

    connect(portBox_, &QCheckBox::toggled, this, [this](bool on) {
        if (on) openTerminal();
        else closeTerminal();
    });
    connect(memo_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        fillContextMenu(menu);
        menu.exec(memo_->mapToGlobal(at));
    });
}

TerminalView::~TerminalView() {
    // The page's other controls may be gone already: only the thread and the line are ended.
    if (thread_) {
        stop_.store(true);
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
    }
    port_.reset();
    // Any open capture is stopped last.
    stopCapture();
}

QString TerminalView::captureFolder() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Capture"));
}

bool TerminalView::openTerminal() {
    if (open_) return true;
    // The top-level window is watched so its close can end the terminal; watchedWindow_ keeps the
    // filter from being installed twice.
    if (QWidget* w = window(); w && w != watchedWindow_) {
        w->installEventFilter(this);
        watchedWindow_ = w;
    }
    port_ = ctx_.portFactory ? ctx_.portFactory() : nullptr;
    if (!port_) {
        ctx_.host.error("Связь с устройством в этой сборке недоступна");
        // Unchecking under a QSignalBlocker keeps toggled from calling closeTerminal on the way
        // back.
        const QSignalBlocker block(portBox_);
        portBox_->setChecked(false);
        return false;
    }
    const PortChoice choice = ctx_.deviceSession ? ctx_.deviceSession().port : PortChoice{};
    struct Opened {
        int result = kPortCannotOpen;
        std::vector<Message> messages;
    };
    // The promise lets the window thread wait for the open attempt; the receive thread sets it
    // first, on success and on failure alike.
    std::promise<Opened> opened;
    auto whenOpen = opened.get_future();
    stop_.store(false);
    Port* port = port_.get();
    // The line belongs to the receive thread from opening to closing.
    // (A thread of Qt's, so that the port's notifiers belong to it.)
    thread_ = QThread::create([this, port, choice, &opened] {
        RecordingHost openHost;
        const int r = OpenPort(*port, choice, openHost);
        // OpenPort's messages are collected in a RecordingHost and handed back, so they are
        // reported on the window thread and not from the receive thread.
        opened.set_value({r, openHost.messages});
        // On a failed open the thread ends at once.
        if (r != kPortOpen) return;
        port->setTimeouts(kTerminalTimeouts);
        // Link is given keys_, which eventFilter fills on the window thread.
        terminal::Link link(*port, keys_);
        QueuedSink sink(
            this, [this](const QByteArray& b) { received(b); }, [this](bool on) { ctsChanged(on); });
        // Each pass sleeps 5 ms, then writes a pending modem-mode frame once (exchange clears the
        // flag), then runs one link turn with the sink.
        while (!stop_.load()) {
            port->clock().sleepMs(5);
            if (modemModeRequested_.exchange(false)) {
                const auto f = terminal::modemModeFrame();
                port->write(f.data(), f.size());
            }
            link.turn(sink);
        }
        // The thread closes the port itself, so the window side only resets port_ after waiting
        // for it.
        ClosePort(*port);
    });
    thread_->start();
    // Blocks the window thread until the open result is known. The thread touches opened only up
    // to set_value, so the reference it holds is not used after this function returns.
    const Opened result = whenOpen.get();
    if (result.result != kPortOpen) {
        // The thread has already returned on failure, so waiting ends quickly. Its messages are
        // then reported and the box is unchecked without signals.
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
        port_.reset();
        for (const auto& m : result.messages) ctx_.host.report(m);
        const QSignalBlocker block(portBox_);
        portBox_->setChecked(false);
        return false;
    }
    setOpenState(true);
    return true;
}

void TerminalView::closeTerminal() {
    if (thread_) {
        // The receiver stops before the line is closed (it closes it itself, on its way out).
        stop_.store(true);
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
    }
    port_.reset();
    // open_ is true only after a successful open, so setOpenState(false) runs once per open.
    if (open_) setOpenState(false);
    // The box can still be checked when the close comes from elsewhere (page hidden, main window
    // closed); it is unchecked without re-entering closeTerminal.
    if (portBox_->isChecked()) {
        const QSignalBlocker block(portBox_);
        portBox_->setChecked(false);
    }
}

void TerminalView::setOpenState(bool open) {
    open_ = open;
    {
        const QSignalBlocker block(portBox_);
        portBox_->setChecked(open);
    }
    QPalette p = portBox_->palette();
    // An open line gives the box a grey button colour; a closed one restores the view's own
    // colour.
    p.setColor(QPalette::Button, open ? QColor(128, 128, 128) : palette().color(QPalette::Button));
    portBox_->setPalette(p);
    portBox_->setAutoFillBackground(open);
    if (!open) showCts(false);
    // The main window's loader action, when found by that object name, stays disabled while the
    // terminal holds the line.
    if (QWidget* w = window())
        if (auto* loader = w->findChild<QAction*>(QStringLiteral("loaderAction")))
            loader->setEnabled(!open);
    if (openChanged) openChanged(open);
}

void TerminalView::pageHidden() {
    // Remembers whether the line was open when the page was hidden, so pageShown reopens it once.
    reopenOnShow_ = open_;
    if (open_) closeTerminal();
}

void TerminalView::pageShown() {
    if (reopenOnShow_) {
        reopenOnShow_ = false;
        openTerminal();
    }
}

void TerminalView::showCts(bool on) {
    // The lamp is red while CTS is on, and the palette's Mid colour otherwise.
    setPanelColour(ctsLamp_, on ? QColor(255, 0, 0) : palette().color(QPalette::Mid));
}

void TerminalView::received(const QByteArray& bytes) {
    const auto* raw = reinterpret_cast<const uint8_t*>(bytes.constData());
    // The capture gets the raw bytes before any screen filtering.
    if (capture_.active()) capture_.write(raw, std::size_t(bytes.size()));
    std::string text = terminal::screenText(raw, std::size_t(bytes.size()));
    // Bytes that give no screen text still reach the capture, but they leave the memo unchanged.
    if (text.empty()) return;
    // The screen's line break is CR LF; the text box breaks lines at LF.
    std::string shown;
    // For example, "OK\r\n" becomes "OK\n".
    for (char c : text)
        if (c != '\r') shown.push_back(c);
    QTextCursor cursor(memo_->document());
    // New text always goes at the end, wherever the user's cursor or selection was, and the view
    // scrolls to it.
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(fromModel(shown));
    memo_->setTextCursor(cursor);
    memo_->ensureCursorVisible();
}

void TerminalView::ctsChanged(bool on) {
    // Queued CTS changes that arrive after the close are ignored, so the lamp stays off.
    if (!open_) return;
    showCts(on);
    if (capture_.active()) capture_.cts(on, terminal::localTime());
}

void TerminalView::sendModemMode() {
    // This only sets a flag; the receive thread writes the frame on its next loop pass.
    if (open_) modemModeRequested_.store(true);
}

bool TerminalView::startCapture(const QString& path, bool append) {
    // The main window is watched here too, so a capture started before the line opens still stops
    // when the window closes.
    if (QWidget* w = window(); w && w != watchedWindow_) {
        w->installEventFilter(this);
        watchedWindow_ = w;
    }
    return capture_.start(QFile::encodeName(path).toStdString(),
                          append ? terminal::Capture::Mode::Append : terminal::Capture::Mode::Replace,
                          terminal::localDate(), terminal::localTime());
}

void TerminalView::stopCapture() { capture_.stop(terminal::localDate(), terminal::localTime()); }

void TerminalView::startCaptureWithDialog() {
    QString path;
    // askCaptureFile and askExistingFile, when set, replace the file dialog and the question box.
    if (askCaptureFile) {
        path = askCaptureFile();
    } else {
        QDir().mkpath(captureFolder());
        path = QFileDialog::getSaveFileName(this, QString(), captureFolder(),
                                            QStringLiteral("*.cap (*.cap)"), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    }
    if (path.isEmpty()) return;
    // For example, "log" becomes "log.cap".
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".cap");
    bool append = false;
    if (QFileInfo::exists(path)) {
        // Closed stays the answer when the question box is left without any of its buttons. Only
        // Append and Replace go on to start a capture.
        ExistingFile answer = ExistingFile::Closed;
        if (askExistingFile) {
            answer = askExistingFile(path);
        } else {
            QMessageBox box(this);
            box.setWindowTitle(QString::fromUtf8("Внимание"));
            box.setText(path + QString::fromUtf8("\nуже существует: "));
            auto* replace = box.addButton(QString::fromUtf8("Заменить"), QMessageBox::AcceptRole);
            auto* add = box.addButton(QString::fromUtf8("Добавить"), QMessageBox::AcceptRole);
            auto* cancel = box.addButton(QString::fromUtf8("Отменить"), QMessageBox::RejectRole);
            box.exec();
            if (box.clickedButton() == replace) answer = ExistingFile::Replace;
            else if (box.clickedButton() == add) answer = ExistingFile::Append;
            else if (box.clickedButton() == cancel) answer = ExistingFile::Cancel;
        }
        // "Отменить" and closing the question start no capture.
        if (answer == ExistingFile::Append) append = true;
        else if (answer != ExistingFile::Replace) return;
    }
    startCapture(path, append);  // a file that cannot be opened: silently no capture
}

bool TerminalView::saveText(QString path) {
    // The same extension rule as for captures applies: a bare name gets .cap.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".cap");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ctx_.host.error("Не удаётся записать " + QFile::encodeName(path).toStdString());
        return false;
    }
    QString text = memo_->toPlainText();
    // The memo's LF breaks are written as CR LF; e.g. "A\nB" is saved as "A\r\nB".
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const std::string bytes = toModel(text);
    f.write(bytes.data(), qint64(bytes.size()));
    return true;
}

void TerminalView::saveTextWithDialog() {
    QDir().mkpath(captureFolder());
    const QString path = QFileDialog::getSaveFileName(this, QString(), captureFolder(),
                                                      QStringLiteral("*.cap (*.cap)"));
    if (!path.isEmpty()) saveText(path);
}

void TerminalView::fillContextMenu(QMenu& menu) {
    menu.clear();
    menu.addAction(QString::fromUtf8("Очистить"), memo_, &QPlainTextEdit::clear);
    menu.addSeparator();
    menu.addAction(QString::fromUtf8("Сохранить как..."), this, [this] { saveTextWithDialog(); });
    // The menu offers either stopping or starting a capture, depending on capturing(). The AT
    // command item appears only while the line is open.
    if (capturing())
        menu.addAction(QString::fromUtf8("Остановить запись"), this, [this] { stopCapture(); });
    else
        menu.addAction(QString::fromUtf8("Включить запись"), this, [this] { startCaptureWithDialog(); });
    if (open_)
        menu.addAction(QString::fromUtf8("Режим AT комманд"), this, [this] { sendModemMode(); });
}

bool TerminalView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && event->type() == QEvent::Close) {
        // Closing the main window ends the capture and the terminal.
        stopCapture();
        closeTerminal();
        // Returning false lets the main window close normally once the terminal has ended.
        return false;
    }
    if (watched == memo_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Copy and select-all go on to the memo, so its text can still be copied.
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)) return false;
        // Typed keys go to the line only; the screen shows what comes back.
        if (open_) {
            QString text = key->text();
            // Return and Enter both send a single CR.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) text = QStringLiteral("\r");
            for (char c : toModel(text)) keys_.push(static_cast<uint8_t>(c));
        }
        // Every other key press is consumed, whether the line is open or not, so nothing is ever
        // typed into the memo.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
