/*
 * Builds and runs the zones page: a list of zones on the left and, beside it, a panel with one
 * group box per zone kind, a reaction-time row and the zone's interval list. Picking a zone stores
 * its row in zone_, and showZone fills the panel from ctx_.config with filling_ set, showing only
 * the box of that zone's kind. Each user change goes straight into the model: check boxes put
 * their Tag bit into the zone's mode byte, and combo boxes go through ComboTyping and an
 * apply/show pair that stores the text and then shows the stored value. The apply methods and the
 * kind and interval changes need editable(), and one menu object, zoneMenu, serves both
 * right-click menus.
 */
#include "gui/editor/zones_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "gui/app/device_lock.h"
#include "gui/editor/combo_typing.h"
#include "gui/editor/widgets.h"

using namespace orl;
using zones::ZoneKind;

namespace {

// Differs from the two-argument namedCombo of widgets.h by its item list: the box is a
// ContentsLengthBox, so its width is `width` characters plus an icon whatever the items are, and
// it is editable, so a value outside the presets can be typed.
QComboBox* namedCombo(QWidget* parent, const char* name, const std::vector<std::string>& items,
                      int width = 9) {
    auto* box = new ContentsLengthBox(parent, width);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    // With no completer, typing is not auto-completed from the preset items, so the typed text
    // reaches the apply handlers as typed.
    box->setCompleter(nullptr);
    for (const auto& item : items) box->addItem(qs(item));
    return box;
}

// Captions of the kind menu's actions; a ZoneKind outside the three cases gives an empty caption.
QString kindMenuText(ZoneKind kind) {
    switch (kind) {
        case ZoneKind::Control: return QString::fromUtf8("Контрольный вход");
        case ZoneKind::Guard: return QString::fromUtf8("Охранный шлейф");
        case ZoneKind::Fire: return QString::fromUtf8("Пожарный шлейф");
    }
    return {};
}

// The label colour of an interval type built from the device's own data.
const QColor kDeviceTypeColour(0xB4, 0xB4, 0xB4);

}  // namespace

