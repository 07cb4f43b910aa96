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
#include "gui/editor/destparam.h"

using namespace orl;

// --- the tree --------------------------------------------------------------------------------

DestTree::DestTree(DestinationsTab* page, QWidget* parent) : QTreeWidget(parent), page_(page) {
    setObjectName(QStringLiteral("Dest"));
    setHeaderHidden(true);
    setColumnCount(1);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

void DestTree::startDrag(Qt::DropActions actions) {
    if (!page_->nodeRef(currentItem()).valid()) return;
    QTreeWidget::startDrag(actions);
}

void DestTree::dragEnterEvent(QDragEnterEvent* e) {
    if (e->source() != this) {
        e->ignore();
        return;
    }
    QTreeWidget::dragEnterEvent(e);
    e->accept();
}

void DestTree::dragMoveEvent(QDragMoveEvent* e) {
    QTreeWidget::dragMoveEvent(e);
    QTreeWidgetItem* target = itemAt(e->position().toPoint());
    if (e->source() == this && page_->DestDragOver(currentItem(), target)) e->accept();
    else e->ignore();
}

void DestTree::dropEvent(QDropEvent* e) {
    QTreeWidgetItem* target = itemAt(e->position().toPoint());
    const bool after = dropIndicatorPosition() == QAbstractItemView::BelowItem;
    QTreeWidgetItem* dragged = currentItem();
    // The page moves the records and rebuilds the tree; the view must not move items itself.
    e->setDropAction(Qt::IgnoreAction);
    e->accept();
    if (e->source() == this) page_->DestEndDrag(dragged, target, after);
}

// --- the page --------------------------------------------------------------------------------

namespace {

QComboBox* combo(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

const char* kRightClick = "Правый клик";

}  // namespace

DestinationsTab::DestinationsTab(EditorContext& ctx, TForm5* dialog, QWidget* parent)
    : QWidget(parent), ctx_(ctx), dialog_(dialog) {
    Dest = new DestTree(this, this);
    DestMenu = new QMenu(this);
    DestMenu->setObjectName(QStringLiteral("DestMenu"));

    // --- destination settings --------------------------------------------------------------------
    DestGroup = new QGroupBox(QString::fromUtf8("Настройки адресата:"), this);
    DestGroup->setObjectName(QStringLiteral("DestGroup"));
    Edit26 = namedEdit(DestGroup, "Edit26");
    Edit26->setMaxLength(dest::kNameMaxLength);
    CheckBox11 = flagBox(DestGroup, "CheckBox11", "Разрешение объединения SMS сообщений", 7);
    CheckBox12 = flagBox(DestGroup, "CheckBox12", "Отправка одной SMS за сеанс", 5);
    CheckBox13 = flagBox(DestGroup, "CheckBox13", "Разделение цифровых параметров в SMS", 4);
    CheckBox14 = flagBox(DestGroup, "CheckBox14", "Добавление к SMS информационного заголовка", 3);
    CheckBox16 = flagBox(DestGroup, "CheckBox16",
                         "При новом событии возврат к доставке по первому телефону адресата", 2);
    CheckBox15 = flagBox(DestGroup, "CheckBox15",
                         "Проверка доступности абонента (предварительным вызовом)", 1);
    ComboBox7 = combo(DestGroup, "ComboBox7");
    for (const auto& s : dest::deliveryModeCaptions()) ComboBox7->addItem(qs(s));
    Label31 = new QLabel(QString::fromUtf8("Время ожидания  подтверждения:"), DestGroup);
    Label31->setObjectName(QStringLiteral("Label31"));
    ComboBox21 = combo(DestGroup, "ComboBox21");
    ComboBox21->setEditable(true);
    ComboBox21->setCompleter(nullptr);
    ComboBox21->addItems({QStringLiteral("30"), QStringLiteral("60"), QStringLiteral("120"),
                          QStringLiteral("180")});
    ComboBox31 = combo(DestGroup, "ComboBox31");
    for (const auto& s : dest::deliveryLimitCaptions()) ComboBox31->addItem(qs(s));
    {
        auto* v = new QVBoxLayout(DestGroup);
        auto* nameRow = new QFormLayout;
        nameRow->addRow(QString::fromUtf8("Название адресата:"), Edit26);
        v->addLayout(nameRow);
        for (auto* b : {CheckBox11, CheckBox12, CheckBox13, CheckBox14, CheckBox16, CheckBox15})
            v->addWidget(b);
        auto* f = new QFormLayout;
        f->addRow(QString::fromUtf8("Режим доставки SMS"), ComboBox7);
        f->addRow(Label31, ComboBox21);
        v->addLayout(f);
        v->addWidget(new QLabel(
            QString::fromUtf8("Ограничение времени доставки сообщений по адресату:"), DestGroup));
        v->addWidget(ComboBox31);
        v->addStretch(1);
    }

    // --- telephone settings ----------------------------------------------------------------------
    FhoneGroup = new QGroupBox(QString::fromUtf8("Настройки телефона адресата:"), this);
    FhoneGroup->setObjectName(QStringLiteral("FhoneGroup"));
    Edit25 = namedEdit(FhoneGroup, "Edit25");
    Edit25->setMaxLength(dest::kNameMaxLength);
    Edit5 = namedEdit(FhoneGroup, "Edit5");
    Edit6 = namedEdit(FhoneGroup, "Edit6");
    Edit7 = namedEdit(FhoneGroup, "Edit7");
    const QString hint = QString::fromUtf8(
        "Разрещённые символы 0,1,2,3,4,5\n6,7,8,9,+,*,#\n'p','п' - пауза при наборе\n"
        "'t','г' - дождаться гудка\nМаксимум 10 символов");
    int tag = 0;
    for (QLineEdit* e : {Edit5, Edit6, Edit7}) {
        e->setMaxLength(dest::kPhoneMaxLength);
        e->setProperty("Tag", tag++);
        e->setToolTip(hint);
        e->setToolTipDuration(15000);
    }
    ComboBox5 = combo(FhoneGroup, "ComboBox5");
    for (const auto& s : dest::gsmFormatCaptions()) ComboBox5->addItem(qs(s));
    ComboBox6 = combo(FhoneGroup, "ComboBox6");
    for (const auto& s : dest::lineFormatCaptions()) ComboBox6->addItem(qs(s));
    RadioButton1 = new QRadioButton(QString::fromUtf8("Проводной"), FhoneGroup);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2 = new QRadioButton(QString::fromUtf8("Сотовый"), FhoneGroup);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    CheckBox17 = flagBox(FhoneGroup, "CheckBox17", "Определение сигнала \"Занято\"", 6);
    CheckBox18 = flagBox(FhoneGroup, "CheckBox18", "Ожидание снятия трубки", 4);
    CheckBox19 = flagBox(FhoneGroup, "CheckBox19", "Телефон отключен", 5);
    CheckBox19->setAutoFillBackground(true);
    normalFace_ = CheckBox19->palette();
    ComboBox8 = combo(FhoneGroup, "ComboBox8");
    ComboBox8->setEditable(true);
    ComboBox8->setCompleter(nullptr);
    {
        auto* v = new QVBoxLayout(FhoneGroup);
        auto* f = new QFormLayout;
        f->addRow(QString::fromUtf8("Название телефона:"), Edit25);
        f->addRow(QString::fromUtf8("Номер телефона"), Edit5);
        f->addRow(QString::fromUtf8("Префикс для сотового канала"), Edit6);
        f->addRow(QString::fromUtf8("Префикс для телефонной линии"), Edit7);
        f->addRow(QString::fromUtf8("Формат Gsm:"), ComboBox5);
        f->addRow(QString::fromUtf8("Формат Line:"), ComboBox6);
        v->addLayout(f);
        auto* channel = new QHBoxLayout;
        channel->addWidget(RadioButton1);
        channel->addWidget(RadioButton2);
        channel->addStretch(1);
        v->addLayout(channel);
        for (auto* b : {CheckBox17, CheckBox18, CheckBox19}) v->addWidget(b);
        auto* r = new QFormLayout;
        r->addRow(QString::fromUtf8("Число  повторов голосовых сообщений"), ComboBox8);
        v->addLayout(r);
        v->addStretch(1);
    }

    auto* right = new QWidget(this);
    auto* stack = new QGridLayout(right);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(DestGroup, 0, 0);
    stack->addWidget(FhoneGroup, 0, 0);
    auto* page = new QHBoxLayout(this);
    page->setContentsMargins(4, 4, 4, 4);
    page->addWidget(Dest, 2);
    page->addWidget(right, 5);
    DestGroup->hide();
    FhoneGroup->hide();

    // --- handlers ------------------------------------------------------------------------------
    connect(Dest, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        DestContextPopup(pos);
        if (!DestMenu->isEmpty()) DestMenu->exec(Dest->viewport()->mapToGlobal(pos));
    });
    connect(Dest, &QTreeWidget::currentItemChanged, this, [this] { DestChange(); });
    connect(Dest, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        if (!updating_) DestEdited(item);
    });
    for (auto* b : {CheckBox11, CheckBox12, CheckBox13, CheckBox14, CheckBox15, CheckBox16})
        connect(b, &QCheckBox::clicked, this, [this, b] { CheckBox11Click(b); });
    connect(ComboBox7, &QComboBox::activated, this, [this] { ComboBox7Change(); });
    auto digits = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    new ComboTyping(ComboBox21, ctx_.typing,
                    {digits, [this] { if (ctx_.typing) ComboBox21Apply(); },
                     [this] { ComboBox21Exit(); }, nullptr});
    connect(ComboBox21, &QComboBox::activated, this, [this] { ctx_.typing = 0; ComboBox21Apply(); });
    connect(ComboBox31, &QComboBox::activated, this, [this] { ComboBox31Change(); });
    connect(Edit26, &QLineEdit::textEdited, this, [this] { Edit26Change(); });
    connect(Edit25, &QLineEdit::textEdited, this, [this] { Edit25Change(); });
    for (QLineEdit* e : {Edit5, Edit6, Edit7}) {
        new KeyFilter(e, [](QChar c, int length) {
            return dest::phoneKeyAllowed(c.unicode(), std::size_t(length));
        });
        connect(e, &QLineEdit::textEdited, this, [this, e] { Edit5Change(e); });
    }
    connect(ComboBox5, &QComboBox::activated, this, [this] { ComboBox5Change(); });
    connect(ComboBox6, &QComboBox::activated, this, [this] { ComboBox6Change(); });
    connect(RadioButton1, &QRadioButton::clicked, this, [this] { RadioButton2Click(); });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] { RadioButton2Click(); });
    for (auto* b : {CheckBox17, CheckBox18, CheckBox19})
        connect(b, &QCheckBox::clicked, this, [this, b] { CheckBox17Click(b); });
    new ComboTyping(ComboBox8, ctx_.typing,
                    {nullptr, [this] { ComboBox8Apply(); }, [this] { ComboBox8Exit(); },
                     [this] { return ComboBox8->currentIndex() + 1; }});
    connect(ComboBox8, &QComboBox::activated, this, [this] { ComboBox8Change(); });

    RebuildRepeatList(0);
    RebuildTree();
}

