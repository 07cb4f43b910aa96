// The one place where the configurator shows its messages: a modal message box owned by the
// main window. Errors carry the error icon, warnings and questions the warning icon, success
// confirmations an empty caption and no icon. Captions and texts arrive as UTF-8.
#pragma once

#include <QPointer>
#include <QWidget>

#include "core/app/messages.h"

#include <QProgressBar>

class GuiHost : public orl::Host {
public:
    explicit GuiHost(QWidget* owner = nullptr) : owner_(owner) {}
    void setOwner(QWidget* owner) { owner_ = owner; }
    QWidget* owner() const { return owner_; }
    // Without a screen (the offscreen platform) nobody can answer a message box: messages go
    // to stderr as "caption: text" and questions take their default answer, No.
    void setUnattended(bool on) { unattended_ = on; }

    void report(const orl::Message& m) override;
    bool confirm(const std::string& caption, const std::string& text) override;
    void pump() override;

private:
    QPointer<QWidget> owner_;
    bool unattended_ = false;
};

// The host of a device transfer: messages go to the message place, progress to the
// programming tab's bar, and the window keeps painting between pieces.
class TransferHost : public orl::Host {
public:
    TransferHost(orl::Host& messages, QProgressBar* bar) : messages_(messages), bar_(bar) {}
    void report(const orl::Message& m) override { messages_.report(m); }
    bool confirm(const std::string& caption, const std::string& text) override {
        return messages_.confirm(caption, text);
    }
    void progress(long position, long maximum) override;
    void pump() override;

private:
    orl::Host& messages_;
    QPointer<QProgressBar> bar_;
};