// Widgets and layouts are built first and the handlers connected after them; the closing refresh()
// fills the zone list, leaves no zone selected and hides the panel.
ZonesTab::ZonesTab(EditorContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("zonesTab"));

    zoneTree = new QTreeWidget(this);
    zoneTree->setObjectName(QStringLiteral("zoneTree"));
    zoneTree->setHeaderHidden(true);
    zoneTree->setRootIsDecorated(false);
    // Right clicks reach the customContextMenuRequested handler below, which builds the kind menu.
    zoneTree->setContextMenuPolicy(Qt::CustomContextMenu);
    zoneTree->setFixedWidth(170);
    zoneMenu = new QMenu(this);
    zoneMenu->setObjectName(QStringLiteral("zoneMenu"));

    zonePanel = new QWidget(this);
    zonePanel->setObjectName(QStringLiteral("zonePanel"));

    // --- control input ---------------------------------------------------------------------
    controlInputBox = new QGroupBox(QString::fromUtf8("Контрольный вход (КВ)"), zonePanel);
    controlInputBox->setObjectName(QStringLiteral("controlInputBox"));
    // The last flagBox argument is the bit of the zone's mode byte the box shows and writes (see
    // setBoxChecked and setFlag).
    controlArmRequiredCheck = flagBox(controlInputBox, "controlArmRequiredCheck",
                                      "Требует постановку на охрану", 7);
    separateNormEventCheck = flagBox(controlInputBox, "separateNormEventCheck",
                                     "Добавить отдельное событие \"Норма\"", 5);
    controlRestoreBeforeDisarmCheck = flagBox(controlInputBox, "controlRestoreBeforeDisarmCheck",
                                              "Передавать восстановление до снятия/сброса", 3);
    controlRestoreOnDisarmCheck = flagBox(controlInputBox, "controlRestoreOnDisarmCheck",
                                          "Передавать восстановление при снятии/сбросе", 2);
    controlLatchCombo = namedCombo(controlInputBox, "controlLatchCombo", zones::latchPresets());
    {
        auto* grid = new QGridLayout(controlInputBox);
        grid->addWidget(controlArmRequiredCheck, 0, 0);
        grid->addWidget(separateNormEventCheck, 1, 0);
        grid->addWidget(controlRestoreBeforeDisarmCheck, 2, 0);
        grid->addWidget(controlRestoreOnDisarmCheck, 3, 0);
        auto* form = new QFormLayout;
        form->addRow(QString::fromUtf8("Защёлкнуть"), controlLatchCombo);
        grid->addLayout(form, 0, 1, Qt::AlignTop);
        grid->setColumnStretch(0, 1);
    }

    // --- guard zone ----------------------------------------------------------------------------
    guardBox = new QGroupBox(QString::fromUtf8("Охранный шлейф"), zonePanel);
    guardBox->setObjectName(QStringLiteral("guardBox"));
    guardArmRequiredCheck =
        flagBox(guardBox, "guardArmRequiredCheck", "Требует постановку на охрану", 7);
    entryDelayOnCheck = flagBox(guardBox, "entryDelayOnCheck", "Задержка на взятие включена", 6);
    // Tag -1 keeps this box out of the mode byte: setBoxChecked leaves it unchecked, and it is
    // filled and written through the zone's own bit of the common mask instead.
    exitDelayOnCheck = flagBox(guardBox, "exitDelayOnCheck", "Задержка на снятие включена", -1);
    openDoorArmingCheck = flagBox(guardBox, "openDoorArmingCheck",
                                  "Постановка по тактике с \"открытой дверью\"", 5);
    guardRestoreBeforeDisarmCheck = flagBox(guardBox, "guardRestoreBeforeDisarmCheck",
                                            "Передавать восстановление до снятия/сброса", 3);
    guardRestoreOnDisarmCheck = flagBox(guardBox, "guardRestoreOnDisarmCheck",
                                        "Передавать восстановление при снятии/сбросе", 2);
    auto* common = new QGroupBox(QString::fromUtf8("Общие шлейфы"), guardBox);
    {
        auto* row = new QHBoxLayout(common);
        static const char* kNames[] = {"commonZone1Check", "commonZone2Check", "commonZone3Check",
                                       "commonZone4Check"};
        static const char* kCaptions[] = {"1", "2", "3", "4"};
        for (int k = 0; k < zones::kZones; ++k) {
            // Box k carries mask bit 3 - k, so box "1" is bit 3 and box "4" is bit 0.
            commonZoneChecks[k] = flagBox(common, kNames[k], kCaptions[k], 3 - k);
            row->addWidget(commonZoneChecks[k]);
        }
        row->addStretch(1);
    }
    entryDelayCombo = namedCombo(guardBox, "entryDelayCombo", zones::delayPresets());
    exitDelayCombo = namedCombo(guardBox, "exitDelayCombo", zones::delayPresets());
    guardLatchCombo = namedCombo(guardBox, "guardLatchCombo", zones::latchPresets());
    rearmCombo = namedCombo(guardBox, "rearmCombo", zones::rearmPresets());
    {
        auto* grid = new QGridLayout(guardBox);
        int row = 0;
        for (QCheckBox* b : {guardArmRequiredCheck, entryDelayOnCheck, exitDelayOnCheck,
                             openDoorArmingCheck, guardRestoreBeforeDisarmCheck,
                             guardRestoreOnDisarmCheck})
            grid->addWidget(b, row++, 0);
        auto* right = new QVBoxLayout;
        right->addWidget(common);
        auto* form = new QFormLayout;
        form->addRow(QString::fromUtf8("Задержка на взятие"), entryDelayCombo);
        form->addRow(QString::fromUtf8("Задержка на снятие"), exitDelayCombo);
        form->addRow(QString::fromUtf8("Защёлкнуть"), guardLatchCombo);
        form->addRow(QString::fromUtf8("Перевзятие"), rearmCombo);
        right->addLayout(form);
        // The right-hand column spans all the check box rows counted by `row` (six here), so the
        // common zones and the form stand beside the whole list.
        grid->addLayout(right, 0, 1, row, 1, Qt::AlignTop);
        grid->setColumnStretch(0, 1);
    }

    // --- fire zone -----------------------------------------------------------------------------
    fireBox = new QGroupBox(QString::fromUtf8("Пожарный шлейф"), zonePanel);
    fireBox->setObjectName(QStringLiteral("fireBox"));
    fireArmRequiredCheck = flagBox(fireBox, "fireArmRequiredCheck", "Требует постановку", 7);
    // The box stays hidden but is still filled from bit 7 in fillFire and wired to setFlag like
    // the others.
    fireArmRequiredCheck->hide();
    rerequestOffCheck = flagBox(fireBox, "rerequestOffCheck", "Отключение перезапроса", 6);
    fireZonesOrCheck =
        flagBox(fireBox, "fireZonesOrCheck", "Логическое обьединение пожарных шлейфов", 3);
    fireRestoreCheck = flagBox(fireBox, "fireRestoreCheck", "Передавать восстановление", 2);
    fireRelayCombo = new QComboBox(fireBox);
    fireRelayCombo->setObjectName(QStringLiteral("fireRelayCombo"));
    // Item 0 and item 1 stand for a clear and a set bit 4 of the mode byte (see the activated
    // handler and fillFire).
    fireRelayCombo->addItems({QStringLiteral("1"), QStringLiteral("2")});
    // The device keeps fixed reset and re-request times; the boxes stay hidden.
    fireResetTimeCombo = namedCombo(fireBox, "fireResetTimeCombo", zones::fireDelayPresets());
    fireRerequestTimeCombo =
        namedCombo(fireBox, "fireRerequestTimeCombo", zones::fireDelayPresets());
    // Hidden as they are, both still get typing handlers and are filled by fillFire; through
    // delayField they share the bytes of the guard entry and exit delays.
    fireResetTimeCombo->hide();
    fireRerequestTimeCombo->hide();
    {
        auto* grid = new QGridLayout(fireBox);
        grid->addWidget(rerequestOffCheck, 0, 0);
        grid->addWidget(fireZonesOrCheck, 1, 0);
        grid->addWidget(fireRestoreCheck, 2, 0);
        auto* form = new QFormLayout;
        form->addRow(QString::fromUtf8("Номер реле:"), fireRelayCombo);
        grid->addLayout(form, 0, 1, Qt::AlignTop);
        grid->setColumnStretch(0, 1);
    }

    // --- reaction time and intervals -------------------------------------------------------
    auto* reactionPanel = new QWidget(zonePanel);
    reactionPanel->setObjectName(QStringLiteral("reactionPanel"));
    reactionTimeCombo = namedCombo(reactionPanel, "reactionTimeCombo", zones::reactionPresets(), 8);
    {
        auto* row = new QHBoxLayout(reactionPanel);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new QLabel(QString::fromUtf8("Время реакции:"), reactionPanel));
        row->addWidget(reactionTimeCombo);
        row->addWidget(new QLabel(QString::fromUtf8("шлейфа"), reactionPanel));
        row->addStretch(1);
    }

    intervalPanel = new QWidget(zonePanel);
    intervalPanel->setObjectName(QStringLiteral("intervalPanel"));
    intervalLabel = new QLabel(QString::fromUtf8("Интервалы:"), intervalPanel);
    intervalLabel->setObjectName(QStringLiteral("intervalLabel"));
    // Needed for the Window colour that fillIntervals puts into the label's palette to be painted
    // at all.
    intervalLabel->setAutoFillBackground(true);
    intervalLabel->setToolTip(QString::fromUtf8("Правый щелчок: выбор типа интервала"));
    intervalList = new QTreeWidget(intervalPanel);
    intervalList->setObjectName(QStringLiteral("intervalList"));
    intervalList->setColumnCount(2);
    intervalList->setHeaderLabels({QString::fromUtf8("Тип интервала"), QString::fromUtf8("Значение")});
    intervalList->setHeaderHidden(true);
    intervalList->setRootIsDecorated(false);
    intervalList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    intervalList->header()->setStretchLastSection(false);
    intervalList->header()->resizeSection(1, 90);
    intervalList->setSelectionMode(QAbstractItemView::NoSelection);
    {
        auto* col = new QVBoxLayout(intervalPanel);
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(intervalLabel);
        col->addWidget(intervalList, 1);
    }
    // The interval menu opens from the panel, its label and its list alike; each lambda keeps its
    // own widget to map the click position to screen coordinates.
    for (QWidget* w : {intervalPanel, static_cast<QWidget*>(intervalLabel),
                       static_cast<QWidget*>(intervalList)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint& pos) {
            QMenu* menu = buildIntervalMenu();
            // An empty menu (no zone, or no types offered) is not shown at all.
            if (!menu->isEmpty()) menu->exec(w->mapToGlobal(pos));
        });
    }

    auto* panelLayout = new QVBoxLayout(zonePanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(controlInputBox);
    panelLayout->addWidget(guardBox);
    panelLayout->addWidget(fireBox);
    panelLayout->addWidget(reactionPanel);
    panelLayout->addWidget(intervalPanel, 1);

    auto* page = new QHBoxLayout(this);
    page->setContentsMargins(4, 4, 4, 4);
    page->addWidget(zoneTree);
    page->addWidget(zonePanel, 1);

    // --- handlers --------------------------------------------------------------------------
    connect(zoneTree, &QTreeWidget::currentItemChanged, this, [this] {
        // zone_ is the row of the current item, so rows must stay in zone order; a cleared
        // selection gives -1, which makes showZone hide the panel.
        zone_ = zoneTree->currentItem() ? zoneTree->indexOfTopLevelItem(zoneTree->currentItem()) : -1;
        showZone();
    });
    connect(zoneTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // A right click first selects the row under the cursor, so the kind menu is built for that
        // zone; a click below the rows keeps the current zone.
        if (QTreeWidgetItem* item = zoneTree->itemAt(pos)) zoneTree->setCurrentItem(item);
        QMenu* menu = buildKindMenu();
        // The position of an item view's context-menu signal is relative to its viewport, hence
        // the viewport's mapping.
        if (!menu->isEmpty()) menu->exec(zoneTree->viewport()->mapToGlobal(pos));
    });

    // Every box here writes its own Tag bit through setFlag; separateNormEventCheck,
    // exitDelayOnCheck and the common-zone boxes are left out because they are stored differently
    // below.
    for (QCheckBox* b : {controlArmRequiredCheck, controlRestoreBeforeDisarmCheck,
                         controlRestoreOnDisarmCheck, guardArmRequiredCheck, entryDelayOnCheck,
                         openDoorArmingCheck, guardRestoreBeforeDisarmCheck,
                         guardRestoreOnDisarmCheck, fireArmRequiredCheck, rerequestOffCheck,
                         fireZonesOrCheck, fireRestoreCheck})
        connect(b, &QCheckBox::clicked, this, [this, b] { setFlag(b); });
    connect(separateNormEventCheck, &QCheckBox::clicked, this, [this](bool on) {
        // Although the box shows bit 5 of the mode byte when filled, the write goes through
        // setSeparateNormEvent rather than setZoneFlag.
        if (zone_ >= 0) zones::setSeparateNormEvent(ctx_.config, zone_, on);
    });
    for (QCheckBox* b : commonZoneChecks)
        connect(b, &QCheckBox::clicked, this, [this, b](bool on) {
            // The box's Tag selects the common-mask bit, for example box "2" (Tag 2) writes bit 2.
            if (zone_ >= 0) zones::setCommonMaskBit(ctx_.config, zone_, b->property("Tag").toInt(), on);
        });
    connect(exitDelayOnCheck, &QCheckBox::clicked, this, [this](bool on) {
        if (zone_ < 0) return;
        // The exit-delay switch lives in the zone's own bit of the common mask; fillGuard then
        // redraws the whole guard box, so every box that reads that mask byte shows the new value.
        zones::setCommonMaskBit(ctx_.config, zone_, zones::ownMaskBit(zone_), on);
        fillGuard();
    });
    connect(fireRelayCombo, &QComboBox::activated, this, [this](int item) {
        // Only item 1 sets bit 4; fillFire reads the same bit back into the index.
        if (zone_ >= 0) zones::setZoneFlag(ctx_.config, zone_, 4, item == 1);
    });

    for (QComboBox* box : {entryDelayCombo, exitDelayCombo, fireResetTimeCombo,
                           fireRerequestTimeCombo}) {
        // Typing in these boxes is stored by applyDelay and redrawn by showDelay, sharing the
        // ctx_.typing state with the other typing boxes.
        new ComboTyping(box, ctx_.typing,
                        {nullptr, [this, box] { applyDelay(box); }, [this, box] { showDelay(box); },
                         nullptr});
        connect(box, &QComboBox::activated, this, [this, box] {
            // A choice from the list first clears the shared typing state and then is stored like
            // typed text.
            ctx_.typing = 0;
            applyDelay(box);
        });
    }
    new ComboTyping(reactionTimeCombo, ctx_.typing,
                    {[](QChar c) { return zones::reactionKeyAllowed(c.unicode()); },
                     [this] { applyReactionTime(); }, [this] { showReactionTime(); }, nullptr});
    connect(reactionTimeCombo, &QComboBox::activated, this, [this] {
        ctx_.typing = 0;
        applyReactionTime();
    });
    for (QComboBox* box : {controlLatchCombo, guardLatchCombo, rearmCombo}) {
        ComboTyping::Handlers h{nullptr, [this, box] { applyTimeCode(box); },
                                [this, box] { showTimeCode(box); }, nullptr};
        h.keepText = true;  // typing goes on from the shown text
        new ComboTyping(box, ctx_.typing, h);
        // A choice from the list is stored and keeps the entry's own text.
        connect(box, &QComboBox::activated, this, [this, box] {
            ctx_.typing = 0;
            // show is false: the stored code is not written back over the chosen entry's text.
            applyTimeCode(box, false);
        });
    }

    refresh();
}