bool DestinationsTab::lineOff() const {
    return (ctx_.config.general.lineFlags & LineFlag::LineOff) != 0;
}

dest::NodeRef DestinationsTab::nodeRef(const QTreeWidgetItem* item) const {
    dest::NodeRef ref;
    if (!item || ctx_.config.destinations.empty()) return ref;
    if (QTreeWidgetItem* parent = item->parent()) {
        ref.dest = Dest->indexOfTopLevelItem(parent);
        ref.phone = parent->indexOfChild(const_cast<QTreeWidgetItem*>(item));
    } else {
        ref.dest = Dest->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
    }
    if (ref.dest >= int(ctx_.config.destinations.size())) return {};
    return ref;
}

QTreeWidgetItem* DestinationsTab::nodeItem(int d, int p) const {
    QTreeWidgetItem* top = Dest->topLevelItem(d);
    if (!top || p < 0) return top;
    return top->child(p);
}

Destination* DestinationsTab::selectedDestination() {
    const auto ref = nodeRef(Dest->currentItem());
    return ref.valid() ? &ctx_.config.destinations[ref.dest] : nullptr;
}

Phone* DestinationsTab::selectedPhone() {
    const auto ref = nodeRef(Dest->currentItem());
    if (!ref.isPhone()) return nullptr;
    auto& phones = ctx_.config.destinations[ref.dest].phones;
    return ref.phone < int(phones.size()) ? &phones[ref.phone] : nullptr;
}

