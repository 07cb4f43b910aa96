/*
 * Shows the configured destinations and their telephones as a two-level tree and edits the
 * selected record in one of two panels that share one grid cell. Tree items carry no data: nodeRef
 * maps an item to record indexes by its position, so the tree must mirror ctx_.config.destinations
 * exactly, and each structural change goes through a dest:: call followed by rebuildTree. While
 * items or controls are filled by code, updating_ is set so the rename and selection handlers
 * ignore the signals this raises. Control handlers write straight into the selected record, and
 * the editable combo boxes share the edit state kept in ctx_.typing.
 */
#include "gui/editor/destinations_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QVBoxLayout>

#include "gui/editor/combo_typing.h"
#include "gui/editor/widgets.h"
#include "gui/editor/destination_dialog.h"

using namespace orl;

// --- the tree --------------------------------------------------------------------------------

DestinationTree::DestinationTree(DestinationsTab* page, QWidget* parent) : QTreeWidget(parent), page_(page) {
    setObjectName(QStringLiteral("destinationTree"));
    setHeaderHidden(true);
    setColumnCount(1);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

void DestinationTree::startDrag(Qt::DropActions actions) {
    // The hint item shown in an empty tree and any item that maps to no record cannot be dragged.
    if (!page_->nodeRef(currentItem()).valid()) return;
    QTreeWidget::startDrag(actions);
}

void DestinationTree::dragEnterEvent(QDragEnterEvent* e) {
    // Only drags that start in this same tree are taken; drags from other widgets or applications
    // are refused at the border.
    if (e->source() != this) {
        e->ignore();
        return;
    }
    QTreeWidget::dragEnterEvent(e);
    e->accept();
}

void DestinationTree::dragMoveEvent(QDragMoveEvent* e) {
    // The base class runs first for auto-scrolling and the drop indicator, then the page decides
    // whether this source and target pair may drop.
    QTreeWidget::dragMoveEvent(e);
    QTreeWidgetItem* target = itemAt(e->position().toPoint());
    if (e->source() == this && page_->dropAllowed(currentItem(), target)) e->accept();
    else e->ignore();
}

void DestinationTree::dropEvent(QDropEvent* e) {
    QTreeWidgetItem* target = itemAt(e->position().toPoint());
    // Read before anything else changes the view: BelowItem means the node goes after the target,
    // while any other indicator position places it before.
    const bool after = dropIndicatorPosition() == QAbstractItemView::BelowItem;
    QTreeWidgetItem* dragged = currentItem();
    // The page moves the records and rebuilds the tree; the view must not move items itself.
    e->setDropAction(Qt::IgnoreAction);
    e->accept();
    if (e->source() == this) page_->dropNode(dragged, target, after);
}

// --- the page --------------------------------------------------------------------------------

namespace {

// Creates a combo box with a Qt object name, so it can be found by name and styled.
QComboBox* combo(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// Text of the only item in an empty tree; buildContextMenu offers the addition there without any
// record.
const char* kRightClick = "Правый клик";

}  // namespace

DestinationsTab::DestinationsTab(EditorContext& ctx, std::function<DestinationDialog*()> dialog,
                                 QWidget* parent)
    : QWidget(parent), ctx_(ctx), dialog_(std::move(dialog)) {
    setObjectName(QStringLiteral("destinationsTab"));
    destinationTree = new DestinationTree(this, this);
    destinationMenu = new QMenu(this);
    destinationMenu->setObjectName(QStringLiteral("destinationMenu"));

    // --- destination settings --------------------------------------------------------------------
    destinationGroup = new QGroupBox(QString::fromUtf8("Настройки адресата:"), this);
    destinationGroup->setObjectName(QStringLiteral("destinationGroup"));
    destinationNameEdit = namedEdit(destinationGroup, "destinationNameEdit");
    // The bit numbers passed to flagBox here are the ones setDestinationFlag reads back as the
    // "Tag" property and showDestinationPart tests; for example joinSmsBox 7 stands for flag value
    // 0x80.
    destinationNameEdit->setMaxLength(dest::kNameMaxLength);
    joinSmsBox = flagBox(destinationGroup, "joinSmsBox", "Разрешение объединения SMS сообщений", 7);
    oneSmsPerSessionBox = flagBox(destinationGroup, "oneSmsPerSessionBox", "Отправка одной SMS за сеанс", 5);
    splitDigitsBox = flagBox(destinationGroup, "splitDigitsBox", "Разделение цифровых параметров в SMS", 4);
    smsHeaderBox = flagBox(destinationGroup, "smsHeaderBox", "Добавление к SMS информационного заголовка", 3);
    backToFirstPhoneBox = flagBox(destinationGroup, "backToFirstPhoneBox",
                         "При новом событии возврат к доставке по первому телефону адресата", 2);
    reachabilityCheckBox = flagBox(destinationGroup, "reachabilityCheckBox",
                         "Проверка доступности абонента (предварительным вызовом)", 1);
    deliveryModeBox = combo(destinationGroup, "deliveryModeBox");
    for (const auto& s : dest::deliveryModeCaptions()) deliveryModeBox->addItem(qs(s));
    confirmWaitLabel = new QLabel(QString::fromUtf8("Время ожидания  подтверждения:"), destinationGroup);
    confirmWaitLabel->setObjectName(QStringLiteral("confirmWaitLabel"));
    confirmWaitBox = combo(destinationGroup, "confirmWaitBox");
    // The wait can be typed as well as picked; the completer is removed so typed digits are not
    // replaced by list entries.
    confirmWaitBox->setEditable(true);
    confirmWaitBox->setCompleter(nullptr);
    confirmWaitBox->addItems({QStringLiteral("30"), QStringLiteral("60"), QStringLiteral("120"),
                          QStringLiteral("180")});
    deliveryLimitBox = combo(destinationGroup, "deliveryLimitBox");
    for (const auto& s : dest::deliveryLimitCaptions()) deliveryLimitBox->addItem(qs(s));
    {
        auto* v = new QVBoxLayout(destinationGroup);
        auto* nameRow = new QFormLayout;
        nameRow->addRow(QString::fromUtf8("Название адресата:"), destinationNameEdit);
        v->addLayout(nameRow);
        for (auto* b : {joinSmsBox, oneSmsPerSessionBox, splitDigitsBox, smsHeaderBox, backToFirstPhoneBox, reachabilityCheckBox})
            v->addWidget(b);
        // The wait row keeps its room while hidden: the delivery mode box and the rows below
        // stay where they are when the mode changes. (A form layout would drop the hidden row.)
        auto* f = new QGridLayout;
        f->addWidget(new QLabel(QString::fromUtf8("Режим доставки SMS"), destinationGroup), 0, 0);
        f->addWidget(deliveryModeBox, 0, 1);
        f->addWidget(confirmWaitLabel, 1, 0);
        f->addWidget(confirmWaitBox, 1, 1);
        f->setColumnStretch(1, 1);
        keepRoomWhenHidden({confirmWaitLabel, confirmWaitBox});
        v->addLayout(f);
        v->addWidget(new QLabel(
            QString::fromUtf8("Ограничение времени доставки сообщений по адресату:"), destinationGroup));
        v->addWidget(deliveryLimitBox);
        v->addStretch(1);
    }

    // --- telephone settings ----------------------------------------------------------------------
    phoneGroup = new QGroupBox(QString::fromUtf8("Настройки телефона адресата:"), this);
    phoneGroup->setObjectName(QStringLiteral("phoneGroup"));
    phoneNameEdit = namedEdit(phoneGroup, "phoneNameEdit");
    phoneNameEdit->setMaxLength(dest::kNameMaxLength);
    phoneNumberEdit = namedEdit(phoneGroup, "phoneNumberEdit");
    gsmPrefixEdit = namedEdit(phoneGroup, "gsmPrefixEdit");
    linePrefixEdit = namedEdit(phoneGroup, "linePrefixEdit");
    const QString hint = QString::fromUtf8(
        "Разрещённые символы 0,1,2,3,4,5\n6,7,8,9,+,*,#\n'p','п' - пауза при наборе\n"
        "'t','г' - дождаться гудка\nМаксимум 10 символов");
    // Tags 0, 1 and 2 choose phoneNumber, gsmPrefix and linePrefix in storePhoneField, so this
    // order must match that choice.
    int tag = 0;
    for (QLineEdit* e : {phoneNumberEdit, gsmPrefixEdit, linePrefixEdit}) {
        e->setMaxLength(dest::kPhoneMaxLength);
        e->setProperty("Tag", tag++);
        e->setToolTip(hint);
        e->setToolTipDuration(15000);
    }
    gsmFormatBox = combo(phoneGroup, "gsmFormatBox");
    for (const auto& s : dest::gsmFormatCaptions()) gsmFormatBox->addItem(qs(s));
    lineFormatBox = combo(phoneGroup, "lineFormatBox");
    for (const auto& s : dest::lineFormatCaptions()) lineFormatBox->addItem(qs(s));
    wiredChannelButton = new QRadioButton(QString::fromUtf8("Проводной"), phoneGroup);
    wiredChannelButton->setObjectName(QStringLiteral("wiredChannelButton"));
    cellularChannelButton = new QRadioButton(QString::fromUtf8("Сотовый"), phoneGroup);
    cellularChannelButton->setObjectName(QStringLiteral("cellularChannelButton"));
    // Tags 6, 4 and 5 are the option bits 0x40, 0x10 and 0x20 that showSelection tests for these
    // boxes.
    busyDetectBox = flagBox(phoneGroup, "busyDetectBox", "Определение сигнала \"Занято\"", 6);
    waitPickupBox = flagBox(phoneGroup, "waitPickupBox", "Ожидание снятия трубки", 4);
    phoneOffBox = flagBox(phoneGroup, "phoneOffBox", "Телефон отключен", 5);
    // Taken before any change, so applyPhoneDisabledRule can always start again from the plain
    // look.
    normalFace_ = phoneOffBox->palette();
    voiceRepeatBox = combo(phoneGroup, "voiceRepeatBox");
    // As with the wait box, text may be typed; here it changes the caption of a list entry, not
    // the phone's option.
    voiceRepeatBox->setEditable(true);
    voiceRepeatBox->setCompleter(nullptr);
    {
        // One form for the whole group, so that the voice repeat box stands in the column of
        // the other fields.
        auto* v = new QVBoxLayout(phoneGroup);
        auto* f = new QFormLayout;
        f->addRow(QString::fromUtf8("Название телефона:"), phoneNameEdit);
        f->addRow(QString::fromUtf8("Номер телефона"), phoneNumberEdit);
        f->addRow(QString::fromUtf8("Префикс для сотового канала"), gsmPrefixEdit);
        f->addRow(QString::fromUtf8("Префикс для телефонной линии"), linePrefixEdit);
        f->addRow(QString::fromUtf8("Формат Gsm:"), gsmFormatBox);
        f->addRow(QString::fromUtf8("Формат Line:"), lineFormatBox);
        auto* channel = new QHBoxLayout;
        channel->addWidget(wiredChannelButton);
        channel->addWidget(cellularChannelButton);
        channel->addStretch(1);
        f->addRow(channel);
        for (auto* b : {busyDetectBox, waitPickupBox, phoneOffBox}) f->addRow(b);
        f->addRow(QString::fromUtf8("Число  повторов голосовых сообщений"), voiceRepeatBox);
        v->addLayout(f);
        v->addStretch(1);
    }

    auto* right = new QWidget(this);
    auto* stack = new QGridLayout(right);
    stack->setContentsMargins(0, 0, 0, 0);
    // Both groups occupy cell 0,0 of one grid; showSelection shows at most one of them at a time,
    // so they replace each other in the same place.
    stack->addWidget(destinationGroup, 0, 0);
    stack->addWidget(phoneGroup, 0, 0);
    auto* page = new QHBoxLayout(this);
    page->setContentsMargins(4, 4, 4, 4);
    page->addWidget(destinationTree, 2);
    page->addWidget(right, 5);
    // Nothing is selected yet, so no panel has a record to show.
    destinationGroup->hide();
    phoneGroup->hide();

    // --- handlers ------------------------------------------------------------------------------
    connect(destinationTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        buildContextMenu(pos);
        // An empty menu is never opened; this happens when the right click finds no item that maps
        // to a record.
        if (!destinationMenu->isEmpty()) destinationMenu->exec(destinationTree->viewport()->mapToGlobal(pos));
    });
    connect(destinationTree, &QTreeWidget::currentItemChanged, this, [this] { selectionChanged(); });
    connect(destinationTree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        // Programmatic setText calls on items happen with updating_ set, so only a user's edit in
        // place reaches finishRename.
        if (!updating_) finishRename(item);
    });
    // An in-place edit ended with Enter or by leaving it: the text may be unchanged, and then
    // the item sends no change. The rename counts all the same (Escape cancels it).
    connect(destinationTree->itemDelegate(), &QAbstractItemDelegate::commitData, this, [this] {
        if (QTreeWidgetItem* item = destinationTree->currentItem(); item && !updating_)
            finishRename(item);
    });
    // Destination flag boxes store only on clicked, which a user raises and setChecked in
    // showDestinationPart does not.
    for (auto* b : {joinSmsBox, oneSmsPerSessionBox, splitDigitsBox, smsHeaderBox, reachabilityCheckBox, backToFirstPhoneBox})
        connect(b, &QCheckBox::clicked, this, [this, b] { setDestinationFlag(b); });
    connect(deliveryModeBox, &QComboBox::activated, this, [this] { chooseDeliveryMode(); });
    // Only digits are let through while the wait is typed; the typed text is applied or dropped
    // through the two handlers below.
    auto digits = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    new ComboTyping(confirmWaitBox, ctx_.typing,
                    {digits, [this] { if (ctx_.typing) applyConfirmWait(); },
                     [this] { showConfirmWait(); }, nullptr});
    // Picking from the list ends any typing first, so the text of the picked entry is stored at
    // once.
    connect(confirmWaitBox, &QComboBox::activated, this, [this] { ctx_.typing = 0; applyConfirmWait(); });
    connect(deliveryLimitBox, &QComboBox::activated, this, [this] { chooseDeliveryLimit(); });
    connect(destinationNameEdit, &QLineEdit::textEdited, this, [this] { storeDestinationName(); });
    connect(phoneNameEdit, &QLineEdit::textEdited, this, [this] { storePhoneName(); });
    for (QLineEdit* e : {phoneNumberEdit, gsmPrefixEdit, linePrefixEdit}) {
        new KeyFilter(e, [](QChar c, int length) {
            // The filter gets the character and the field's current length, so the allowed set and
            // the length limit are checked in one place.
            return dest::phoneKeyAllowed(c.unicode(), std::size_t(length));
        });
        connect(e, &QLineEdit::textEdited, this, [this, e] { storePhoneField(e); });
    }
    connect(gsmFormatBox, &QComboBox::activated, this, [this] { chooseGsmFormat(); });
    connect(lineFormatBox, &QComboBox::activated, this, [this] { chooseLineFormat(); });
    connect(wiredChannelButton, &QRadioButton::clicked, this, [this] { chooseChannel(); });
    connect(cellularChannelButton, &QRadioButton::clicked, this, [this] { chooseChannel(); });
    for (auto* b : {busyDetectBox, waitPickupBox, phoneOffBox})
        connect(b, &QCheckBox::clicked, this, [this, b] { setPhoneOption(b); });
    // The fourth handler returns the current entry index plus one; applyVoiceRepeat and
    // leaveVoiceRepeat read ctx_.typing with that offset, so zero means no edit of an entry is
    // under way.
    new ComboTyping(voiceRepeatBox, ctx_.typing,
                    {nullptr, [this] { applyVoiceRepeat(); }, [this] { leaveVoiceRepeat(); },
                     [this] { return voiceRepeatBox->currentIndex() + 1; }});
    connect(voiceRepeatBox, &QComboBox::activated, this, [this] { chooseVoiceRepeat(); });

    // The repeat list is built before the tree, so showing a phone can already pick an entry by
    // its index.
    rebuildRepeatList(0);
    rebuildTree();
}

