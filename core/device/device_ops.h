// Programming and reading the device over an open line, and the flows of the programming tab's
// buttons "Загрузить", "Считать" and "Перезапуск". The window and the command line both call
// these; neither talks to the protocol directly.
#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "core/app/messages.h"
#include "core/app/model.h"
#include "core/catalogue/catalogue.h"
#include "core/device/memory_map.h"
#include "core/device/port.h"
#include "core/device/programming_plan.h"
#include "core/device/reading.h"
#include "core/device/protocol.h"

namespace orl {

// What the programming tab supplies besides the model.
struct DeviceSession {
    PortChoice port;                 // which line and at what speed
    std::string password;            // "Пароль инженера:"
    RemoteProgrammingValues remote;  // "VGR"/"VGT" fields; reading fills vgr and vgt
    // Read every written range back after programming (and put right what differs) even when
    // nothing went wrong on the line; after any irregularity the read-back runs anyway.
    bool verify = false;
    // Run by ProgramButton and ReadButton right after the line opened: the window disables its
    // page control here (opening runs ClosePort first, which enables it), and ClosePort at the
    // end enables it again.
    std::function<void()> portOpened;
    // Run by ProgramDevice and ReadDevice on success, once the model holds its new state and
    // before the success message: the window rebuilds its caption here, so that the message
    // stands over the new caption.
    std::function<void()> beforeSuccessMessage;
    // Set by ReadButton once the device let us in: from then on the model is either the one
    // read or the default configuration, and the window refreshes its pages.
    bool modelReplaced = false;
};

// Local date and time of now.
ProgrammingMoment CurrentMoment();

// Writes the model into the device (the line is open and logged in). Reports every failure and
// the success message "Устройство запрограммированно". When anything went wrong on the line (or
// with session.verify) every written range is read back and what differs is written again;
// success is reported only once the device holds the whole plan. true = success. The model changes only in
// the voice fields fetched from the device, programmedStamp and the address table copy.
bool ProgramDevice(DeviceLink& link, Configuration& model, DeviceSession& session,
                   const ProgrammingMoment& moment);

// Reads the device into `model` (the line is open and logged in). After anything went wrong on
// the line the pieces concerned are read again until two readings agree. On success the model is
// replaced (fileName "Read", the stamp of the last programming) and "Настройки считаны" is
// reported; on failure the model is left as it was. true = success.
bool ReadDevice(DeviceLink& link, Configuration& model, const Catalogue& catalogue,
                DeviceSession& session);

// The button flows: open the line, log in, run, close. ReadButton replaces the model by the
// default configuration when the reading fails after the login. true = success.
bool ProgramButton(Port& port, Configuration& model, DeviceSession& session, Host& host);
bool ReadButton(Port& port, Configuration& model, const Catalogue& catalogue,
                DeviceSession& session, Host& host);
bool RestartButton(Port& port, DeviceSession& session, Host& host);

}  // namespace orl
