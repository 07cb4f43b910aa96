/*
 * Builds the device link page: the engineer password, port and speed, the load, read and restart
 * buttons with a progress bar, a remote programming group whose controls are disabled, and the
 * modem terminal. session gathers the page's settings into a DeviceSession, which
 * ctx_.deviceSession also offers to the rest of the program. Each transfer runs through
 * runTransfer, which applies pending edits, opens a port, holds the model locked and drives the
 * progress bar while the given flow runs. Reading may replace the model, after which
 * ctx_.modelReplaced refreshes the other pages.
 */
#include "gui/editor/programming_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/device/device_ops.h"
#include "core/device/port.h"
#include "gui/app/device_lock.h"
#include "gui/app/gui_host.h"
#include "gui/editor/combo_typing.h"
#include "gui/editor/widgets.h"
#include "gui/tools/terminal.h"
#include "port/serial_port.h"

using namespace orl;

namespace {
// Shown when no port can be made, either because no port factory is set or because it gives none.
const char* kNoDeviceLink = "Связь с устройством в этой сборке недоступна";

// Sets the object name and returns the same widget, so it can be made and named in one expression.
template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}
}  // namespace

ProgrammingTab::ProgrammingTab(EditorContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("programmingTab"));

    passwordEdit = namedEdit(this, "passwordEdit");
    passwordEdit->setMaxLength(6);
    showPasswordAsStars(passwordEdit);
    portBox = namedCombo(this, "portBox");
    // The entries are Com1 to Com8; session sends the entry's index, not its text.
    for (int i = 1; i <= 8; ++i) portBox->addItem(QStringLiteral("Com%1").arg(i));
    portBox->setCurrentIndex(0);
    // The entries' device hints are looked up when the page is shown: a search of the serial
    // devices takes long enough to be felt at start-up.
    baudBox = namedCombo(this, "baudBox");
    baudBox->addItems({QStringLiteral("2400"), QStringLiteral("4800"), QStringLiteral("9600"),
                       QStringLiteral("19200"), QStringLiteral("28800"), QStringLiteral("38400"),
                       QStringLiteral("57600"), QStringLiteral("115200")});
    // Index 7 selects 115200, the last entry.
    baudBox->setCurrentIndex(7);

    programButton = named(new QPushButton(QString::fromUtf8("Загрузить"), this), "programButton");
    readButton = named(new QPushButton(QString::fromUtf8("Считать"), this), "readButton");
    restartButton = named(new QPushButton(QString::fromUtf8("Перезапуск"), this), "restartButton");
    syncTimeButton = named(new QPushButton(QString::fromUtf8("Синхр. время"), this), "syncTimeButton");
    syncTimeButton->setEnabled(false);
    progressBar_ = named(new QProgressBar(this), "progressBar");
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);

    auto* link = new QGroupBox(this);
    auto* form = new QFormLayout(link);
    form->addRow(QString::fromUtf8("Пароль инженера:"), passwordEdit);
    form->addRow(QString::fromUtf8("Номер Com порта:"), portBox);
    form->addRow(QString::fromUtf8("Скорость порта:"), baudBox);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {programButton, readButton, restartButton, syncTimeButton})
        buttons->addWidget(b);
    form->addRow(buttons);
    form->addRow(progressBar_);

    auto* remote = new QGroupBox(QString::fromUtf8("Удалённое программирование"), this);
    auto* rf = new QGridLayout(remote);
    remotePhoneEdit = namedEdit(remote, "remotePhoneEdit");
    remotePhoneEdit->setEnabled(false);
    connectButton = named(new QPushButton(QStringLiteral("Connect"), remote), "connectButton");
    disconnectButton = named(new QPushButton(QStringLiteral("Disconnect"), remote), "disconnectButton");
    remoteControlButton =
        named(new QPushButton(QString::fromUtf8("Управление"), remote), "remoteControlButton");
    for (QPushButton* b : {connectButton, disconnectButton, remoteControlButton}) b->setEnabled(false);
    // Each byte edit accepts whole numbers 0 to 255 in at most three characters.
    auto byteEdit = [remote](const char* name, const char* text) {
        auto* e = namedEdit(remote, name);
        e->setText(QString::fromLatin1(text));
        e->setValidator(new QIntValidator(0, 255, e));
        e->setMaxLength(3);
        return e;
    };
    vgrEdit = byteEdit("vgrEdit", "0");
    vgtEdit = byteEdit("vgtEdit", "30");
    vgrHiddenEdit = byteEdit("vgrHiddenEdit", "64");
    vgtHiddenEdit = byteEdit("vgtHiddenEdit", "128");
    // The two hidden edits are never shown but are still read into the session.
    vgrHiddenEdit->hide();
    vgtHiddenEdit->hide();
    rf->addWidget(new QLabel(QString::fromUtf8("Телефон"), remote), 0, 0);
    rf->addWidget(remotePhoneEdit, 0, 1, 1, 3);
    rf->addWidget(connectButton, 1, 0);
    rf->addWidget(disconnectButton, 1, 1);
    rf->addWidget(remoteControlButton, 1, 2, 1, 2);
    rf->addWidget(new QLabel(QStringLiteral("VGR"), remote), 2, 0);
    rf->addWidget(vgrEdit, 2, 1);
    rf->addWidget(new QLabel(QStringLiteral("VGT"), remote), 2, 2);
    rf->addWidget(vgtEdit, 2, 3);
    rf->addWidget(vgrHiddenEdit, 3, 1);
    rf->addWidget(vgtHiddenEdit, 3, 3);

    // The modem terminal; the device buttons rest while it holds the line.
    terminal_ = new TerminalView(ctx_, this);
    // While the terminal is open, the port box and the three transfer buttons are disabled; the
    // speed box and the password stay usable.
    terminal_->openChanged = [this](bool open) {
        for (QWidget* w : std::initializer_list<QWidget*>{portBox, programButton, readButton, restartButton})
            w->setEnabled(!open);
    };

    auto* left = new QVBoxLayout;
    left->addWidget(link);
    left->addWidget(remote);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(terminal_, 1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(left, 1);
    layout->addLayout(right, 1);

    connect(programButton, &QPushButton::clicked, this, [this] { programDevice(); });
    connect(readButton, &QPushButton::clicked, this, [this] { readDevice(); });
    connect(restartButton, &QPushButton::clicked, this, [this] { restartDevice(); });

    // The deviceSession callback reads the controls each time it is called, so callers always get
    // the current settings.
    ctx_.deviceSession = [this] { return session(); };
}

