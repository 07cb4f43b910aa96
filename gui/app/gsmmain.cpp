/*
 * Builds the main window with eleven tabbed sheets, the File and Settings menus and the
 * programming page; only the general, destinations and programming sheets get content. Each page
 * shares config_, the catalogue and the host through ctx_. File actions reset, load or save
 * config_ and then rebuild the caption and, except for saving, refresh the pages. The Load and
 * Read buttons copy the programming page's fields into a DeviceSession, get a port through
 * makePort and run one device flow inside runTransfer. runTransfer stores pending edits first and
 * keeps the page control disabled while the flow runs.
 */
#include "gui/app/gsmmain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QProxyStyle>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/app/configuration.h"
#include "core/app/settings_file.h"
#include "port/serial_port.h"
#include "core/device/port.h"
#include "core/device/device_ops.h"
#include "core/device/protocol.h"
#include "gui/app/gui_host.h"
#include "gui/editor/combo_typing.h"
#include "gui/editor/destinations_tab.h"
#include "gui/editor/destparam.h"
#include "gui/editor/general_tab.h"

using namespace orl;

namespace {
// Narrower tab padding, so the eleven page captions stand side by side in the window's width.
class CompactTabs : public QProxyStyle {
public:
    // Only the horizontal padding inside each tab shrinks, to 6 pixels. Every other metric comes
    // from the wrapped base style.
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_TabBarTabHSpace) return 6;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// The starting size in pixels. Half of each value is also used to centre the window on the primary
// screen's available area.
constexpr int kWidth = 768;
constexpr int kHeight = 479;
// makePort reports this when portFactory is empty or returns no port, so each device button stops
// before it touches the model.
const char* kNoDeviceLink = "Связь с устройством в этой сборке недоступна";

// QFile::encodeName gives the path in the local file-system encoding, so Cyrillic file names reach
// the core's std::string file functions in the form the OS expects.
std::string filePath(const QString& path) { return QFile::encodeName(path).toStdString(); }
}  // namespace

// ctx_ refers to config_, which is declared before it and so is already constructed here. The
// pages built below all work on this one model through ctx_.
TForm1::TForm1(const Catalogue& catalogue, Host& host, QWidget* parent)
    : QMainWindow(parent), catalogue_(catalogue), host_(host), ctx_{config_, catalogue, host} {
    setObjectName(QStringLiteral("Form1"));
    resize(kWidth, kHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(kWidth / 2, kHeight / 2));
    }

    // A compact face, as the window was laid out for: every caption, the eleven tabs included,
    // fits 768 x 479 whole.
    QFont face = font();
    // Families are tried in this order, and the first one installed is used. The size is set in
    // pixels rather than points.
    face.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arial"), QStringLiteral("Tahoma")});
    face.setPixelSize(12);
    setFont(face);

    // Must exist before the destinations page, which receives this dialog.
    form5_ = new TForm5(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setUsesScrollButtons(true);
    // QWidget::setStyle does not take ownership of a style, so parenting it to the page control
    // deletes it together with that widget.
    auto* tabStyle = new CompactTabs;
    tabStyle->setParent(PageControl1);
    PageControl1->tabBar()->setStyle(tabStyle);
    QFont tabFace = face;
    tabFace.setPixelSize(11);
    PageControl1->tabBar()->setFont(tabFace);
    setCentralWidget(PageControl1);

    // Both pages, and the programming page built inside the table below, must exist before their
    // sheets are added. The table's order is also the tab order.
    general_ = new GeneralTab(ctx_);
    destinations_ = new DestinationsTab(ctx_, form5_);
    struct Sheet { const char* name; const char* caption; QWidget* page; };
    const Sheet sheets[] = {
        {"TabSheet1", "Общие", general_},
        {"TabSheet2", "Адресаты", destinations_},
        {"TabSheet3", "Шлейфы", nullptr},
        {"TabSheet4", "Реле", nullptr},
        {"TabSheet5", "События", nullptr},
        {"TabSheet6", "Отчёты", nullptr},
        {"TabSheet8", "Пользователи", nullptr},
        {"TabSheet10", "Голос. сообщения", nullptr},
        {"TabSheet11", "Индикация", nullptr},
        {"TabSheet9", "Управление", nullptr},
        {"TabSheet7", "Программирование", buildProgrammingTab()},
    };
    // Each entry gets a plain sheet with a margin-free layout. A null page leaves its sheet empty,
    // but its caption still appears.
    for (const auto& s : sheets) {
        QWidget* sheet = new QWidget;
        sheet->setObjectName(QString::fromLatin1(s.name));
        auto* layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        if (s.page) layout->addWidget(s.page);
        PageControl1->addTab(sheet, QString::fromUtf8(s.caption));
    }
    // Switching the line off on the general page makes the destinations page check every phone
    // again.
    general_->onLineSwitchedOff = [this] { destinations_->ReevaluateAllPhones(); };

    buildMenus();

    // The window starts on a fresh model built with the catalogue, and only then are the caption
    // and pages filled from it.
    NewConfiguration(config_, catalogue_);
    RebuildCaption();
    RefreshAllTabs();
}

