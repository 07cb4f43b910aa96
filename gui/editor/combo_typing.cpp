/*
 * Key and focus filters that give the editor's combo boxes and line edits their typing rules.
 * ComboTyping watches both the box and its line edit. The first character key sets the shared
 * typing counter and, unless keepText is set, empties the field. Enter calls apply and clears the
 * counter, and a focus loss to another control calls restore and clears it. KeyFilter swallows
 * every key its accept function refuses, which it asks with the text's current length. Each filter
 * is a child of the widget it watches and is deleted with it.
 */
#include "gui/editor/combo_typing.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProxyStyle>

namespace {
class StarPasswordStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        // Answering this hint makes the line edit mask with '*' whatever mark the base style would
        // return.
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};
}  // namespace

bool movedToAnotherControl(const QFocusEvent* event) {
    // Only window deactivation and popups are excluded, so Tab, a mouse click and every other
    // reason count as moving on.
    return event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
}

void showPasswordAsStars(QLineEdit* edit) {
    auto* style = new StarPasswordStyle;
    // Parented to the edit, the style is deleted together with it.
    style->setParent(edit);
    edit->setStyle(style);
    edit->setEchoMode(QLineEdit::Password);
}

ComboTyping::ComboTyping(QComboBox* box, int& typing, Handlers handlers)
    : QObject(box), box_(box), typing_(typing), h_(std::move(handlers)) {
    box->setInsertPolicy(QComboBox::NoInsert);
    box->installEventFilter(this);
    // An editable box receives its keys through the line edit, so that is filtered as well; a box
    // that takes no text has no line edit.
    if (box->lineEdit()) box->lineEdit()->installEventFilter(this);
}

bool ComboTyping::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (h_.apply) h_.apply();
            // Enter is consumed here, so neither the box nor the widgets above it see the key.
            typing_ = 0;
            return true;
        }
        const bool backspace = key->key() == Qt::Key_Backspace;
        const QString text = key->text();
        // Backspace counts as typing even though its text is not printable, while Ctrl
        // combinations never do.
        const bool character = backspace || (!text.isEmpty() && text.at(0).isPrint() &&
                                             !(key->modifiers() & Qt::ControlModifier));
        if (!character) return false;  // arrows, Tab, shortcuts: no typing
        // Example: with typing_ at 0, pressing '5' sets typing_ to 1 (or to typingValue()) and
        // clears the field, and the '5' then passes on to become the whole text. Later keys find
        // typing_ non-zero and only add to that text.
        if (typing_ == 0) {
            typing_ = h_.typingValue ? h_.typingValue() : 1;
            if (!h_.keepText) {
                if (box_->lineEdit()) box_->lineEdit()->clear();
                if (backspace) return true;  // the box is already empty
            }
        }
        // Refused characters are swallowed. Backspace is never offered to accept.
        if (!backspace && h_.accept && !h_.accept(text.at(0))) return true;
        return false;
    }
    if (event->type() == QEvent::FocusOut) {
        // Losing focus to another program or a popup keeps both the typing state and the typed
        // text.
        if (!movedToAnotherControl(static_cast<QFocusEvent*>(event))) return false;
        if (h_.restore) h_.restore();
        typing_ = 0;
    }
    return false;
}

KeyFilter::KeyFilter(QLineEdit* edit, std::function<bool(QChar, int)> accept)
    : QObject(edit), edit_(edit), accept_(std::move(accept)) {
    edit->installEventFilter(this);
}

bool KeyFilter::eventFilter(QObject*, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Backspace is offered as QChar(8) with the length before the deletion; a refusal swallows the
    // key.
    if (key->key() == Qt::Key_Backspace) return !accept_(QChar(8), int(edit_->text().size()));
    const QString text = key->text();
    if (text.isEmpty() || !text.at(0).isPrint() || (key->modifiers() & Qt::ControlModifier))
        return false;  // navigation and shortcuts pass
    return !accept_(text.at(0), int(edit_->text().size()));
}
