// The page "Шлейфы": the four zones with their kind, options, delays, latch and re-arm, the
// reaction time and the interval type. The rules live in core/editor/zones.h; the page shows
// the model and forwards every change at once.
#pragma once

#include <QWidget>

#include "core/editor/zones.h"
#include "gui/editor/editor_context.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QTreeWidget;

class ZonesTab : public QWidget {
    Q_OBJECT
public:
    explicit ZonesTab(EditorContext& ctx, QWidget* parent = nullptr);

    // Rebuilds the zone tree from the model and hides the zone panel (no zone selected).
    void refresh();
    // "Загрузить интервалы по умолчанию".
    void loadDefaultIntervals();

    // The zone shown (0..3), or -1.
    int currentZone() const { return zone_; }
    void selectZone(int zone);

    // The context menus, filled for the current zone (what a right click shows).
    QMenu* buildKindMenu();
    QMenu* buildIntervalMenu();
    // A kind or interval type change of the current zone, with the reset question.
    void changeKind(orl::zones::ZoneKind kind);
    void changeInterval(int type);

private:
    void showZone();
    void fillIntervals();
    void fillControlInput();
    void fillGuard();
    void fillFire();
    void updateZoneCaption(int zone);
    void setFlag(QCheckBox* box);
    void showDelay(QComboBox* box);
    void applyDelay(QComboBox* box);
    void showReactionTime();
    void applyReactionTime();
    void showTimeCode(QComboBox* box);
    void applyTimeCode(QComboBox* box, bool show = true);
    uint8_t& delayField(QComboBox* box);
    uint8_t& timeCodeField(QComboBox* box);
    bool editable() const;

    EditorContext& ctx_;
    int zone_ = -1;
    bool filling_ = false;

    QTreeWidget* zoneTree;
    QWidget* zonePanel;
    QMenu* zoneMenu;

    // Control input.
    QGroupBox* controlInputBox;
    QCheckBox *controlArmRequiredCheck, *separateNormEventCheck, *controlRestoreBeforeDisarmCheck,
        *controlRestoreOnDisarmCheck;
    QComboBox* controlLatchCombo;
    // Guard zone.
    QGroupBox* guardBox;
    QCheckBox *guardArmRequiredCheck, *entryDelayOnCheck, *openDoorArmingCheck,
        *guardRestoreBeforeDisarmCheck, *guardRestoreOnDisarmCheck, *exitDelayOnCheck;
    QCheckBox* commonZoneChecks[orl::zones::kZones];
    QComboBox *entryDelayCombo, *exitDelayCombo, *guardLatchCombo, *rearmCombo;
    // Fire zone.
    QGroupBox* fireBox;
    QCheckBox *fireArmRequiredCheck, *rerequestOffCheck, *fireZonesOrCheck, *fireRestoreCheck;
    QComboBox *fireRelayCombo, *fireResetTimeCombo, *fireRerequestTimeCombo;

    QComboBox* reactionTimeCombo;
    QWidget* intervalPanel;
    QLabel* intervalLabel;
    QTreeWidget* intervalList;
};
