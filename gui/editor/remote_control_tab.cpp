/*
 * Builds the remote-control page and binds every control straight to `ctx_.config`. A two-root
 * tree (commands, phone parameters) tags each node with its root and entry index. Selecting a
 * child node stores it in `selected_` and fills the right-hand panel from the model record that
 * `record()` finds: the per-phone check list, the command password and, for call-control entries,
 * the call action of the focused phone. `refresh()` repopulates everything with `filling_` set, so
 * handlers ignore the programmatic fill, and then shows the selection again. The phone-number
 * edits pass through `eventFilter`, which vets each key with `phoneKey`, stores the number when
 * focus leaves and then runs `onNumberFieldLeft`.
 */
#include "gui/editor/remote_control_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/editor/general.h"
#include "gui/editor/combo_typing.h"
#include "gui/editor/widgets.h"

using namespace orl;
using namespace orl::remote;

namespace {

// Item data roles on tree nodes: the `Root` value as an int, the entry index (-1 on root nodes,
// which `showSelectedEntry` treats as no entry) and the entry's form text, which is also used as
// the tooltip.
constexpr int kRootRole = Qt::UserRole;
constexpr int kIndexRole = Qt::UserRole + 1;
constexpr int kFormRole = Qt::UserRole + 2;

// Gives the label an object name built from a Latin-1 string, so the label can be found by name
// like the other named controls.
QLabel* namedLabel(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

}  // namespace

// Builds all widgets first, then connects the handlers, then hides the entry panel and fills from
// the model. The panel stays hidden until a child node becomes current.
RemoteControlTab::RemoteControlTab(EditorContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("remoteControlTab"));

    commandTree = new QTreeWidget(this);
    commandTree->setObjectName(QStringLiteral("commandTree"));
    commandTree->setHeaderHidden(true);
    commandTree->setColumnCount(1);
    commandTree->setMinimumWidth(250);

