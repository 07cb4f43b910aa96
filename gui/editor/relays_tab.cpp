/*
 * Builds and drives the relay page: a tree of relays, their groups and event entries on the left,
 * and on the right one of three panels chosen by how deep the selected node is. Every edit is
 * written straight into ctx_.config through the relays helpers, and the tree and check lists are
 * patched in place to match, except after clearing a relay, which rebuilds everything through
 * refresh. The filling_ flag is raised while the code itself sets tree, list or box state, so the
 * change signals this causes are not taken for user edits. A single-shot timer steps player_ to
 * blink the pattern lamp for the entry being edited, and remembered_ brings back the last clicked
 * list item of each relay and group.
 */
#include "gui/editor/relays_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "gui/app/device_lock.h"
#include "gui/editor/widgets.h"

using namespace orl;
using relays::CheckList;

namespace {

// A single-selection list that fillCheckList later fills with tick-box items.
QListWidget* checkList(QWidget* parent, const char* name) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

// Replaces the whole content with unticked, user-checkable items, one per text and in order, so a
// row number is the index into items; keyOfItem and itemOfKey work in these row numbers.
void fillCheckList(QListWidget* list, const std::vector<std::string>& items) {
    list->clear();
    for (const auto& text : items) {
        auto* item = new QListWidgetItem(qs(text), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

// Clears the ticks but keeps the items; callers raise filling_ first because each state change
// emits itemChanged, which would otherwise reach listItemTicked.
void untickAll(QListWidget* list) {
    for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(Qt::Unchecked);
}

QComboBox* pickList(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// Ten choices from 0 to 9, so a combo index equals the priority value; this is why the handlers
// store the activated index directly as e->priority.
QStringList priorities() {
    QStringList items;
    for (int i = 0; i <= 9; ++i) items << QString::number(i);
    return items;
}

// Keeps the order of the model's items, so combo indexes line up with the item numbers the relays
// helpers use.
QStringList utf8List(const std::vector<std::string>& items) {
    QStringList out;
    for (const auto& s : items) out << qs(s);
    return out;
}

}  // namespace

// Builds the widgets, lays them out, wires the handlers and ends with refresh, so the page starts
// with a full tree and all three right-hand panels hidden.
RelaysTab::RelaysTab(EditorContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("relaysTab"));

    relayTree = new QTreeWidget(this);
    relayTree->setObjectName(QStringLiteral("relayTree"));
    relayTree->setHeaderHidden(true);
    relayTree->setContextMenuPolicy(Qt::CustomContextMenu);
    relayTree->setFixedWidth(230);
    relayMenu = new QMenu(this);
    relayMenu->setObjectName(QStringLiteral("relayMenu"));

    // --- relay type and work-time limit --------------------------------------------------------
    relayTypeBox = new QGroupBox(QString::fromUtf8("Тип реле:"), this);
    relayTypeBox->setObjectName(QStringLiteral("relayTypeBox"));
    // The indexes of this combo are not stored codes; relayTypeOfItem and relayTypeItem convert
    // between the two.
    relayTypeCombo = pickList(relayTypeBox, "relayTypeCombo");
    relayTypeCombo->addItems(utf8List(relays::relayTypeItems()));
    workLimitCombo = pickList(relayTypeBox, "workLimitCombo");
    workLimitCombo->addItems(utf8List(relays::workLimitItems()));
    {
        auto* form = new QFormLayout(relayTypeBox);
        form->addRow(relayTypeCombo);
        form->addRow(QString::fromUtf8("Ограничение времени работы"), workLimitCombo);
    }

    // --- group view: the check lists and the settings of the clicked event -------------------
    groupPanel = new QGroupBox(QString::fromUtf8("Общие события реле:"), this);
    groupPanel->setObjectName(QStringLiteral("groupPanel"));
    commonEventList = checkList(groupPanel, "commonEventList");
    fillCheckList(commonEventList, relays::commonItems());
    guardEventList = checkList(groupPanel, "guardEventList");
    fillCheckList(guardEventList, relays::guardItems());
    intervalEventList = checkList(groupPanel, "intervalEventList");
    intervalEventLabel = new QLabel(QString::fromUtf8("события по интервалам"), groupPanel);
    // flagBox keeps the bit number in the "Tag" property that the click handlers read back; these
    // two group-view boxes use the same bits as cyclicCheck and noStopCheck but show them
    // inverted.
    onceCheck = flagBox(groupPanel, "onceCheck", "однократно", relays::kCyclicBit);
    offOnRestoreCheck =
        flagBox(groupPanel, "offOnRestoreCheck", "отключать при восст.", relays::kNoStopCheckBit);
    groupPatternLabel = new QLabel(QString::fromUtf8("Тип реакции "), groupPanel);
    groupPatternLabel->setObjectName(QStringLiteral("groupPatternLabel"));
    groupPatternCombo = pickList(groupPanel, "groupPatternCombo");
    groupPriorityLabel = new QLabel(QString::fromUtf8("Приоритет"), groupPanel);
    groupPriorityCombo = pickList(groupPanel, "groupPriorityCombo");
    groupPriorityCombo->addItems(priorities());
    // A small colour swatch that showIndicator switches together with an underline on
    // groupPatternLabel, showing the on or off state of the pattern step being played.
    patternLamp = new QLabel(groupPanel);
    patternLamp->setObjectName(QStringLiteral("patternLamp"));
    patternLamp->setFixedSize(14, 14);
    patternLamp->setToolTip(QString::fromUtf8("Реле включено / выключено"));
    reloadPatternsButton = new QPushButton(QString::fromUtf8("Обновить"), groupPanel);
    reloadPatternsButton->setObjectName(QStringLiteral("reloadPatternsButton"));
    {
        auto* lists = new QHBoxLayout;
        lists->addWidget(commonEventList);
        lists->addWidget(guardEventList);
        auto* intervals = new QVBoxLayout;
        intervals->addWidget(intervalEventLabel);
        intervals->addWidget(intervalEventList);
        lists->addLayout(intervals);
        auto* settings = new QGridLayout;
        settings->addWidget(onceCheck, 0, 0);
        settings->addWidget(offOnRestoreCheck, 1, 0);
        auto* patternRow = new QHBoxLayout;
        patternRow->addWidget(groupPatternLabel);
        patternRow->addWidget(patternLamp);
        settings->addLayout(patternRow, 0, 1);
        settings->addWidget(groupPatternCombo, 0, 2);
        settings->addWidget(reloadPatternsButton, 0, 3);
        settings->addWidget(groupPriorityLabel, 1, 1);
        settings->addWidget(groupPriorityCombo, 1, 2);
        settings->setColumnStretch(2, 1);
        auto* col = new QVBoxLayout(groupPanel);
        col->addLayout(lists, 1);
        col->addLayout(settings);
    }

    // --- entry view: the settings of the selected tree entry ---------------------------------
    relayEntryPanel = new QGroupBox(QString::fromUtf8("Настроика реакции на событие"), this);
    relayEntryPanel->setObjectName(QStringLiteral("relayEntryPanel"));
    cyclicCheck = flagBox(relayEntryPanel, "cyclicCheck", "циклически", relays::kCyclicBit);
    noStopCheck = flagBox(relayEntryPanel, "noStopCheck", "не проверять на стоп", relays::kNoStopCheckBit);
    entryPatternCombo = pickList(relayEntryPanel, "entryPatternCombo");
    entryPriorityCombo = pickList(relayEntryPanel, "entryPriorityCombo");
    entryPriorityCombo->addItems(priorities());
    {
        auto* form = new QFormLayout(relayEntryPanel);
        form->addRow(cyclicCheck);
        form->addRow(noStopCheck);
        form->addRow(QString::fromUtf8("Тип реакции "), entryPatternCombo);
        form->addRow(QString::fromUtf8("Приоритет"), entryPriorityCombo);
    }

    auto* right = new QVBoxLayout;
    right->addWidget(relayTypeBox);
    right->addWidget(groupPanel, 1);
    right->addWidget(relayEntryPanel);
    right->addStretch(0);
    auto* page = new QHBoxLayout(this);
    page->setContentsMargins(4, 4, 4, 4);
    page->addWidget(relayTree);
    page->addLayout(right, 1);

    patternTimer = new QTimer(this);
    patternTimer->setObjectName(QStringLiteral("patternTimer"));
    // Single-shot, because each pattern step restarts the timer with its own duration, so steps
    // can differ in length.
    patternTimer->setSingleShot(true);
    // The lamp starts dark and the label plain.
    showIndicator(false);

    // --- handlers --------------------------------------------------------------------------
    connect(relayTree, &QTreeWidget::currentItemChanged, this, [this] {
        // The tree emits currentItemChanged during clear, node deletion and the code's own
        // setCurrentItem calls; filling_ keeps those from redrawing the panels.
        if (!filling_) selectionChanged();
    });
    connect(relayTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // A right click first makes the node under the cursor current, so buildTreeMenu reads the
        // node that was clicked; on empty space the earlier selection stays.
        if (QTreeWidgetItem* item = relayTree->itemAt(pos)) relayTree->setCurrentItem(item);
        QMenu* menu = buildTreeMenu();
        // The menu stays empty when no relay is selected or the relay powers a fire zone, and then
        // it is not shown.
        if (!menu->isEmpty()) menu->exec(relayTree->viewport()->mapToGlobal(pos));
    });
    for (QListWidget* list : {commonEventList, guardEventList, intervalEventList}) {
        connect(list, &QListWidget::itemClicked, this, [this, list](QListWidgetItem* item) {
            // Choosing in one zone list leaves no selection in the other.
            if (list == guardEventList) intervalEventList->clearSelection();
            if (list == intervalEventList) guardEventList->clearSelection();
            // listItemClicked ignores the click unless a group node is selected in the tree.
            listItemClicked(list, list->row(item));
        });
        connect(list, &QListWidget::itemChanged, this, [this, list](QListWidgetItem* item) {
            // fillCheckList and the code's own setCheckState also emit itemChanged; filling_
            // prevents those from toggling model entries.
            if (!filling_) listItemTicked(list, list->row(item));
        });
        connect(list, &QListWidget::itemDoubleClicked, this, [this, list](QListWidgetItem* item) {
            // A double click jumps the tree to the entry of the item, which switches the page to
            // the entry view.
            listItemDoubleClicked(list, list->row(item));
        });
    }

    // Group view: the boxes show the inverted bits.
    for (QCheckBox* box : {onceCheck, offOnRestoreCheck})
        connect(box, &QCheckBox::clicked, this, [this, box](bool ticked) {
            // In the group view, the edit goes to the entry of the list item clicked last, looked
            // up again by its key; nothing happens when that item has no entry or the page cannot
            // be edited.
            RelayEventEntry* e = currentGroupEntry();
            if (!e || !editable()) return;
            // The bit is written inverted: ticking "однократно" clears kCyclicBit, and unticking
            // it sets the bit.
            relays::setReactionBit(*e, box->property("Tag").toInt(), !ticked);
            // Restarts the lamp so that it plays the changed reaction from its first step.
            startAnimation(e->reaction);
        });
    connect(groupPatternCombo, &QComboBox::activated, this, [this](int index) {
        RelayEventEntry* e = currentGroupEntry();
        if (!e || !editable()) return;
        // The combo index is the pattern index; fillPatternCombo later reads it back from the
        // reaction's bits under kDeviceBitsMask.
        relays::setPattern(*e, index);
        startAnimation(e->reaction);
    });
    connect(groupPriorityCombo, &QComboBox::activated, this, [this](int index) {
        if (RelayEventEntry* e = currentGroupEntry(); e && editable()) e->priority = index;
    });
    // Entry view: the boxes show the bits as they are.
    for (QCheckBox* box : {cyclicCheck, noStopCheck})
        connect(box, &QCheckBox::clicked, this, [this, box](bool ticked) {
            // In the entry view, the tree's selected entry is edited and the bit is written as
            // ticked, without inversion; this view has no lamp to restart.
            if (RelayEventEntry* e = selectedTreeEntry(); e && editable())
                relays::setReactionBit(*e, box->property("Tag").toInt(), ticked);
        });
    connect(entryPatternCombo, &QComboBox::activated, this, [this](int index) {
        if (RelayEventEntry* e = selectedTreeEntry(); e && editable()) relays::setPattern(*e, index);
    });
    connect(entryPriorityCombo, &QComboBox::activated, this, [this](int index) {
        if (RelayEventEntry* e = selectedTreeEntry(); e && editable()) e->priority = index;
    });

    // Works for a relay node or a group node, since selection gives the relay for both; the combo
    // index is turned into the stored code.
    connect(relayTypeCombo, &QComboBox::activated, this, [this](int item) {
        const Selection s = selection();
        if (s.relay < 0 || !editable()) return;
        ctx_.config.general.relayType[s.relay] = relays::relayTypeOfItem(item);
    });
    connect(workLimitCombo, &QComboBox::activated, this, [this](int item) {
        const Selection s = selection();
        // The limit is stored only while the relay type combo shows a choice, that is, its index
        // is not -1.
        if (s.relay < 0 || relayTypeCombo->currentIndex() < 0 || !editable()) return;
        ctx_.config.relayWorkLimit[s.relay] = relays::workLimitCode(item);
    });
    connect(reloadPatternsButton, &QPushButton::clicked, this, [this] { reloadPatterns(); });
    connect(patternTimer, &QTimer::timeout, this, [this] { animationStep(); });

    refresh();
}

// Edits are refused while the page is disabled or while a transfer holds the device lock; when
// there is no lock object, only the enabled state counts.
bool RelaysTab::editable() const {
    return isEnabled() && !(ctx_.deviceLock && ctx_.deviceLock->deviceBusy());
}

void RelaysTab::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Every visit of the page shows the model afresh (not a window restored from the taskbar).
    if (!e->spontaneous()) refresh();
}

void RelaysTab::hideEvent(QHideEvent* e) {
    // Stops the timer so the lamp does not keep ticking while the page is hidden.
    stopAnimation();
    QWidget::hideEvent(e);
}

// Rebuilds the tree from ctx_.config: one top node per relay, holding either a single fire-supply
// node or kGroups group nodes, and each group node holds one child per stored entry in model
// order, so a child index equals an entry index. groupEntry_ is dropped because the group view it
// belonged to is gone.
void RelaysTab::refresh() {
    stopAnimation();
    filling_ = true;
    relayTree->clear();
    groupEntry_.reset();
    for (int r = 0; r < relays::kRelays; ++r) {
        auto* top = new QTreeWidgetItem(relayTree, {qs(relays::relayCaption(r))});
        if (relays::takenByFireZone(ctx_.config, r)) {
            new QTreeWidgetItem(top, {qs(relays::fireSupplyCaption())});
        } else {
            for (int g = 0; g < relays::kGroups; ++g) {
                auto* group = new QTreeWidgetItem(top, {qs(relays::groupCaption(ctx_.config, g))});
                for (const auto& e : ctx_.config.relayEvents[r][g])
                    new QTreeWidgetItem(group, {qs(relays::eventName(ctx_.config, g, e.key))});
            }
        }
        top->setExpanded(true);
    }
    // With no current node, all three panels stay hidden until the user picks one.
    relayTree->setCurrentItem(nullptr);
    filling_ = false;
    relayTypeBox->hide();
    groupPanel->hide();
    relayEntryPanel->hide();
}

// Turns the current node into indexes by its depth: 0 is a relay, 1 a group and 2 an entry, and
// fields not reached keep their Selection defaults. For example, the third entry of group 1 of
// relay 0 gives relay 0, group 1, entry 2.
RelaysTab::Selection RelaysTab::selection() const {
    Selection s;
    QTreeWidgetItem* item = relayTree->currentItem();
    if (!item) return s;
    int depth = 0;
    for (QTreeWidgetItem* p = item->parent(); p; p = p->parent()) ++depth;
    if (depth == 0) {
        s.relay = relayTree->indexOfTopLevelItem(item);
    } else if (depth == 1) {
        s.relay = relayTree->indexOfTopLevelItem(item->parent());
        s.group = item->parent()->indexOfChild(item);
    } else {
        QTreeWidgetItem* group = item->parent();
        s.entry = group->indexOfChild(item);
        s.group = group->parent()->indexOfChild(group);
        s.relay = relayTree->indexOfTopLevelItem(group->parent());
    }
    // A relay that powers a fire zone has only its supply node.
    if (s.relay >= 0 && relays::takenByFireZone(ctx_.config, s.relay)) s.group = s.entry = -1;
    return s;
}

// Finds the tree node for a set of indexes; a negative group or entry ends the descent at that
// level, so node(r, g) is the group node. It gives null for any group of a fire-zone relay, and
// for indexes past the end because child and topLevelItem return null there.
QTreeWidgetItem* RelaysTab::node(int relay, int group, int entry) const {
    QTreeWidgetItem* item = relayTree->topLevelItem(relay);
    if (!item || group < 0) return item;
    if (relays::takenByFireZone(ctx_.config, relay)) return nullptr;
    item = item->child(group);
    if (!item || entry < 0) return item;
    return item->child(entry);
}

// Chooses the right-hand panel: an entry node shows only the entry view, a relay node only the
// relay type box, and a group node the relay type box plus the group view; nothing is shown for no
// node or for a fire-zone relay. It first ends any lamp animation and forgets the group-view
// entry.
void RelaysTab::selectionChanged() {
    stopAnimation();
    groupEntry_.reset();
    const Selection s = selection();
    if (s.relay < 0 || relays::takenByFireZone(ctx_.config, s.relay)) {
        relayTypeBox->hide();
        groupPanel->hide();
        relayEntryPanel->hide();
        return;
    }
    filling_ = true;
    if (s.entry >= 0) {
        relayTypeBox->hide();
        groupPanel->hide();
        if (RelayEventEntry* e = selectedTreeEntry()) {
            cyclicCheck->setChecked(e->reaction & (1 << relays::kCyclicBit));
            noStopCheck->setChecked(e->reaction & (1 << relays::kNoStopCheckBit));
            fillPatternCombo(entryPatternCombo, e->reaction);
            // A priority outside 0 to 9 leaves the combo blank rather than showing a wrong value.
            entryPriorityCombo->setCurrentIndex(e->priority >= 0 && e->priority <= 9 ? e->priority : -1);
        }
        relayEntryPanel->show();
        filling_ = false;
        return;
    }
    relayTypeBox->setTitle(QString::fromUtf8("Тип реле ") + QString::number(s.relay + 1));
    relayTypeCombo->setCurrentIndex(relays::relayTypeItem(ctx_.config.general.relayType[s.relay]));
    const auto limit = relays::workLimitItem(ctx_.config.relayWorkLimit[s.relay]);
    // workLimitItem gives no value for a stored code that has no item, and the combo is then left
    // blank.
    workLimitCombo->setCurrentIndex(limit ? *limit : -1);
    relayTypeBox->show();
    relayEntryPanel->hide();
    // filling_ is lowered before showGroup, which raises it again around its own filling.
    filling_ = false;
    if (s.group < 0) {
        groupPanel->hide();
        return;
    }
    showGroup(s);
}

// The common group shows only the common list, and every other group shows the guard list and an
// interval list rebuilt for that group. Ticks come from the model's entries through itemOfKey, and
// keys without an item are skipped. Afterwards, the item last clicked in this relay and group is
// clicked again, or the entry controls are greyed out.
void RelaysTab::showGroup(const Selection& s) {
    filling_ = true;
    const bool common = s.group == relays::kCommonGroup;
    commonEventList->setVisible(common);
    guardEventList->setVisible(!common);
    intervalEventList->setVisible(!common);
    intervalEventLabel->setVisible(!common);
    untickAll(commonEventList);
    untickAll(guardEventList);
    if (!common) fillCheckList(intervalEventList, relays::intervalItems(ctx_.config, s.group));
    for (const auto& e : ctx_.config.relayEvents[s.relay][s.group]) {
        // itemOfKey is given the size of the interval list just filled for this group.
        const auto at = relays::itemOfKey(s.group, e.key, intervalEventList->count());
        if (!at) continue;
        if (QListWidgetItem* item = listOf(at->list)->item(at->item)) item->setCheckState(Qt::Checked);
    }
    for (QListWidget* list : {commonEventList, guardEventList, intervalEventList}) {
        // Clears the selection so that no row from the previous group still looks chosen.
        list->clearSelection();
        list->setCurrentItem(nullptr);
    }
    groupPanel->show();
    filling_ = false;
    const auto& remembered = remembered_[s.relay][s.group];
    QListWidget* list = remembered ? listOf(remembered->list) : nullptr;
    // The remembered list must be shown, and its row must still exist after the interval list was
    // refilled; otherwise nothing is re-clicked.
    if (list && list->isVisibleTo(groupPanel) && remembered->item < list->count()) {
        list->setCurrentRow(remembered->item);
        listItemClicked(list, remembered->item);
    } else {
        disableEntryControls();
    }
}

// Any list other than the guard and interval lists counts as the common list.
CheckList RelaysTab::listKind(QListWidget* list) const {
    if (list == guardEventList) return CheckList::Guard;
    if (list == intervalEventList) return CheckList::Intervals;
    return CheckList::Common;
}

QListWidget* RelaysTab::listOf(CheckList kind) const {
    switch (kind) {
        case CheckList::Common: return commonEventList;
        case CheckList::Guard: return guardEventList;
        case CheckList::Intervals: return intervalEventList;
    }
    return commonEventList;
}

// Reloads the pattern names every time, since reloadPatterns can change them, then selects the
// pattern kept in the reaction's kDeviceBitsMask bits; an index past the list leaves the combo
// blank.
void RelaysTab::fillPatternCombo(QComboBox* box, int reaction) {
    box->clear();
    box->addItems(utf8List(relays::patternNames(ctx_.config)));
    const int index = reaction & relays::kDeviceBitsMask;
    box->setCurrentIndex(index < box->count() ? index : -1);
}

// Used when the clicked item has no entry: it drops the edited entry, shows default settings
// (boxes ticked, which means bits clear, pattern 0, priority 0) and greys out the controls.
void RelaysTab::disableEntryControls() {
    groupEntry_.reset();
    filling_ = true;
    onceCheck->setChecked(true);
    offOnRestoreCheck->setChecked(true);
    fillPatternCombo(groupPatternCombo, 0);
    groupPriorityCombo->setCurrentIndex(0);
    filling_ = false;
    for (QWidget* w : std::initializer_list<QWidget*>{onceCheck, offOnRestoreCheck, groupPatternCombo,
                                                      groupPriorityCombo, groupPatternLabel,
                                                      groupPriorityLabel})
        w->setEnabled(false);
}

// Shows an entry in the group view with both bits inverted, as the group-view boxes read them, and
// enables the controls again.
void RelaysTab::setEntryControls(const RelayEventEntry& e) {
    filling_ = true;
    onceCheck->setChecked(!(e.reaction & (1 << relays::kCyclicBit)));
    offOnRestoreCheck->setChecked(!(e.reaction & (1 << relays::kNoStopCheckBit)));
    fillPatternCombo(groupPatternCombo, e.reaction);
    groupPriorityCombo->setCurrentIndex(e.priority >= 0 && e.priority <= 9 ? e.priority : -1);
    filling_ = false;
    for (QWidget* w : std::initializer_list<QWidget*>{onceCheck, offOnRestoreCheck, groupPatternCombo,
                                                      groupPriorityCombo, groupPatternLabel,
                                                      groupPriorityLabel})
        w->setEnabled(true);
}

// Looks the entry up by relay, group and key each time rather than keeping its position, because
// adding and removing entries changes the list; it gives null once the entry is gone.
RelayEventEntry* RelaysTab::currentGroupEntry() {
    if (!groupEntry_) return nullptr;
    const int at = relays::findEntry(ctx_.config, groupEntry_->relay, groupEntry_->group, groupEntryKey_);
    if (at < 0) return nullptr;
    return &ctx_.config.relayEvents[groupEntry_->relay][groupEntry_->group][at];
}

// Gives an entry only when an entry node is selected and its index lies within its group's list;
// otherwise it gives null.
RelayEventEntry* RelaysTab::selectedTreeEntry() {
    const Selection s = selection();
    auto* list = relays::groupList(ctx_.config, s.relay, s.group);
    if (!list || s.entry < 0 || s.entry >= static_cast<int>(list->size())) return nullptr;
    return &(*list)[s.entry];
}

// Acts only in the group view. It remembers the click, then finds the entry for the item's key:
// with no entry the controls grey out, and otherwise the entry becomes the group-view entry, its
// settings are shown and its pattern starts to play.
void RelaysTab::listItemClicked(QListWidget* list, int item) {
    const Selection s = selection();
    if (s.group < 0 || s.entry >= 0 || item < 0) return;
    const CheckList kind = listKind(list);
    remembered_[s.relay][s.group] = Remembered{kind, item};
    stopAnimation();
    const auto key = relays::keyOfItem(kind, item, list->count());
    const int at = key ? relays::findEntry(ctx_.config, s.relay, s.group, *key) : -1;
    if (at < 0) {
        disableEntryControls();
        return;
    }
    groupEntry_ = s;
    groupEntryKey_ = *key;
    const RelayEventEntry& e = ctx_.config.relayEvents[s.relay][s.group][at];
    setEntryControls(e);
    startAnimation(e.reaction);
}

// A tick toggles the model: toggleEntry adds or removes the entry for the key and reports its
// position, and a negative position means nothing changed. The tree is patched to match, with a
// node appended on add and the child at that position deleted on removal.
void RelaysTab::listItemTicked(QListWidget* list, int item) {
    const Selection s = selection();
    if (s.group < 0 || s.entry >= 0 || !editable()) return;
    const auto key = relays::keyOfItem(listKind(list), item, list->count());
    if (!key) return;
    const auto t = relays::toggleEntry(ctx_.config, ctx_.marks, s.relay, s.group, *key);
    if (t.position < 0) return;
    QTreeWidgetItem* group = node(s.relay, s.group);
    filling_ = true;
    if (t.added) {
        if (group) new QTreeWidgetItem(group, {qs(relays::eventName(ctx_.config, s.group, *key))});
    } else if (group) {
        delete group->child(t.position);
    }
    // The box follows the model even when the tick came from elsewhere than the mouse.
    if (QListWidgetItem* it = list->item(item)) it->setCheckState(t.added ? Qt::Checked : Qt::Unchecked);
    filling_ = false;
    // Selecting and clicking the row makes the controls show the added entry, or grey out after a
    // removal.
    list->setCurrentRow(item);
    listItemClicked(list, item);
}

// Finds the model entry for the item and makes its tree node current, which runs selectionChanged
// and opens the entry view.
void RelaysTab::listItemDoubleClicked(QListWidget* list, int item) {
    const Selection s = selection();
    if (s.group < 0 || s.entry >= 0) return;
    const auto key = relays::keyOfItem(listKind(list), item, list->count());
    const int at = key ? relays::findEntry(ctx_.config, s.relay, s.group, *key) : -1;
    if (at < 0) return;
    if (QTreeWidgetItem* target = node(s.relay, s.group, at)) relayTree->setCurrentItem(target);
}

QMenu* RelaysTab::buildTreeMenu() {
    relayMenu->clear();
    // The submenus of the last right click go with it.
    for (QMenu* sub : relayMenu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) sub->deleteLater();
    const Selection s = selection();
    // The menu is left empty for no relay or a fire-zone relay, and the caller then does not show
    // it.
    if (s.relay < 0 || relays::takenByFireZone(ctx_.config, s.relay)) return relayMenu;
    // A relay node offers only clearing the whole relay.
    if (s.group < 0) {
        const int relay = s.relay;
        relayMenu->addAction(QString::fromUtf8("Очистить реле"), this, [this, relay] {
            if (!editable()) return;
            relays::clearRelay(ctx_.config, relay);
            // All groups of the relay changed, so the tree is rebuilt.
            refresh();
        });
        return relayMenu;
    }
    // addMenu gives the keys that can be added to this group, split into interval, common and
    // event keys.
    const relays::AddMenu add = relays::addMenu(ctx_.config, s.relay, s.group);
    auto addItems = [&](QMenu* menu, const std::vector<int>& keys) {
        for (int key : keys)
            menu->addAction(qs(relays::eventName(ctx_.config, s.group, key)), this,
                            [this, key] { addFromMenu(key); });
    };
    // The common group has no interval submenu.
    if (s.group != relays::kCommonGroup) {
        QMenu* byInterval = relayMenu->addMenu(QString::fromUtf8("по интервалам"));
        addItems(byInterval, add.intervalKeys);
        byInterval->setEnabled(!byInterval->isEmpty());
    }
    QMenu* byEvent = relayMenu->addMenu(QString::fromUtf8("по событиям"));
    addItems(byEvent, add.commonKeys);
    // A separator divides the common keys from the event keys only when there are common keys.
    if (!add.commonKeys.empty()) byEvent->addSeparator();
    addItems(byEvent, add.eventKeys);
    byEvent->setEnabled(!byEvent->isEmpty());
    relayMenu->addSeparator();
    QTreeWidgetItem* current = relayTree->currentItem();
    const int relay = s.relay, group = s.group, entry = s.entry;
    // A group node offers clearing the group, and an entry node offers deleting that entry.
    if (entry < 0) {
        relayMenu->addAction(current->text(0) + QString::fromUtf8(": очистить"), this,
                             [this, relay, group] {
                                 if (!editable()) return;
                                 auto& list = ctx_.config.relayEvents[relay][group];
                                 QTreeWidgetItem* groupNode = node(relay, group);
                                 // The model and the tree are popped from the end together, so a
                                 // child index keeps matching an entry index at every step.
                                 while (!list.empty()) {
                                     list.pop_back();
                                     if (groupNode && groupNode->childCount() > 0)
                                         delete groupNode->child(groupNode->childCount() - 1);
                                 }
                                 // Redraws the group view so the ticks show the emptied group.
                                 selectionChanged();
                             });
    } else {
        relayMenu->addAction(current->text(0) + QString::fromUtf8(": удалить"), this,
                             [this, relay, group, entry] {
                                 if (editable()) removeEntryNode(relay, group, entry);
                             });
    }
    return relayMenu;
}

// The model is changed first; only when removeEntry succeeds is the node deleted and the current
// node moved to its group under filling_, after which selectionChanged shows the group view once.
void RelaysTab::removeEntryNode(int relay, int group, int entry) {
    if (!relays::removeEntry(ctx_.config, relay, group, entry)) return;
    filling_ = true;
    QTreeWidgetItem* groupNode = node(relay, group);
    delete node(relay, group, entry);
    if (groupNode) relayTree->setCurrentItem(groupNode);
    filling_ = false;
    selectionChanged();
}

// addEntry gives the new entry's position, or a negative value when nothing was added; a node is
// then appended to the group node, and selectionChanged redraws the ticks or the entry view.
void RelaysTab::addFromMenu(int key) {
    if (!editable()) return;
    const Selection s = selection();
    const int at = relays::addEntry(ctx_.config, ctx_.marks, s.relay, s.group, key);
    if (at < 0) return;
    if (QTreeWidgetItem* group = node(s.relay, s.group))
        new QTreeWidgetItem(group, {qs(relays::eventName(ctx_.config, s.group, key))});
    selectionChanged();
}

// Reloads the patterns from the catalogue, then shows the selection again so the pattern combos
// get the new names.
void RelaysTab::reloadPatterns() {
    if (!editable()) return;
    relays::reloadPatterns(ctx_.config, ctx_.catalogue);
    selectionChanged();
}

// --- the pattern indication --------------------------------------------------------------------

void RelaysTab::startAnimation(int reaction) {
    // player_.start gives the first step (lamp state and duration), or nothing when there is
    // nothing to play; a step with ms 0 keeps its lamp state without starting the timer.
    patternTimer->stop();
    const auto step = player_.start(ctx_.config, reaction);
    if (!step) return;
    showIndicator(step->on);
    if (step->ms > 0) patternTimer->start(step->ms);
}

// Each timeout asks for the next step and restarts the timer with its duration, so the chain ends
// when player_ gives no step or a step lasts 0 ms.
void RelaysTab::animationStep() {
    const auto step = player_.next(ctx_.config);
    if (!step) return;  // a single run ends with its last look
    showIndicator(step->on);
    if (step->ms > 0) patternTimer->start(step->ms);
}

// Resets the player, stops the timer and turns the lamp dark, whatever state they were in.
void RelaysTab::stopAnimation() {
    player_.stop();
    patternTimer->stop();
    showIndicator(false);
}

// lit_ records the state for indicatorLit; the label underline and the lamp colour both follow it.
void RelaysTab::showIndicator(bool on) {
    lit_ = on;
    QFont f = groupPatternLabel->font();
    f.setUnderline(on);
    groupPatternLabel->setFont(f);
    patternLamp->setStyleSheet(on ? QStringLiteral("background:#2fb52f;border:1px solid #1a6b1a;")
                                  : QStringLiteral("background:#d8d8d8;border:1px solid #888;"));
}

bool RelaysTab::indicatorLit() const { return lit_; }

// True only while player_ is playing and a step's timer is pending; a step lasting 0 ms leaves
// this false.
bool RelaysTab::animating() const { return player_.playing() && patternTimer->isActive(); }
