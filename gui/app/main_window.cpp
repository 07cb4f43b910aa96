#include "gui/app/main_window.h"
#include "gui/app/window_style.h"
#include "gui/tools/loader.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QProxyStyle>
#include <QApplication>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <iterator>

#include "core/app/configuration.h"
#include "core/app/settings_file.h"
#include "gui/editor/destination_dialog.h"
#include "gui/editor/destinations_tab.h"
#include "gui/editor/general_tab.h"
#include "gui/editor/events_tab.h"
#include "gui/editor/event_dialog.h"
#include "gui/editor/indication_tab.h"
#include "gui/editor/reports_tab.h"
#include "gui/editor/programming_tab.h"
#include "gui/editor/remote_control_tab.h"
#include "gui/editor/time_events_dialog.h"
#include "gui/sms/sms_editor.h"
#include "core/sms/sms_editor_rules.h"
#include "gui/editor/relays_tab.h"
#include "gui/editor/zones_tab.h"
#include "gui/editor/users_tab.h"
#include "gui/editor/voice_tab.h"

using namespace orl;

namespace {
// Narrower tab padding, so the eleven page captions stand side by side in the window's width.
class CompactTabs : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_TabBarTabHSpace) return 4;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

constexpr int kWidth = 768;
constexpr int kHeight = 479;

std::string filePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The tab captions, in the order of the tabs.
constexpr const char* kPageCaptions[] = {"Общие", "Адресаты", "Шлейфы", "Реле", "События",
                                         "Отчёты", "Пользователи", "Голос. сообщения",
                                         "Индикация", "Управление", "Программирование"};
constexpr int kPageCount = static_cast<int>(std::size(kPageCaptions));
}  // namespace

MainWindow::MainWindow(const Catalogue& catalogue, Host& host, PageBuilding building, QWidget* parent)
    : QMainWindow(parent), catalogue_(catalogue), host_(host), ctx_{config_, catalogue, host} {
    useWindowLook();
    // The program's face, set on the window itself so that every control of it takes it (some
    // would otherwise take the platform's face for their kind).
    setFont(QApplication::font());
    setObjectName(QStringLiteral("mainWindow"));
    resize(kWidth, kHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(kWidth / 2, kHeight / 2));
    }

    ctx_.deviceLock = this;
    ctx_.rebuildCaption = [this] { RebuildCaption(); };
    ctx_.refreshAllTabs = [this] { RefreshAllTabs(); };
    ctx_.modelReplaced = [this] {
        ctx_.marks.setAll();  // a configuration read from the device counts as edited
        RebuildCaption();
        RefreshAllTabs();
        general_->writeProfileBack();  // the operator profile's numbers go back into the catalogue
        // A reading that failed after the login left the default configuration: nothing edited.
        if (config_.fileName != "Read") ctx_.marks.clear();
    };

    pageControl_ = new QTabWidget(this);
    pageControl_->setObjectName(QStringLiteral("pageControl"));
    pageControl_->setUsesScrollButtons(true);
    auto* tabStyle = new CompactTabs;
    tabStyle->setParent(pageControl_);
    pageControl_->tabBar()->setStyle(tabStyle);
    setCentralWidget(pageControl_);

    // Every page, in the order of the tabs; each refills itself in RefreshAllTabs. The pages
    // are made inside the page stack itself: made elsewhere, each would be laid out once more
    // for the window's face when it moves into the stack.
    pageStack_ = pageControl_->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
    general_ = addPage(0, new GeneralTab(ctx_, pageStack_));
    general_->onLineSwitchedOff = [this] {
        finishBuildingPages();
        destinations_->reevaluateAllPhones();
    };
    general_->onAdditionalSettings = [this] {
        TimeEventsDialog* dialog = timeEventsDialog();
        dialog->prepare();
        dialog->exec();
    };
    general_->setAdditionalSettingsAvailable(true);
    if (building == PageBuilding::AllAtOnce) {
        buildRemainingPages();
    } else {
        // Empty stand-ins keep the tabs in place until the pages replace them.
        for (int i = 1; i < kPageCount; ++i)
            pageControl_->addTab(new QWidget(pageStack_), QString::fromUtf8(kPageCaptions[i]));
        // A tab chosen before its page exists gets the page before anything is painted.
        connect(pageControl_, &QTabWidget::currentChanged, this, [this] { finishBuildingPages(); });
        // The rest follows the first frame.
        watchingFirstPaint_ = true;
        QCoreApplication::instance()->installEventFilter(this);
    }

    buildMenus();

    NewConfiguration(config_, catalogue_);
    RebuildCaption();
    refreshBuiltPages();
}