    // --- the selected command or phone parameter -----------------------------------------------
    commandEntryPanel = new QWidget(this);
    commandEntryPanel->setObjectName(QStringLiteral("commandEntryPanel"));
    auto* panel = new QVBoxLayout(commandEntryPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    phoneListCaption = namedLabel(commandEntryPanel, "phoneListCaption", {});
    phoneListCaption->setWordWrap(true);
    phoneCheckList = new QListWidget(commandEntryPanel);
    phoneCheckList->setObjectName(QStringLiteral("phoneCheckList"));
    // The list always holds exactly `kWorkingPhones` items, and row i-1 stands for phone i; every
    // handler converts between the two with that offset.
    for (int i = 1; i <= kWorkingPhones; ++i) {
        auto* item = new QListWidgetItem(QStringLiteral("Тел %1").arg(i), phoneCheckList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Sizes the list to show every row without scrolling: one row height times the row count, plus
    // both frame edges, plus 2 pixels.
    phoneCheckList->setFixedHeight(phoneCheckList->sizeHintForRow(0) * kWorkingPhones +
                                   2 * phoneCheckList->frameWidth() + 2);
    phoneCheckList->setMaximumWidth(160);

    passwordLabel = namedLabel(commandEntryPanel, "passwordLabel", QString::fromUtf8("Пароль:"));
    commandPasswordEdit = namedEdit(commandEntryPanel, "commandPasswordEdit");
    commandPasswordEdit->setMaxLength(255);  // a model string never holds more

    callActionRow = new QWidget(commandEntryPanel);
    auto* call = new QGridLayout(callActionRow);
    call->setContentsMargins(0, 0, 0, 0);
    callPhoneLabel = namedLabel(callActionRow, "callPhoneLabel", QString::fromUtf8("Тел."));
    callActionCombo = new QComboBox(callActionRow);
    callActionCombo->setObjectName(QStringLiteral("callActionCombo"));
    callActionCombo->addItems({QString::fromUtf8("\"Ручной запуск\" реле"),
                               QString::fromUtf8("Взятие\\Снятие")});
    armingUserLabel = namedLabel(callActionRow, "armingUserLabel", QString::fromUtf8("Пользователь"));
    armingUserCombo = new QComboBox(callActionRow);
    armingUserCombo->setObjectName(QStringLiteral("armingUserCombo"));
    // Combo index u-1 holds user u, and the index is what `armingUserChosen` hands to the model
    // and what `showCallActionControls` selects from `armingUser`.
    for (int u = 1; u <= kUsers; ++u) armingUserCombo->addItem(QString::number(u));
    call->addWidget(callPhoneLabel, 0, 0);
    call->addWidget(callActionCombo, 0, 1);
    call->addWidget(armingUserLabel, 1, 0);
    call->addWidget(armingUserCombo, 1, 1);
    call->setColumnStretch(2, 1);

    auto* listRow = new QHBoxLayout;
    listRow->addWidget(phoneCheckList);
    auto* side = new QVBoxLayout;
    side->addWidget(passwordLabel);
    side->addWidget(commandPasswordEdit);
    side->addWidget(callActionRow);
    side->addStretch(1);
    listRow->addLayout(side, 1);
    panel->addWidget(phoneListCaption);
    panel->addLayout(listRow);
    panel->addStretch(1);

    // --- working phones ----------------------------------------------------------------------
    auto* phones = new QGroupBox(QString::fromUtf8("Рабочие телефоны"), this);
    phones->setObjectName(QStringLiteral("workingPhonesGroup"));
    auto* grid = new QGridLayout(phones);
    grid->setVerticalSpacing(2);
    grid->setContentsMargins(6, 4, 6, 4);
    const QString hint = QString::fromUtf8(
        "Разрещённые символы 0,1,2,3,4,5\n6,7,8,9,+,*,#,?\n\"???\" - любой номер \nМаксимум 15 символов");
    for (int i = 0; i < kWorkingPhones; ++i) {
        auto* e = namedEdit(phones, QStringLiteral("workingPhoneEdit%1").arg(i + 1).toLatin1().constData());
        e->setMaxLength(kPhoneMaxLength);
        e->setToolTip(hint);
        e->setToolTipDuration(15000);
        workingPhoneEdits[std::size_t(i)] = e;
        // Lays the phones out in four rows and two label/edit column pairs. For example, i = 5
        // (phone 6) gives row 5 % 4 = 1 and column (5 / 4) * 2 = 2, so phones 1–4 sit in columns
        // 0–1 and phones 5–8 in columns 2–3.
        const int row = i % 4, col = (i / 4) * 2;
        grid->addWidget(new QLabel(QStringLiteral("Тел. %1").arg(i + 1), phones), row, col);
        grid->addWidget(e, row, col + 1);
    }
    cusdForwardEdit = namedEdit(phones, "cusdForwardEdit");
    cusdForwardEdit->setMaxLength(kPhoneMaxLength);
    auto* cusdRow = new QHBoxLayout;
    cusdRow->addWidget(new QLabel(QString::fromUtf8("Переслать CUSD ответ на номер:"), phones));
    cusdRow->addWidget(cusdForwardEdit, 1);
    // The CUSD row goes in grid row 4, directly below the four phone rows, spanning all four
    // columns.
    grid->addLayout(cusdRow, 4, 0, 1, 4);
    forwardUnknownSmsBox = flagBox(phones, "forwardUnknownSmsBox",
                                   "Пересылать Sms сообщения с неизвестных номеров", 3);
    forwardBalanceSmsBox = flagBox(phones, "forwardBalanceSmsBox",
                                   "Пересылать Sms сообщения с номера \"express\" баланса", 2);
    grid->addWidget(forwardUnknownSmsBox, 5, 0, 1, 4);
    grid->addWidget(forwardBalanceSmsBox, 6, 0, 1, 4);

    auto* top = new QHBoxLayout;
    top->addWidget(commandTree, 1);
    top->addWidget(commandEntryPanel, 1);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(4, 4, 4, 4);
    page->addLayout(top, 1);
    page->addWidget(phones);

    // --- handlers ------------------------------------------------------------------------------
    connect(commandTree, &QTreeWidget::currentItemChanged, this, [this] { showSelectedEntry(); });
    commandTree->setContextMenuPolicy(Qt::CustomContextMenu);
    // No menu is shown. The custom policy only makes a right click move the current item, which in
    // turn updates the panel through `currentItemChanged`.
    connect(commandTree, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        // A right click selects, as a left one does.
        if (QTreeWidgetItem* item = commandTree->itemAt(p)) commandTree->setCurrentItem(item);
    });
    connect(phoneCheckList, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { phoneTickChanged(item); });
    connect(phoneCheckList, &QListWidget::currentRowChanged, this, [this] { phoneFocused(); });
    connect(commandPasswordEdit, &QLineEdit::textEdited, this, [this] { passwordEdited(); });
    // Vets each typed character of the password with `passwordKeyAllowed` before the edit sees it.
    new KeyFilter(commandPasswordEdit, [](QChar c, int) { return passwordKeyAllowed(c.unicode()); });
    connect(callActionCombo, &QComboBox::activated, this, [this](int i) { callActionChosen(i); });
    connect(armingUserCombo, &QComboBox::activated, this, [this](int i) { armingUserChosen(i); });
    // Each number edit writes to the model on every text change. The installed event filter also
    // screens keys and catches focus loss.
    for (QLineEdit* e : workingPhoneEdits) {
        connect(e, &QLineEdit::textChanged, this, [this, e] { numberEdited(e); });
        e->installEventFilter(this);
    }
    connect(cusdForwardEdit, &QLineEdit::textChanged, this, [this] { numberEdited(cusdForwardEdit); });
    cusdForwardEdit->installEventFilter(this);
    // Connected to `clicked` rather than `toggled`, so the `setChecked` calls in `refresh()` do
    // not write back into the model.
    for (QCheckBox* b : {forwardUnknownSmsBox, forwardBalanceSmsBox})
        connect(b, &QCheckBox::clicked, this, [this, b] { forwardingBoxClicked(b); });

    // Hidden until `showSelectedEntry` finds a child node current.
    commandEntryPanel->hide();
    refresh();
}

// Refills on every visit so that changes other pages made to the shared model show here, for
// example the GSM flags behind the two forwarding boxes.
void RemoteControlTab::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    refresh();
}

// `filling_` makes `showSelectedEntry` and `numberEdited` return early while the widgets are being
// set. Each line edit is also signal-blocked.
void RemoteControlTab::refresh() {
    filling_ = true;
    rebuildTree();
    const auto& c = ctx_.config;
    for (int i = 0; i < kWorkingPhones; ++i) {
        QSignalBlocker block(workingPhoneEdits[std::size_t(i)]);
        workingPhoneEdits[std::size_t(i)]->setText(fromModel(c.remotePhones[std::size_t(i)]));
    }
    {
        QSignalBlocker block(cusdForwardEdit);
        cusdForwardEdit->setText(fromModel(c.cusdForwardNumber));
    }
    forwardUnknownSmsBox->setChecked(c.general.gsmFlags & GsmFlag::ForwardUnknownSms);
    forwardBalanceSmsBox->setChecked(c.general.gsmFlags & GsmFlag::ForwardBalanceSms);
    filling_ = false;
    // Runs after `filling_` is cleared, because the reselection inside `rebuildTree` happened with
    // the tree's signals blocked and so did not update the panel.
    showSelectedEntry();
}

void RemoteControlTab::rebuildTree() {
    // Copied before `clear()`, so that the node with the same root and index can be made current
    // again afterwards.
    const auto keep = selected_;
    QSignalBlocker block(commandTree);
    commandTree->clear();
    QTreeWidgetItem* current = nullptr;
    for (Root root : {Root::Commands, Root::PhoneParameters}) {
        auto* top = new QTreeWidgetItem(commandTree, {QString::fromUtf8(rootCaption(root))});
        top->setData(0, kRootRole, int(root));
        top->setData(0, kIndexRole, -1);
        const auto& names = entryNames(ctx_.config, root);
        for (std::size_t k = 0; k < names.size(); ++k) {
            auto* child = new QTreeWidgetItem(top, {fromModel(names[k].name)});
            child->setData(0, kRootRole, int(root));
            child->setData(0, kIndexRole, int(k));
            child->setData(0, kFormRole, fromModel(names[k].form));
            child->setToolTip(0, fromModel(names[k].form));
            // Matching is by root and position, not by name, so an entry that was renamed but
            // stayed in place keeps the selection.
            if (keep && keep->root == root && keep->index == int(k)) current = child;
        }
        top->setExpanded(true);
    }
    if (current) commandTree->setCurrentItem(current);
}

// Sets `selected_` before calling `showPhoneItems` and `showCallActionControls`, because both read
// it. A root node or no node resets the selection and hides the panel.
void RemoteControlTab::showSelectedEntry() {
    if (filling_) return;
    QTreeWidgetItem* item = commandTree->currentItem();
    const int index = item ? item->data(0, kIndexRole).toInt() : -1;
    if (!item || index < 0) {
        selected_.reset();
        commandEntryPanel->hide();
        return;
    }
    const EntryRef e{Root(item->data(0, kRootRole).toInt()), index};
    selected_ = e;
    // `record` may return null. In that case the panel is still shown, with unticked phones and an
    // empty password.
    const ItemRecord* r = record(ctx_.config, e);
    phoneListCaption->setText(qs(listCaption(ctx_.config, e)));
    if (e.root == Root::Commands) passwordLabel->setText(qs(passwordCaption(ctx_.config, e)));
    showPhoneItems();
    showCallActionControls();
    {
        QSignalBlocker block(commandPasswordEdit);
        commandPasswordEdit->setText(r ? fromModel(r->text) : QString());
    }
    passwordLabel->setVisible(e.root == Root::Commands);
    commandPasswordEdit->setVisible(e.root == Root::Commands);
    // An entry the model has no record for (a file written with another catalogue) is shown
    // but cannot be edited.
    phoneCheckList->setEnabled(r != nullptr);
    commandPasswordEdit->setEnabled(r != nullptr);
    commandEntryPanel->show();
}

// Ticks each phone from `phoneAllowed` and rewrites its caption. Signals are blocked so these
// changes do not reach `phoneTickChanged` and write back into the model.
void RemoteControlTab::showPhoneItems() {
    if (!selected_) return;
    const ItemRecord* r = record(ctx_.config, *selected_);
    QSignalBlocker block(phoneCheckList);
    for (int i = 1; i <= kWorkingPhones; ++i) {
        QListWidgetItem* item = phoneCheckList->item(i - 1);
        item->setCheckState(r && phoneAllowed(*r, i) ? Qt::Checked : Qt::Unchecked);
        item->setText(qs(phoneCaption(ctx_.config, *selected_, i)));
    }
}

// Maps the current row to a phone number. For example, row 2 gives phone 3, and row -1 (no current
// row) gives 0.
int RemoteControlTab::focusedPhone() const {
    const int row = phoneCheckList->currentRow();
    return row >= 0 && row < kWorkingPhones ? row + 1 : 0;
}

// Shown only for call-control entries. With no focused phone, both combos are disabled and the
// user choice is hidden. Otherwise, choosing a manual relay hides the user combo, and both combos
// are editable only while that phone is ticked for the entry.
void RemoteControlTab::showCallActionControls() {
    const bool call = selected_ && isCallControl(*selected_);
    callActionRow->setVisible(call);
    if (!call) return;
    const int phone = focusedPhone();
    if (phone == 0) {
        callPhoneLabel->setText(QString::fromUtf8("Тел."));
        callActionCombo->setEnabled(false);
        armingUserCombo->setEnabled(false);
        armingUserLabel->hide();
        armingUserCombo->hide();
        return;
    }
    const ItemRecord* r = record(ctx_.config, *selected_);
    const bool ticked = r && phoneAllowed(*r, phone);
    const bool manual = manualRelay(ctx_.config, phone);
    callPhoneLabel->setText(QStringLiteral("Тел. %1").arg(phone));
    // Index 0 is the manual relay start and index 1 is arming/disarming; `callActionChosen` maps
    // `item == 0` back to manual.
    callActionCombo->setCurrentIndex(manual ? 0 : 1);
    armingUserCombo->setCurrentIndex(armingUser(ctx_.config, phone));
    armingUserLabel->setVisible(!manual);
    armingUserCombo->setVisible(!manual);
    callActionCombo->setEnabled(ticked);
    armingUserCombo->setEnabled(ticked);
}

// Converts the list row to a phone (row 0 is phone 1) and stores the permission. The caption is
// rewritten with signals blocked, because `setText` would emit `itemChanged` again and re-enter
// this handler.
void RemoteControlTab::phoneTickChanged(QListWidgetItem* item) {
    if (!selected_) return;
    ItemRecord* r = record(ctx_.config, *selected_);
    if (!r) return;
    const int phone = phoneCheckList->row(item) + 1;
    setPhoneAllowed(*r, phone, item->checkState() == Qt::Checked);
    {
        QSignalBlocker block(phoneCheckList);
        item->setText(qs(phoneCaption(ctx_.config, *selected_, phone)));
    }
    // Moves focus to the ticked phone so the call-action controls follow it. The explicit refresh
    // below covers the case where the row was already current and no `currentRowChanged` fires.
    if (phoneCheckList->currentRow() != phone - 1) phoneCheckList->setCurrentRow(phone - 1);
    showCallActionControls();
}

void RemoteControlTab::phoneFocused() { showCallActionControls(); }

// Only command entries carry a password. The stored value is the `commandPassword` form of the
// typed text, and the field is rewritten whenever the stored value differs.
void RemoteControlTab::passwordEdited() {
    if (!selected_ || selected_->root != Root::Commands) return;
    ItemRecord* r = record(ctx_.config, *selected_);
    if (!r) return;
    r->text = commandPassword(toModel(commandPasswordEdit->text()));
    if (fromModel(r->text) != commandPasswordEdit->text()) {
        // A pasted "я" cannot be kept by the device: the field shows what is stored.
        QSignalBlocker block(commandPasswordEdit);
        commandPasswordEdit->setText(fromModel(r->text));
    }
}

// Needs a call-control entry and a focused phone. The phone's caption is rebuilt because
// `phoneCaption` reads the config that `setManualRelay` just changed. Re-showing the controls then
// hides or shows the user combo.
void RemoteControlTab::callActionChosen(int item) {
    const int phone = focusedPhone();
    if (!selected_ || !isCallControl(*selected_) || phone == 0) return;
    setManualRelay(ctx_.config, phone, item == 0);
    {
        QSignalBlocker block(phoneCheckList);
        phoneCheckList->item(phone - 1)->setText(qs(phoneCaption(ctx_.config, *selected_, phone)));
    }
    showCallActionControls();
}

// Stores the combo index for the focused phone. Without a focused phone (0), nothing is stored.
void RemoteControlTab::armingUserChosen(int item) {
    const int phone = focusedPhone();
    if (phone == 0) return;
    setArmingUser(ctx_.config, phone, item);
}

// Any edit that is not one of the working-phone edits resolves to the CUSD forwarding number.
std::string& RemoteControlTab::numberField(QLineEdit* edit) {
    for (int i = 0; i < kWorkingPhones; ++i)
        if (workingPhoneEdits[std::size_t(i)] == edit) return ctx_.config.remotePhones[std::size_t(i)];
    return ctx_.config.cusdForwardNumber;
}

// When `storePhoneNumber` refuses non-empty text, the field is cleared with signals blocked, so
// the clear does not re-enter this handler.
void RemoteControlTab::numberEdited(QLineEdit* edit) {
    if (filling_) return;
    ctx_.typing = 0;
    if (!storePhoneNumber(numberField(edit), toModel(edit->text()), kPhoneLimit) &&
        !edit->text().isEmpty()) {
        QSignalBlocker block(edit);
        edit->clear();
    }
}

// Stores the number once more, then notifies the listener.
void RemoteControlTab::numberLeft(QLineEdit* edit) {
    numberEdited(edit);
    if (onNumberFieldLeft) onNumberFieldLeft();
}

// Uses the box's `"Tag"` property as the flag number passed to `general::setGsmFlag`.
void RemoteControlTab::forwardingBoxClicked(QCheckBox* box) {
    general::setGsmFlag(ctx_.config, box->property("Tag").toInt(), box->isChecked());
}

// Only line edits reach the key handling; the filter is installed on the working-phone and CUSD
// edits. Focus loss is not consumed, so the edit still gets its own focus-out handling.
bool RemoteControlTab::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusOut) {
        numberLeft(edit);
    } else if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Navigation and editing keys without text (arrows, Delete, Tab) pass.
        const bool backspace = key->key() == Qt::Key_Backspace;
        // Tab and Backtab pass even though they carry text. Backspace is checked first, so it is
        // vetted even when its text is empty.
        if (!backspace && (text.isEmpty() || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab))
            return QWidget::eventFilter(watched, event);
        // Backspace is passed as code 8; any other key passes the first character of its text.
        const char32_t typed = backspace ? 8 : text.at(0).unicode();
        const KeyResult r = phoneKey(typed, toModel(edit->text()));
        // `setText` is not blocked here, so `textChanged` runs `numberEdited` and the replaced
        // text reaches the model at once.
        if (r.replaceText) edit->setText(fromModel(r.text));
        return !r.accept;  // a refused key is swallowed
    }
    return QWidget::eventFilter(watched, event);
}