TForm1::~TForm1() = default;

void TForm1::buildMenus() {
    QMenu* file = menuBar()->addMenu(QString::fromUtf8("Файл"));
    file->setObjectName(QStringLiteral("File1"));
    // The generic slot lets one helper connect any lambda. The action is returned so that a caller
    // can disable it.
    auto add = [this](QMenu* menu, const char* name, const char* caption, auto slot) {
        QAction* a = menu->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add(file, "New1", "Новый", [this] { NewClick(); });
    add(file, "Open1", "Открыть", [this] { OpenClick(); });
    add(file, "SaveAs1", "Сохранить как..", [this] { SaveAsClick(); });
    add(file, "Exit1", "Выход", [this] { ExitClick(); });

    QMenu* settings = menuBar()->addMenu(QString::fromUtf8("Настройки"));
    settings->setObjectName(QStringLiteral("Settings1"));
    // The windows behind these items belong to pages not built yet: they stay disabled.
    add(settings, "SmsEditor1", "Редактор Sms сообщений", [] {})->setEnabled(false);
    add(settings, "DefaultSms1", "Загрузить Sms по умолчанию ", [this] { LoadDefaultSmsClick(); });
    add(settings, "DefaultIntervals1", "Загрузить интервалы по умолчанию", [] {})->setEnabled(false);
    settings->addSeparator();
    add(settings, "Loader1", "Загрузчик", [] {})->setEnabled(false);
}

QWidget* TForm1::buildProgrammingTab() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("ProgrammingPage"));
    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };

    Edit10 = new QLineEdit(page);
    named(Edit10, "Edit10");
    // At most six characters, and showPasswordAsStars hides what is typed.
    Edit10->setMaxLength(6);
    showPasswordAsStars(Edit10);
    ComboBox22 = new QComboBox(page);
    named(ComboBox22, "ComboBox22");
    // Entry i reads "Com(i+1)". session() sends the index, so index 0 is Com1, the only entry that
    // deviceOverride can redirect.
    for (int i = 1; i <= 8; ++i) ComboBox22->addItem(QStringLiteral("Com%1").arg(i));
    ComboBox22->setCurrentIndex(0);
    // Needs the eight entries above, because it sets one tooltip for each existing index.
    showPortDevices();
    ComboBox24 = new QComboBox(page);
    named(ComboBox24, "ComboBox24");
    ComboBox24->addItems({QStringLiteral("2400"), QStringLiteral("4800"), QStringLiteral("9600"),
                          QStringLiteral("19200"), QStringLiteral("28800"), QStringLiteral("38400"),
                          QStringLiteral("57600"), QStringLiteral("115200")});
    // Index 7 is 115200, the default speed. session() sends the chosen text as the baud rate.
    ComboBox24->setCurrentIndex(7);

    Button1 = new QPushButton(QString::fromUtf8("Загрузить"), page);
    named(Button1, "Button1");
    Button3 = new QPushButton(QString::fromUtf8("Считать"), page);
    named(Button3, "Button3");
    Button9 = new QPushButton(QString::fromUtf8("Перезапуск"), page);
    named(Button9, "Button9");
    Button13 = new QPushButton(QString::fromUtf8("Синхр. время"), page);
    named(Button13, "Button13");
    // Time synchronisation has no handler connected, so this button stays disabled.
    Button13->setEnabled(false);
    pBar = new QProgressBar(page);
    named(pBar, "pBar");
    pBar->setRange(0, 100);
    pBar->setValue(0);
    pBar->setTextVisible(false);

    auto* link = new QGroupBox(page);
    auto* form = new QFormLayout(link);
    form->addRow(QString::fromUtf8("Пароль инженера:"), Edit10);
    form->addRow(QString::fromUtf8("Номер Com порта:"), ComboBox22);
    form->addRow(QString::fromUtf8("Скорость порта:"), ComboBox24);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {Button1, Button3, Button9, Button13}) buttons->addWidget(b);
    form->addRow(buttons);
    form->addRow(pBar);

    auto* remote = new QGroupBox(QString::fromUtf8("Удалённое программирование"), page);
    auto* rf = new QGridLayout(remote);
    Edit23 = new QLineEdit(remote);
    named(Edit23, "Edit23");
    Edit23->setEnabled(false);
    Button10 = new QPushButton(QStringLiteral("Connect"), remote);
    named(Button10, "Button10");
    Button12 = new QPushButton(QStringLiteral("Disconnect"), remote);
    named(Button12, "Button12");
    Button14 = new QPushButton(QString::fromUtf8("Управление"), remote);
    named(Button14, "Button14");
    for (QPushButton* b : {Button10, Button12, Button14}) b->setEnabled(false);
    // Each field accepts 0 to 255 in at most three digits. session() narrows the value into a
    // byte, and an empty field reads as 0.
    auto byteEdit = [remote, named](const char* name, const char* text) {
        auto* e = new QLineEdit(QString::fromLatin1(text), remote);
        named(e, name);
        e->setValidator(new QIntValidator(0, 255, e));
        e->setMaxLength(3);
        return e;
    };
    Edit21 = byteEdit("Edit21", "0");
    Edit24 = byteEdit("Edit24", "30");
    Edit28 = byteEdit("Edit28", "64");
    Edit29 = byteEdit("Edit29", "128");
    // These fields are hidden but still read: session() sends their values as the hidden VGR and
    // VGT.
    Edit28->hide();
    Edit29->hide();
    rf->addWidget(new QLabel(QString::fromUtf8("Телефон"), remote), 0, 0);
    rf->addWidget(Edit23, 0, 1, 1, 3);
    rf->addWidget(Button10, 1, 0);
    rf->addWidget(Button12, 1, 1);
    rf->addWidget(Button14, 1, 2, 1, 2);
    rf->addWidget(new QLabel(QStringLiteral("VGR"), remote), 2, 0);
    rf->addWidget(Edit21, 2, 1);
    rf->addWidget(new QLabel(QStringLiteral("VGT"), remote), 2, 2);
    rf->addWidget(Edit24, 2, 3);
    rf->addWidget(Edit28, 3, 1);
    rf->addWidget(Edit29, 3, 3);

    // The modem terminal (its window logic comes with the terminal itself).
    CheckBox48 = new QCheckBox(QString::fromUtf8("Открыть Com порт"), page);
    named(CheckBox48, "CheckBox48");
    CheckBox48->setEnabled(false);
    auto* panel7 = new QFrame(page);
    named(panel7, "Panel7");
    panel7->setFrameShape(QFrame::Box);
    panel7->setFixedSize(16, 16);
    Memo2 = new QPlainTextEdit(page);
    named(Memo2, "Memo2");
    Memo2->setReadOnly(true);

    auto* left = new QVBoxLayout;
    left->addWidget(link);
    left->addWidget(remote);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    auto* termRow = new QHBoxLayout;
    termRow->addWidget(CheckBox48);
    termRow->addWidget(panel7);
    termRow->addStretch(1);
    right->addLayout(termRow);
    right->addWidget(Memo2, 1);
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(left, 1);
    layout->addLayout(right, 1);

    // Only these three device buttons get handlers. The remote-programming buttons stay disabled
    // and unconnected.
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button9, &QPushButton::clicked, this, [this] { Button9Click(); });
    return page;
}

