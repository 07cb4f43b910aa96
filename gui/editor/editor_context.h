// What every page of the main window works on: the one configuration model, the catalogue,
// the message place, the typing state that the editable combo boxes share, the device line and
// what the main window does for its pages (caption, refilling, the lock during transfers).
#pragma once

#include <QApplication>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "core/app/messages.h"
#include "core/app/model.h"
#include "core/app/text.h"
#include "core/catalogue/catalogue.h"

namespace orl {
class Port;
struct DeviceSession;
}  // namespace orl

class DeviceLockHolder;

struct EditorContext {
    orl::Configuration& config;
    const orl::Catalogue& catalogue;
    orl::Host& host;
    // Shared by every editable combo box of the main window: 0 = not typing. The voice repeat
    // box keeps the entry being edited + 1 here.
    int typing = 0;

    // The device line for every page and tool window that talks to the device. Without a
    // factory the device buttons report that the device link is not available.
    std::function<std::unique_ptr<orl::Port>()> portFactory;
    // The device path that overrides "Com1" (tests, the simulator).
    QString deviceOverride;
    // The line settings of the programming page (port, speed, password, VGR/VGT).
    std::function<orl::DeviceSession()> deviceSession;

    // Set by the main window.
    DeviceLockHolder* deviceLock = nullptr;  // what a DeviceOperation locks (gui/app/device_lock.h)
    std::function<void()> rebuildCaption;    // the caption from the model
    std::function<void()> refreshAllTabs;    // every page from the model
    // After a device reading replaced the model: caption, pages, profile numbers back into
    // the catalogue.
    std::function<void()> modelReplaced;
};

// Model text (cp1251) <-> widget text.
inline QString fromModel(const std::string& cp1251) {
    const std::string u = orl::toUtf8(cp1251);
    return QString::fromUtf8(u.data(), qsizetype(u.size()));
}
inline std::string toModel(const QString& text) { return orl::toCp1251(text.toUtf8().toStdString()); }
inline QString qs(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// A field being edited stores its value when it loses focus; menus and buttons that work on
// the whole model must see it. Clears the focus when it is inside `window`.
inline void commitPendingEdits(QWidget* window) {
    if (QWidget* w = QApplication::focusWidget()) {
        if (window && (w == window || window->isAncestorOf(w))) w->clearFocus();
    }
}