MainWindow::~MainWindow() = default;

bool MainWindow::eventFilter(QObject* watched, QEvent* e) {
    if (watchingFirstPaint_ && e->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        watchingFirstPaint_ = false;
        QCoreApplication::instance()->removeEventFilter(this);
        // Once this frame is painted whole: the next turn of the event loop.
        QTimer::singleShot(0, this, [this] { finishBuildingPages(); });
    }
    return QMainWindow::eventFilter(watched, e);
}

void MainWindow::finishBuildingPages() {
    if (pagesBuilt_ || buildingPages_) return;
    if (watchingFirstPaint_) {
        watchingFirstPaint_ = false;
        QCoreApplication::instance()->removeEventFilter(this);
    }
    const int current = pageControl_->currentIndex();
    const std::size_t built = pageRefreshers_.size();
    buildRemainingPages();
    // The new pages show the model as the first one does.
    for (std::size_t i = built; i < pageRefreshers_.size(); ++i) pageRefreshers_[i]();
    pageControl_->setCurrentIndex(current);
}

void MainWindow::buildRemainingPages() {
    buildingPages_ = true;
    QWidget* stack = pageStack_;
    destinations_ = addPage(1, new DestinationsTab(ctx_, [this] { return destinationDialog(); }, stack));
    zones_ = addPage(2, new ZonesTab(ctx_, stack));
    relays_ = addPage(3, new RelaysTab(ctx_, stack));
    events_ = addPage(4, new EventsTab(ctx_, stack));
    events_->onDialogMade = [this](EventDialog* dialog) { tieEventDialog(dialog); };
    reports_ = addPage(5, new ReportsTab(ctx_, stack));
    users_ = addPage(6, new UsersTab(ctx_, stack));
    voice_ = addPage(7, new VoiceTab(ctx_, stack));
    indication_ = addPage(8, new IndicationTab(ctx_, stack));
    addPage(9, new RemoteControlTab(ctx_, stack))->onNumberFieldLeft = [this] { general_->writeProfileBack(); };
    programming_ = addPage(10, new ProgrammingTab(ctx_, stack));
    pagesBuilt_ = true;
    buildingPages_ = false;
}

DestinationDialog* MainWindow::destinationDialog() {
    if (!destinationDialog_) destinationDialog_ = new DestinationDialog(this);
    return destinationDialog_;
}

TimeEventsDialog* MainWindow::timeEventsDialog() {
    if (!timeEventsDialog_) {
        timeEventsDialog_ = new TimeEventsDialog(ctx_, this);
        timeEventsDialog_->onEntriesChanged = [this] { general_->updateTestBoxes(); };
    }
    return timeEventsDialog_;
}

