/*
 * Builds and runs the modal dialog that edits a destination record before it is added. Prepare
 * must run before the dialog is shown: it stores pointers to the record and to the caller's dialog
 * flag, fills the controls from the record and brings the delivery limit into line with the list.
 * The handlers then write each change straight into that record, and Button1 accepts while Button2
 * rejects, so the caller uses the dialog's result to decide whether to keep the record. The
 * confirmation wait controls are visible only for delivery mode entry 1, and the wait box keeps
 * its typing state in typing_.
 */
#include "gui/editor/destparam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/editor/destinations.h"
#include "gui/editor/combo_typing.h"
#include "gui/editor/editor_context.h"

using namespace orl;

TForm5::TForm5(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TForm5"));
    setWindowTitle(QString::fromUtf8("Настройки адресата"));
    setModal(true);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(dest::kNameMaxLength);
    CheckBox2 = new QCheckBox(QString::fromUtf8("Телефоны поддерживают EMS соообщения"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    // The Tag property holds a bit position that CheckBox1Click turns into a mask: Tag 7 gives 1
    // << 7 = 0x80, the same bit Prepare reads for this box.
    CheckBox2->setProperty("Tag", 7);
    CheckBox1 = new QCheckBox(
        QString::fromUtf8("При новом событии возврат к доставке по первому телефону адресата"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // Tag 2 gives 1 << 2 = 0x04, which matches the test in Prepare.
    CheckBox1->setProperty("Tag", 2);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    for (const auto& s : dest::deliveryModeCaptions()) ComboBox1->addItem(qs(s));
    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setEditable(true);
    // With no completer, typed digits are not completed from the list entries.
    ComboBox2->setCompleter(nullptr);
    ComboBox2->addItems({QStringLiteral("30"), QStringLiteral("60"), QStringLiteral("120"),
                         QStringLiteral("180")});
    Label5 = new QLabel(QString::fromUtf8("Время ожидания  подтверждения:"), this);
    Label5->setObjectName(QStringLiteral("Label5"));
    ComboBox31 = new QComboBox(this);
    ComboBox31->setObjectName(QStringLiteral("ComboBox31"));
    for (const auto& s : dest::deliveryLimitCaptions()) ComboBox31->addItem(qs(s));
    CheckBox3 = new QCheckBox(QString::fromUtf8("больше не показывать окно настроек адресата"), this);
    CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
    Button1 = new QPushButton(QString::fromUtf8("Добавить"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(QString::fromUtf8("Отмена"), this);
    Button2->setObjectName(QStringLiteral("Button2"));

    auto* layout = new QVBoxLayout(this);
    auto* nameRow = new QFormLayout;
    nameRow->addRow(QString::fromUtf8("Название адресата:"), Edit1);
    layout->addLayout(nameRow);
    layout->addWidget(new QLabel(QString::fromUtf8("Общие параметры адресата:"), this));
    layout->addWidget(CheckBox2);
    layout->addWidget(CheckBox1);
    auto* form = new QFormLayout;
    form->addRow(QString::fromUtf8("Режим доставки SMS"), ComboBox1);
    form->addRow(Label5, ComboBox2);
    form->addRow(QString::fromUtf8("Ограничение времени доставки сообщений:"), ComboBox31);
    layout->addLayout(form);
    layout->addWidget(CheckBox3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    layout->addLayout(buttons);

    connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    for (QCheckBox* b : {CheckBox1, CheckBox2})
        connect(b, &QCheckBox::clicked, this, [this, b] { CheckBox1Click(b); });
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    // The filter lets only the digits 0 to 9 through, and the callbacks run ComboBox2Apply and
    // ComboBox2Exit. The typing state passed here is this dialog's own typing_, not the context's
    // shared one.
    new ComboTyping(ComboBox2, typing_,
                    {[](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); },
                     [this] { ComboBox2Apply(); }, [this] { ComboBox2Exit(); }, nullptr});
    // Picking a list entry resets typing_ first and then applies the entry's text as a whole.
    connect(ComboBox2, &QComboBox::activated, this, [this] { typing_ = 0; ComboBox2Apply(); });
    connect(ComboBox31, &QComboBox::activated, this, [this] { ComboBox31Change(); });
    connect(CheckBox3, &QCheckBox::clicked, this, [this] { CheckBox3Click(); });
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm5::Prepare(Destination& record, bool& dialogFlag) {
    // setText below raises textChanged, and this flag keeps Edit1Change from writing the loaded
    // name back into the record. setChecked and setCurrentIndex raise neither clicked nor
    // activated, so the other handlers need no such guard.
    preparing_ = true;
    record_ = &record;
    dialogFlag_ = &dialogFlag;
    typing_ = 0;
    Edit1->setText(fromModel(record.name));
    CheckBox1->setChecked(record.flags & 0x04);
    // The stored limit is mapped to an entry and back to a code. After this, the record holds the
    // code of the entry that the box shows.
    const int limitEntry = dest::deliveryLimitEntry(record.deliveryLimit);
    record.deliveryLimit = dest::deliveryLimitCode(limitEntry);
    ComboBox31->setCurrentIndex(limitEntry);
    // The "do not show again" box always starts cleared; CheckBox3Click can only clear the
    // caller's flag.
    CheckBox3->setChecked(false);
    const int mode = dest::deliveryModeEntry(record.flags);
    ComboBox1->setCurrentIndex(mode);
    // ComboBox1Change applies the same rule about entry 1 when the mode changes.
    Label5->setVisible(mode == 1);
    ComboBox2->setVisible(mode == 1);
    CheckBox2->setChecked(record.flags & 0x80);
    ComboBox2->setEditText(qs(dest::confirmWaitText(record.confirmWait)));
    Edit1->setFocus();
    preparing_ = false;
}

void TForm5::Edit1Change() {
    if (record_ && !preparing_) record_->name = toModel(Edit1->text());
}

void TForm5::CheckBox1Click(QCheckBox* box) {
    if (!record_) return;
    const int bit = 1 << box->property("Tag").toInt();
    // Only this one bit of flags changes; all the other bits keep their values.
    if (box->isChecked()) record_->flags |= bit;
    else record_->flags &= ~bit;
}

void TForm5::ComboBox1Change() {
    if (!record_) return;
    const int entry = ComboBox1->currentIndex();
    dest::setDeliveryMode(record_->flags, entry);
    Label5->setVisible(entry == 1);
    ComboBox2->setVisible(entry == 1);
    // Changing the mode shows the record's stored wait again and drops any half-typed text.
    ComboBox2->setEditText(qs(dest::confirmWaitText(record_->confirmWait)));
}

void TForm5::ComboBox2Apply() {
    typing_ = 0;
    if (!record_) return;
    // The typed text is applied against the old value. The box is then refilled from the record,
    // so it shows what was stored rather than what was typed.
    record_->confirmWait = dest::applyConfirmWaitText(toModel(ComboBox2->currentText()),
                                                      record_->confirmWait);
    ComboBox2->setEditText(qs(dest::confirmWaitText(record_->confirmWait)));
}

void TForm5::ComboBox2Exit() {
    typing_ = 0;
    if (record_) ComboBox2->setEditText(qs(dest::confirmWaitText(record_->confirmWait)));
}

void TForm5::ComboBox31Change() {
    // The list position is converted to a code; the position itself is never stored.
    if (record_) record_->deliveryLimit = dest::deliveryLimitCode(ComboBox31->currentIndex());
}

void TForm5::CheckBox3Click() {
    // Only ticking the box has an effect. Unticking it does not set the flag back, so once cleared
    // the flag stays cleared.
    if (CheckBox3->isChecked() && dialogFlag_) *dialogFlag_ = false;
}
