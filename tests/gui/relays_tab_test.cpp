// The page "Реле": the tree with the fire-zone take-over, entries added by ticking and by the
// context menu, the group and entry views, relay type and work-time limit, "Очистить реле", the
// remembered list item, and the pattern indication. With ORLICON_SCREENSHOT_DIR set, the page is
// saved there with a zone group shown.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "core/editor/relays.h"
#include "core/editor/zones.h"
#include "gui/editor/relays_tab.h"
#include "gui/editor/zones_tab.h"
#include "gui_fixture.h"

namespace {

// Returns each action's caption in menu order, with "-" for a separator, so a whole menu can be
// compared as one string list.
QStringList menuTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* a : menu->actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

// Returns the first action whose caption equals text exactly, or nullptr when there is none;
// separators and submenu entries are searched like any other action.
QAction* menuAction(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

// Collects the column-0 captions of the direct children only, not grandchildren, in tree order.
QStringList childTexts(QTreeWidgetItem* item) {
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i) texts << item->child(i)->text(0);
    return texts;
}

// A click on a check box's indicator (a wide box takes no clicks beside its caption).
void clickBox(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }

// Keeps only the key of each entry, in list order, so assertions can check both which events a
// group holds and the order they were added in.
std::vector<int> keys(const std::vector<orl::RelayEventEntry>& list) {
    std::vector<int> k;
    for (const auto& e : list) k.push_back(e.key);
    return k;
}

// Helper around one window fixture that drives the relays page the way a user would; it holds a
// reference, so the fixture must outlive it.
struct RelaysPage {
    WindowFixture& f;
    RelaysTab* tab;
    QTreeWidget* tree;
    // Looks up the tab and its tree once; both stay the same widgets for the fixture's life, so a
    // second helper on the same fixture sees the same tree.
    explicit RelaysPage(WindowFixture& fixture)
        : f(fixture), tab(fixture.window->relaysTab()), tree(fixture.find<QTreeWidget>("relayTree")) {
        // Bringing the page to the front first matters because many assertions use isVisible,
        // which is false for widgets on a hidden page.
        f.window->pageControl()->setCurrentWidget(tab);
    }
    // Chooses a node by a click, as the user does.
    void click(int relay, int group = -1, int entry = -1) {
        // node takes a relay index, then an optional group and entry index, with -1 meaning that
        // level is not used; a missing node fails here before any click.
        QTreeWidgetItem* item = tab->node(relay, group, entry);
        QVERIFY(item);
        // visualItemRect gives an empty rectangle for an item scrolled out of view, so the item is
        // brought into view before its centre is clicked.
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
        // Confirms the click really landed on that item, so later checks read the panel for the
        // intended node.
        QCOMPARE(tree->currentItem(), item);
    }
    QListWidget* list(const char* name) { return f.find<QListWidget>(name); }
    // Ticks or unticks an item of a check list.
    void tick(const char* listName, int row) {
        // Sets the check state directly instead of clicking the box, which flips it in both
        // directions and reaches the page through the list's change signal.
        QListWidgetItem* item = list(listName)->item(row);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    void clickItem(const char* listName, int row) {
        QListWidget* l = list(listName);
        // Clicks the middle of the row, which makes it the current row; the group settings and the
        // pattern indicator follow the current row, not the tick.
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(row)).center());
    }
};

}  // namespace

class RelaysTabTest : public QObject {
    Q_OBJECT
private slots:
    // Relay 1 starts with four "Контрольный" zone groups and a fifth "Общие" group, and nothing is
    // selected, so the type box and both panels stay hidden until a relay node is clicked.
    void treeOfBothRelays() {
        WindowFixture f;
        RelaysPage p(f);
        QCOMPARE(p.tree->topLevelItemCount(), 2);
        QCOMPARE(p.tree->topLevelItem(1)->text(0), u("Реле 2"));
        QCOMPARE(childTexts(p.tree->topLevelItem(0)),
                 (QStringList{u("Шлейф1: Контрольный"), u("Шлейф2: Контрольный"),
                              u("Шлейф3: Контрольный"), u("Шлейф4: Контрольный"), u("Общие")}));
        // All three panels are checked for being hidden, not just one.
        for (const char* hidden : {"relayTypeBox", "groupPanel", "relayEntryPanel"})
            QVERIFY(!f.find<QWidget>(hidden)->isVisible());
        p.click(1);
        QVERIFY(f.find<QGroupBox>("relayTypeBox")->isVisible());
        // The type box caption carries the 1-based relay number, so clicking index 1 gives "Тип
        // реле 2".
        QCOMPARE(f.find<QGroupBox>("relayTypeBox")->title(), u("Тип реле 2"));
        QVERIFY(!f.find<QWidget>("groupPanel")->isVisible());
    }