bool DestinationsTab::lineOff() const {
    // When the LineOff bit of the general line flags is set, the wired channel button is disabled
    // and the phone disabled rule gets true.
    return (ctx_.config.general.lineFlags & LineFlag::LineOff) != 0;
}

dest::NodeRef DestinationsTab::nodeRef(const QTreeWidgetItem* item) const {
    // For a top-level item only dest is set; for a phone item dest is its parent's position and
    // phone its own, e.g. the second phone under the third destination gives 2 and 1.
    dest::NodeRef ref;
    // With no records the only item is the hint, which must map to no record.
    if (!item || ctx_.config.destinations.empty()) return ref;
    if (QTreeWidgetItem* parent = item->parent()) {
        ref.dest = destinationTree->indexOfTopLevelItem(parent);
        ref.phone = parent->indexOfChild(const_cast<QTreeWidgetItem*>(item));
    } else {
        ref.dest = destinationTree->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
    }
    // A position past the end of the record list gives a default reference, so callers that test
    // valid() never index out of range.
    if (ref.dest >= int(ctx_.config.destinations.size())) return {};
    return ref;
}

// Returns the top-level item for a negative p; for example nodeItem(2, 0) is the first phone of
// the third destination.
QTreeWidgetItem* DestinationsTab::nodeItem(int d, int p) const {
    QTreeWidgetItem* top = destinationTree->topLevelItem(d);
    if (!top || p < 0) return top;
    return top->child(p);
}