// Writes need a selected zone, an enabled page and a device that is not busy; without a device
// lock only the first two count.
bool ZonesTab::editable() const {
    const bool busy = ctx_.deviceLock && ctx_.deviceLock->deviceBusy();
    return zone_ >= 0 && isEnabled() && !busy;
}

void ZonesTab::refresh() {
    // filling_ is set while the list is rebuilt, so handlers that check it write nothing from this
    // rebuild.
    filling_ = true;
    zoneTree->clear();
    for (int z = 0; z < zones::kZones; ++z) {
        auto* item = new QTreeWidgetItem(zoneTree);
        item->setText(0, qs(zones::zoneCaption(ctx_.config, z)));
    }
    // Clearing the current item also goes through the currentItemChanged handler, which sets zone_
    // to -1 and hides the panel; a caller that wants a zone shown must call selectZone afterwards.
    zoneTree->setCurrentItem(nullptr);
    zone_ = -1;
    filling_ = false;
    zonePanel->hide();
}

// An index outside the list clears the selection, so the panel is hidden rather than left on the
// old zone.
void ZonesTab::selectZone(int zone) {
    if (zone >= 0 && zone < zoneTree->topLevelItemCount())
        zoneTree->setCurrentItem(zoneTree->topLevelItem(zone));
    else
        zoneTree->setCurrentItem(nullptr);
}