    void aFireZoneTakesItsRelayOver() {
        WindowFixture f;
        ZonesTab* zones = f.window->zonesTab();
        // Zone index 2 (Шлейф3) becomes a fire zone through the zones page; with no relay chosen
        // for it yet, it takes relay 1 (index 0) over.
        zones->selectZone(2);
        zones->changeKind(orl::zones::ZoneKind::Fire);
        RelaysPage p(f);
        // A taken relay shows one fixed child in place of its five groups, while relay 2 keeps
        // five groups and labels Шлейф3 as fire.
        QCOMPARE(childTexts(p.tree->topLevelItem(0)), QStringList{u("питание пожарного шлейфа")});
        QCOMPARE(p.tree->topLevelItem(1)->childCount(), 5);
        QCOMPARE(p.tree->topLevelItem(1)->child(2)->text(0), u("Шлейф3: Пожарный"));
        p.click(0);
        // Neither the taken relay nor its single child offers a context menu or the type box.
        QVERIFY(p.tab->buildTreeMenu()->isEmpty());
        QVERIFY(!f.find<QWidget>("relayTypeBox")->isVisible());
        p.tree->setCurrentItem(p.tree->topLevelItem(0)->child(0));
        QVERIFY(p.tab->buildTreeMenu()->isEmpty());
        QVERIFY(!f.find<QWidget>("groupPanel")->isVisible());
        p.click(1);
        // Relay 2 is not taken, so its menu offers only the whole-relay clear.
        QCOMPARE(menuTexts(p.tab->buildTreeMenu()), QStringList{u("Очистить реле")});
        // Relay 2 through the zone's relay number box.
        zones->selectZone(2);
        // setCurrentIndex alone does not emit activated, so the signal the page listens to is sent
        // by hand.
        f.find<QComboBox>("fireRelayCombo")->setCurrentIndex(1);
        emit f.find<QComboBox>("fireRelayCombo")->activated(1);
        // The relays tree is rebuilt only on refresh; after it the take-over has moved from relay
        // 1 to relay 2.
        p.tab->refresh();
        QCOMPARE(p.tree->topLevelItem(0)->childCount(), 5);
        QCOMPARE(childTexts(p.tree->topLevelItem(1)), QStringList{u("питание пожарного шлейфа")});
    }

