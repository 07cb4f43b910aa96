// The main window: the menus, the page control with every page, the caption, and the lock that
// keeps the model as it is while a device operation holds the line.
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>
#include <vector>

#include "core/app/messages.h"
#include "core/app/model.h"
#include "core/catalogue/catalogue.h"
#include "gui/app/device_lock.h"
#include "gui/editor/editor_context.h"

class QAction;
class QTabWidget;
class GeneralTab;
class DestinationsTab;
class ZonesTab;
class RelaysTab;
class DestinationDialog;
class EventDialog;
class QStackedWidget;
class ProgrammingTab;
class EventsTab;
class ReportsTab;
class SmsEditorWindow;
class TimeEventsDialog;
class UsersTab;
class VoiceTab;
class IndicationTab;

class MainWindow : public QMainWindow, public DeviceLockHolder {
    Q_OBJECT
public:
    // How the pages come into being. AllAtOnce: every page is built in the constructor.
    // VisibleFirst (the program): the constructor builds the page shown at start; the others
    // follow right after the window's first frame, or at once when anything needs them first
    // (their tab chosen, a menu item, a page accessor, loading, a device operation).
    enum class PageBuilding { AllAtOnce, VisibleFirst };

    // `host` is the message place (owned by the caller); the catalogue is the checked one.
    MainWindow(const orl::Catalogue& catalogue, orl::Host& host,
               PageBuilding building = PageBuilding::AllAtOnce, QWidget* parent = nullptr);
    ~MainWindow() override;

    orl::Configuration& config() { return config_; }
    orl::Host& host() { return host_; }
    // The pages' context: the device line (portFactory, deviceOverride) is set here.
    EditorContext& context() { return ctx_; }

    void RebuildCaption();
    void RefreshAllTabs();

    // Menu "Файл".
    void newConfiguration();
    void openWithDialog();                   // asks for a file, then openFile
    void saveWithDialog();                   // asks for a name, then saveFile
    bool openFile(const QString& path);
    bool saveFile(QString path);             // appends ".dat" when the name has no extension
    void askAndExit();                       // "Выход"
    // Menu "Настройки".
    void loadDefaultSms();

    // The folder of the open and save dialogs ("Settings" beside the catalogue).
    QString settingsFolder() const;

    // Builds the pages not built yet (nothing when all are there).
    void finishBuildingPages();
    bool pagesBuilt() const { return pagesBuilt_; }

    // The pages (built first when needed).
    GeneralTab* generalTab() const { return general_; }
    DestinationsTab* destinationsTab() { finishBuildingPages(); return destinations_; }
    ZonesTab* zonesTab() { finishBuildingPages(); return zones_; }
    RelaysTab* relaysTab() { finishBuildingPages(); return relays_; }
    ProgrammingTab* programmingTab() { finishBuildingPages(); return programming_; }
    EventsTab* eventsTab() { finishBuildingPages(); return events_; }
    ReportsTab* reportsTab() { finishBuildingPages(); return reports_; }
    UsersTab* usersTab() { finishBuildingPages(); return users_; }
    VoiceTab* voiceTab() { finishBuildingPages(); return voice_; }
    IndicationTab* indicationTab() { finishBuildingPages(); return indication_; }
    QTabWidget* pageControl() const { return pageControl_; }
    // The secondary windows, made when first wanted.
    DestinationDialog* destinationDialog();
    SmsEditorWindow* smsEditor();
    TimeEventsDialog* timeEventsDialog();

    // DeviceLockHolder.
    void beginDeviceOperation() override;
    void endDeviceOperation() override;
    bool deviceBusy() const override { return deviceOperations_ > 0; }
    void keepPageUsable(QWidget* page) override;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildMenus();
    void buildRemainingPages();
    // Ties a newly made event dialog to the SMS editor.
    void tieEventDialog(EventDialog* dialog);
    // Refills every page built so far and the SMS editor when it is open.
    void refreshBuiltPages();
    QAction* addMenuAction(QMenu* menu, const char* name, const char* caption,
                           std::function<void()> handler, bool changesModel);
    // Puts a page into the page control at tab `index` (in place of its stand-in, if any) and
    // its refresh() into RefreshAllTabs.
    template <class Page>
    Page* addPage(int index, Page* page) {
        addPageWidget(index, page, [page] { page->refresh(); });
        return page;
    }
    void addPageWidget(int index, QWidget* page, std::function<void()> refresh);

    const orl::Catalogue& catalogue_;
    orl::Host& host_;
    orl::Configuration config_;
    EditorContext ctx_;

    QTabWidget* pageControl_;
    QStackedWidget* pageStack_;
    std::vector<std::function<void()>> pageRefreshers_;
    bool pagesBuilt_ = false;
    bool buildingPages_ = false;
    bool watchingFirstPaint_ = false;
    GeneralTab* general_ = nullptr;
    DestinationsTab* destinations_ = nullptr;
    ZonesTab* zones_ = nullptr;
    RelaysTab* relays_ = nullptr;
    ProgrammingTab* programming_ = nullptr;
    EventsTab* events_ = nullptr;
    ReportsTab* reports_ = nullptr;
    UsersTab* users_ = nullptr;
    VoiceTab* voice_ = nullptr;
    IndicationTab* indication_ = nullptr;
    DestinationDialog* destinationDialog_ = nullptr;
    SmsEditorWindow* smsEditor_ = nullptr;
    TimeEventsDialog* timeEventsDialog_ = nullptr;

    // The menu actions that change or replace the model, disabled during device operations.
    std::vector<QAction*> modelActions_;
    int deviceOperations_ = 0;
    bool closeWhenIdle_ = false;
};
