// What every page of the main window works on: the one configuration model, the catalogue,
// the message place and the typing state that the editable combo boxes share.
#pragma once

#include <QString>
#include <string>

#include "core/app/messages.h"
#include "core/app/model.h"
#include "core/app/text.h"
#include "core/catalogue/catalogue.h"
#include "core/editor/edit_marks.h"
#include "core/editor/events.h"

struct EditorContext {
    orl::Configuration& config;
    const orl::Catalogue& catalogue;
    orl::Host& host;
    // Shared by every editable combo box of the main window: 0 = not typing. The voice repeat
    // box keeps the entry being edited + 1 here.
    int typing = 0;
    // What the user has changed by hand since "Новый" or loading a file (all of it after a
    // reading).
    orl::EditMarks marks;
    // Whether the events list and the reports grid must be rebuilt.
    orl::events::ViewState eventViews;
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