void DestinationsTab::RebuildTree() {
    updating_ = true;
    DestGroup->hide();
    FhoneGroup->hide();
    Dest->clear();
    const Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable |
                                Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    for (const auto& d : ctx_.config.destinations) {
        auto* top = new QTreeWidgetItem(Dest, {fromModel(d.name)});
        top->setFlags(flags);
        for (const auto& p : d.phones) {
            auto* child = new QTreeWidgetItem(top, {fromModel(p.name)});
            child->setFlags(flags);
        }
        top->setExpanded(true);
    }
    hasDestinations_ = !ctx_.config.destinations.empty();
    if (!hasDestinations_) {
        auto* hintNode = new QTreeWidgetItem(Dest, {QString::fromUtf8(kRightClick)});
        hintNode->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    }
    Dest->setCurrentItem(nullptr);
    updating_ = false;
}

void DestinationsTab::Refresh() {
    RebuildRepeatList(0);
    RebuildTree();
}

void DestinationsTab::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!ctx_.config.destinations.empty() && Dest->currentItem()) ShowSelection();
}

void DestinationsTab::RebuildRepeatList(int select) {
    QSignalBlocker block(ComboBox8);
    ComboBox8->clear();
    for (const auto& s : dest::voiceRepeatItems(ctx_.config)) ComboBox8->addItem(qs(s));
    ComboBox8->setCurrentIndex(select);
}