void TForm1::showPortDevices() {
    // Which device node each "ComN" stands for on this machine, as a hint on its entry.
    for (int i = 0; i < ComboBox22->count(); ++i) {
        // The names COM1 to COM8 are resolved to device nodes. An empty result shows the "device
        // not found" hint instead.
        const std::string path = SerialPort::resolve("COM" + std::to_string(i + 1));
        ComboBox22->setItemData(i,
                                path.empty() ? QString::fromUtf8("устройство не найдено")
                                             : QString::fromStdString(path),
                                Qt::ToolTipRole);
    }
}

QString TForm1::settingsFolder() const {
    // Open and Save As create this folder first, so their dialogs never start in a missing folder.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Settings"));
}

void TForm1::RebuildCaption() { setWindowTitle(qs(BuildCaption(config_))); }

void TForm1::RefreshAllTabs() {
    general_->Refresh();
    destinations_->Refresh();
}

void TForm1::commitPendingEdits() {
    // A field being edited stores its value when it loses focus; menus and buttons that work
    // on the whole model must see it.
    if (QWidget* w = QApplication::focusWidget()) {
        // Only a widget inside this window loses focus, so a focused widget in another window
        // keeps its edit.
        if (isAncestorOf(w)) w->clearFocus();
    }
}

void TForm1::NewClick() {
    // The model is reset with the catalogue, then the caption and pages show it. Unlike Save As,
    // pending edits are not stored first.
    NewConfiguration(config_, catalogue_);
    RebuildCaption();
    RefreshAllTabs();
}