void ZonesTab::updateZoneCaption(int zone) {
    // topLevelItem gives null for a zone outside the list, and then nothing is changed.
    if (QTreeWidgetItem* item = zoneTree->topLevelItem(zone))
        item->setText(0, qs(zones::zoneCaption(ctx_.config, zone)));
}

void ZonesTab::showZone() {
    if (zone_ < 0) {
        zonePanel->hide();
        return;
    }
    // filling_ stays set for the whole fill, so setFlag ignores anything the fill triggers.
    filling_ = true;
    showReactionTime();
    fillIntervals();
    const ZoneKind kind = zones::kindOf(ctx_.config, zone_);
    // Hide before showing, so that two boxes never stand together (the window would grow).
    QGroupBox* shown = kind == ZoneKind::Control ? controlInputBox
                       : kind == ZoneKind::Guard ? guardBox
                                                 : fireBox;
    for (QGroupBox* box : {controlInputBox, guardBox, fireBox})
        if (box != shown) box->hide();
    shown->show();
    switch (kind) {
        case ZoneKind::Control: fillControlInput(); break;
        case ZoneKind::Guard: fillGuard(); break;
        case ZoneKind::Fire: fillFire(); break;
    }
    zonePanel->show();
    filling_ = false;
}

void ZonesTab::fillIntervals() {
    // The label shows the text that zones::intervalLabel builds for this zone.
    intervalLabel->setText(qs(zones::intervalLabel(ctx_.config, zone_)));
    QPalette palette = intervalLabel->palette();
    const int type = ctx_.config.general.zoneIntervalDef[zone_];
    // The label is grey when the zone's interval type, zoneIntervalDef[zone_], comes from the
    // device's own data, otherwise it takes the page's button colour; the same test gives device
    // types their icon in buildIntervalMenu.
    palette.setColor(QPalette::Window, zones::typeFromDevice(ctx_.config, type)
                                           ? kDeviceTypeColour
                                           : this->palette().color(QPalette::Button));
    intervalLabel->setPalette(palette);
    intervalList->clear();
    for (const auto& row : zones::intervalRows(ctx_.config, zone_)) {
        auto* item = new QTreeWidgetItem(intervalList);
        item->setText(0, fromModel(row.name));
        item->setText(1, qs(row.range));
    }
}

