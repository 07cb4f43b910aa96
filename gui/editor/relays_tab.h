// The page "Реле": for each relay its contact type, work-time limit and the events it reacts
// to, shown as a tree (edited through its context menu) and as check lists (edited by ticking),
// with a small on/off indication that plays the chosen switching pattern. The rules live in
// core/editor/relays.h.
#pragma once

#include <QWidget>
#include <optional>

#include "core/editor/relays.h"
#include "gui/editor/editor_context.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

class RelaysTab : public QWidget {
    Q_OBJECT
public:
    explicit RelaysTab(EditorContext& ctx, QWidget* parent = nullptr);

    // Rebuilds the tree from the model (shown again with every visit of the page).
    void refresh();

    // The node of relay r, group g (or -1) and entry i (or -1) in the tree; null when absent.
    QTreeWidgetItem* node(int relay, int group = -1, int entry = -1) const;
    // The context menu of the current node (what a right click shows).
    QMenu* buildTreeMenu();
    // Clicks, ticks and double-clicks on the check lists.
    void listItemClicked(QListWidget* list, int item);
    void listItemTicked(QListWidget* list, int item);
    void listItemDoubleClicked(QListWidget* list, int item);
    // "Обновить": the switching patterns again from the catalogue.
    void reloadPatterns();

    // The pattern indication: lit while the played step switches the relay on.
    bool indicatorLit() const;
    bool animating() const;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    struct Selection {
        int relay = -1, group = -1, entry = -1;
    };
    Selection selection() const;
    void selectionChanged();
    void showGroup(const Selection& s);
    void fillPatternCombo(QComboBox* box, int reaction);
    void disableEntryControls();
    void setEntryControls(const orl::RelayEventEntry& e);
    orl::RelayEventEntry* currentGroupEntry();
    orl::RelayEventEntry* selectedTreeEntry();
    orl::relays::CheckList listKind(QListWidget* list) const;
    QListWidget* listOf(orl::relays::CheckList kind) const;
    void addFromMenu(int key);
    void removeEntryNode(int relay, int group, int entry);
    void startAnimation(int reaction);
    void stopAnimation();
    void animationStep();
    void showIndicator(bool on);
    bool editable() const;

    EditorContext& ctx_;
    bool filling_ = false;
    // The list item last clicked per relay and group.
    struct Remembered {
        orl::relays::CheckList list;
        int item;
    };
    std::optional<Remembered> remembered_[orl::relays::kRelays][orl::relays::kGroups];
    // The entry the group view's controls edit (relay, group, key), if any.
    std::optional<Selection> groupEntry_;
    int groupEntryKey_ = -1;
    orl::relays::PatternPlayer player_;
    bool lit_ = false;

    QTreeWidget* relayTree;
    QMenu* relayMenu;
    QGroupBox* relayTypeBox;
    QComboBox *relayTypeCombo, *workLimitCombo;
    // Group view.
    QGroupBox* groupPanel;
    QListWidget *commonEventList, *guardEventList, *intervalEventList;
    QLabel* intervalEventLabel;
    QCheckBox *onceCheck, *offOnRestoreCheck;
    QLabel *groupPatternLabel, *groupPriorityLabel;
    QComboBox *groupPatternCombo, *groupPriorityCombo;
    QLabel* patternLamp;
    // Entry view.
    QGroupBox* relayEntryPanel;
    QCheckBox *cyclicCheck, *noStopCheck;
    QComboBox *entryPatternCombo, *entryPriorityCombo;
    QPushButton* reloadPatternsButton;
    QTimer* patternTimer;
};