void TForm1::OpenClick() {
    QDir().mkpath(settingsFolder());
    const QString path = QFileDialog::getOpenFileName(this, QString(), settingsFolder(),
                                                      QStringLiteral("*.dat (*.dat)"));
    if (!path.isEmpty()) OpenFile(path);
}

void TForm1::SaveAsClick() {
    commitPendingEdits();
    QDir().mkpath(settingsFolder());
    const QString path = QFileDialog::getSaveFileName(this, QString(), settingsFolder(),
                                                      QStringLiteral("*.dat (*.dat)"));
    if (!path.isEmpty()) SaveFile(path);
}

bool TForm1::OpenFile(const QString& path) {
    // The file name is taken only on success, but the caption and pages are rebuilt either way, so
    // they show whatever the model holds after the attempt.
    const bool ok = LoadSettingsFile(config_, filePath(path), catalogue_, host_);
    if (ok) config_.fileName = toModel(path);  // the caption shows the name as the user sees it
    RebuildCaption();
    RefreshAllTabs();
    return ok;
}

bool TForm1::SaveFile(QString path) {
    commitPendingEdits();
    // For example, "site" becomes "site.dat", while "site.bin" is kept as typed.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".dat");
    const bool ok = SaveSettingsFile(config_, filePath(path), host_);
    if (ok) config_.fileName = toModel(path);
    RebuildCaption();
    return ok;
}

void TForm1::ExitClick() {
    if (host_.confirm("Внимание", "Закрыть приложение ?")) close();
}

void TForm1::LoadDefaultSmsClick() {
    // Overwrites the model's code definitions, SMS profile texts, substrings and strings with the
    // catalogue's sections. The pages are not refreshed here.
    catalogue_.loadCodeDefinitions(config_.codeDefinitions);
    catalogue_.loadSmsProfile(config_.smsProfileTexts);
    catalogue_.loadSmsSubstrings(config_.smsSubstrings);
    catalogue_.loadSmsStrings(config_.smsStrings);
}