void ProgrammingTab::showPortDevices() {
    // One search of the machine's ports for all the entries.
    const std::vector<std::string> paths = SerialPort::resolveNumbered(portBox->count());
    for (int i = 0; i < portBox->count(); ++i) {
        const std::string& path = paths[std::size_t(i)];
        portBox->setItemData(i,
                             path.empty() ? QString::fromUtf8("устройство не найдено")
                                          : QString::fromStdString(path),
                             Qt::ToolTipRole);
    }
}

std::unique_ptr<Port> ProgrammingTab::makePort() {
    // The tooltips are renewed on each transfer as well as on each show.
    showPortDevices();  // adapters come and go while the program runs
    std::unique_ptr<Port> port = ctx_.portFactory ? ctx_.portFactory() : nullptr;
    if (!port) ctx_.host.error(kNoDeviceLink);
    return port;
}

DeviceSession ProgrammingTab::session() const {
    DeviceSession s;
    s.port.index = portBox->currentIndex();
    // The speed is the entry's text as a number, for example "115200" gives 115200.
    s.port.baudRate = baudBox->currentText().toInt();
    // The device override applies only to the first entry; QFile::encodeName converts it to the
    // local file name encoding.
    if (!ctx_.deviceOverride.isEmpty() && s.port.index == 0)
        s.port.device = QFile::encodeName(ctx_.deviceOverride).toStdString();
    s.password = passwordEdit->text().toStdString();
    // The validators hold the edits to 0 to 255, so the casts keep the value; an empty edit gives
    // 0.
    s.remote.vgr = uint8_t(vgrEdit->text().toUInt());
    s.remote.vgt = uint8_t(vgtEdit->text().toUInt());
    s.remote.vgrHidden = uint8_t(vgrHiddenEdit->text().toUInt());
    s.remote.vgtHidden = uint8_t(vgtHiddenEdit->text().toUInt());
    return s;
}

bool ProgrammingTab::runTransfer(DeviceSession& s,
                                 const std::function<bool(Port&, DeviceSession&, Host&)>& flow) {
    // Edits still being typed are applied first, so the model that is sent holds them.
    commitPendingEdits(window());
    std::unique_ptr<Port> port = makePort();
    // With no port the transfer fails before the model is locked.
    if (!port) return false;
    // Nothing may change or replace the model while the line is open.
    DeviceOperation lock(ctx_);
    TransferHost transfer(ctx_.host, progressBar_);
    const bool ok = flow(*port, s, transfer);
    // The bar goes back to empty whether the flow succeeded or not.
    progressBar_->setValue(0);
    return ok;
}

void ProgrammingTab::programDevice() {
    DeviceSession s = session();
    // The caption is rebuilt before the success message shows, and again after a successful
    // transfer.
    s.beforeSuccessMessage = ctx_.rebuildCaption;  // the message stands over the new caption
    if (runTransfer(s, [this](Port& port, DeviceSession& session, Host& host) {
            return ProgramButton(port, ctx_.config, session, host);
        }) &&
        ctx_.rebuildCaption)
        ctx_.rebuildCaption();
}

void ProgrammingTab::readDevice() {
    DeviceSession s = session();
    s.beforeSuccessMessage = ctx_.rebuildCaption;
    const bool ok = runTransfer(s, [this](Port& port, DeviceSession& session, Host& host) {
        return ReadButton(port, ctx_.config, ctx_.catalogue, session, host);
    });
    // The session is passed by reference, so the VGR and VGT values the read brought back are
    // shown only when the read succeeded.
    if (ok) {
        vgrEdit->setText(QString::number(s.remote.vgr));
        vgtEdit->setText(QString::number(s.remote.vgt));
    }
    // A port that did not open or a refused login changes nothing. Otherwise, whether read or
    // reset to the default configuration, the pages show the model now and the operator
    // profile's numbers go back into the catalogue.
    if (s.modelReplaced && ctx_.modelReplaced) ctx_.modelReplaced();
}

void ProgrammingTab::restartDevice() {
    DeviceSession s = session();
    // The restart result is not used; the flow reports through the host itself.
    runTransfer(s, [](Port& port, DeviceSession& session, Host& host) {
        return RestartButton(port, session, host);
    });
}

void ProgrammingTab::hideEvent(QHideEvent* e) {
    // The terminal is told before the page hides.
    terminal_->pageHidden();
    QWidget::hideEvent(e);
}

void ProgrammingTab::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    showPortDevices();  // adapters come and go while the program runs
    // The terminal is told after the base show, once the port tooltips are renewed.
    terminal_->pageShown();
}
