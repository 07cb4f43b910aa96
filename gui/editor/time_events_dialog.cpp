/*
 * Modal dialog for time-triggered events. Each top-level node is an event, carrying its position
 * and whether it is defined. Its children are time entries that hold no index: `resolve` turns a
 * child's position into a config entry through `timed::entryOf`. Selecting a time node loads its
 * day and time into the controls and sets `editedItem_`, the only item that `dayChosen` and
 * `timeChanged` write through. Context-menu actions either patch the tree in place or rebuild it
 * with `prepare()`, and every change of entries reaches `onEntriesChanged`.
 */
#include "gui/editor/time_events_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/editor/time_events.h"

using namespace orl;

namespace {

// `kDefinedRole` stores whether the event is defined; adding a time is offered and allowed only
// for defined events.
constexpr int kEventRole = Qt::UserRole;      // event position (event nodes)
constexpr int kDefinedRole = Qt::UserRole + 1;
constexpr int kTimeRole = Qt::UserRole + 2;   // true on time nodes

}  // namespace

TimeEventsDialog::TimeEventsDialog(EditorContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("timeEventsDialog"));
    setWindowTitle(QString::fromUtf8("Настройка событий по времени"));
    setModal(true);

    eventTimeTree = new QTreeWidget(this);
    eventTimeTree->setObjectName(QStringLiteral("eventTimeTree"));
    eventTimeTree->setHeaderHidden(true);
    eventTimeTree->setContextMenuPolicy(Qt::CustomContextMenu);
    eventTimeTree->setToolTip(QString::fromUtf8("Правый клик: добавить или удалить время"));

    timeGroup = new QGroupBox(QString::fromUtf8("Настроика времени"), this);
    timeGroup->setObjectName(QStringLiteral("timeGroup"));
    dayCombo = new QComboBox(timeGroup);
    dayCombo->setObjectName(QStringLiteral("dayCombo"));
    timeEdit = new QTimeEdit(timeGroup);
    timeEdit->setObjectName(QStringLiteral("timeEdit"));
    timeEdit->setDisplayFormat(QStringLiteral("HH:mm"));
    auto* group = new QVBoxLayout(timeGroup);
    group->addWidget(dayCombo);
    group->addWidget(timeEdit);
    group->addStretch(1);
    dayCombo->setEnabled(false);
    // Both controls stay disabled until a time node is selected.
    timeEdit->setEnabled(false);

    auto* closeButton = new QPushButton(QString::fromUtf8("Закрыть"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    // Closing only accepts; every edit has already been written to the model.
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* right = new QVBoxLayout;
    right->addWidget(timeGroup);
    right->addStretch(1);
    right->addWidget(closeButton);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(eventTimeTree, 1);
    layout->addLayout(right);
    resize(480, 320);

    contextMenu = new QMenu(this);
    contextMenu->setObjectName(QStringLiteral("timeMenu"));

    connect(eventTimeTree, &QTreeWidget::currentItemChanged, this, [this] { selectionChanged(); });
    // The node becomes current first because `buildContextMenu` and the action slots all read
    // `currentItem()`. A menu left empty (no node under the cursor and none current) is not shown.
    connect(eventTimeTree, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        QTreeWidgetItem* item = eventTimeTree->itemAt(p);
        if (item) eventTimeTree->setCurrentItem(item);  // the node is selected first
        QMenu* menu = buildContextMenu();
        if (!menu->isEmpty()) menu->exec(eventTimeTree->viewport()->mapToGlobal(p));
    });
    connect(dayCombo, &QComboBox::activated, this, [this](int i) { dayChosen(i); });
    // `timeChanged` also fires on programmatic `setTime`, which is why `selectionChanged` blocks
    // the edit's signals while loading a time.
    connect(timeEdit, &QTimeEdit::timeChanged, this, [this] { timeChanged(); });
}

