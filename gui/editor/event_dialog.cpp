/*
 * Builds the non-modal event parameters dialog, which stays on top, and keeps it in step with one
 * event of the model. openEvent picks the event and calls refill, which fills every control from
 * dialogContent while filling_ is set. Each control's handler passes through editable(), calls the
 * matching events setter with the model and ctx_.marks, and emits eventEdited only when that
 * setter returns true. Closing or hiding the dialog sets event_ to -1. That makes shown() false,
 * so the handlers and SMS buttons do nothing until the next openEvent.
 */
#include "gui/editor/event_dialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QVBoxLayout>

#include "core/editor/events.h"
#include "gui/app/device_lock.h"
#include "gui/editor/widgets.h"

using namespace orl;
using namespace orl::events;

namespace {

QComboBox* pickList(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// The validator accepts from zero up to `digits` decimal digits. For digits 3 the pattern is
// [0-9]{0,3}, so an empty field passes too.
QLineEdit* digitsEdit(QWidget* parent, const char* name, int digits) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(digits);
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(digits)), edit));
    edit->setMaximumWidth(60);
    return edit;
}

void fillItems(QComboBox* box, const std::vector<std::string>& items, int current) {
    box->clear();
    for (const auto& s : items) box->addItem(qs(s));
    // The current entry is set after the new items are added, because clear() empties the box.
    box->setCurrentIndex(current);
}

}  // namespace

