// The model stays as it is while a device operation holds the line.
//
// Every operation that talks to the device (programming, reading, restart, and the pages and
// tool windows that use the line) holds a DeviceOperation for as long as it uses the line.
// While one lives, the main window's menu bar, its page control and every action that changes
// or replaces the model are disabled, and closing the window waits until the last operation
// has ended.
#pragma once

struct EditorContext;
class MainWindow;

// What a device operation locks: implemented by the main window.
class DeviceLockHolder {
public:
    virtual ~DeviceLockHolder() = default;
    virtual void beginDeviceOperation() = 0;
    virtual void endDeviceOperation() = 0;
    // true while at least one device operation lives.
    virtual bool deviceBusy() const = 0;
};

class DeviceOperation {
public:
    explicit DeviceOperation(MainWindow& window);
    // Through the page's context; locks nothing when the page has no main window (tests).
    explicit DeviceOperation(EditorContext& ctx);
    explicit DeviceOperation(DeviceLockHolder* holder);
    ~DeviceOperation();
    DeviceOperation(const DeviceOperation&) = delete;
    DeviceOperation& operator=(const DeviceOperation&) = delete;

private:
    DeviceLockHolder* holder_;
};