// `clear()` deletes every item, so `editedItem_` is dropped beforehand. `filling_` keeps
// `selectionChanged` from acting while nodes are created.
void TimeEventsDialog::prepare() {
    filling_ = true;
    editedItem_ = nullptr;
    eventTimeTree->clear();
    const auto& c = ctx_.config;
    for (const auto& node : timed::buildTree(c)) {
        auto* top = new QTreeWidgetItem(eventTimeTree, {qs(node.caption)});
        top->setData(0, kEventRole, node.event);
        top->setData(0, kDefinedRole, node.defined);
        top->setData(0, kTimeRole, false);
        for (std::size_t i : node.entries) {
            // Children are added in `node.entries` order. `resolve` maps a child's position back
            // to its entry with `entryOf`, so this order is what ties each child to its entry.
            auto* child = new QTreeWidgetItem(top, {qs(timed::timeText(c.timeEntries[i]))});
            child->setData(0, kTimeRole, true);
        }
        top->setExpanded(true);
    }
    dayCombo->clear();
    // The combo index is the stored day value: `selectionChanged` selects `TimeDay` directly, and
    // `dayChosen` passes the index to `setDay`.
    for (const auto& d : timed::dayChoices()) dayCombo->addItem(qs(d));
    dayCombo->setEnabled(false);
    timeEdit->setEnabled(false);
    filling_ = false;
    if (onEntriesChanged) onEntriesChanged();
}

// Given a time node, returns its parent event node and its entry. Given an event node, returns no
// entry. Given null, returns an empty result.
TimeEventsDialog::Resolved TimeEventsDialog::resolve(QTreeWidgetItem* item) const {
    Resolved r;
    if (!item) return r;
    const bool timeNode = item->data(0, kTimeRole).toBool();
    r.eventItem = timeNode ? item->parent() : item;
    if (!r.eventItem) return r;
    r.event = r.eventItem->data(0, kEventRole).toInt();
    r.defined = r.eventItem->data(0, kDefinedRole).toBool();
    if (timeNode)
        r.entry = timed::entryOf(ctx_.config, r.event, std::size_t(r.eventItem->indexOfChild(item)));
    return r;
}

void TimeEventsDialog::selectionChanged() {
    if (filling_) return;
    QTreeWidgetItem* item = eventTimeTree->currentItem();
    if (!item) return;
    const Resolved r = resolve(item);
    if (!r.entry) {
        editedItem_ = nullptr;
        dayCombo->setEnabled(false);
        timeEdit->setEnabled(false);
        return;
    }
    // Nulling `editedItem_` below keeps any change signal caused by loading the controls from
    // writing back into the model.
    const ItemRecord& e = ctx_.config.timeEntries[*r.entry];
    editedItem_ = nullptr;  // setting the controls is not an edit
    dayCombo->setCurrentIndex(e.v[Item::TimeDay]);
    {
        QSignalBlocker block(timeEdit);
        timeEdit->setTime(QTime(e.v[Item::TimeHour], e.v[Item::TimeMinute], 0));
    }
    dayCombo->setEnabled(true);
    timeEdit->setEnabled(true);
    editedItem_ = item;
}

// Connected to `activated`, so only a user's choice arrives here, never the `setCurrentIndex` call
// made while loading.
void TimeEventsDialog::dayChosen(int day) {
    if (!editedItem_) return;
    const Resolved r = resolve(editedItem_);
    if (!r.entry) return;
    timed::setDay(ctx_.config, *r.entry, day);
    editedItem_->setText(0, qs(timed::timeText(ctx_.config.timeEntries[*r.entry])));
}

void TimeEventsDialog::timeChanged() {
    if (!editedItem_) return;
    const Resolved r = resolve(editedItem_);
    if (!r.entry) return;
    const QTime t = timeEdit->time();
    timed::setTime(ctx_.config, *r.entry, t.hour(), t.minute());
    editedItem_->setText(0, qs(timed::timeText(ctx_.config.timeEntries[*r.entry])));
}

