/*
 * A modal dialog that edits one destination record in place. The constructor builds the widgets
 * and connects each one to a handler that writes straight into the record record_ points to.
 * prepare must be called before the dialog is shown: it sets record_ and the caller's dialog flag
 * and fills the widgets from the record. preparing_ holds back the name handler while prepare sets
 * the text, and typing_ is the state shared with the wait box's ComboTyping. Add and Cancel only
 * close the dialog, and the record keeps the changes either way.
 */
#include "gui/editor/destination_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/editor/destinations.h"
#include "gui/editor/combo_typing.h"
#include "gui/editor/editor_context.h"
#include "gui/editor/widgets.h"

using namespace orl;

DestinationDialog::DestinationDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("destinationDialog"));
    setWindowTitle(QString::fromUtf8("Настройки адресата"));
    setModal(true);

    nameEdit = new QLineEdit(this);
    nameEdit->setObjectName(QStringLiteral("nameEdit"));
    nameEdit->setMaxLength(dest::kNameMaxLength);
    emsBox = new QCheckBox(QString::fromUtf8("Телефоны поддерживают EMS соообщения"), this);
    emsBox->setObjectName(QStringLiteral("emsBox"));
    // The "Tag" property is the flag bit that setFlag uses: bit 2 is 0x04 and bit 7 is 0x80, the
    // same masks prepare reads.
    emsBox->setProperty("Tag", 7);
    backToFirstPhoneBox = new QCheckBox(
        QString::fromUtf8("При новом событии возврат к доставке по первому телефону адресата"), this);
    backToFirstPhoneBox->setObjectName(QStringLiteral("backToFirstPhoneBox"));
    backToFirstPhoneBox->setProperty("Tag", 2);
    deliveryModeBox = new QComboBox(this);
    deliveryModeBox->setObjectName(QStringLiteral("deliveryModeBox"));
    for (const auto& s : dest::deliveryModeCaptions()) deliveryModeBox->addItem(qs(s));
    confirmWaitBox = new QComboBox(this);
    confirmWaitBox->setObjectName(QStringLiteral("confirmWaitBox"));
    confirmWaitBox->setEditable(true);
    // Without a completer, typed digits are not completed to one of the listed values.
    confirmWaitBox->setCompleter(nullptr);
    confirmWaitBox->addItems({QStringLiteral("30"), QStringLiteral("60"), QStringLiteral("120"),
                         QStringLiteral("180")});
    confirmWaitLabel = new QLabel(QString::fromUtf8("Время ожидания  подтверждения:"), this);
    confirmWaitLabel->setObjectName(QStringLiteral("confirmWaitLabel"));
    deliveryLimitBox = new QComboBox(this);
    deliveryLimitBox->setObjectName(QStringLiteral("deliveryLimitBox"));
    for (const auto& s : dest::deliveryLimitCaptions()) deliveryLimitBox->addItem(qs(s));
    hideDialogBox = new QCheckBox(QString::fromUtf8("больше не показывать окно настроек адресата"), this);
    hideDialogBox->setObjectName(QStringLiteral("hideDialogBox"));
    addButton = new QPushButton(QString::fromUtf8("Добавить"), this);
    addButton->setObjectName(QStringLiteral("addButton"));
    addButton->setDefault(true);
    cancelButton = new QPushButton(QString::fromUtf8("Отмена"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));

    auto* layout = new QVBoxLayout(this);
    auto* nameRow = new QFormLayout;
    nameRow->addRow(QString::fromUtf8("Название адресата:"), nameEdit);
    layout->addLayout(nameRow);
    layout->addWidget(new QLabel(QString::fromUtf8("Общие параметры адресата:"), this));
    layout->addWidget(emsBox);
    layout->addWidget(backToFirstPhoneBox);
    // The wait row keeps its room while hidden, so that nothing below or beside it moves. (A
    // form layout would drop the hidden row.)
    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QString::fromUtf8("Режим доставки SMS"), this), 0, 0);
    form->addWidget(deliveryModeBox, 0, 1);
    form->addWidget(confirmWaitLabel, 1, 0);
    form->addWidget(confirmWaitBox, 1, 1);
    form->addWidget(new QLabel(QString::fromUtf8("Ограничение времени доставки сообщений:"), this), 2, 0);
    form->addWidget(deliveryLimitBox, 2, 1);
    form->setColumnStretch(1, 1);
    keepRoomWhenHidden({confirmWaitLabel, confirmWaitBox});
    layout->addLayout(form);
    layout->addWidget(hideDialogBox);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(addButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);

    connect(nameEdit, &QLineEdit::textChanged, this, [this] { storeName(); });
    // clicked is sent only for the user's clicks, not for setChecked in prepare, so filling the
    // dialog writes no flags.
    for (QCheckBox* b : {backToFirstPhoneBox, emsBox})
        connect(b, &QCheckBox::clicked, this, [this, b] { setFlag(b); });
    connect(deliveryModeBox, &QComboBox::activated, this, [this] { chooseDeliveryMode(); });
    // Only the digits 0 to 9 pass. Enter applies the typed value, and leaving the box shows the
    // stored value again. Because typingValue is null, typing_ becomes 1.
    new ComboTyping(confirmWaitBox, typing_,
                    {[](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); },
                     [this] { applyConfirmWait(); }, [this] { showConfirmWait(); }, nullptr});
    // Picking a listed value ends any typing and applies that value as if it had been typed.
    connect(confirmWaitBox, &QComboBox::activated, this, [this] { typing_ = 0; applyConfirmWait(); });
    connect(deliveryLimitBox, &QComboBox::activated, this, [this] { chooseDeliveryLimit(); });
    connect(hideDialogBox, &QCheckBox::clicked, this, [this] { storeDialogChoice(); });
    connect(addButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void DestinationDialog::prepare(Destination& record, bool& dialogFlag) {
    // textChanged from the setText below would otherwise reach storeName, which skips its write
    // while this flag is set.
    preparing_ = true;
    record_ = &record;
    dialogFlag_ = &dialogFlag;
    typing_ = 0;
    nameEdit->setText(fromModel(record.name));
    backToFirstPhoneBox->setChecked(record.flags & 0x04);
    const int limitEntry = dest::deliveryLimitEntry(record.deliveryLimit);
    // The stored limit is rewritten to the code of the entry shown, so the record and the box
    // agree before the user touches the box.
    record.deliveryLimit = dest::deliveryLimitCode(limitEntry);
    deliveryLimitBox->setCurrentIndex(limitEntry);
    hideDialogBox->setChecked(false);
    const int mode = dest::deliveryModeEntry(record.flags);
    deliveryModeBox->setCurrentIndex(mode);
    // The wait row shows only for mode entry 1; while hidden it keeps its room in the grid.
    confirmWaitLabel->setVisible(mode == 1);
    confirmWaitBox->setVisible(mode == 1);
    emsBox->setChecked(record.flags & 0x80);
    confirmWaitBox->setEditText(qs(dest::confirmWaitText(record.confirmWait)));
    // The dialog opens with the cursor in the name field.
    nameEdit->setFocus();
    preparing_ = false;
}

void DestinationDialog::storeName() {
    if (record_ && !preparing_) record_->name = toModel(nameEdit->text());
}

void DestinationDialog::setFlag(QCheckBox* box) {
    if (!record_) return;
    // Example: emsBox has Tag 7, so a check ORs 0x80 into the flags and an uncheck clears it.
    const int bit = 1 << box->property("Tag").toInt();
    if (box->isChecked()) record_->flags |= bit;
    else record_->flags &= ~bit;
}

void DestinationDialog::chooseDeliveryMode() {
    if (!record_) return;
    const int entry = deliveryModeBox->currentIndex();
    dest::setDeliveryMode(record_->flags, entry);
    confirmWaitLabel->setVisible(entry == 1);
    confirmWaitBox->setVisible(entry == 1);
    // The box is refilled from the stored wait, which replaces any typed digits that were not
    // applied.
    confirmWaitBox->setEditText(qs(dest::confirmWaitText(record_->confirmWait)));
}

void DestinationDialog::applyConfirmWait() {
    typing_ = 0;
    if (!record_) return;
    // The typed text and the current value both go to applyConfirmWaitText. The box is then
    // refilled from the stored result, so it shows what was kept.
    record_->confirmWait = dest::applyConfirmWaitText(toModel(confirmWaitBox->currentText()),
                                                      record_->confirmWait);
    confirmWaitBox->setEditText(qs(dest::confirmWaitText(record_->confirmWait)));
}

void DestinationDialog::showConfirmWait() {
    // Typing ends before the stored text comes back, so the next key starts typing afresh.
    typing_ = 0;
    if (record_) confirmWaitBox->setEditText(qs(dest::confirmWaitText(record_->confirmWait)));
}

void DestinationDialog::chooseDeliveryLimit() {
    // The entry index is turned into the stored limit code, the reverse of prepare's
    // deliveryLimitEntry.
    if (record_) record_->deliveryLimit = dest::deliveryLimitCode(deliveryLimitBox->currentIndex());
}

void DestinationDialog::storeDialogChoice() {
    // Only a checked box writes, and it writes false; unchecking it again leaves the caller's flag
    // as it is.
    if (hideDialogBox->isChecked() && dialogFlag_) *dialogFlag_ = false;
}