EventDialog::EventDialog(EditorContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("eventDialog"));
    setWindowTitle(QString::fromUtf8("Параметры события: "));
    setModal(false);
    // The dialog stays on top while it is non-modal, so the events table behind it can still be
    // used to switch events.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint |
                   Qt::WindowTitleHint);

    restoreCombo = pickList(this, "restoreCombo");
    restoreCombo->addItems({QString::fromUtf8("Есть"), QString::fromUtf8("Нет")});
    codeEdit = digitsEdit(this, "codeEdit", 3);
    groupEdit = digitsEdit(this, "groupEdit", 2);
    zoneEdit = digitsEdit(this, "zoneEdit", 3);

    voiceNewCombo = pickList(this, "voiceNewCombo");
    voiceRestoreCombo = pickList(this, "voiceRestoreCombo");
    for (QComboBox* box : {voiceNewCombo, voiceRestoreCombo})
        for (const auto& s : voiceItems()) box->addItem(qs(s));

    smsNewCombo = new ContentsLengthBox(this, 28);
    smsNewCombo->setObjectName(QStringLiteral("smsNewCombo"));
    smsRestoreCombo = new ContentsLengthBox(this, 28);
    smsRestoreCombo->setObjectName(QStringLiteral("smsRestoreCombo"));

    destinationList = new QListWidget(this);
    destinationList->setObjectName(QStringLiteral("destinationList"));

    editSmsNewButton = new QPushButton(QString::fromUtf8("Изменить Sms сообщение"), this);
    editSmsNewButton->setObjectName(QStringLiteral("editSmsNewButton"));
    editSmsRestoreButton = new QPushButton(QString::fromUtf8("Изменить Sms сообщения"), this);
    editSmsRestoreButton->setObjectName(QStringLiteral("editSmsRestoreButton"));
    setSmsEditorAvailable(false);

    // Left: the numbers and the restore; middle: voice and SMS; right: the destinations.
    auto* numbers = new QFormLayout;
    numbers->addRow(QString::fromUtf8("Восстановление:"), restoreCombo);
    numbers->addRow(QString::fromUtf8("Код события:"), codeEdit);
    numbers->addRow(QString::fromUtf8("Раздел:"), groupEdit);
    numbers->addRow(QString::fromUtf8("Зона:"), zoneEdit);

    auto* voice = new QGroupBox(QString::fromUtf8("Голосовые сообщения:"), this);
    voice->setObjectName(QStringLiteral("voiceGroup"));
    auto* voiceForm = new QFormLayout(voice);
    voiceForm->addRow(QString::fromUtf8("Новое событие:"), voiceNewCombo);
    voiceForm->addRow(QString::fromUtf8("Восстановление:"), voiceRestoreCombo);

    auto* sms = new QGroupBox(QString::fromUtf8("SMS сообщения:"), this);
    sms->setObjectName(QStringLiteral("smsGroup"));
    auto* smsGrid = new QGridLayout(sms);
    smsGrid->addWidget(new QLabel(QString::fromUtf8("Новое событие:"), sms), 0, 0);
    smsGrid->addWidget(smsNewCombo, 0, 1);
    smsGrid->addWidget(editSmsNewButton, 1, 1, Qt::AlignRight);
    smsGrid->addWidget(new QLabel(QString::fromUtf8("Восстановление:"), sms), 2, 0);
    smsGrid->addWidget(smsRestoreCombo, 2, 1);
    smsGrid->addWidget(editSmsRestoreButton, 3, 1, Qt::AlignRight);

    auto* left = new QVBoxLayout;
    left->addLayout(numbers);
    left->addWidget(voice);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QString::fromUtf8("Адресаты"), this));
    right->addWidget(destinationList);
    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(sms);

    // textEdited fires only for the user's typing, not for the setText calls in refill.
    for (QLineEdit* e : {codeEdit, groupEdit, zoneEdit})
        connect(e, &QLineEdit::textEdited, this, [this, e] { numberEdited(e); });
    // activated fires only on the user's choice, so setCurrentIndex in refill never reaches these
    // handlers.
    connect(restoreCombo, &QComboBox::activated, this, [this] { restoreChosen(); });
    for (QComboBox* box : {voiceNewCombo, voiceRestoreCombo})
        connect(box, &QComboBox::activated, this, [this, box] { voiceChosen(box); });
    for (QComboBox* box : {smsNewCombo, smsRestoreCombo})
        connect(box, &QComboBox::activated, this, [this, box] { smsChosen(box); });
    // itemChanged also fires while refill creates and ticks items. destinationClicked therefore
    // depends on editable() and its filling_ test.
    connect(destinationList, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { destinationClicked(item); });
    connect(editSmsNewButton, &QPushButton::clicked, this, [this] {
        // The SMS string number is read from the model at click time, so it reflects edits made
        // since the last refill.
        if (shown()) emit smsEditRequested(ctx_.config.events[event_].smsTextA());
    });
    connect(editSmsRestoreButton, &QPushButton::clicked, this, [this] {
        if (shown()) emit smsEditRequested(ctx_.config.events[event_].smsTextB());
    });
}

void EventDialog::setSmsEditorAvailable(bool on) {
    editSmsNewButton->setEnabled(on);
    editSmsRestoreButton->setEnabled(on);
}

