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
class DestinationDialog;
class ProgrammingTab;

class MainWindow : public QMainWindow, public DeviceLockHolder {
    Q_OBJECT
public:
    // `host` is the message place (owned by the caller); the catalogue is the checked one.
    MainWindow(const orl::Catalogue& catalogue, orl::Host& host, QWidget* parent = nullptr);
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

    // The folder of the open and save dialogs ("Settings" beside the executable).
    QString settingsFolder() const;

    GeneralTab* generalTab() const { return general_; }
    DestinationsTab* destinationsTab() const { return destinations_; }
    ProgrammingTab* programmingTab() const { return programming_; }
    DestinationDialog* destinationDialog() const { return destinationDialog_; }
    QTabWidget* pageControl() const { return pageControl_; }

    // DeviceLockHolder.
    void beginDeviceOperation() override;
    void endDeviceOperation() override;
    bool deviceBusy() const override { return deviceOperations_ > 0; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void buildMenus();
    QAction* addMenuAction(QMenu* menu, const char* name, const char* caption,
                           std::function<void()> handler, bool changesModel);
    // Puts a page into the page control and its refresh() into RefreshAllTabs.
    template <class Page>
    Page* addPage(Page* page, const char* caption) {
        addPageWidget(page, caption, [page] { page->refresh(); });
        return page;
    }
    void addPageWidget(QWidget* page, const char* caption, std::function<void()> refresh);

    const orl::Catalogue& catalogue_;
    orl::Host& host_;
    orl::Configuration config_;
    EditorContext ctx_;

    QTabWidget* pageControl_;
    std::vector<std::function<void()>> pageRefreshers_;
    GeneralTab* general_;
    DestinationsTab* destinations_;
    ProgrammingTab* programming_;
    DestinationDialog* destinationDialog_;

    // The menu actions that change or replace the model, disabled during device operations.
    std::vector<QAction*> modelActions_;
    int deviceOperations_ = 0;
    bool closeWhenIdle_ = false;
};