// The menu is rebuilt on every request. `QMenu::clear` deletes the actions it owns, so old actions
// and their connections do not accumulate.
QMenu* TimeEventsDialog::buildContextMenu() {
    contextMenu->clear();
    QTreeWidgetItem* item = eventTimeTree->currentItem();
    if (!item) return contextMenu;
    const Resolved r = resolve(item);
    auto add = [this](const QString& text, const char* name, void (TimeEventsDialog::*slot)()) {
        QAction* a = contextMenu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // Offered on both event and time nodes, because `resolve` maps a time node to its parent
    // event.
    add(QString::fromUtf8("Добавить время срабатывания"), "addTimeAction", &TimeEventsDialog::addTime)
        ->setEnabled(r.defined);
    if (!item->data(0, kTimeRole).toBool()) {
        add(QString::fromUtf8("Добавить событие"), "addEventAction", &TimeEventsDialog::addEvent)
            ->setEnabled(!timed::eventsWithoutNode(ctx_.config).empty());
        contextMenu->addSeparator();
        add(item->text(0) + QString::fromUtf8(": Очистить"), "clearEventAction",
            &TimeEventsDialog::clearEvent);
        contextMenu->addAction(item->text(0) + QString::fromUtf8(": Удалить событие"))->setEnabled(false);
    } else {
        contextMenu->addSeparator();
        add(item->text(0) + QString::fromUtf8(": Удалить"), "deleteTimeAction", &TimeEventsDialog::deleteTime);
    }
    return contextMenu;
}

void TimeEventsDialog::entriesChanged() {
    if (onEntriesChanged) onEntriesChanged();
}

// When `addEntry` returns no index, the tree is left unchanged. Otherwise the new time is appended
// under its event node.
void TimeEventsDialog::addTime() {
    const Resolved r = resolve(eventTimeTree->currentItem());
    if (!r.defined || !r.eventItem) return;
    const auto index = timed::addEntry(ctx_.config, r.event);
    if (!index) return;
    auto* child = new QTreeWidgetItem(r.eventItem, {qs(timed::timeText(ctx_.config.timeEntries[*index]))});
    child->setData(0, kTimeRole, true);
    r.eventItem->setExpanded(true);
    entriesChanged();
}

// The chooser lists only events that have no node yet. The first time entry creates that node in
// the model, so the tree is rebuilt instead of patched.
void TimeEventsDialog::addEvent() {
    EventChooserDialog chooser(ctx_.config, this);
    if (chooser.exec() != QDialog::Accepted) return;
    const auto event = chooser.chosenEvent();
    if (!event || !timed::addEntry(ctx_.config, *event)) return;
    prepare();
    // Show the new event's first time, ready to be set.
    for (int i = 0; i < eventTimeTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = eventTimeTree->topLevelItem(i);
        if (top->data(0, kEventRole).toInt() == *event && top->childCount() > 0)
            eventTimeTree->setCurrentItem(top->child(top->childCount() - 1));
    }
}

// Rebuilds the whole tree, because clearing the event changes its entries and possibly the event
// node itself.
void TimeEventsDialog::clearEvent() {
    const Resolved r = resolve(eventTimeTree->currentItem());
    if (!r.eventItem) return;
    timed::clearEvent(ctx_.config, r.event);
    prepare();
}

void TimeEventsDialog::deleteTime() {
    QTreeWidgetItem* item = eventTimeTree->currentItem();
    const Resolved r = resolve(item);
    if (!r.entry) return;
    // The item is deleted below, so a pointer kept in `editedItem_` would otherwise dangle.
    if (editedItem_ == item) editedItem_ = nullptr;
    timed::removeEntry(ctx_.config, *r.entry);
    delete item;
    entriesChanged();
}

// --- the event chooser --------------------------------------------------------------------------

EventChooserDialog::EventChooserDialog(const Configuration& config, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("eventChooserDialog"));
    setWindowTitle(QString::fromUtf8("Добавить событие"));
    eventList = new QListWidget(this);
    eventList->setObjectName(QStringLiteral("eventList"));
    // Each row shows "position: name" and keeps the event position under `Qt::UserRole` for
    // `chosenEvent`.
    for (int e : timed::eventsWithoutNode(config)) {
        auto* item = new QListWidgetItem(
            QStringLiteral("%1: ").arg(e) + fromModel(config.events[std::size_t(e)].name()), eventList);
        item->setData(Qt::UserRole, e);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("chooserButtons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(eventList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromUtf8("Событие:"), this));
    layout->addWidget(eventList, 1);
    layout->addWidget(buttons);
    resize(380, 360);
}

// Returns nothing when no row is current. Double-clicking a row also accepts the dialog.
std::optional<int> EventChooserDialog::chosenEvent() const {
    QListWidgetItem* item = eventList->currentItem();
    if (!item) return std::nullopt;
    return item->data(Qt::UserRole).toInt();
}
