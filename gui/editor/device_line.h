// What the pages and tool windows outside the programming page need to use the device line:
// the port of one operation, the line settings of the programming page, and a wait for the
// voice operations that keeps the window working (a click on "Остановить" arrives) without
// spinning the processor.
#pragma once

#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <memory>
#include <string>

#include "core/device/device_ops.h"
#include "core/device/port.h"
#include "core/device/voice_ops.h"
#include "gui/editor/editor_context.h"

// A port for one operation; reports and gives nothing when this build has no device link.
inline std::unique_ptr<orl::Port> makeDevicePort(EditorContext& ctx) {
    std::unique_ptr<orl::Port> port = ctx.portFactory ? ctx.portFactory() : nullptr;
    if (!port) ctx.host.error("Связь с устройством в этой сборке недоступна");
    return port;
}

// The line settings and the engineer password chosen on the programming page.
inline orl::DeviceSession deviceSession(EditorContext& ctx) {
    if (ctx.deviceSession) return ctx.deviceSession();
    orl::DeviceSession s;
    if (!ctx.deviceOverride.isEmpty()) s.port.device = QFile::encodeName(ctx.deviceOverride).toStdString();
    return s;
}

// Waits in the window's event loop until the time has passed or `stop` is set; `stop` is the
// flag that a click on "Остановить" sets.
class EventLoopWaiter : public orl::VoiceWaiter {
public:
    explicit EventLoopWaiter(const bool& stop) : stop_(stop) {}
    void wait(uint32_t ms) override {
        if (stop_) return;
        QEventLoop loop;
        QTimer::singleShot(int(ms), &loop, &QEventLoop::quit);
        loop.exec();
    }
    bool stopRequested() override { return stop_; }

private:
    const bool& stop_;
};
