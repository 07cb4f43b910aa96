/*
 * Shows eight bits of the indication flag byte as check boxes, built from the
 * voice::kIndicationBoxes table and split between the indication and the sound group by each
 * entry's sound field. A click writes its bit straight into the model, and refresh, run on
 * non-spontaneous shows, checks each box from the model by the bit kept in its "Tag".
 */
#include "gui/editor/indication_tab.h"

#include <QShowEvent>

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/editor/voice.h"
#include "gui/editor/widgets.h"

using namespace orl;

namespace {
// Object names in the order of voice::kIndicationBoxes.
const char* const kNames[8] = {"indicateZone1Box", "indicateZone2Box", "indicateZone3Box",
                               "indicateZone4Box", "announceFiresBox", "announceFaultsBox",
                               "announceAlarmsBox", "announceDelaysBox"};
}  // namespace

IndicationTab::IndicationTab(EditorContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("indicationTab"));
    auto* indication = new QGroupBox(QString::fromUtf8(voice::kIndicationGroup), this);
    auto* sound = new QGroupBox(QString::fromUtf8(voice::kSoundGroup), this);
    auto* il = new QVBoxLayout(indication);
    auto* sl = new QVBoxLayout(sound);
    // The loop index pairs each table entry with its object name in kNames.
    for (int i = 0; i < 8; ++i) {
        const auto& entry = voice::kIndicationBoxes[i];
        QGroupBox* group = entry.sound ? sound : indication;
        QCheckBox* box = flagBox(group, kNames[i], entry.caption, entry.bit);
        (entry.sound ? sl : il)->addWidget(box);
        boxes_.push_back(box);
        // Each box's bit is captured by value, so every handler sets its own bit.
        connect(box, &QCheckBox::clicked, this, [this, bit = entry.bit](bool on) {
            voice::setIndicationBit(ctx_.config, bit, on);
        });
    }
    il->addStretch(1);
    sl->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* column = new QVBoxLayout;
    column->addWidget(indication);
    column->addWidget(sound);
    column->addStretch(1);
    layout->addLayout(column);
    layout->addStretch(1);
}

void IndicationTab::refresh() {
    for (QCheckBox* box : boxes_)
        box->setChecked(voice::indicationBit(ctx_.config, box->property("Tag").toInt()));
}

void IndicationTab::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // A spontaneous show, such as the window being restored, does not refill; showing the page
    // from within the program does.
    if (!e->spontaneous()) refresh();
}