Destination* DestinationsTab::selectedDestination() {
    const auto ref = nodeRef(destinationTree->currentItem());
    return ref.valid() ? &ctx_.config.destinations[ref.dest] : nullptr;
}

Phone* DestinationsTab::selectedPhone() {
    const auto ref = nodeRef(destinationTree->currentItem());
    if (!ref.isPhone()) return nullptr;
    auto& phones = ctx_.config.destinations[ref.dest].phones;
    // A phone index past the record's list yields null instead of indexing out of range.
    return ref.phone < int(phones.size()) ? &phones[ref.phone] : nullptr;
}

void DestinationsTab::rebuildTree() {
    // Clearing and refilling raise currentItemChanged and itemChanged; updating_ keeps both
    // handlers from acting on items that are being replaced.
    updating_ = true;
    destinationGroup->hide();
    phoneGroup->hide();
    destinationTree->clear();
    // Every real item may be renamed in place and dragged; the drop flag lets a node be a drop
    // target, while dest::dropAllowed still decides which drops count.
    const Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable |
                                Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    for (const auto& d : ctx_.config.destinations) {
        auto* top = new QTreeWidgetItem(destinationTree, {fromModel(d.name)});
        top->setFlags(flags);
        for (const auto& p : d.phones) {
            auto* child = new QTreeWidgetItem(top, {fromModel(p.name)});
            child->setFlags(flags);
        }
        top->setExpanded(true);
    }
    hasDestinations_ = !ctx_.config.destinations.empty();
    if (!hasDestinations_) {
        auto* hintNode = new QTreeWidgetItem(destinationTree, {QString::fromUtf8(kRightClick)});
        // The hint item is neither editable nor draggable, so it cannot be renamed or moved.
        hintNode->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    }
    // No current item leaves both panels hidden until a node is picked; callers that add or move
    // nodes pick one themselves afterwards.
    destinationTree->setCurrentItem(nullptr);
    updating_ = false;
}

