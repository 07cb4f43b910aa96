#include "gui/app/gui_host.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QProgressBar>

#include <cstdio>

namespace {
QString qs(const std::string& utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }
}

void GuiHost::report(const orl::Message& m) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (m.kind) {
    case orl::MessageKind::Error: icon = QMessageBox::Critical; break;
    case orl::MessageKind::Fatal: icon = QMessageBox::Critical; break;
    case orl::MessageKind::Warning: icon = QMessageBox::Warning; break;
    case orl::MessageKind::Info: icon = QMessageBox::NoIcon; break;
    }
    if (unattended_) {
        std::fprintf(stderr, "%s\n", orl::MessageLine(m).c_str());
        std::fflush(stderr);
        return;
    }
    // The device and the catalogue use "\r\n" between lines; the box wants plain newlines.
    QString text = qs(m.text);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(icon, qs(m.caption), text, QMessageBox::Ok, owner_);
    box.exec();
}

bool GuiHost::confirm(const std::string& caption, const std::string& text) {
    if (unattended_) {
        std::fprintf(stderr, "%s: %s (%s)\n", caption.c_str(), text.c_str(), "Нет");
        std::fflush(stderr);
        return false;
    }
    QMessageBox box(QMessageBox::Warning, qs(caption), qs(text),
                    QMessageBox::Yes | QMessageBox::No, owner_);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void GuiHost::pump() { QCoreApplication::processEvents(); }

void TransferHost::progress(long position, long maximum) {
    if (bar_) {
        if (maximum <= 0) {
            // "Back to 0" after a failure: an empty bar. A range of 0..0 would turn the bar
            // into a running busy indicator.
            bar_->setValue(bar_->minimum());
        } else {
            // QProgressBar holds ints; device transfers stay far below that.
            bar_->setMaximum(int(maximum));
            bar_->setValue(int(position < 0 ? 0 : (position > maximum ? maximum : position)));
        }
    }
    pump();
}

void TransferHost::pump() { QCoreApplication::processEvents(); }
