// The typing behaviour of the editable combo boxes: the first key empties the box and starts
// typing, Enter applies the typed value, leaving the box shows the stored value again.
#pragma once

#include <QObject>
#include <functional>

class QComboBox;
class QFocusEvent;
class QLineEdit;

class ComboTyping : public QObject {
    Q_OBJECT
public:
    struct Handlers {
        std::function<bool(QChar)> accept;  // key filter (null: every key passes)
        std::function<void()> apply;        // Enter while typing
        std::function<void()> restore;      // leaving the box
        std::function<int()> typingValue;   // what the typing state becomes (null: 1)
        bool keepText = false;              // the first key does not empty the box
    };
    ComboTyping(QComboBox* box, int& typing, Handlers handlers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* box_;
    int& typing_;
    Handlers h_;
};

// Whether a focus loss means the user moved to another control of the program. Switching to
// another program (the window loses activation) or opening a popup (a context menu, a drop-down
// list) does not: the exit handlers of fields and boxes ignore those.
bool movedToAnotherControl(const QFocusEvent* event);

// Password fields show every character as "*", whatever the style's own mark.
void showPasswordAsStars(QLineEdit* edit);

// The same first-key filter for a plain line edit (number fields): refused keys are swallowed.
class KeyFilter : public QObject {
    Q_OBJECT
public:
    KeyFilter(QLineEdit* edit, std::function<bool(QChar, int length)> accept);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* edit_;
    std::function<bool(QChar, int)> accept_;
};