namespace {
// A box shows bit Tag of the byte, and a negative Tag always shows unchecked; for example with
// byte 160 (bits 7 and 5 set), Tag 7 is checked and Tag 6 is not.
void setBoxChecked(QCheckBox* box, uint8_t byte) {
    const int bit = box->property("Tag").toInt();
    box->setChecked(bit >= 0 && ((byte >> bit) & 1));
}
}  // namespace

void ZonesTab::fillControlInput() {
    const uint8_t mode = ctx_.config.general.zoneMode[zone_];
    for (QCheckBox* b : {controlArmRequiredCheck, separateNormEventCheck,
                         controlRestoreBeforeDisarmCheck, controlRestoreOnDisarmCheck})
        setBoxChecked(b, mode);
    showTimeCode(controlLatchCombo);
}

void ZonesTab::fillGuard() {
    const auto& g = ctx_.config.general;
    const uint8_t mode = g.zoneMode[zone_];
    for (QCheckBox* b : {guardArmRequiredCheck, entryDelayOnCheck, openDoorArmingCheck,
                         guardRestoreBeforeDisarmCheck, guardRestoreOnDisarmCheck})
        setBoxChecked(b, mode);
    // The common-zone boxes read the zone's common mask, not its mode byte.
    const uint8_t mask = g.zoneCommonMask[zone_];
    for (int k = 0; k < zones::kZones; ++k) {
        setBoxChecked(commonZoneChecks[k], mask);
        commonZoneChecks[k]->setEnabled(k != zone_);  // a zone is not its own common zone
    }
    // This box reads the zone's own mask bit directly, as its Tag of -1 would leave it unchecked
    // through setBoxChecked.
    exitDelayOnCheck->setChecked((mask >> zones::ownMaskBit(zone_)) & 1);
    showDelay(entryDelayCombo);
    showDelay(exitDelayCombo);
    showTimeCode(guardLatchCombo);
    showTimeCode(rearmCombo);
}