// --- context menu ----------------------------------------------------------------------------

void DestinationsTab::DestContextPopup(const QPoint& pos) {
    DestMenu->clear();
    if (QTreeWidgetItem* under = Dest->itemAt(pos)) Dest->setCurrentItem(under);
    if (ctx_.config.destinations.empty()) {
        // The empty tree asks for a right click anywhere: offer the addition.
        DestMenu->addAction(QString::fromUtf8("Добавить адресат"), this, [this] { AddDestClick(); });
        return;
    }
    const auto ref = nodeRef(Dest->currentItem());
    if (!ref.valid()) return;
    const Destination& d = ctx_.config.destinations[ref.dest];
    if (!ref.isPhone()) {
        DestMenu->addAction(QString::fromUtf8("Добавить адресат"), this, [this] { AddDestClick(); });
        DestMenu->addAction(QString::fromUtf8("Удалить адресат"), this, [this] { DelDestClick(); });
        DestMenu->addAction(QString::fromUtf8("Удалить все адресаты"), this,
                            [this] { DelAllDestClick(); });
        DestMenu->addAction(QString::fromUtf8("Переименовать адресат"), this, [this] { EditClick(); });
    } else {
        DestMenu->addAction(fromModel(d.phones[ref.phone].name) + QString::fromUtf8(" : удалить телефон."),
                            this, [this] { DelFhoneClick(); });
        DestMenu->addAction(QString::fromUtf8("Переименовать телефон"), this, [this] { EditClick(); });
    }
    DestMenu->addSeparator();
    DestMenu->addAction(fromModel(d.name) + QString::fromUtf8(" : добавить телефон."), this,
                        [this] { AddFhoneClick(); });
}

// --- list operations -------------------------------------------------------------------------