void DestinationsTab::refresh() {
    rebuildRepeatList(0);
    rebuildTree();
}

void DestinationsTab::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Reloads the panels from the records each time the tab becomes visible with a node picked, so
    // they show the model's current values.
    if (!ctx_.config.destinations.empty() && destinationTree->currentItem()) showSelection();
}

void DestinationsTab::rebuildRepeatList(int select) {
    // The list is refilled with signals blocked, so clearing it and setting the index reach no
    // handler.
    QSignalBlocker block(voiceRepeatBox);
    voiceRepeatBox->clear();
    for (const auto& s : dest::voiceRepeatItems(ctx_.config)) voiceRepeatBox->addItem(qs(s));
    voiceRepeatBox->setCurrentIndex(select);
}

// --- context menu ----------------------------------------------------------------------------

void DestinationsTab::buildContextMenu(const QPoint& pos) {
    destinationMenu->clear();
    // A right click first makes the item under the pointer current, since every action below works
    // on the current item.
    if (QTreeWidgetItem* under = destinationTree->itemAt(pos)) destinationTree->setCurrentItem(under);
    if (ctx_.config.destinations.empty()) {
        // The empty tree asks for a right click anywhere: offer the addition.
        destinationMenu->addAction(QString::fromUtf8("Добавить адресат"), this, [this] { addDestination(); });
        return;
    }
    const auto ref = nodeRef(destinationTree->currentItem());
    if (!ref.valid()) return;
    const Destination& d = ctx_.config.destinations[ref.dest];
    if (!ref.isPhone()) {
        destinationMenu->addAction(QString::fromUtf8("Добавить адресат"), this, [this] { addDestination(); });
        destinationMenu->addAction(QString::fromUtf8("Удалить адресат"), this, [this] { deleteDestination(); });
        destinationMenu->addAction(QString::fromUtf8("Удалить все адресаты"), this,
                            [this] { deleteAllDestinations(); });
        destinationMenu->addAction(QString::fromUtf8("Переименовать адресат"), this, [this] { renameSelected(); });
    } else {
        // The phone's own name forms the caption, so the user sees which telephone the action
        // deletes.
        destinationMenu->addAction(fromModel(d.phones[ref.phone].name) + QString::fromUtf8(" : удалить телефон."),
                            this, [this] { deletePhone(); });
        destinationMenu->addAction(QString::fromUtf8("Переименовать телефон"), this, [this] { renameSelected(); });
    }
    destinationMenu->addSeparator();
    // Adding a telephone is offered for both kinds of node and always goes to the destination the
    // node belongs to.
    destinationMenu->addAction(fromModel(d.name) + QString::fromUtf8(" : добавить телефон."), this,
                        [this] { addPhone(); });
}

