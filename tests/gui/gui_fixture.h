// Shared set-up of the window tests: a private copy of the catalogue in a temporary folder
// (the window writes operator profiles back into it), a recording message place, the window.
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFocusEvent>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/app/messages.h"
#include "core/app/text.h"
#include "core/catalogue/catalogue.h"
#include "gui/app/main_window.h"

// The window's message place in the tests: keeps every message and every question, and lets a
// test look at the window at the moment a message is shown.
struct WindowHost : orl::RecordingHost {
    std::vector<std::pair<std::string, std::string>> questions;  // caption, text
    std::function<void(const orl::Message&)> onReport;
    void report(const orl::Message& m) override {
        if (onReport) onReport(m);
        RecordingHost::report(m);
    }
    bool confirm(const std::string& caption, const std::string& text) override {
        questions.emplace_back(caption, text);
        return answer;
    }
};

struct WindowFixture {
    QTemporaryDir dir;
    std::unique_ptr<orl::Catalogue> catalogue;
    WindowHost host;
    std::unique_ptr<MainWindow> window;

    explicit WindowFixture(MainWindow::PageBuilding building = MainWindow::PageBuilding::AllAtOnce,
                           bool show = true) {
        const QString source = QStringLiteral(ORLICON_SOURCE_DIR "/data/VovOduv.ini");
        const QString copy = dir.filePath(QStringLiteral("VovOduv.ini"));
        QFile::copy(source, copy);
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        catalogue = std::make_unique<orl::Catalogue>(QFile::encodeName(copy).toStdString());
        window = std::make_unique<MainWindow>(*catalogue, host, building);
        if (!show) return;
        window->show();
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window.get());
    }

    // Controls by their object names; the dialogs reuse names such as "deliveryModeBox" and
    // "confirmWaitBox", so the search stays inside the window's own page control and menus.
    template <class T>
    T* find(const char* name) const {
        if (T* w = window->pageControl()->findChild<T*>(QString::fromLatin1(name))) return w;
        return window->menuBar()->findChild<T*>(QString::fromLatin1(name));
    }
};

inline QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// Leaving a control, as when the user tabs away.
inline void leave(QWidget* w) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &out);
}

// Typing any text, Cyrillic included, key by key.
inline void typeText(QWidget* w, const QString& text) {
    for (QChar c : text) {
        if (c.unicode() < 128) QTest::keyClick(w, char(c.unicode()));
        else QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Typing into an editable combo box and pressing Enter (or not).
inline void typeInto(QComboBox* box, const QString& text, bool enter) {
    typeText(box, text);
    if (enter) QTest::keyClick(box, Qt::Key_Return);
}
