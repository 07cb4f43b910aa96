/*
 * Runs a separate, always-on-top window that edits the SMS templates of three sections,
 * substrings, head and strings, shown as one flat list with a bold header row per section.
 * headerRows_ holds each header's row, so a row number and an Entry (section and index, 0 meaning
 * the header) convert both ways through rowOf and entryOfRow. Selecting a row loads its template
 * into templateEdit and shows the new-event and restore renderings with their length counters.
 * Edits, additions and deletions write into ctx_.config at once and are refused while locked(),
 * and fill rebuilds the whole list and brings current_ back into view.
 */
#include "gui/sms/sms_editor.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/sms/template.h"
#include "gui/app/device_lock.h"

using namespace orl;
using namespace orl::smsedit;

namespace {

// The order of the sections in the list; entryOfRow relies on header rows growing in this order.
constexpr Section kSections[] = {Section::Substrings, Section::Head, Section::Strings};
// Paints the notes and counters of texts that cannot be programmed or do not fit one SMS.
const QColor kErrorColour(0xC0, 0x00, 0x00);

// How far below the list's top the current row is scrolled.
constexpr int kCurrentRowOffset = 140;

// Shows "used:limit" from LengthCounter; "0:160" stands until the first rendering.
QLabel* counterLabel(QWidget* parent, const char* name) {
    auto* l = new QLabel(QStringLiteral("0:160"), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setMinimumWidth(56);
    return l;
}

QPushButton* button(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// "n:70" over 70 or "n:160" over 160: the message does not fit one SMS.
bool overLimit(const std::string& counter) {
    // A counter without a colon never counts as over its limit; for example "75:70" is over and
    // "150:160" is not.
    const auto colon = counter.find(':');
    if (colon == std::string::npos) return false;
    return std::stoul(counter.substr(0, colon)) > std::stoul(counter.substr(colon + 1));
}

}  // namespace

// A top-level window that stays on top; the parent is used only to centre it on first showing.
SmsEditorWindow::SmsEditorWindow(EditorContext& ctx, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), ctx_(ctx) {
    setObjectName(QStringLiteral("smsEditorWindow"));
    setWindowTitle(QStringLiteral("Sms"));

    smsList = new QTreeWidget(this);
    smsList->setObjectName(QStringLiteral("smsList"));
    smsList->setColumnCount(3);
    smsList->setHeaderLabels({QString::fromUtf8("Строки"), QString::fromUtf8("Новое событие"),
                              QString::fromUtf8("Восстановление")});
    smsList->setRootIsDecorated(false);
    smsList->setUniformRowHeights(true);
    smsList->setSelectionBehavior(QAbstractItemView::SelectRows);
    smsList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    smsList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    smsList->header()->resizeSection(0, 220);
    smsList->header()->resizeSection(1, 220);
    smsList->header()->setStretchLastSection(true);

    templateEdit = new QLineEdit(this);
    templateEdit->setObjectName(QStringLiteral("templateEdit"));
    templateEdit->setMaxLength(255);  // a model string never holds more
    newEventTextEdit = new QLineEdit(this);
    newEventTextEdit->setObjectName(QStringLiteral("newEventTextEdit"));
    // The two rendered texts are shown for reading only.
    newEventTextEdit->setEnabled(false);
    restoreTextEdit = new QLineEdit(this);
    restoreTextEdit->setObjectName(QStringLiteral("restoreTextEdit"));
    restoreTextEdit->setEnabled(false);
    newEventCounterLabel = counterLabel(this, "newEventCounterLabel");
    restoreCounterLabel = counterLabel(this, "restoreCounterLabel");
    notProgrammableLabel = new QLabel(this);
    notProgrammableLabel->setObjectName(QStringLiteral("notProgrammableLabel"));
    QPalette red = notProgrammableLabel->palette();
    red.setColor(QPalette::WindowText, kErrorColour);
    notProgrammableLabel->setPalette(red);

    addSmsButton = button(this, "addSmsButton", "Добавить Sms");
    addSubstringButton = button(this, "addSubstringButton", "Добавить подстроку");
    deleteRowButton = button(this, "deleteRowButton", "Удалить строку");
    refreshButton = button(this, "refreshButton", "Обновить");
    deleteRowButton->setEnabled(false);

    auto* edits = new QGridLayout;
    edits->addWidget(new QLabel(QString::fromUtf8("Строка:"), this), 0, 0);
    edits->addWidget(templateEdit, 0, 1, 1, 2);
    edits->addWidget(new QLabel(QString::fromUtf8("Новое событие:"), this), 1, 0);
    edits->addWidget(newEventTextEdit, 1, 1);
    edits->addWidget(newEventCounterLabel, 1, 2);
    edits->addWidget(new QLabel(QString::fromUtf8("Восстановление:"), this), 2, 0);
    edits->addWidget(restoreTextEdit, 2, 1);
    edits->addWidget(restoreCounterLabel, 2, 2);
    edits->addWidget(notProgrammableLabel, 3, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {addSmsButton, addSubstringButton, deleteRowButton, refreshButton})
        buttons->addWidget(b);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(smsList, 1);
    layout->addLayout(edits);
    layout->addLayout(buttons);
    resize(768, 479);

    connect(smsList, &QTreeWidget::currentItemChanged, this, [this] { rowSelected(); });
    // Every programmatic setText on templateEdit is wrapped in a QSignalBlocker, so only user
    // typing reaches templateEdited.
    connect(templateEdit, &QLineEdit::textChanged, this, [this] { templateEdited(); });
    connect(addSmsButton, &QPushButton::clicked, this, [this] { addSms(); });
    connect(addSubstringButton, &QPushButton::clicked, this, [this] { addSubstring(); });
    connect(deleteRowButton, &QPushButton::clicked, this, [this] { deleteRow(); });
    connect(refreshButton, &QPushButton::clicked, this, [this] { fill(); });
}

bool SmsEditorWindow::locked() const {
    // Locked either by setEditingLocked or while the device is busy; a missing device lock counts
    // as not busy.
    return locked_ || (ctx_.deviceLock && ctx_.deviceLock->deviceBusy());
}

void SmsEditorWindow::openOn(Section section, int index) {
    current_ = {section, index};
    openFromMenu();
}

void SmsEditorWindow::openFromMenu() {
    // Each opening refills the list from the model; the window is centred on the main window only
    // when it becomes visible, so a window already open keeps its place.
    fill();
    if (parentWidget() && !isVisible()) {
        // Centred on the main window.
        const QRect owner = parentWidget()->window()->geometry();
        move(owner.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
    activateWindow();
}

void SmsEditorWindow::openOnEventString(int smsIndex) { openOn(Section::Strings, smsIndex); }
void SmsEditorWindow::openOnRestoreString(int smsIndex) { openOn(Section::Strings, smsIndex); }

void SmsEditorWindow::fill() {
    // filling_ stops rowSelected from acting on the items cleared and added here, and updates are
    // held off until the list is complete.
    filling_ = true;
    const auto& c = ctx_.config;
    smsList->setUpdatesEnabled(false);
    smsList->clear();
    QFont bold = smsList->font();
    bold.setBold(true);
    int row = 0;
    for (Section s : kSections) {
        auto* header = new QTreeWidgetItem(smsList, {QString::fromUtf8(headerCaption(s))});
        for (int col = 0; col < 3; ++col) header->setFont(col, bold);
        // Each header row is recorded before its entries, which follow it as rows header + 1 to
        // header + count; with two substrings, the substring header is row 0, its entries rows 1
        // and 2, and the head header row 3.
        headerRows_[std::size_t(s)] = row++;
        for (int k = 1; k <= entryCount(c, s); ++k, ++row)
            showRow(new QTreeWidgetItem(smsList), {s, k});
    }
    // A current entry that no longer exists falls back to its section's last one.
    const int count = entryCount(c, current_.section);
    // An index past the section's end, after a deletion for example, becomes its last entry; an
    // empty section gives 0, the header.
    if (current_.index > count) current_.index = count;
    smsList->setUpdatesEnabled(true);
    filling_ = false;

    // Index 0 selects nothing and clears the edits below.
    if (QTreeWidgetItem* item = current_.index != 0 ? rowOf(current_) : nullptr) {
        smsList->setCurrentItem(item);
        const QRect r = smsList->visualItemRect(item);
        QScrollBar* bar = smsList->verticalScrollBar();
        // Per-pixel scrolling makes the bar's value pixels, so the current row ends up
        // kCurrentRowOffset pixels below the list's top.
        bar->setValue(bar->value() + r.top() - kCurrentRowOffset);
    } else {
        smsList->setCurrentItem(nullptr);
        QSignalBlocker block(templateEdit);
        templateEdit->clear();
        newEventTextEdit->clear();
        restoreTextEdit->clear();
        notProgrammableLabel->clear();
    }
    updateButtons();
}

QTreeWidgetItem* SmsEditorWindow::rowOf(Entry e) const {
    // Index 0 gives the section's header row itself.
    return smsList->topLevelItem(headerRows_[std::size_t(e.section)] + e.index);
}

Entry SmsEditorWindow::entryOfRow(int row) const {
    Entry e;
    for (Section s : kSections)
        if (headerRows_[std::size_t(s)] <= row) e = {s, row - headerRows_[std::size_t(s)]};
    return e;
}

void SmsEditorWindow::showRow(QTreeWidgetItem* row, Entry e) {
    const auto& c = ctx_.config;
    const auto tctx = TemplateContext::of(c);
    const std::string* t = templateOf(c, e);
    // Without a row or a template the row keeps its text.
    if (!row || !t) return;
    row->setText(0, fromModel(rowCaption(c, e)));
    // Column 1 is the template rendered with 0 (the new event), column 2 with 1 (the restore).
    row->setText(1, fromModel(RenderTemplate(*t, 0, tctx)));
    row->setText(2, fromModel(RenderTemplate(*t, 1, tctx)));
    // A row that cannot be programmed is painted red on every column and shows the reason as
    // tooltip.
    const auto problem = unprogrammable(c, e);
    for (int col = 0; col < 3; ++col) {
        row->setForeground(col, problem ? QBrush(kErrorColour) : QBrush());
        row->setToolTip(col, problem ? qs(*problem) : QString());
    }
}

void SmsEditorWindow::showRenderings(Entry e) {
    const auto& c = ctx_.config;
    const std::string* t = templateOf(c, e);
    if (!t) return;
    const auto tctx = TemplateContext::of(c);
    const std::string fresh = RenderTemplate(*t, 0, tctx);
    const std::string restore = RenderTemplate(*t, 1, tctx);
    newEventTextEdit->setText(fromModel(fresh));
    restoreTextEdit->setText(fromModel(restore));
    for (auto [label, text] : {std::pair{newEventCounterLabel, &fresh}, {restoreCounterLabel, &restore}}) {
        const std::string counter = LengthCounter(*text);
        label->setText(qs(counter));
        QPalette p = label->palette();
        // A counter over its limit turns red, and otherwise takes the window's normal text colour
        // back.
        p.setColor(QPalette::WindowText, overLimit(counter) ? kErrorColour : palette().color(QPalette::WindowText));
        label->setPalette(p);
    }
    const auto problem = unprogrammable(c, e);
    notProgrammableLabel->setText(problem ? qs(*problem) : QString());
}

void SmsEditorWindow::rowSelected() {
    if (filling_) return;
    QTreeWidgetItem* item = smsList->currentItem();
    if (!item) return;
    // The row number goes back to an Entry; current_ follows even a header row, which then
    // disables deletion in updateButtons.
    const Entry e = entryOfRow(smsList->indexOfTopLevelItem(item));
    current_ = e;
    const std::string* t = templateOf(ctx_.config, e);
    // When templateOf gives no template, the edits are cleared without the clear reaching
    // templateEdited.
    if (!t) {
        QSignalBlocker block(templateEdit);
        templateEdit->clear();
        newEventTextEdit->clear();
        restoreTextEdit->clear();
        notProgrammableLabel->clear();
    } else {
        QSignalBlocker block(templateEdit);
        templateEdit->setText(fromModel(*t));
        showRenderings(e);
    }
    updateButtons();
}

void SmsEditorWindow::templateEdited() {
    // Nothing is written during a fill, while locked, on a header row, or for an entry without a
    // template.
    if (filling_ || locked() || current_.index == 0 || !templateOf(ctx_.config, current_)) return;
    if (!applyTemplate(ctx_.config, current_, toModel(templateEdit->text()))) {
        // A substring may not refer to itself: it keeps its text.
        newEventTextEdit->setText(QStringLiteral("Error"));
        restoreTextEdit->setText(QStringLiteral("Error"));
        return;
    }
    // On success the renderings and the entry's own row are redrawn at once from the stored text.
    showRenderings(current_);
    showRow(rowOf(current_), current_);
    // Other rows may show this substring.
    if (current_.section == Section::Substrings)
        for (Section s : kSections)
            for (int k = 1; k <= entryCount(ctx_.config, s); ++k)
                if (Entry e{s, k}; !(e == current_)) showRow(rowOf(e), e);
}

// The new SMS takes the template edit's current text; when append gives no entry, nothing changes.
void SmsEditorWindow::addSms() {
    if (locked()) return;
    if (const auto e = append(ctx_.config, Section::Strings, toModel(templateEdit->text()))) {
        // The new entry becomes current, so the refill selects it and scrolls it into view.
        current_ = *e;
        fill();
    }
}

void SmsEditorWindow::addSubstring() {
    if (locked()) return;
    if (const auto e = append(ctx_.config, Section::Substrings, toModel(templateEdit->text()))) {
        current_ = *e;
        fill();
    } else {
        // The new substring would refer to itself.
        newEventTextEdit->setText(QStringLiteral("Error"));
        restoreTextEdit->setText(QStringLiteral("Error"));
    }
}

void SmsEditorWindow::deleteRow() {
    if (locked()) return;
    // Read before current_ changes, so the signal below is emitted only when an SMS string was
    // removed.
    const bool smsString = current_.section == Section::Strings;
    if (const auto next = remove(ctx_.config, current_)) {
        // remove gives the entry to select next; when it gives none, nothing is refilled.
        current_ = *next;
        fill();
        if (smsString) emit eventChoicesChanged();
    }
}

void SmsEditorWindow::updateButtons() {
    const bool lock = locked();
    // Header rows and the head section cannot be deleted; the add buttons follow canAppend, and a
    // locked window makes the template edit read-only as well.
    deleteRowButton->setEnabled(!lock && current_.index != 0 && current_.section != Section::Head);
    addSmsButton->setEnabled(!lock && canAppend(ctx_.config, Section::Strings));
    addSubstringButton->setEnabled(!lock && canAppend(ctx_.config, Section::Substrings));
    templateEdit->setReadOnly(lock);
}

void SmsEditorWindow::setEditingLocked(bool locked) {
    // Only the buttons and the edit's read-only state follow; the list is not reloaded.
    locked_ = locked;
    updateButtons();
}

void SmsEditorWindow::closeEvent(QCloseEvent* e) {
    // closed is emitted after the base handling of the close event.
    QWidget::closeEvent(e);
    emit closed();
}
