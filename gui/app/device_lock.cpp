/*
 * Ties a device operation to the lifetime of this object: constructing it calls the holder's
 * beginDeviceOperation, destroying it calls endDeviceOperation, and a null holder skips both
 * calls.
 */
#include "gui/app/device_lock.h"

#include "gui/app/main_window.h"
#include "gui/editor/editor_context.h"

DeviceOperation::DeviceOperation(DeviceLockHolder* holder) : holder_(holder) {
    if (holder_) holder_->beginDeviceOperation();
}

DeviceOperation::DeviceOperation(MainWindow& window) : DeviceOperation(static_cast<DeviceLockHolder*>(&window)) {}

DeviceOperation::DeviceOperation(EditorContext& ctx) : DeviceOperation(ctx.deviceLock) {}

DeviceOperation::~DeviceOperation() {
    if (holder_) holder_->endDeviceOperation();
}