SmsEditorWindow* MainWindow::smsEditor() {
    if (smsEditor_) return smsEditor_;
    finishBuildingPages();  // the editor works with the events page and its dialog
    smsEditor_ = new SmsEditorWindow(ctx_, this);
    smsEditor_->setEditingLocked(deviceBusy());
    // The event dialog shows the edited texts as soon as the editor closes.
    connect(smsEditor_, &SmsEditorWindow::closed, this, [this] {
        EventDialog* eventDialog = events_->existingDialog();
        if (eventDialog && eventDialog->event() >= 0) eventDialog->refill();
    });
    // Deleting an SMS string renumbers the events' choices.
    connect(smsEditor_, &SmsEditorWindow::eventChoicesChanged, this, [this] {
        events_->refresh();
        EventDialog* eventDialog = events_->existingDialog();
        if (eventDialog && eventDialog->event() >= 0) eventDialog->refill();
    });
    return smsEditor_;
}

void MainWindow::tieEventDialog(EventDialog* dialog) {
    // The event dialog opens the editor on the event's SMS string.
    connect(dialog, &EventDialog::smsEditRequested, this,
            [this](int smsString) { smsEditor()->openOnEventString(smsString); });
    dialog->setSmsEditorAvailable(true);
}

void MainWindow::addPageWidget(int index, QWidget* page, std::function<void()> refresh) {
    const QString caption = QString::fromUtf8(kPageCaptions[index]);
    if (index < pageControl_->count()) {
        // The page takes its stand-in's tab.
        QWidget* standIn = pageControl_->widget(index);
        pageControl_->removeTab(index);
        pageControl_->insertTab(index, page, caption);
        delete standIn;
    } else {
        pageControl_->addTab(page, caption);
    }
    pageRefreshers_.push_back(std::move(refresh));
}

QAction* MainWindow::addMenuAction(QMenu* menu, const char* name, const char* caption,
                                   std::function<void()> handler, bool changesModel) {
    QAction* a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, [this, handler = std::move(handler)] {
        finishBuildingPages();  // every item may need a page
        handler();
    });
    if (changesModel) modelActions_.push_back(a);
    return a;
}

void MainWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(QString::fromUtf8("Файл"));
    file->setObjectName(QStringLiteral("fileMenu"));
    addMenuAction(file, "newAction", "Новый", [this] { newConfiguration(); }, true);
    addMenuAction(file, "openAction", "Открыть", [this] { openWithDialog(); }, true);
    addMenuAction(file, "saveAsAction", "Сохранить как..", [this] { saveWithDialog(); }, false);
    addMenuAction(file, "exitAction", "Выход", [this] { askAndExit(); }, true);

    QMenu* settings = menuBar()->addMenu(QString::fromUtf8("Настройки"));
    settings->setObjectName(QStringLiteral("settingsMenu"));
    addMenuAction(settings, "smsEditorAction", "Редактор Sms сообщений",
                  [this] { smsEditor()->openFromMenu(); }, true);
    addMenuAction(settings, "defaultSmsAction", "Загрузить Sms по умолчанию ",
                  [this] { loadDefaultSms(); }, true);
    addMenuAction(settings, "defaultIntervalsAction", "Загрузить интервалы по умолчанию",
                  [this] { zones_->loadDefaultIntervals(); }, true);
    settings->addSeparator();
    addMenuAction(settings, "loaderAction", "Загрузчик", [this] { LoaderDialog::showFor(ctx_, this); }, true);
}

QString MainWindow::settingsFolder() const {
    // Beside the catalogue in use: the program's folder, or the user's data folder.
    return QFileInfo(QFile::decodeName(catalogue_.path().c_str())).dir().filePath(QStringLiteral("Settings"));
}

void MainWindow::RebuildCaption() { setWindowTitle(qs(BuildCaption(config_))); }

void MainWindow::RefreshAllTabs() {
    finishBuildingPages();
    refreshBuiltPages();
}

void MainWindow::refreshBuiltPages() {
    for (const auto& refresh : pageRefreshers_) refresh();
    // An open editor follows every replacement of the model.
    if (smsEditor_ && smsEditor_->isVisible()) smsEditor_->fill();
}

// --- the lock during device operations ---------------------------------------------------------