void ZonesTab::fillFire() {
    const uint8_t mode = ctx_.config.general.zoneMode[zone_];
    for (QCheckBox* b : {fireArmRequiredCheck, rerequestOffCheck, fireZonesOrCheck, fireRestoreCheck})
        setBoxChecked(b, mode);
    // Bit 4 of the mode byte picks relay item 0 or 1.
    fireRelayCombo->setCurrentIndex((mode >> 4) & 1);
    showDelay(fireResetTimeCombo);
    showDelay(fireRerequestTimeCombo);
}

void ZonesTab::setFlag(QCheckBox* box) {
    // Ignored while the page fills itself or with no zone; the box's Tag names the bit of the mode
    // byte that takes its checked state.
    if (filling_ || zone_ < 0) return;
    zones::setZoneFlag(ctx_.config, zone_, box->property("Tag").toInt(), box->isChecked());
}

uint8_t& ZonesTab::delayField(QComboBox* box) {
    auto& g = ctx_.config.general;
    // The fire reset box shares the byte of the guard entry delay, and every other box, the fire
    // re-request one included, the byte of the exit delay. zone_ must be a valid zone, which every
    // caller checks first.
    const bool entry = box == entryDelayCombo || box == fireResetTimeCombo;
    return entry ? g.zoneEntryDelay[zone_] : g.zoneExitDelay[zone_];
}

void ZonesTab::showDelay(QComboBox* box) {
    if (zone_ < 0) return;
    // The edit shows the stored byte as zones::delayText renders it, not what was typed.
    box->setEditText(qs(zones::delayText(delayField(box))));
}

void ZonesTab::applyDelay(QComboBox* box) {
    if (!editable()) return;
    uint8_t& field = delayField(box);
    // The old byte goes in with the text and the result replaces it; showDelay then puts back the
    // text of what was actually stored.
    field = zones::applyDelayText(toModel(box->currentText()), field);
    showDelay(box);
}

void ZonesTab::showReactionTime() {
    if (zone_ < 0) return;
    reactionTimeCombo->setEditText(
        qs(zones::reactionTimeText(ctx_.config.general.zoneReactionTime[zone_])));
}

void ZonesTab::applyReactionTime() {
    if (!editable()) return;
    uint8_t& field = ctx_.config.general.zoneReactionTime[zone_];
    // The old reaction byte goes in with the typed text and the result replaces it, after which
    // the stored value is shown again.
    field = zones::applyReactionText(toModel(reactionTimeCombo->currentText()), field);
    showReactionTime();
}

