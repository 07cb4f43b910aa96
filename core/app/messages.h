// How the core talks to the person in front of it: messages and progress.
//
// The core never shows a window. It hands a message (caption, text, kind) to a Host; the GUI
// shows a message box, the CLI prints "caption: text" to stderr, tests record it.
// Message captions and texts are UTF-8 (they are the program's own words, not model data).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orl {

enum class MessageKind {
    Error,     // caption "Ошибка" (or another), error icon
    Warning,   // caption "Внимание", warning icon
    Info,      // success confirmations: empty caption, no icon
    Fatal,     // stop icon; the caller stops what it was doing
};

struct Message {
    MessageKind kind = MessageKind::Error;
    std::string caption;
    std::string text;
    bool operator==(const Message&) const = default;
};

class Host {
public:
    virtual ~Host() = default;
    // Shows a message and returns when the user has seen it.
    virtual void report(const Message& m) = 0;
    // Asks an OK/Cancel (or Yes/No) question; true = OK/Yes. Default: yes.
    virtual bool confirm(const std::string& caption, const std::string& text) { return true; }
    // Transfer progress: position out of maximum. Called between pieces of a blocking transfer.
    virtual void progress(long position, long maximum) {}
    // Lets the window process its events between transfer pieces.
    virtual void pump() {}

    void error(const std::string& text, const std::string& caption = "Ошибка") {
        report({MessageKind::Error, caption, text});
    }
    void warning(const std::string& text, const std::string& caption = "Внимание") {
        report({MessageKind::Warning, caption, text});
    }
    void info(const std::string& text) { report({MessageKind::Info, "", text}); }
};

// A host that keeps every message: for tests and for batch work that decides later.
class RecordingHost : public Host {
public:
    std::vector<Message> messages;
    std::vector<std::pair<long, long>> progressCalls;
    bool answer = true;
    void report(const Message& m) override { messages.push_back(m); }
    bool confirm(const std::string&, const std::string&) override { return answer; }
    void progress(long p, long m) override { progressCalls.emplace_back(p, m); }
    bool has(const std::string& text) const {
        for (auto& m : messages)
            if (m.text.find(text) != std::string::npos) return true;
        return false;
    }
};

// A host that ignores everything.
class SilentHost : public Host {
public:
    void report(const Message&) override {}
};

}  // namespace orl
