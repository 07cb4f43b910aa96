/*
 * Builds the modal firmware loader window and runs one programming pass on the window's own
 * thread. programDevice makes a port from the context and holds a DeviceOperation lock. It gives
 * the FirmwareLoader a LoaderHost, which forwards messages and drives the bar, plus Display
 * callbacks for the step, bad-frame and seconds labels. While programFile runs, engine_ points at
 * the engine on the stack, so cancelProgramming can reach it and closeEvent and reject refuse to
 * close. LoaderHost::pump keeps events flowing so the Отменить button can be clicked. showFor
 * makes the window once per owner and reuses it afterwards.
 */
#include "gui/tools/loader.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/device/device_ops.h"
#include "core/tools/firmware_loader.h"
#include "gui/app/device_lock.h"

using namespace orl;

namespace {

// Messages to the window's message place; progress to the loader's bar; the window keeps
// working between pieces (the "Отменить" button among it).
class LoaderHost : public Host {
public:
    LoaderHost(Host& messages, QProgressBar* bar) : messages_(messages), bar_(bar) {}
    void report(const Message& m) override { messages_.report(m); }
    bool confirm(const std::string& c, const std::string& t) override { return messages_.confirm(c, t); }
    void progress(long position, long maximum) override {
        // The maximum is floored at 1 so a zero or negative maximum never gives an empty range;
        // e.g. progress(0, 0) sets the range 0..1 and the value 0.
        bar_->setMaximum(int(std::max(maximum, 1L)));
        bar_->setValue(int(position));
    }
    // Handles pending events for at most 20 ms per call; this is how a click on Отменить reaches
    // cancelProgramming during a run.
    void pump() override { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); }

private:
    Host& messages_;
    QProgressBar* bar_;
};

QLineEdit* namedEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QPushButton* namedButton(QWidget* parent, const char* name, const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

}  // namespace

LoaderDialog::LoaderDialog(EditorContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("loaderDialog"));
    setWindowTitle(QString::fromUtf8("Загрузчик"));
    setModal(true);

    fileEdit = namedEdit(this, "fileEdit");
    fileEdit->setReadOnly(true);
    openButton = namedButton(this, "openButton", "Открыть");
    remoteBox = new QCheckBox(QString::fromUtf8("Удалённое программирование"), this);
    remoteBox->setObjectName(QStringLiteral("remoteBox"));
    pinEdit = namedEdit(this, "pinEdit");
    pinEdit->setMaxLength(4);
    pinEdit->setEchoMode(QLineEdit::Password);
    phoneEdit = namedEdit(this, "phoneEdit");
    phoneEdit->setMaxLength(20);
    passwordEdit = namedEdit(this, "passwordEdit");
    passwordEdit->setMaxLength(10);
    passwordEdit->setEchoMode(QLineEdit::Password);
    pinLabel = new QLabel(QString::fromUtf8("PIN-код"), this);
    phoneLabel = new QLabel(QString::fromUtf8("Номер телефона"), this);
    passwordLabel = new QLabel(QString::fromUtf8("Пароль"), this);
    programButton = namedButton(this, "programButton", "Запрограммировать");
    cancelButton = namedButton(this, "cancelButton", "Отменить");
    // Отменить is shown only while programDevice runs, and it is hidden again when the run
    // returns.
    cancelButton->hide();
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setTextVisible(false);
    progressBar->setValue(0);
    stepLabel = new QLabel(this);
    stepLabel->setObjectName(QStringLiteral("stepLabel"));
    badFramesLabel = new QLabel(QStringLiteral("0"), this);
    badFramesLabel->setObjectName(QStringLiteral("badFramesLabel"));
    secondsLabel = new QLabel(QStringLiteral("0"), this);
    secondsLabel->setObjectName(QStringLiteral("secondsLabel"));

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(fileEdit, 1);
    fileRow->addWidget(openButton);
    auto* remote = new QGridLayout;
    remote->addWidget(remoteBox, 0, 0, 1, 2);
    remote->addWidget(pinLabel, 1, 0);
    remote->addWidget(pinEdit, 1, 1);
    remote->addWidget(phoneLabel, 2, 0);
    remote->addWidget(phoneEdit, 2, 1);
    remote->addWidget(passwordLabel, 3, 0);
    remote->addWidget(passwordEdit, 3, 1);
    auto* status = new QHBoxLayout;
    status->addWidget(stepLabel, 1);
    status->addWidget(new QLabel(QString::fromUtf8("Плохих кадров:"), this));
    status->addWidget(badFramesLabel);
    status->addSpacing(12);
    status->addWidget(new QLabel(QString::fromUtf8("Секунд:"), this));
    status->addWidget(secondsLabel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(programButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fileRow);
    layout->addLayout(remote);
    layout->addWidget(progressBar);
    layout->addLayout(status);
    layout->addLayout(buttons);
    // The modem fields start disabled to match the unchecked box. toggled fires only on a change,
    // so without this call they would start enabled.
    setRemote(false);
    setMinimumWidth(460);

    connect(openButton, &QPushButton::clicked, this, [this] { chooseFile(); });
    connect(remoteBox, &QCheckBox::toggled, this, [this](bool on) { setRemote(on); });
    connect(programButton, &QPushButton::clicked, this, [this] { programDevice(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancelProgramming(); });
}

LoaderDialog::~LoaderDialog() = default;

void LoaderDialog::showFor(EditorContext& ctx, QWidget* owner) {
    // Looks only among owner's direct children, so every call after the first reuses the same
    // dialog, and with it the file name in fileEdit.
    auto* dialog = owner->findChild<LoaderDialog*>(QString(), Qt::FindDirectChildrenOnly);
    if (!dialog) dialog = new LoaderDialog(ctx, owner);
    dialog->exec();
}

void LoaderDialog::setRemote(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{pinEdit, phoneEdit, passwordEdit, pinLabel,
                                                      phoneLabel, passwordLabel})
        w->setEnabled(on);
}