uint8_t& ZonesTab::timeCodeField(QComboBox* box) {
    // The control and guard latch boxes both edit the one latch code of the zone; only rearmCombo
    // edits the re-arm code.
    return box == rearmCombo ? zones::rearmCode(ctx_.config, zone_)
                             : zones::latchCode(ctx_.config, zone_);
}

void ZonesTab::showTimeCode(QComboBox* box) {
    if (zone_ < 0) return;
    const auto which = box == rearmCombo ? zones::TimeCode::Rearm : zones::TimeCode::Latch;
    // The TimeCode kind selects how the stored byte is rendered, re-arm or latch.
    box->setEditText(qs(zones::timeCodeText(timeCodeField(box), which)));
}

void ZonesTab::applyTimeCode(QComboBox* box, bool show) {
    if (!editable()) return;
    const auto which = box == rearmCombo ? zones::TimeCode::Rearm : zones::TimeCode::Latch;
    uint8_t& field = timeCodeField(box);
    // The TimeCode kind also tells applyTimeCodeText how to read the typed text against the old
    // byte.
    field = zones::applyTimeCodeText(toModel(box->currentText()), field, which);
    if (show) showTimeCode(box);
}

QMenu* ZonesTab::buildKindMenu() {
    // The one zoneMenu is cleared on every call, so only the menu for the latest click exists;
    // with no zone it comes back empty and is not shown.
    zoneMenu->clear();
    if (zone_ < 0) return zoneMenu;
    // zones::kindMenu decides which kinds the current zone offers; each action calls changeKind
    // with its kind.
    for (ZoneKind kind : zones::kindMenu(zone_))
        zoneMenu->addAction(kindMenuText(kind), this, [this, kind] { changeKind(kind); });
    return zoneMenu;
}

QMenu* ZonesTab::buildIntervalMenu() {
    zoneMenu->clear();
    if (zone_ < 0) return zoneMenu;
    const QIcon deviceIcon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    for (int type : zones::intervalMenu(ctx_.config, zone_)) {
        QAction* a = zoneMenu->addAction(fromModel(ctx_.config.intervalDescriptions[type].name),
                                         this, [this, type] { changeInterval(type); });
        // The action's data holds the interval type, alongside the lambda that calls
        // changeInterval.
        a->setData(type);
        // Types from the device's own data get the drive icon, matching the grey label of
        // fillIntervals.
        if (zones::typeFromDevice(ctx_.config, type)) a->setIcon(deviceIcon);
    }
    return zoneMenu;
}

namespace {
zones::ConfirmReset askHost(Host& host) {
    // Turns the host's confirm dialog into the question callback of the zones rules; host is
    // captured by reference, and the callback is used only during the change calls below.
    return [&host](const std::string& question) { return host.confirm("Внимание", question); };
}
}  // namespace

void ZonesTab::changeKind(ZoneKind kind) {
    if (!editable()) return;
    // The zone is kept before the change so that the caption update below goes to the same row.
    const int zone = zone_;
    // Nothing is redrawn when zones::changeKind returns false.
    if (!zones::changeKind(ctx_.config, ctx_.marks, zone, kind, askHost(ctx_.host))) return;
    // showZone swaps in the group box of the new kind and fills it, then the zone's caption in the
    // list is rebuilt from the model.
    showZone();
    updateZoneCaption(zone);
}

void ZonesTab::changeInterval(int type) {
    if (!editable()) return;
    if (!zones::changeIntervalType(ctx_.config, ctx_.marks, zone_, type, askHost(ctx_.host)))
        return;
    // Only the interval area is refilled, under filling_ like a full fill.
    filling_ = true;
    fillIntervals();
    filling_ = false;
}

void ZonesTab::loadDefaultIntervals() {
    // Unlike the other writes, this one needs no selected zone, only a device that is not busy.
    if (ctx_.deviceLock && ctx_.deviceLock->deviceBusy()) return;
    zones::loadDefaultIntervals(ctx_.config, ctx_.catalogue);
    // The zones' relay lists and events were rebuilt: every page shows the model again, the
    // one on screen included.
    if (ctx_.refreshAllTabs) ctx_.refreshAllTabs();
    else refresh();
}