    void entriesByTicking() {
        WindowFixture f;
        auto& c = f.window->config();
        RelaysPage p(f);
        p.click(1, 0);  // relay 2, zone 1
        QVERIFY(f.find<QWidget>("guardEventList")->isVisible());
        QVERIFY(f.find<QWidget>("intervalEventList")->isVisible());
        QVERIFY(!f.find<QWidget>("commonEventList")->isVisible());
        // The interval list has one row per value that zoneValueCount reports for zone 0, so it
        // follows the zone's configuration.
        QCOMPARE(p.list("intervalEventList")->count(), orl::zones::zoneValueCount(c, 0));
        QVERIFY(!f.find<QCheckBox>("onceCheck")->isEnabled());  // nothing clicked yet

        p.tick("guardEventList", 9);     // "перевзятие": only the lists add key 29
        p.tick("intervalEventList", 1);
        p.tick("guardEventList", 0);
        // Each tick appends at the end of the group: guard row 9 gives key 29, interval row 1
        // gives key 1, guard row 0 gives key 20, in that order.
        QCOMPARE(keys(c.relayEvents[1][0]), (std::vector{29, 1, 20}));
        // The interval entry is named from the interval description chosen for zone 0, so the
        // expected caption is read from the same model data.
        QCOMPARE(childTexts(p.tab->node(1, 0)),
                 (QStringList{u("перевзятие"), fromModel(c.intervalDescriptions[c.general.zoneIntervalDef[0]]
                                                              .pairs[1][orl::StateControl]
                                                              .name),
                              u("принуждение")}));
        // Editing a zone group marks that zone as edited; the zones page relies on this mark to
        // ask before resetting the zone.
        QVERIFY(f.window->context().marks.zoneRelayEdited[0]);
        QVERIFY(f.find<QCheckBox>("onceCheck")->isEnabled());

        // Unticking removes exactly that entry and its node; ticking again appends it.
        c.relayEvents[1][0][0].reaction = 0xC2;
        p.tick("guardEventList", 9);
        // Unticking removes only key 29; the other two keep their order.
        QCOMPARE(keys(c.relayEvents[1][0]), (std::vector{1, 20}));
        QCOMPARE(p.tab->node(1, 0)->childCount(), 2);
        // With the current entry gone, the group settings are disabled again.
        QVERIFY(!f.find<QCheckBox>("onceCheck")->isEnabled());
        p.tick("guardEventList", 9);
        QCOMPARE(keys(c.relayEvents[1][0]), (std::vector{1, 20, 29}));
        // The re-added entry carries default values, reaction 0 and priority 1, not the 0xC2 that
        // the removed entry had.
        QCOMPARE(c.relayEvents[1][0][2], (orl::RelayEventEntry{0, 29, 0, 1}));
        QCOMPARE(p.tab->node(1, 0, 2)->text(0), u("перевзятие"));

        // The zones page now asks before it resets zone 1; "Cancel" keeps the entries.
        f.host.answer = false;
        f.window->zonesTab()->selectZone(0);
        f.window->zonesTab()->changeKind(orl::zones::ZoneKind::Guard);
        // The host's "Cancel" answer leaves all three entries in place.
        QCOMPARE(c.relayEvents[1][0].size(), std::size_t(3));

        // The lists show the entries again on the next visit.
        p.click(0, 4);
        p.click(1, 0);
        QCOMPARE(p.list("guardEventList")->item(9)->checkState(), Qt::Checked);
        QCOMPARE(p.list("guardEventList")->item(1)->checkState(), Qt::Unchecked);
        QCOMPARE(p.list("intervalEventList")->item(1)->checkState(), Qt::Checked);
    }