// --- list operations -------------------------------------------------------------------------

void DestinationsTab::addDestination() {
    auto& c = ctx_.config;
    // Nothing happens when dest::checkRoom returns false.
    if (!dest::checkRoom(c, ctx_.host)) return;
    c.destinationsChanged = true;
    // The new record is a local value; the dialog edits it, and it enters the list only if the
    // dialog is accepted or not shown.
    Destination record = dest::newDestination(c);
    if (c.showDestinationDialog && dialog_) {
        DestinationDialog* dialog = dialog_();
        // The flag is passed by reference so the dialog can change whether it is shown for later
        // additions; a cancelled dialog drops the record here.
        dialog->prepare(record, c.showDestinationDialog);
        if (dialog->exec() != QDialog::Accepted) return;
    }
    // A negative index means the record was not appended, and the tree is left as it was.
    const int index = dest::appendDestination(c, std::move(record));
    if (index < 0) return;
    rebuildTree();
    destinationTree->setCurrentItem(nodeItem(index));
}

void DestinationsTab::addPhone() {
    const auto ref = nodeRef(destinationTree->currentItem());
    if (!ref.valid()) return;
    const int p = dest::addPhone(ctx_.config, ref.dest);
    if (p < 0) return;
    // The new phone gets its own item without a rebuild; updating_ keeps the item's creation from
    // reaching finishRename.
    updating_ = true;
    QTreeWidgetItem* parent = nodeItem(ref.dest);
    auto* child = new QTreeWidgetItem(parent, {fromModel(ctx_.config.destinations[ref.dest].phones[p].name)});
    // The child takes the parent's flags, which are the same ones rebuildTree gives every real
    // item.
    child->setFlags(parent->flags());
    parent->setExpanded(true);
    updating_ = false;
    destinationTree->setCurrentItem(child);
}

void DestinationsTab::deletePhone() {
    const auto ref = nodeRef(destinationTree->currentItem());
    if (!ref.isPhone()) return;
    if (!dest::deletePhone(ctx_.config, ref.dest, ref.phone)) return;
    rebuildTree();
    // After the rebuild the phone's destination is selected, so the destination panel shows.
    destinationTree->setCurrentItem(nodeItem(ref.dest));
}