void DestinationsTab::AddDestClick() {
    auto& c = ctx_.config;
    if (!dest::checkRoom(c, ctx_.host)) return;
    c.destinationsChanged = true;
    Destination record = dest::newDestination(c);
    if (c.showDestinationDialog && dialog_) {
        dialog_->Prepare(record, c.showDestinationDialog);
        if (dialog_->exec() != QDialog::Accepted) return;
    }
    const int index = dest::appendDestination(c, std::move(record));
    if (index < 0) return;
    RebuildTree();
    Dest->setCurrentItem(nodeItem(index));
}

void DestinationsTab::AddFhoneClick() {
    const auto ref = nodeRef(Dest->currentItem());
    if (!ref.valid()) return;
    const int p = dest::addPhone(ctx_.config, ref.dest);
    if (p < 0) return;
    updating_ = true;
    QTreeWidgetItem* parent = nodeItem(ref.dest);
    auto* child = new QTreeWidgetItem(parent, {fromModel(ctx_.config.destinations[ref.dest].phones[p].name)});
    child->setFlags(parent->flags());
    parent->setExpanded(true);
    updating_ = false;
    Dest->setCurrentItem(child);
}

void DestinationsTab::DelFhoneClick() {
    const auto ref = nodeRef(Dest->currentItem());
    if (!ref.isPhone()) return;
    if (!dest::deletePhone(ctx_.config, ref.dest, ref.phone)) return;
    RebuildTree();
    Dest->setCurrentItem(nodeItem(ref.dest));
}

void DestinationsTab::DelDestClick() {
    const auto ref = nodeRef(Dest->currentItem());
    if (!ref.valid() || ref.isPhone()) return;
    dest::deleteDestination(ctx_.config, ref.dest);
    RebuildTree();
    if (!ctx_.config.destinations.empty())
        Dest->setCurrentItem(nodeItem(std::min(ref.dest, int(ctx_.config.destinations.size()) - 1)));
}

void DestinationsTab::DelAllDestClick() {
    dest::deleteAllDestinations(ctx_.config);
    RebuildTree();
}

void DestinationsTab::EditClick() {
    if (QTreeWidgetItem* item = Dest->currentItem(); item && nodeRef(item).valid())
        Dest->editItem(item);
}

void DestinationsTab::DestEdited(QTreeWidgetItem* item) {
    const auto ref = nodeRef(item);
    if (!ref.valid()) return;
    dest::renameFromTree(ctx_.config, ref.dest, ref.phone, toModel(item->text(0)));
    const auto& c = ctx_.config;
    const QString stored = fromModel(ref.isPhone() ? c.destinations[ref.dest].phones[ref.phone].name
                                                   : c.destinations[ref.dest].name);
    if (item->text(0) != stored) {  // an over-long name was cut
        updating_ = true;
        item->setText(0, stored);
        updating_ = false;
    }
    if (item == Dest->currentItem()) ShowSelection();
}

// --- drag and drop ---------------------------------------------------------------------------

bool DestinationsTab::DestDragOver(QTreeWidgetItem* dragged, QTreeWidgetItem* target) {
    return dest::dropAllowed(nodeRef(dragged), nodeRef(target));
}

void DestinationsTab::DestEndDrag(QTreeWidgetItem* dragged, QTreeWidgetItem* target, bool after) {
    const auto from = nodeRef(dragged);
    const auto to = nodeRef(target);
    if (!dest::dropAllowed(from, to)) return;
    auto& c = ctx_.config;
    if (!from.isPhone()) {
        const int before = to.dest + (after ? 1 : 0);
        const int final = dest::finalPosition(from.dest, before);
        dest::moveDestination(c, from.dest, final);
        RebuildTree();
        Dest->setCurrentItem(nodeItem(final));
    } else {
        const int before = to.phone + (after ? 1 : 0);
        const int final = dest::finalPosition(from.phone, before);
        dest::movePhone(c, from.dest, from.phone, final);
        RebuildTree();
        Dest->setCurrentItem(nodeItem(from.dest, final));
    }
    c.destinationsChanged = true;
}

// --- selection -------------------------------------------------------------------------------

void DestinationsTab::DestChange() {
    if (updating_ || ctx_.config.destinations.empty()) return;
    ShowSelection();
}