void TForm1::closeEvent(QCloseEvent* e) {
    // Nothing is saved and nothing is asked; device transfers close their port themselves.
    e->accept();
}

// --- the programming page ---------------------------------------------------------------------

std::unique_ptr<Port> TForm1::makePort() {
    showPortDevices();  // adapters come and go while the program runs
    // An unset factory and a factory that returns null are treated alike: one error and no port.
    std::unique_ptr<Port> port = portFactory ? portFactory() : nullptr;
    if (!port) {
        host_.error(kNoDeviceLink);
        return nullptr;
    }
    // Closing the line enables the page control again, whichever way the transfer ended.
    port->afterClose = [this] { PageControl1->setEnabled(true); };
    return port;
}

DeviceSession TForm1::session() const {
    DeviceSession s;
    // Fields are read at click time. For example, the speed text "115200" becomes baud rate
    // 115200, and index 0 means Com1.
    s.port.index = ComboBox22->currentIndex();
    s.port.baudRate = ComboBox24->currentText().toInt();
    // deviceOverride applies only when Com1 is chosen. Any other index keeps its own port.
    if (!deviceOverride.isEmpty() && s.port.index == 0) s.port.device = filePath(deviceOverride);
    s.password = Edit10->text().toStdString();
    s.remote.vgr = uint8_t(Edit21->text().toUInt());
    s.remote.vgt = uint8_t(Edit24->text().toUInt());
    s.remote.vgrHidden = uint8_t(Edit28->text().toUInt());
    s.remote.vgtHidden = uint8_t(Edit29->text().toUInt());
    return s;
}

bool TForm1::runTransfer(DeviceSession& s,
                         const std::function<bool(Port&, DeviceSession&, Host&)>& flow) {
    // Pending edits are stored first, so the flow works on the model exactly as the pages show it.
    commitPendingEdits();
    std::unique_ptr<Port> port = makePort();
    if (!port) return false;
    // No page may change the model while the line is open; ClosePort enables them again.
    s.portOpened = [this] { PageControl1->setEnabled(false); };
    // Routes the flow's progress to pBar and pumps events, so the window keeps repainting during
    // the transfer.
    TransferHost transfer(host_, pBar);
    // Disabled here as well as through portOpened, and enabled again after the flow whatever its
    // result. The bar then returns to empty.
    PageControl1->setEnabled(false);
    const bool ok = flow(*port, s, transfer);
    PageControl1->setEnabled(true);
    pBar->setValue(0);
    return ok;
}

void TForm1::Button1Click() {
    DeviceSession s = session();
    // Only a successful programming run rebuilds the caption.
    if (runTransfer(s, [this](Port& port, DeviceSession& session, Host& host) {
            return ProgramButton(port, config_, session, host);
        }))
        RebuildCaption();
}

void TForm1::Button3Click() {
    DeviceSession s = session();
    const bool ok = runTransfer(s, [this](Port& port, DeviceSession& session, Host& host) {
        return ReadButton(port, config_, catalogue_, session, host);
    });
    // Only a successful read copies VGR and VGT back into their fields; the hidden pair is not
    // updated.
    if (ok) {
        Edit21->setText(QString::number(s.remote.vgr));
        Edit24->setText(QString::number(s.remote.vgt));
    }
    // A port that did not open or a refused login changes nothing. Otherwise, whether read or
    // reset to the default configuration, the pages show the model now and the operator
    // profile's numbers go back into the catalogue.
    if (!s.modelReplaced) return;
    RebuildCaption();
    general_->Refresh();
    destinations_->Refresh();
    general_->ProfileWriteBack();
}

void TForm1::Button9Click() {
    // Restart runs outside runTransfer: pending edits are not stored, nothing disables the page
    // control, and the bar is not reset afterwards. The port's afterClose still enables the pages.
    std::unique_ptr<Port> port = makePort();
    if (!port) return;
    DeviceSession s = session();
    TransferHost transfer(host_, pBar);
    RestartButton(*port, s, transfer);
}