    void groupViewSettingsShowInvertedBits() {
        WindowFixture f;
        auto& c = f.window->config();
        RelaysPage p(f);
        p.click(0, 4);
        QVERIFY(f.find<QWidget>("commonEventList")->isVisible());
        p.tick("commonEventList", 0);  // "ручной запуск"
        // Common-list row 0 is key 40.
        QCOMPARE(keys(c.relayEvents[0][4]), std::vector{40});
        // The group settings act on the current row, so the row is clicked after ticking it.
        p.clickItem("commonEventList", 0);
        auto* once = f.find<QCheckBox>("onceCheck");
        auto* offOnRestore = f.find<QCheckBox>("offOnRestoreCheck");
        // A new entry has reaction 0, which the group view shows as both boxes ticked, because
        // these boxes show their bits inverted.
        QVERIFY(once->isEnabled() && once->isChecked() && offOnRestore->isChecked());
        clickBox(once);  // unticked "однократно" = cyclic
        // Unticking "однократно" sets 0x80; ticking "cyclicCheck" in the entry view below shows
        // the same bit.
        QCOMPARE(c.relayEvents[0][4][0].reaction, 0x80);
        clickBox(offOnRestore);
        // Unticking the restore box adds 0x40, giving 0xC0.
        QCOMPARE(c.relayEvents[0][4][0].reaction, 0xC0);
        auto* pattern = f.find<QComboBox>("groupPatternCombo");
        QCOMPARE(pattern->count(), 7);
        pattern->setCurrentIndex(2);
        emit pattern->activated(2);
        // The pattern index goes into the low bits: index 2 on top of 0xC0 gives 0xC2.
        QCOMPARE(c.relayEvents[0][4][0].reaction, 0xC2);
        auto* priority = f.find<QComboBox>("groupPriorityCombo");
        priority->setCurrentIndex(7);
        emit priority->activated(7);
        // Priority is stored as the combo index itself: index 7 gives priority 7.
        QCOMPARE(c.relayEvents[0][4][0].priority, 7);

        // The item clicked last in a group is chosen again on return.
        p.click(0, 0);
        // A zone group with no current entry has its settings disabled.
        QVERIFY(!once->isEnabled());
        p.click(0, 4);
        // The page remembers the last clicked row of each group, restores it and shows that
        // entry's settings again.
        QCOMPARE(p.list("commonEventList")->currentRow(), 0);
        QVERIFY(once->isEnabled());
        QVERIFY(!once->isChecked());
        QCOMPARE(pattern->currentIndex(), 2);

        // The entry view shows the bits as they are; a double-click on the item leads there.
        QListWidget* list = p.list("commonEventList");
        // A double-click on a row selects that entry's node in the tree, and the entry panel
        // replaces the group panel.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        QCOMPARE(p.tree->currentItem(), p.tab->node(0, 4, 0));
        QVERIFY(f.find<QWidget>("relayEntryPanel")->isVisible());
        QVERIFY(!f.find<QWidget>("groupPanel")->isVisible());
        auto* cyclic = f.find<QCheckBox>("cyclicCheck");
        auto* noStop = f.find<QCheckBox>("noStopCheck");
        // Both entry-view boxes are ticked for 0xC2, the opposite of the unticked group-view boxes
        // for the same value.
        QVERIFY(cyclic->isChecked() && noStop->isChecked());
        QCOMPARE(f.find<QComboBox>("entryPatternCombo")->currentIndex(), 2);
        QCOMPARE(f.find<QComboBox>("entryPriorityCombo")->currentIndex(), 7);
        clickBox(noStop);
        // Unticking noStop clears 0x40: 0xC2 becomes 0x82.
        QCOMPARE(c.relayEvents[0][4][0].reaction, 0x82);
        auto* entryPattern = f.find<QComboBox>("entryPatternCombo");
        entryPattern->setCurrentIndex(5);
        emit entryPattern->activated(5);
        // Pattern index 5 replaces the low bits: 0x82 becomes 0x85.
        QCOMPARE(c.relayEvents[0][4][0].reaction, 0x85);
    }

    void entriesByTheMenu() {
        WindowFixture f;
        auto& c = f.window->config();
        RelaysPage p(f);
        p.click(0, 4);
        QMenu* menu = p.tab->buildTreeMenu();
        // On the common group the menu holds the event submenu, a separator and a clear action
        // named after the group.
        QCOMPARE(menuTexts(menu), (QStringList{u("по событиям"), u("-"), u("Общие: очистить")}));
        QMenu* byEvent = menu->actions()[0]->menu();
        const QStringList events = menuTexts(byEvent);
        QCOMPARE(events.first(), u("ручной запуск"));
        // The event submenu has a separator at position 6, with "принуждение" right after it.
        QCOMPARE(events[6], u("-"));
        QCOMPARE(events[7], u("принуждение"));
        QCOMPARE(events.last(), u("неисправность"));
        // "перевзятие" (key 29) can only be added through the guard list, never from this menu.
        QVERIFY(!events.contains(u("перевзятие")));
        menuAction(byEvent, u("Touch memory (Поднесение)"))->trigger();
        // The menu adds key 44, and both the tree and the list tick follow.
        QCOMPARE(keys(c.relayEvents[0][4]), std::vector{44});
        QCOMPARE(childTexts(p.tab->node(0, 4)), QStringList{u("Touch memory (Поднесение)")});
        QCOMPARE(p.list("commonEventList")->item(4)->checkState(), Qt::Checked);
        // The held key is not offered again.
        QVERIFY(!menuTexts(p.tab->buildTreeMenu()->actions()[0]->menu()).contains(u("Touch memory (Поднесение)")));

        // A zone group offers its intervals; an entry node offers to delete itself.
        p.click(0, 2);
        menu = p.tab->buildTreeMenu();
        QCOMPARE(menu->actions()[0]->text(), u("по интервалам"));
        // On a zone group the submenu lists that zone's intervals, one action per value from
        // zoneValueCount.
        QCOMPARE(menu->actions()[0]->menu()->actions().size(), orl::zones::zoneValueCount(c, 2));
        menu->actions()[0]->menu()->actions()[2]->trigger();
        // The third interval action adds key 2, and zone 2 is marked as edited.
        QCOMPARE(keys(c.relayEvents[0][2]), std::vector{2});
        QVERIFY(f.window->context().marks.zoneRelayEdited[2]);
        p.click(0, 2, 0);
        menu = p.tab->buildTreeMenu();
        const QString entryText = p.tab->node(0, 2, 0)->text(0);
        // The delete action of an entry node is last and is captioned with the node text plus ":
        // удалить".
        QCOMPARE(menuTexts(menu).last(), entryText + u(": удалить"));
        // From an entry node the add menu appends a sibling.
        menuAction(menu->actions()[1]->menu(), u("взятие"))->trigger();
        QCOMPARE(keys(c.relayEvents[0][2]), (std::vector{2, 22}));
        QCOMPARE(p.tab->node(0, 2)->childCount(), 2);
        p.click(0, 2, 0);
        // Deleting the first entry leaves only key 22.
        menuAction(p.tab->buildTreeMenu(), entryText + u(": удалить"))->trigger();
        QCOMPARE(keys(c.relayEvents[0][2]), std::vector{22});
        QCOMPARE(childTexts(p.tab->node(0, 2)), QStringList{u("взятие")});
        p.click(0, 2);
        // The clear action is named after the group caption and empties the group and its tree
        // node.
        menuAction(p.tab->buildTreeMenu(), u("Шлейф3: Контрольный: очистить"))->trigger();
        QVERIFY(c.relayEvents[0][2].empty());
        QCOMPARE(p.tab->node(0, 2)->childCount(), 0);
    }