void MainWindow::beginDeviceOperation() {
    finishBuildingPages();
    if (deviceOperations_++ > 0) return;
    menuBar()->setEnabled(false);
    pageControl_->setEnabled(false);
    for (QAction* a : modelActions_) {
        a->setProperty("enabledBeforeLock", a->isEnabled());
        a->setEnabled(false);
    }
    if (smsEditor_) smsEditor_->setEditingLocked(true);
}

void MainWindow::keepPageUsable(QWidget* page) {
    if (!deviceBusy()) return;
    finishBuildingPages();
    // The page control stays on for this page only; no other tab can be chosen meanwhile.
    pageControl_->setEnabled(true);
    for (int i = 0; i < pageControl_->count(); ++i)
        if (pageControl_->widget(i) != page) pageControl_->setTabEnabled(i, false);
}

void MainWindow::endDeviceOperation() {
    if (deviceOperations_ <= 0 || --deviceOperations_ > 0) return;
    for (int i = 0; i < pageControl_->count(); ++i) pageControl_->setTabEnabled(i, true);
    for (QAction* a : modelActions_) a->setEnabled(a->property("enabledBeforeLock").toBool());
    if (smsEditor_) smsEditor_->setEditingLocked(false);
    menuBar()->setEnabled(true);
    pageControl_->setEnabled(true);
    if (closeWhenIdle_) {
        // The user closed the window during the transfer: close it now that the line is free
        // (after the operation's own messages).
        closeWhenIdle_ = false;
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

void MainWindow::closeEvent(QCloseEvent* e) {
    if (deviceBusy()) {
        // The device must not be left half-written: the window closes when the operation ends.
        closeWhenIdle_ = true;
        e->ignore();
        return;
    }
    // Nothing is saved and nothing is asked; device transfers close their port themselves.
    e->accept();
}

// --- menu "Файл" -------------------------------------------------------------------------------

void MainWindow::newConfiguration() {
    if (deviceBusy()) return;
    finishBuildingPages();
    NewConfiguration(config_, catalogue_);
    ctx_.marks.clear();
    RebuildCaption();
    RefreshAllTabs();
}

void MainWindow::openWithDialog() {
    if (deviceBusy()) return;
    QDir().mkpath(settingsFolder());
    const QString path = QFileDialog::getOpenFileName(this, QString(), settingsFolder(),
                                                      QStringLiteral("*.dat (*.dat)"));
    if (!path.isEmpty()) openFile(path);
}

void MainWindow::saveWithDialog() {
    commitPendingEdits(this);
    QDir().mkpath(settingsFolder());
    const QString path = QFileDialog::getSaveFileName(this, QString(), settingsFolder(),
                                                      QStringLiteral("*.dat (*.dat)"));
    if (!path.isEmpty()) saveFile(path);
}

bool MainWindow::openFile(const QString& path) {
    if (deviceBusy()) return false;
    finishBuildingPages();
    const bool ok = LoadSettingsFile(config_, filePath(path), catalogue_, host_);
    if (ok) config_.fileName = toModel(path);  // the caption shows the name as the user sees it
    if (ok) ctx_.marks.clear();
    RebuildCaption();
    RefreshAllTabs();
    return ok;
}

bool MainWindow::saveFile(QString path) {
    commitPendingEdits(this);
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".dat");
    const bool ok = SaveSettingsFile(config_, filePath(path), host_);
    if (ok) config_.fileName = toModel(path);
    RebuildCaption();
    return ok;
}

void MainWindow::askAndExit() {
    if (deviceBusy()) return;
    if (host_.confirm("Внимание", "Закрыть приложение ?")) close();
}

void MainWindow::loadDefaultSms() {
    if (deviceBusy()) return;
    finishBuildingPages();
    if (!host_.confirm("Внимание", "Заменить Sms сообщения и подстроки текстами по умолчанию ?"))
        return;
    smsedit::loadDefaults(config_, catalogue_);
    RefreshAllTabs();
}