void DestinationsTab::showDestinationPart(const Destination& cd) {
    auto& d = const_cast<Destination&>(cd);
    DestGroup->show();
    Edit26->setText(fromModel(d.name));
    ComboBox21->setEditText(qs(dest::confirmWaitText(d.confirmWait)));
    const std::pair<QCheckBox*, int> boxes[] = {{CheckBox11, 7}, {CheckBox12, 5}, {CheckBox13, 4},
                                                {CheckBox14, 3}, {CheckBox15, 1}, {CheckBox16, 2}};
    for (auto [box, bit] : boxes) box->setChecked(d.flags & (1 << bit));
    const int limit = dest::deliveryLimitEntry(d.deliveryLimit);
    d.deliveryLimit = dest::deliveryLimitCode(limit);
    ComboBox31->setCurrentIndex(limit);
    const int mode = dest::deliveryModeEntry(d.flags);
    ComboBox7->setCurrentIndex(mode);
    Label31->setVisible(mode == 1);
    ComboBox21->setVisible(mode == 1);
    CheckBox15->setEnabled(mode == 1);
}

void DestinationsTab::ShowSelection() {
    const auto ref = nodeRef(Dest->currentItem());
    if (!ref.valid()) return;
    updating_ = true;
    showDestinationPart(ctx_.config.destinations[ref.dest]);
    if (!ref.isPhone()) {
        FhoneGroup->hide();
        updating_ = false;
        return;
    }
    Phone& p = ctx_.config.destinations[ref.dest].phones[ref.phone];
    Edit25->setText(fromModel(p.name));
    Dest->currentItem()->setText(0, fromModel(p.name));
    ComboBox8->setCurrentIndex(p.options & 0x0F);
    RadioButton2->setChecked(p.options & 0x80);
    RadioButton1->setChecked(!(p.options & 0x80));
    CheckBox17->setChecked(p.options & 0x40);
    CheckBox18->setChecked(p.options & 0x10);
    RadioButton1->setEnabled(!lineOff());
    Edit5->setText(fromModel(p.phoneNumber));
    Edit6->setText(fromModel(p.gsmPrefix));
    Edit7->setText(fromModel(p.linePrefix));
    const int gsm = dest::gsmFormatEntry(dest::gsmFormat(p));
    ComboBox5->setCurrentIndex(gsm);
    ComboBox5->setPlaceholderText(qs(dest::gsmFormatText(dest::gsmFormat(p))));
    const int line = dest::lineFormatEntry(dest::lineFormat(p));
    ComboBox6->setCurrentIndex(line);
    ComboBox6->setPlaceholderText(qs(dest::lineFormatText(dest::lineFormat(p))));
    DestGroup->hide();  // the telephone's settings take its place
    FhoneGroup->show();
    ApplyPhoneDisabledRule();
    CheckBox19->setChecked(p.options & 0x20);
    updating_ = false;
}

void DestinationsTab::ApplyPhoneDisabledRule() {
    Phone* p = selectedPhone();
    if (!p) return;
    QPalette pal = normalFace_;
    if (dest::applyPhoneDisabledRule(*p, lineOff())) {
        CheckBox19->setChecked(true);
        CheckBox19->setEnabled(false);
    } else {
        CheckBox19->setEnabled(true);
        // A check box fills its background with its background role (the button face).
        if (p->options & 0x20) pal.setColor(CheckBox19->backgroundRole(), QColor(160, 160, 164));
    }
    CheckBox19->setPalette(pal);
}

void DestinationsTab::ReevaluateAllPhones() {
    dest::reevaluateAllPhones(ctx_.config);
    if (selectedPhone()) ShowSelection();
}

// --- destination controls --------------------------------------------------------------------

void DestinationsTab::CheckBox11Click(QCheckBox* box) {
    Destination* d = selectedDestination();
    if (!d) return;
    const int bit = 1 << box->property("Tag").toInt();
    if (box->isChecked()) d->flags |= bit;
    else d->flags &= ~bit;
}