void LoaderDialog::setFile(const QString& path) { fileEdit->setText(path); }
QString LoaderDialog::file() const { return fileEdit->text(); }

void LoaderDialog::showEvent(QShowEvent* e) {
    // Each showing starts with an empty bar; the chosen file name is left as it was.
    progressBar->setValue(0);
    QDialog::showEvent(e);
}

void LoaderDialog::chooseFile() {
    const QString folder =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Firmware"));
    // The Firmware folder next to the executable is created so the file dialog can open in it,
    // even on first use.
    QDir().mkpath(folder);
    QString path = QFileDialog::getOpenFileName(this, QString(), folder,
                                                QStringLiteral("Firmware (*.hwr);;Hex file (*.hex)"));
    if (path.isEmpty()) return;
    // A name with no extension gets .hwr; e.g. "boot" becomes "boot.hwr", while "boot.hex" stays
    // as it is.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".hwr");
    setFile(path);
}

bool LoaderDialog::programDevice() {
    // A call while engine_ is set (a run is under way) returns false without making a port.
    if (engine_) return false;
    // With no port factory, or when the factory gives no port, the error is reported and nothing
    // is locked.
    std::unique_ptr<Port> port = ctx_.portFactory ? ctx_.portFactory() : nullptr;
    if (!port) {
        ctx_.host.error("Связь с устройством в этой сборке недоступна");
        return false;
    }
    // The model and the other users of the line rest while the loader holds it.
    DeviceOperation lock(ctx_);
    LoaderHost host(ctx_.host, progressBar);
    loader::Display display{
        [this](const std::string& step) { stepLabel->setText(QString::fromUtf8(step.c_str())); },
        [this](long n) { badFramesLabel->setText(QString::number(n)); },
        [this](long s) { secondsLabel->setText(QString::number(s)); }};
    loader::FirmwareLoader engine(*port, host, display);
    loader::Settings s;
    s.remote = remoteBox->isChecked();
    s.pin = pinEdit->text().toStdString();
    s.phone = toModel(phoneEdit->text());
    PortChoice choice = ctx_.deviceSession ? ctx_.deviceSession().port : PortChoice{};
    choice.loaderShown = true;  // 115200 while the loader is shown

    // The controls that could start another run or change its input are disabled for the whole
    // run.
    for (QWidget* w : std::initializer_list<QWidget*>{programButton, openButton, remoteBox})
        w->setEnabled(false);
    cancelButton->show();
    // engine_ points at the local engine only while programFile runs, and it is cleared before
    // that local goes out of scope.
    engine_ = &engine;
    // The path is handed over in the local 8-bit file-name encoding through QFile::encodeName.
    const loader::Outcome o = engine.programFile(QFile::encodeName(file()).toStdString(), choice, s);
    engine_ = nullptr;
    stepLabel->clear();
    for (QWidget* w : std::initializer_list<QWidget*>{programButton, openButton, remoteBox})
        w->setEnabled(true);
    cancelButton->hide();
    // Only Outcome::Programmed counts as success; every other outcome gives false.
    return o == loader::Outcome::Programmed;
}

void LoaderDialog::cancelProgramming() {
    if (engine_) engine_->cancel();
}

void LoaderDialog::closeEvent(QCloseEvent* e) {
    // The window stays until the run has ended ("Отменить" ends it).
    if (engine_) {
        // Ignoring the event keeps the window open until the run has ended.
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void LoaderDialog::reject() {
    // Escape and other reject paths also do nothing while a run is going on.
    if (!engine_) QDialog::reject();
}