void EventDialog::openEvent(int event) {
    // An index outside the table leaves the dialog and its current event unchanged.
    if (event < 0 || event >= static_cast<int>(ctx_.config.events.size())) return;
    event_ = event;
    refill();
    // The dialog is centred only when it is first shown. A dialog that is already open keeps its
    // place and is only refilled and raised.
    if (!isVisible()) {
        adjustSize();
        if (QScreen* screen = this->screen()) {
            const QRect area = screen->availableGeometry();
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
        show();
    }
    raise();
}

bool EventDialog::shown() const {
    // The index is checked against the current table size. An event index the model no longer has
    // therefore counts as not shown.
    return event_ >= 0 && event_ < static_cast<int>(ctx_.config.events.size());
}

void EventDialog::refill() {
    if (!shown()) return;
    // Filling only reads the model; the handlers below run for the user's own changes only.
    filling_ = true;
    const DialogContent d = dialogContent(ctx_.config, event_);
    setWindowTitle(qs(d.caption));
    codeEdit->setText(qs(d.code));
    groupEdit->setText(qs(d.group));
    zoneEdit->setText(qs(d.zone));
    restoreCombo->setCurrentIndex(d.restoreItem);
    voiceRestoreCombo->setCurrentIndex(d.voiceRestoreItem);
    voiceNewCombo->setCurrentIndex(d.voiceNewItem);
    destinationList->clear();
    for (std::size_t i = 0; i < d.destinationNames.size(); ++i) {
        auto* item = new QListWidgetItem(qs(d.destinationNames[i]), destinationList);
        // A mask has eight places: a ninth destination cannot be ticked.
        if (i < static_cast<std::size_t>(kMaxDestinations)) {
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(d.destinationTicked[i] ? Qt::Checked : Qt::Unchecked);
        } else {
            // A row beyond the mask gets no flags, so it appears disabled and can be neither
            // selected nor ticked. No check state is set on it, so it shows no box.
            item->setFlags(Qt::NoItemFlags);
        }
    }
    fillItems(smsNewCombo, d.smsNewItems, d.smsNewItem);
    fillItems(smsRestoreCombo, d.smsRestoreItems, d.smsRestoreItem);
    filling_ = false;
}

bool EventDialog::editable() {
    // filling_ stops the echoes of refill, and !shown() stops changes once the dialog has closed.
    if (filling_ || !shown()) return false;
    // While a device operation holds the line the model stays as it is: the controls show the
    // model again.
    if (ctx_.deviceLock && ctx_.deviceLock->deviceBusy()) {
        // refill runs with filling_ set. The signals it raises come back into editable() and stop
        // at the first test instead of recursing.
        refill();
        return false;
    }
    return true;
}

void EventDialog::edited() { emit eventEdited(event_); }

void EventDialog::numberEdited(QLineEdit* edit) {
    if (!editable()) return;
    // The three edits share one handler. Any edit other than codeEdit or groupEdit is taken as the
    // zone.
    const NumberField field = edit == codeEdit    ? NumberField::Code
                              : edit == groupEdit ? NumberField::Group
                                                  : NumberField::Zone;
    // The text is passed as the user left it, possibly empty. Only a true result from setNumber
    // emits eventEdited.
    if (setNumber(ctx_.config, ctx_.marks, event_, field, edit->text().toStdString())) edited();
}

void EventDialog::restoreChosen() {
    if (editable() && setRestoreItem(ctx_.config, ctx_.marks, event_, restoreCombo->currentIndex()))
        edited();
}

void EventDialog::voiceChosen(QComboBox* box) {
    // The comparison selects the restore message (true) or the new-event message (false), and the
    // list position is passed as the item.
    if (editable() && setVoiceItem(ctx_.config, ctx_.marks, event_, box == voiceRestoreCombo,
                                   box->currentIndex()))
        edited();
}

void EventDialog::smsChosen(QComboBox* box) {
    if (editable() && setSmsItem(ctx_.config, ctx_.marks, event_, box == smsRestoreCombo,
                                 box->currentIndex()))
        edited();
}

void EventDialog::destinationClicked(QListWidgetItem* item) {
    if (!editable()) return;
    // The list row number is passed as the destination position.
    const int dest = destinationList->row(item);
    if (setDestination(ctx_.config, ctx_.marks, event_, dest, item->checkState() == Qt::Checked)) {
        // Only a destination change sets reportsStale; the other setters report through
        // eventEdited alone.
        ctx_.eventViews.reportsStale = true;
        edited();
    }
}

void EventDialog::closeEvent(QCloseEvent* e) {
    // Forgetting the event makes shown() false, so late signals and SMS clicks do nothing. It also
    // stops EventsTab::selectionChanged from following the table while event() is -1.
    event_ = -1;
    QDialog::closeEvent(e);
}

void EventDialog::hideEvent(QHideEvent* e) {
    // Hiding without closing needs the same reset so that the hidden dialog edits nothing.
    event_ = -1;
    QDialog::hideEvent(e);
}