void DestinationsTab::deleteDestination() {
    const auto ref = nodeRef(destinationTree->currentItem());
    if (!ref.valid() || ref.isPhone()) return;
    dest::deleteDestination(ctx_.config, ref.dest);
    rebuildTree();
    if (!ctx_.config.destinations.empty())
        destinationTree->setCurrentItem(nodeItem(std::min(ref.dest, int(ctx_.config.destinations.size()) - 1)));
}

void DestinationsTab::deleteAllDestinations() {
    dest::deleteAllDestinations(ctx_.config);
    rebuildTree();
}

void DestinationsTab::renameSelected() {
    // Opens the in-place editor; the result arrives through itemChanged or commitData and ends in
    // finishRename.
    if (QTreeWidgetItem* item = destinationTree->currentItem(); item && nodeRef(item).valid())
        destinationTree->editItem(item);
}

void DestinationsTab::finishRename(QTreeWidgetItem* item) {
    const auto ref = nodeRef(item);
    if (!ref.valid()) return;
    // The record takes the item's text through dest::renameFromTree; the stored name is read back
    // because it may differ from what was typed.
    dest::renameFromTree(ctx_.config, ref.dest, ref.phone, toModel(item->text(0)));
    const auto& c = ctx_.config;
    const QString stored = fromModel(ref.isPhone() ? c.destinations[ref.dest].phones[ref.phone].name
                                                   : c.destinations[ref.dest].name);
    if (item->text(0) != stored) {  // an over-long name was cut
        updating_ = true;
        item->setText(0, stored);
        updating_ = false;
    }
    // The name field of the open panel is refreshed only when the renamed item is the one shown.
    if (item == destinationTree->currentItem()) showSelection();
}

// --- drag and drop ---------------------------------------------------------------------------

bool DestinationsTab::dropAllowed(QTreeWidgetItem* dragged, QTreeWidgetItem* target) {
    // Both nodes are turned into record indexes; the hint item and an empty area give default
    // references.
    return dest::dropAllowed(nodeRef(dragged), nodeRef(target));
}

void DestinationsTab::dropNode(QTreeWidgetItem* dragged, QTreeWidgetItem* target, bool after) {
    const auto from = nodeRef(dragged);
    const auto to = nodeRef(target);
    // The rule is checked again at drop time, because the move is only asked for here and the
    // model is changed only on this path.
    if (!dest::dropAllowed(from, to)) return;
    auto& c = ctx_.config;
    if (!from.isPhone()) {
        // Insertion slot among the target's siblings: dropping below the destination at index 2
        // gives 3, dropping above it gives 2.
        const int before = to.dest + (after ? 1 : 0);
        // The position from dest::finalPosition is used both for the move and to pick the moved
        // node after the rebuild.
        const int final = dest::finalPosition(from.dest, before);
        dest::moveDestination(c, from.dest, final);
        rebuildTree();
        destinationTree->setCurrentItem(nodeItem(final));
    } else {
        const int before = to.phone + (after ? 1 : 0);
        const int final = dest::finalPosition(from.phone, before);
        dest::movePhone(c, from.dest, from.phone, final);
        rebuildTree();
        destinationTree->setCurrentItem(nodeItem(from.dest, final));
    }
    c.destinationsChanged = true;
}

// --- selection -------------------------------------------------------------------------------

void DestinationsTab::selectionChanged() {
    // Selection changes raised by rebuilds or by the hint item in an empty list do not load any
    // record.
    if (updating_ || ctx_.config.destinations.empty()) return;
    showSelection();
}

void DestinationsTab::showDestinationPart(const Destination& cd) {
    // The record is changed below, hence the const_cast.
    auto& d = const_cast<Destination&>(cd);
    destinationGroup->show();
    destinationNameEdit->setText(fromModel(d.name));
    confirmWaitBox->setEditText(qs(dest::confirmWaitText(d.confirmWait)));
    const std::pair<QCheckBox*, int> boxes[] = {{joinSmsBox, 7}, {oneSmsPerSessionBox, 5}, {splitDigitsBox, 4},
                                                {smsHeaderBox, 3}, {reachabilityCheckBox, 1}, {backToFirstPhoneBox, 2}};
    // Each box shows its bit of the flags; for example flags 0x88 check joinSmsBox (bit 7) and
    // oneSmsPerSessionBox is left clear since bit 5 is not set.
    for (auto [box, bit] : boxes) box->setChecked(d.flags & (1 << bit));
    const int limit = dest::deliveryLimitEntry(d.deliveryLimit);
    // The record's limit is rewritten as the code of the entry shown, so the record and the box
    // agree afterwards.
    d.deliveryLimit = dest::deliveryLimitCode(limit);
    deliveryLimitBox->setCurrentIndex(limit);
    const int mode = dest::deliveryModeEntry(d.flags);
    deliveryModeBox->setCurrentIndex(mode);
    // Mode entry 1 is the only one with the wait row and an enabled reachability check;
    // chooseDeliveryMode keeps the same rule.
    confirmWaitLabel->setVisible(mode == 1);
    confirmWaitBox->setVisible(mode == 1);
    reachabilityCheckBox->setEnabled(mode == 1);
}