    void relayTypeWorkLimitAndClearing() {
        WindowFixture f;
        auto& c = f.window->config();
        RelaysPage p(f);
        p.click(0, 1);
        auto* type = f.find<QComboBox>("relayTypeCombo");
        auto* limit = f.find<QComboBox>("workLimitCombo");
        // Relay type 0 in the model is shown as "Нормально разомкнутое".
        QCOMPARE(type->currentText(), u("Нормально разомкнутое"));
        type->setCurrentIndex(0);
        emit type->activated(0);
        // Choosing combo index 0 stores type 1, so the combo index and the stored value are not
        // the same number.
        QCOMPARE(c.general.relayType[0], uint8_t(1));
        limit->setCurrentIndex(4);
        emit limit->activated(4);
        // Limit index 4 stores 6, which relay 1 later shows as "9 минут".
        QCOMPARE(c.relayWorkLimit[0], uint8_t(6));
        p.click(1);
        // Each relay shows its own limit; relay 2 still shows "нет".
        QCOMPARE(limit->currentText(), u("нет"));
        p.click(0);
        QCOMPARE(limit->currentText(), u("9 минут"));
        c.relayWorkLimit[0] = 7;
        p.click(0, 3);
        // A stored value with no matching item leaves the combo without a selection (index -1) and
        // does not pick a nearby one.
        QCOMPARE(limit->currentIndex(), -1);

        // One entry is ticked through the page and one is pushed straight into the model, so the
        // clear has to empty both.
        p.tick("guardEventList", 2);
        c.relayEvents[0][4].push_back({0, 41, 0, 1});
        p.click(0);
        menuAction(p.tab->buildTreeMenu(), u("Очистить реле"))->trigger();
        // Clearing the relay also resets its type to 0, besides emptying all five groups in the
        // model and the tree.
        QCOMPARE(c.general.relayType[0], uint8_t(0));
        for (const auto& list : c.relayEvents[0]) QVERIFY(list.empty());
        for (int g = 0; g < 5; ++g) QCOMPARE(p.tab->node(0, g)->childCount(), 0);
        p.click(0);
        QCOMPARE(type->currentText(), u("Нормально разомкнутое"));
    }

