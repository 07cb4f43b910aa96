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

// A message as one line of text (the command line, logs): "caption: text", or the text alone
// when there is no caption or the text already begins with the caption as a word of its own
// ("Ошибка: получен неверный ответ", "Ошибка инициализации модема" under "Ошибка"), so that no
// line says it twice. Line breaks meant for a message box ("\r\n") become plain newlines.
inline std::string MessageLine(const std::string& caption, const std::string& text) {
    std::string body;
    body.reserve(text.size());
    for (char ch : text)
        if (ch != '\r') body += ch;
    if (caption.empty()) return body;
    if (body.compare(0, caption.size(), caption) == 0) {
        // The caption ends at a word's end: nothing follows, or neither a letter nor a digit
        // (bytes of 0x80 and above are parts of UTF-8 letters).
        const unsigned char next =
            body.size() > caption.size() ? static_cast<unsigned char>(body[caption.size()]) : ' ';
        const bool wordGoesOn = next >= 0x80 || (next >= '0' && next <= '9') ||
                                ((next | 0x20) >= 'a' && (next | 0x20) <= 'z') || next == '_';
        if (!wordGoesOn) return body;
    }
    return caption + ": " + body;
}
inline std::string MessageLine(const Message& m) { return MessageLine(m.caption, m.text); }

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