void DestinationsTab::showSelection() {
    const auto ref = nodeRef(destinationTree->currentItem());
    if (!ref.valid()) return;
    // Everything below sets controls and the item's text by code; updating_ keeps those changes
    // from being stored back or taken as a rename.
    updating_ = true;
    // Runs for phones too, so the destination controls always hold the owning destination's
    // values.
    showDestinationPart(ctx_.config.destinations[ref.dest]);
    if (!ref.isPhone()) {
        phoneGroup->hide();
        updating_ = false;
        return;
    }
    Phone& p = ctx_.config.destinations[ref.dest].phones[ref.phone];
    phoneNameEdit->setText(fromModel(p.name));
    destinationTree->currentItem()->setText(0, fromModel(p.name));
    // The low four bits of options hold the repeat entry index; with options 0xA3 entry 3 is
    // shown, cellular is checked (0x80) and phone-off is set (0x20).
    voiceRepeatBox->setCurrentIndex(p.options & 0x0F);
    cellularChannelButton->setChecked(p.options & 0x80);
    wiredChannelButton->setChecked(!(p.options & 0x80));
    busyDetectBox->setChecked(p.options & 0x40);
    waitPickupBox->setChecked(p.options & 0x10);
    // A wired channel cannot be chosen while the line is switched off in the general settings.
    wiredChannelButton->setEnabled(!lineOff());
    phoneNumberEdit->setText(fromModel(p.phoneNumber));
    gsmPrefixEdit->setText(fromModel(p.gsmPrefix));
    linePrefixEdit->setText(fromModel(p.linePrefix));
    const int gsm = dest::gsmFormatEntry(dest::gsmFormat(p));
    gsmFormatBox->setCurrentIndex(gsm);
    // The placeholder gives the text of the stored format, and it shows when the index set above
    // is -1.
    gsmFormatBox->setPlaceholderText(qs(dest::gsmFormatText(dest::gsmFormat(p))));
    const int line = dest::lineFormatEntry(dest::lineFormat(p));
    lineFormatBox->setCurrentIndex(line);
    lineFormatBox->setPlaceholderText(qs(dest::lineFormatText(dest::lineFormat(p))));
    destinationGroup->hide();  // the telephone's settings take its place
    phoneGroup->show();
    // The rule can force and lock the phone-off box, and it needs the phone panel shown and the
    // current phone reachable through selectedPhone.
    applyPhoneDisabledRule();
    phoneOffBox->setChecked(p.options & 0x20);
    updating_ = false;
}

void DestinationsTab::applyPhoneDisabledRule() {
    Phone* p = selectedPhone();
    if (!p) return;
    // Starts from the saved palette each time, so the grey of an earlier phone or an earlier state
    // never stays.
    QPalette pal = normalFace_;
    // When dest::applyPhoneDisabledRule returns true, the box is shown as checked and cannot be
    // changed by the user.
    if (dest::applyPhoneDisabledRule(*p, lineOff())) {
        phoneOffBox->setChecked(true);
        phoneOffBox->setEnabled(false);
    } else {
        phoneOffBox->setEnabled(true);
        // The grey goes into the box itself (its indicator is filled with the base colour),
        // not behind the whole row, where it would look like a selection.
        if (p->options & 0x20) pal.setColor(QPalette::Base, QColor(160, 160, 164));
    }
    phoneOffBox->setPalette(pal);
}

void DestinationsTab::reevaluateAllPhones() {
    dest::reevaluateAllPhones(ctx_.config);
    // Panel controls follow the records only when a phone is the shown node.
    if (selectedPhone()) showSelection();
}

// --- destination controls --------------------------------------------------------------------

void DestinationsTab::setDestinationFlag(QCheckBox* box) {
    Destination* d = selectedDestination();
    if (!d) return;
    // The box's tag is the bit number: tag 7 gives bit value 0x80, which is set when the box is
    // checked and cleared otherwise.
    const int bit = 1 << box->property("Tag").toInt();
    if (box->isChecked()) d->flags |= bit;
    else d->flags &= ~bit;
}

void DestinationsTab::chooseDeliveryMode() {
    Destination* d = selectedDestination();
    if (!d) return;
    const int entry = deliveryModeBox->currentIndex();
    // The mode is stored inside the destination's flags; dest::deliveryModeEntry reads it back
    // from the same flags when the panel is shown.
    dest::setDeliveryMode(d->flags, entry);
    confirmWaitLabel->setVisible(entry == 1);
    confirmWaitBox->setVisible(entry == 1);
    reachabilityCheckBox->setEnabled(entry == 1);
}