    void patternIndication() {
        WindowFixture f;
        auto& c = f.window->config();
        // Short steps so the test does not wait long (yet each state lasts long enough to be
        // seen on a busy machine): on 0.3 s, off 0.3 s; and a pattern that stops at its
        // 0-length step.
        c.relayReactions[1].v = {};
        // Each reaction holds a pattern length and its steps; these two patterns are set here so
        // the timing does not depend on the catalogue.
        c.relayReactions[1].v[orl::Item::PatternCount] = 2;
        c.relayReactions[1].v[orl::Item::PatternFirstStep] = 0x83;
        c.relayReactions[1].v[orl::Item::PatternFirstStep + 1] = 0x03;
        c.relayReactions[2].v = {};
        c.relayReactions[2].v[orl::Item::PatternCount] = 2;
        c.relayReactions[2].v[orl::Item::PatternFirstStep] = 0x81;
        c.relayReactions[2].v[orl::Item::PatternFirstStep + 1] = 0x00;
        // Key 40 uses pattern 1 with the 0x80 bit set; key 41 uses pattern 2, the one that ends at
        // its 0-length step.
        c.relayEvents[1][4] = {{0, 40, 0x81, 1}, {0, 41, 0x82, 1}};
        RelaysPage p(f);
        p.click(1, 4);
        // Selecting a group does not start the indicator; making an entry the current row does.
        QVERIFY(!p.tab->animating());
        p.clickItem("commonEventList", 0);
        QVERIFY(p.tab->animating());
        QVERIFY(p.tab->indicatorLit());
        // While a pattern plays, the pattern label is underlined.
        QVERIFY(f.find<QLabel>("groupPatternLabel")->font().underline());
        // QTRY_VERIFY polls the event loop until the condition holds or it times out, so the timer
        // can switch the light off and back on.
        QTRY_VERIFY(!p.tab->indicatorLit());
        QTRY_VERIFY(p.tab->indicatorLit());  // cyclic: on again
        // Leaving the page stops it.
        f.window->pageControl()->setCurrentIndex(0);
        QVERIFY(!p.tab->animating());
        QVERIFY(!p.tab->indicatorLit());

        // A second helper on the same fixture switches back to the relays page; the tab and tree
        // are the ones used before.
        RelaysPage again(f);
        again.click(1, 4);
        again.clickItem("commonEventList", 1);
        // The indicator lights at once for the new row, before any timer step.
        QVERIFY(p.tab->indicatorLit());
        // The 0-length step ends the animation even though the 0x80 bit is set.
        QTRY_VERIFY(!p.tab->animating());  // the 0-length step ends it
        QVERIFY(!p.tab->indicatorLit());
        // Choosing another node stops it too.
        again.clickItem("commonEventList", 0);
        QVERIFY(p.tab->animating());
        // Selecting another tree node stops a running animation.
        again.click(1, 3);
        QVERIFY(!p.tab->animating());
    }

    void defaultIntervalsClearTheZoneListsOnScreen() {
        WindowFixture f;
        auto& c = f.window->config();
        RelaysPage p(f);
        p.click(1, 1);
        p.tick("guardEventList", 1);
        QCOMPARE(p.tab->node(1, 1)->childCount(), 1);
        // Resetting intervals to defaults empties the zone groups in the model and on screen;
        // relay 2 zone 2 loses its ticked entry.
        f.find<QAction>("defaultIntervalsAction")->trigger();
        QVERIFY(c.relayEvents[1][1].empty());
        QCOMPARE(p.tab->node(1, 1)->childCount(), 0);
    }

    void patternsReloadFromTheCatalogue() {
        WindowFixture f;
        auto& c = f.window->config();
        // The catalogue is cut down here so the reload below has something to restore.
        c.relayReactions[0].text.clear();
        c.relayReactions.resize(3);
        RelaysPage p(f);
        p.click(0, 4);
        QTest::mouseClick(f.find<QPushButton>("reloadPatternsButton"), Qt::LeftButton);
        // Reloading puts back all seven catalogue patterns and their names, and the group pattern
        // combo follows.
        QCOMPARE(c.relayReactions.size(), std::size_t(7));
        QCOMPARE(fromModel(c.relayReactions[0].text), u("Вкл. непрерывно"));
        QCOMPARE(f.find<QComboBox>("groupPatternCombo")->count(), 7);
    }