void DestinationsTab::ComboBox7Change() {
    Destination* d = selectedDestination();
    if (!d) return;
    const int entry = ComboBox7->currentIndex();
    dest::setDeliveryMode(d->flags, entry);
    Label31->setVisible(entry == 1);
    ComboBox21->setVisible(entry == 1);
    CheckBox15->setEnabled(entry == 1);
}

void DestinationsTab::ComboBox21Apply() {
    ctx_.typing = 0;
    Destination* d = selectedDestination();
    if (!d) return;
    d->confirmWait = dest::applyConfirmWaitText(toModel(ComboBox21->currentText()), d->confirmWait);
    ComboBox21->setEditText(qs(dest::confirmWaitText(d->confirmWait)));
}

void DestinationsTab::ComboBox21Exit() {
    ctx_.typing = 0;
    if (Destination* d = selectedDestination())
        ComboBox21->setEditText(qs(dest::confirmWaitText(d->confirmWait)));
}

void DestinationsTab::ComboBox31Change() {
    if (Destination* d = selectedDestination())
        d->deliveryLimit = dest::deliveryLimitCode(ComboBox31->currentIndex());
}

void DestinationsTab::Edit26Change() {
    const auto ref = nodeRef(Dest->currentItem());
    if (!ref.valid()) return;
    ctx_.config.destinations[ref.dest].name = toModel(Edit26->text());
    updating_ = true;
    nodeItem(ref.dest)->setText(0, Edit26->text());
    updating_ = false;
}

void DestinationsTab::Edit25Change() {
    Phone* p = selectedPhone();
    if (!p) return;
    p->name = toModel(Edit25->text());
    updating_ = true;
    Dest->currentItem()->setText(0, Edit25->text());
    updating_ = false;
}

// --- telephone controls ----------------------------------------------------------------------

void DestinationsTab::Edit5Change(QLineEdit* e) {
    Phone* p = selectedPhone();
    if (!p) return;
    ctx_.typing = 0;
    const int tag = e->property("Tag").toInt();
    std::string& field = tag == 0 ? p->phoneNumber : tag == 1 ? p->gsmPrefix : p->linePrefix;
    if (!dest::storePhoneNumber(field, toModel(e->text())) && !e->text().isEmpty()) e->clear();
    ApplyPhoneDisabledRule();
}

void DestinationsTab::ComboBox5Change() {
    Phone* p = selectedPhone();
    if (!p) return;
    dest::setGsmFormatEntry(*p, ComboBox5->currentIndex());
    ApplyPhoneDisabledRule();
}

void DestinationsTab::ComboBox6Change() {
    Phone* p = selectedPhone();
    if (!p) return;
    dest::setLineFormatEntry(*p, ComboBox6->currentIndex());
    ApplyPhoneDisabledRule();
}

void DestinationsTab::RadioButton2Click() {
    Phone* p = selectedPhone();
    if (!p) return;
    if (RadioButton2->isChecked()) p->options |= 0x80;
    else p->options &= ~0x80;
}

void DestinationsTab::CheckBox17Click(QCheckBox* box) {
    Phone* p = selectedPhone();
    if (!p) return;
    const int bit = 1 << box->property("Tag").toInt();
    if (box->isChecked()) p->options |= bit;
    else p->options &= ~bit;
    ApplyPhoneDisabledRule();
}

void DestinationsTab::ComboBox8Change() {
    ctx_.typing = 0;
    if (Phone* p = selectedPhone()) p->options = (p->options & ~0x0F) | (ComboBox8->currentIndex() & 0x0F);
}

void DestinationsTab::ComboBox8Apply() {
    if (ctx_.typing <= 0) return;
    const int entry = ctx_.typing - 1;
    dest::applyVoiceRepeatText(ctx_.config, entry, toModel(ComboBox8->currentText()));
    RebuildRepeatList(entry);
    ctx_.typing = 0;
}

void DestinationsTab::ComboBox8Exit() {
    if (ctx_.typing <= 0) return;
    const int entry = ctx_.typing - 1;
    ctx_.typing = 0;
    RebuildRepeatList(entry);
}