void DestinationsTab::applyConfirmWait() {
    // Applying ends the typing state, whether or not a destination is selected.
    ctx_.typing = 0;
    Destination* d = selectedDestination();
    if (!d) return;
    d->confirmWait = dest::applyConfirmWaitText(toModel(confirmWaitBox->currentText()), d->confirmWait);
    // The box is refilled from the stored value, so after a text that dest::applyConfirmWaitText
    // does not take, the box shows what the record holds.
    confirmWaitBox->setEditText(qs(dest::confirmWaitText(d->confirmWait)));
}

void DestinationsTab::showConfirmWait() {
    // Leaving the box without applying drops the typed text and shows the stored wait again.
    ctx_.typing = 0;
    if (Destination* d = selectedDestination())
        confirmWaitBox->setEditText(qs(dest::confirmWaitText(d->confirmWait)));
}

void DestinationsTab::chooseDeliveryLimit() {
    // The entry index becomes the stored code; showDestinationPart maps it back with
    // dest::deliveryLimitEntry.
    if (Destination* d = selectedDestination())
        d->deliveryLimit = dest::deliveryLimitCode(deliveryLimitBox->currentIndex());
}

void DestinationsTab::storeDestinationName() {
    const auto ref = nodeRef(destinationTree->currentItem());
    if (!ref.valid()) return;
    ctx_.config.destinations[ref.dest].name = toModel(destinationNameEdit->text());
    updating_ = true;
    // The tree item gets the same text under updating_, so this change is not taken as an edit in
    // place.
    nodeItem(ref.dest)->setText(0, destinationNameEdit->text());
    updating_ = false;
}

void DestinationsTab::storePhoneName() {
    Phone* p = selectedPhone();
    if (!p) return;
    p->name = toModel(phoneNameEdit->text());
    updating_ = true;
    // The current item is the phone's item here, since selectedPhone found a phone for it.
    destinationTree->currentItem()->setText(0, phoneNameEdit->text());
    updating_ = false;
}

// --- telephone controls ----------------------------------------------------------------------

void DestinationsTab::storePhoneField(QLineEdit* e) {
    Phone* p = selectedPhone();
    if (!p) return;
    ctx_.typing = 0;
    const int tag = e->property("Tag").toInt();
    // Tag 0 is the number, 1 the cellular prefix and any other value the line prefix, as assigned
    // in the constructor.
    std::string& field = tag == 0 ? p->phoneNumber : tag == 1 ? p->gsmPrefix : p->linePrefix;
    // When dest::storePhoneNumber returns false for a non-empty text, the field is emptied.
    if (!dest::storePhoneNumber(field, toModel(e->text())) && !e->text().isEmpty()) e->clear();
    // A changed number or prefix can change whether the phone is forced off, so the rule runs
    // again.
    applyPhoneDisabledRule();
}

void DestinationsTab::chooseGsmFormat() {
    Phone* p = selectedPhone();
    if (!p) return;
    dest::setGsmFormatEntry(*p, gsmFormatBox->currentIndex());
    applyPhoneDisabledRule();
}

void DestinationsTab::chooseLineFormat() {
    Phone* p = selectedPhone();
    if (!p) return;
    dest::setLineFormatEntry(*p, lineFormatBox->currentIndex());
    applyPhoneDisabledRule();
}

void DestinationsTab::chooseChannel() {
    Phone* p = selectedPhone();
    if (!p) return;
    // Bit 0x80 of options set means the cellular channel; cleared means wired.
    if (cellularChannelButton->isChecked()) p->options |= 0x80;
    else p->options &= ~0x80;
}

void DestinationsTab::setPhoneOption(QCheckBox* box) {
    Phone* p = selectedPhone();
    if (!p) return;
    const int bit = 1 << box->property("Tag").toInt();
    if (box->isChecked()) p->options |= bit;
    else p->options &= ~bit;
    applyPhoneDisabledRule();
}

void DestinationsTab::chooseVoiceRepeat() {
    ctx_.typing = 0;
    // Only the low four bits are replaced: options 0x53 with entry 5 chosen become 0x55.
    if (Phone* p = selectedPhone()) p->options = (p->options & ~0x0F) | (voiceRepeatBox->currentIndex() & 0x0F);
}

void DestinationsTab::applyVoiceRepeat() {
    // Zero means no entry is being edited, so there is nothing to apply.
    if (ctx_.typing <= 0) return;
    const int entry = ctx_.typing - 1;
    // The typed text changes the caption list kept in the config for the entry being edited, not
    // this phone's option.
    dest::applyVoiceRepeatText(ctx_.config, entry, toModel(voiceRepeatBox->currentText()));
    // The list is rebuilt from the config with the edited entry selected, so the new caption shows
    // at once.
    rebuildRepeatList(entry);
    ctx_.typing = 0;
}

void DestinationsTab::leaveVoiceRepeat() {
    if (ctx_.typing <= 0) return;
    const int entry = ctx_.typing - 1;
    ctx_.typing = 0;
    // The list is rebuilt from the config, which drops the typed text and shows the entry's stored
    // caption.
    rebuildRepeatList(entry);
}