    void strangeEntriesFromAFileStayHarmless() {
        WindowFixture f;
        auto& c = f.window->config();
        // An unknown key, an interval the zone's type does not have, a pattern beyond the list
        // and a priority beyond 9; the pattern list itself cut short.
        c.relayEvents[0][0] = {{0, 99, 0x3F, 42}, {0, 7, 0x07, 1}};
        c.relayReactions.resize(2);
        RelaysPage p(f);
        // Entries that do not fit are still listed, under an error caption, and are neither
        // dropped nor shown as ticks.
        QCOMPARE(childTexts(p.tab->node(0, 0)),
                 (QStringList{u("ошибка: неверный тип"), u("ошибка: неверный тип")}));
        p.click(0, 0);
        for (const char* name : {"guardEventList", "intervalEventList"})
            for (int i = 0; i < p.list(name)->count(); ++i)
                QCOMPARE(p.list(name)->item(i)->checkState(), Qt::Unchecked);
        p.click(0, 0, 0);
        // A pattern or priority out of range leaves the combo with no selection.
        QCOMPARE(f.find<QComboBox>("entryPatternCombo")->currentIndex(), -1);
        QCOMPARE(f.find<QComboBox>("entryPriorityCombo")->currentIndex(), -1);
        // The menu still builds for such an entry, so it can be deleted.
        QVERIFY(!p.tab->buildTreeMenu()->isEmpty());
    }

    void nothingChangesWhileTheDeviceIsBusy() {
        WindowFixture f;
        auto& c = f.window->config();
        RelaysPage p(f);
        p.click(0, 4);
        // While a device operation runs, edits from the lists are ignored.
        f.window->beginDeviceOperation();
        p.tick("commonEventList", 0);
        QVERIFY(c.relayEvents[0][4].empty());
        // The operation is ended so the fixture is torn down in its normal state.
        f.window->endDeviceOperation();
    }

    void groupViewFitsThePage() {
        WindowFixture f;
        RelaysPage p(f);
        // Two entries are put into relay 2 zone 2 so both the group view and the entry view have
        // something to lay out.
        f.window->config().relayEvents[1][1] = {{0, 20, 0x80, 1}, {0, 1, 0x01, 3}};
        p.tab->refresh();
        // Each tuple is relay, group, entry: the common group, an entry node, then a zone group.
        for (auto [relay, group, entry] : {std::tuple{1, 4, -1}, std::tuple{1, 1, 1}, std::tuple{1, 1, -1}}) {
            p.click(relay, group, entry);
            // Layout changes arrive as posted events, so they are delivered before any sizes are
            // measured.
            QCoreApplication::sendPostedEvents();
            QVERIFY(p.tab->minimumSizeHint().height() <= p.tab->height());
            QVERIFY(p.tab->minimumSizeHint().width() <= p.tab->width());
            for (auto* label : p.tab->findChildren<QLabel*>()) {
                // Hidden or empty labels are skipped; every other label must be at least as wide
                // as its size hint so its text is not cut.
                if (!label->isVisibleTo(p.tab) || label->text().isEmpty()) continue;
                QVERIFY2(label->width() >= label->minimumSizeHint().width(), qPrintable(label->text()));
            }
            for (auto* button : p.tab->findChildren<QAbstractButton*>()) {
                if (!button->isVisibleTo(p.tab) || button->text().isEmpty()) continue;
                QVERIFY2(button->width() >= button->minimumSizeHint().width(), qPrintable(button->text()));
            }
        }
        // A guard-list row is made current so the saved picture shows the group settings filled
        // in.
        p.clickItem("guardEventList", 0);
        // The fixture's window size is fixed, so the fit checks above run at 768 by 479.
        QCOMPARE(f.window->size(), QSize(768, 479));
        const QString shots = qEnvironmentVariable("ORLICON_SCREENSHOT_DIR");
        // The picture is only saved when the variable names a directory, which is created first if
        // missing.
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            f.window->grab().save(QDir(shots).filePath(QStringLiteral("relaysTab.png")));
        }
    }
};

// Creates the application and runs each private slot as its own case.
QTEST_MAIN(RelaysTabTest)
#include "relays_tab_test.moc"
