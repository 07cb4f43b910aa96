// The page "Шлейфы": the kind menu with the reset question, the interval menu and interval
// changes, the boxes of each kind, "Загрузить интервалы по умолчанию", bad interval indices and
// the lock during device operations. With ORLICON_SCREENSHOT_DIR set, the page is saved there
// with a guard zone shown.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTreeWidget>

#include "core/app/configuration.h"
#include "core/editor/zones.h"
#include "gui/editor/zones_tab.h"
#include "gui_fixture.h"

namespace {

// Separators come out as "-", so a comparison checks where the menu is split as well as its
// entries.
QStringList menuTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* a : menu->actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

// Returns the first action whose text matches exactly, or nullptr; the tests call trigger() on the
// result at once, so the text must be in the menu.
QAction* menuAction(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

// The page shown, with zone `zone` chosen in its tree by a click.
ZonesTab* openZone(WindowFixture& f, int zone) {
    // Brings the zones page to the front before clicking, so the tree is laid out and its item
    // rectangles are real.
    ZonesTab* tab = f.window->zonesTab();
    f.window->pageControl()->setCurrentWidget(tab);
    auto* tree = f.find<QTreeWidget>("zoneTree");
    QTreeWidgetItem* item = tree->topLevelItem(zone);
    // The click at the item's centre goes through the tree's own selection handling, so the page
    // reacts as it would to a user rather than to a direct selectZone call.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    return tab;
}

}  // namespace

// Each slot builds its own WindowFixture, so settings changed in one test never reach the next.
class ZonesTabTest : public QObject {
    Q_OBJECT
private slots:
    void treeShowsEveryZoneWithItsKind() {
        WindowFixture f;
        auto* tree = f.find<QTreeWidget>("zoneTree");
        QCOMPARE(tree->topLevelItemCount(), 4);
        QCOMPARE(tree->topLevelItem(0)->text(0), u("Шлейф 1: Контрольный"));
        // isVisibleTo the window shows the panel stays hidden until a zone is chosen, even though
        // the window itself is not on screen.
        QVERIFY(!f.find<QWidget>("zonePanel")->isVisibleTo(f.window.get()));
        ZonesTab* tab = openZone(f, 1);
        QCOMPARE(tab->currentZone(), 1);
        QVERIFY(f.find<QWidget>("zonePanel")->isVisible());
        QVERIFY(f.find<QGroupBox>("controlInputBox")->isVisible());
        QVERIFY(!f.find<QGroupBox>("guardBox")->isVisible());
        QCOMPARE(f.find<QComboBox>("reactionTimeCombo")->currentText(), u("50 мс."));
    }

    void kindChangeThroughTheMenuAsksWhenTheZoneWasEdited() {
        WindowFixture f;
        ZonesTab* tab = openZone(f, 0);
        // Zone 1 is offered two kinds; zone 3 is offered the fire kind as well.
        QCOMPARE(menuTexts(tab->buildKindMenu()), (QStringList{u("Контрольный вход"), u("Охранный шлейф")}));
        openZone(f, 2);
        QMenu* menu = tab->buildKindMenu();
        QCOMPARE(menuTexts(menu),
                 (QStringList{u("Контрольный вход"), u("Охранный шлейф"), u("Пожарный шлейф")}));

        // Relay entries of zone 3 were edited: the change asks, and "Cancel" keeps everything.
        auto& c = f.window->config();
        // The mark and the extra relay entry give the kind change something to discard, which is
        // what makes it ask first.
        f.window->context().marks.zoneRelayEdited[2] = true;
        c.relayEvents[1][2].push_back({0, 21, 0, 1});
        const auto events = c.events;
        // A false answer plays the user pressing "Cancel" on the question.
        f.host.answer = false;
        menuAction(menu, u("Пожарный шлейф"))->trigger();
        // 0x18 is the mode the zone had before, so the refused change left the zone, its events,
        // its relay entries, its tree text and its mark as they were.
        QCOMPARE(c.general.zoneMode[2], uint8_t(0x18));
        QCOMPARE(c.events, events);
        QCOMPARE(c.relayEvents[1][2].size(), std::size_t(1));
        QCOMPARE(f.find<QTreeWidget>("zoneTree")->topLevelItem(2)->text(0), u("Шлейф 3: Контрольный"));
        QVERIFY(f.window->context().marks.zoneRelayEdited[2]);

        // "OK": the zone becomes a fire zone with its defaults, the marks are cleared.
        f.host.answer = true;
        // A fresh menu is built for the second attempt instead of reusing the first one's action.
        menu = tab->buildKindMenu();
        menuAction(menu, u("Пожарный шлейф"))->trigger();
        QCOMPARE(c.general.zoneMode[2], uint8_t(0x05));
        // The fire kind brings its own default interval type, 3.
        QCOMPARE(c.general.zoneIntervalDef[2], uint8_t(3));
        QVERIFY(c.relayEvents[1][2].empty());
        QVERIFY(!f.window->context().marks.zoneRelayEdited[2]);
        QCOMPARE(f.find<QTreeWidget>("zoneTree")->topLevelItem(2)->text(0), u("Шлейф 3: Пожарный"));
        QVERIFY(f.find<QGroupBox>("fireBox")->isVisible());
        QVERIFY(!f.find<QGroupBox>("controlInputBox")->isVisible());
        QCOMPARE(f.find<QComboBox>("fireRelayCombo")->currentIndex(), 0);
        QVERIFY(f.find<QLabel>("intervalLabel")->text().startsWith(u("Интервалы: ")));

        // Guard on zone 2 with common zones set: the zone leaves every mask.
        for (auto& m : c.general.zoneCommonMask) m = 0x0F;
        openZone(f, 1);
        menuAction(tab->buildKindMenu(), u("Охранный шлейф"))->trigger();
        QVERIFY(f.find<QGroupBox>("guardBox")->isVisible());
        // Every mask starts at 0x0F; making zone 2 guard clears 0x04 from the first mask (0x0F to
        // 0x0B) and empties zone 2's own mask to 0.
        QCOMPARE(c.general.zoneCommonMask[0], uint8_t(0x0B));
        QCOMPARE(c.general.zoneCommonMask[1], uint8_t(0));
        QCOMPARE(f.find<QComboBox>("entryDelayCombo")->currentText(), u("15 секунд"));
        QCOMPARE(f.find<QComboBox>("exitDelayCombo")->currentText(), u("30 секунд"));
        // Zone 2 cannot be a common zone of itself, so its own box is disabled while the others
        // stay usable.
        QVERIFY(!f.find<QCheckBox>("commonZone2Check")->isEnabled());
        QVERIFY(f.find<QCheckBox>("commonZone1Check")->isEnabled());
        QVERIFY(!f.find<QCheckBox>("commonZone1Check")->isChecked());  // its own mask is empty now
    }

    void intervalChangeThroughTheMenu() {
        WindowFixture f;
        auto& c = f.window->config();
        ZonesTab* tab = openZone(f, 3);
        menuAction(tab->buildKindMenu(), u("Охранный шлейф"))->trigger();
        QMenu* menu = tab->buildIntervalMenu();
        // The menu offers what the zone's kind and group allow, by name.
        QStringList expected;
        // The expected names follow intervalMenu's order, so both the menu's entries and their
        // order are checked.
        for (int t : orl::zones::intervalMenu(c, 3)) expected << fromModel(c.intervalDescriptions[t].name);
        QCOMPARE(menuTexts(menu), expected);
        QVERIFY(expected.contains(fromModel(c.intervalDescriptions[0].name)));
        QVERIFY(!expected.contains(fromModel(c.intervalDescriptions[1].name)));  // zones 1-2 only

        // Choosing another type rebuilds the zone's events and fills the list.
        QAction* off = menuAction(menu, fromModel(c.intervalDescriptions[0].name));
        // Type 0 leaves the zone with one value row, "0,255", and its first interval event becomes
        // the undefined event.
        off->trigger();
        QCOMPARE(c.general.zoneIntervalDef[3], uint8_t(0));
        auto* list = f.find<QTreeWidget>("intervalList");
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("0,255"));
        QCOMPARE(f.find<QLabel>("intervalLabel")->text(), u("Интервалы: Шлейф отключен"));
        QCOMPARE(fromModel(c.events[c.general.zoneFirstIntervalEvent[3]].name()),
                 u("Событие неопределено"));

        menuAction(tab->buildIntervalMenu(), fromModel(c.intervalDescriptions[4].name))->trigger();
        QCOMPARE(c.general.zoneIntervalDef[3], uint8_t(4));
        // With type 4 the list holds as many rows as zoneValueCount gives for the zone.
        QCOMPARE(list->topLevelItemCount(), orl::zones::zoneValueCount(c, 3));

        // A type built from the device shows a picture in the menu and another label colour.
        const QColor plain = f.find<QLabel>("intervalLabel")->palette().color(QPalette::Window);
        // The flag is set directly on the description; deselecting and then reselecting zone 3
        // makes the page show it afresh, so the menu icon and the label colour reflect the change.
        c.intervalDescriptions[4].flags |= 0x40;
        tab->selectZone(-1);
        tab->selectZone(3);
        QVERIFY(!menuAction(tab->buildIntervalMenu(), fromModel(c.intervalDescriptions[4].name))
                     ->icon()
                     .isNull());
        QVERIFY(f.find<QLabel>("intervalLabel")->palette().color(QPalette::Window) != plain);
    }

    void typedValuesOfTheBoxes() {
        WindowFixture f;
        auto& c = f.window->config();
        ZonesTab* tab = openZone(f, 1);
        menuAction(tab->buildKindMenu(), u("Охранный шлейф"))->trigger();

        auto* reaction = f.find<QComboBox>("reactionTimeCombo");
        reaction->setFocus();
        // The last argument of typeInto ends the typing with Enter; with false the text is only
        // typed.
        typeInto(reaction, QStringLiteral("3x0"), true);  // the letter is refused
        QCOMPARE(c.general.zoneReactionTime[1], uint8_t(0));
        QCOMPARE(reaction->currentText(), u("0 мс."));
        // 1600 is not taken: the stored reaction time stays 0.
        typeInto(reaction, QStringLiteral("1600"), true);
        QCOMPARE(c.general.zoneReactionTime[1], uint8_t(0));
        reaction->setCurrentIndex(2);
        emit reaction->activated(2);
        // Picking entry 2 from the list stores 15.
        QCOMPARE(c.general.zoneReactionTime[1], uint8_t(15));

        auto* latch = f.find<QComboBox>("guardLatchCombo");
        latch->setCurrentIndex(3);
        emit latch->activated(3);  // "на 2 мин"
        QCOMPARE(c.zoneLatchRearm[2], uint8_t(0xC1));
        QCOMPARE(latch->currentText(), u("на 2 мин"));  // the entry's own text stays
        // Leaving the box rewrites its text from the stored code, which here has a leading space.
        leave(latch);
        QCOMPARE(latch->currentText(), u(" на 2 мин"));  // the stored code's wording
        auto* rearm = f.find<QComboBox>("rearmCombo");
        rearm->setFocus();
        rearm->setEditText(QString());
        typeInto(rearm, u("через 30 cек"), true);  // a Latin c
        // The typed wording, Latin letter included, is still recognised and stored as 0x5D, and
        // the box then shows the list's own text.
        QCOMPARE(c.zoneLatchRearm[3], uint8_t(0x5D));
        QCOMPARE(rearm->currentText(), u("30 сек"));

        auto* entry = f.find<QComboBox>("entryDelayCombo");
        entry->setFocus();
        typeInto(entry, QStringLiteral("45"), false);
        // Typing without Enter and then leaving changes nothing: the box shows the stored value
        // again.
        leave(entry);  // leaving without Enter shows the stored value again
        QCOMPARE(c.general.zoneEntryDelay[1], uint8_t(15));
        QCOMPARE(entry->currentText(), u("15 секунд"));
        typeInto(entry, QStringLiteral("45"), true);
        QCOMPARE(c.general.zoneEntryDelay[1], uint8_t(45));
        QCOMPARE(entry->currentText(), u("45 секунд"));

        QTest::mouseClick(f.find<QCheckBox>("exitDelayOnCheck"), Qt::LeftButton);
        // The exit-delay box sets 0x04 in zone 2's mask; ticking common zone 4 then adds 0x01,
        // giving 0x05.
        QCOMPARE(c.general.zoneCommonMask[1], uint8_t(0x04));
        QTest::mouseClick(f.find<QCheckBox>("commonZone4Check"), Qt::LeftButton);
        QCOMPARE(c.general.zoneCommonMask[1], uint8_t(0x05));
        QTest::mouseClick(f.find<QCheckBox>("openDoorArmingCheck"), Qt::LeftButton);
        // The open-door arming box alters the zone's mode byte to 0x24.
        QCOMPARE(c.general.zoneMode[1], uint8_t(0x24));

        // A control input's "Норма" event box tells the event pages to rebuild.
        openZone(f, 0);
        // The flag is cleared first so the check below proves the click raised it.
        c.eventsNeedRebuild = false;
        QTest::mouseClick(f.find<QCheckBox>("separateNormEventCheck"), Qt::LeftButton);
        QCOMPARE(c.general.zoneMode[0], uint8_t(0x38));
        QVERIFY(c.eventsNeedRebuild);
    }

    void defaultIntervalsFromTheMenu() {
        WindowFixture f;
        auto& c = f.window->config();
        ZonesTab* tab = openZone(f, 2);
        // The zone's interval type is set to 0 and a relay entry is added, so the default action
        // has something to undo.
        menuAction(tab->buildIntervalMenu(), fromModel(c.intervalDescriptions[0].name))->trigger();
        c.relayEvents[0][2].push_back({0, 22, 0, 1});
        orl::Configuration fresh;
        // A new configuration built from the same catalogue gives the events the default action
        // must restore.
        orl::NewConfiguration(fresh, *f.catalogue);
        f.find<QAction>("defaultIntervalsAction")->trigger();
        // Zone 3 gets back its default type 5, its events match the fresh ones and its relay
        // entries are dropped.
        QCOMPARE(c.general.zoneIntervalDef[2], uint8_t(5));
        QCOMPARE(c.events, fresh.events);
        QVERIFY(c.relayEvents[0][2].empty());
        QCOMPARE(tab->currentZone(), -1);  // the tree was rebuilt
    }

    void badIntervalIndexShowsTheError() {
        WindowFixture f;
        auto& c = f.window->config();
        // 200 is outside the interval descriptions; RefreshAllTabs makes the pages read it before
        // the zone is opened.
        c.general.zoneIntervalDef[3] = 200;
        f.window->RefreshAllTabs();
        ZonesTab* tab = openZone(f, 3);
        QCOMPARE(f.find<QLabel>("intervalLabel")->text(), u("Ощибка: интервал не определён"));
        // With no valid type the value list stays empty instead of showing rows.
        QCOMPARE(f.find<QTreeWidget>("intervalList")->topLevelItemCount(), 0);
        // The menu still lets the user pick a good type.
        QVERIFY(!tab->buildIntervalMenu()->isEmpty());
    }

    void nothingChangesWhileTheDeviceIsBusy() {
        WindowFixture f;
        auto& c = f.window->config();
        ZonesTab* tab = openZone(f, 2);
        // Between beginDeviceOperation and endDeviceOperation the page's action is disabled and
        // its direct calls change nothing.
        f.window->beginDeviceOperation();
        QVERIFY(!f.find<QAction>("defaultIntervalsAction")->isEnabled());
        const auto events = c.events;
        tab->changeKind(orl::zones::ZoneKind::Fire);
        tab->changeInterval(0);
        tab->loadDefaultIntervals();
        // 0x18 is still zone 3's mode and the events are untouched, so all three blocked calls
        // were refused.
        QCOMPARE(c.general.zoneMode[2], uint8_t(0x18));
        QCOMPARE(c.events, events);
        f.window->endDeviceOperation();
        tab->changeKind(orl::zones::ZoneKind::Fire);
        // After the operation ends the same call goes through and sets 0x05.
        QCOMPARE(c.general.zoneMode[2], uint8_t(0x05));
    }

    void everyKindFitsThePage() {
        WindowFixture f;
        ZonesTab* tab = f.window->zonesTab();
        const QString shots = qEnvironmentVariable("ORLICON_SCREENSHOT_DIR");
        // Zone 2 guard, zone 3 fire, zone 4 control input.
        openZone(f, 1);
        menuAction(tab->buildKindMenu(), u("Охранный шлейф"))->trigger();
        openZone(f, 2);
        menuAction(tab->buildKindMenu(), u("Пожарный шлейф"))->trigger();
        // Zones are visited as 4, 3 and 2, so each kind's boxes are measured in turn on the same
        // page.
        for (int zone : {3, 2, 1}) {
            openZone(f, zone);
            QCoreApplication::sendPostedEvents();  // the layouts take the shown box into account
            // With ORLICON_LAYOUT_DEBUG set, the minimum sizes of the main parts are printed to
            // help find which one overflows.
            if (qEnvironmentVariableIsSet("ORLICON_LAYOUT_DEBUG"))
                for (const char* name : {"controlInputBox", "guardBox", "fireBox", "reactionPanel",
                                         "intervalPanel", "zoneTree"})
                    qDebug() << name << f.find<QWidget>(name)->minimumSizeHint();
            // The page's minimum size must fit its current size in both directions; the message
            // names the zone and both sizes.
            QVERIFY2(tab->minimumSizeHint().height() <= tab->height() &&
                         tab->minimumSizeHint().width() <= tab->width(),
                     qPrintable(QStringLiteral("zone %1: %2x%3 in %4x%5")
                                    .arg(zone + 1)
                                    .arg(tab->minimumSizeHint().width())
                                    .arg(tab->minimumSizeHint().height())
                                    .arg(tab->width())
                                    .arg(tab->height())));
            // Each visible label with text must be at least as wide as its minimum, so no wording
            // is cut off.
            for (auto* label : tab->findChildren<QLabel*>()) {
                if (!label->isVisibleTo(tab) || label->text().isEmpty()) continue;
                QVERIFY2(label->width() >= label->minimumSizeHint().width(), qPrintable(label->text()));
            }
            // Buttons and check boxes with text are held to the same width rule.
            for (auto* button : tab->findChildren<QAbstractButton*>()) {
                if (!button->isVisibleTo(tab) || button->text().isEmpty()) continue;
                QVERIFY2(button->width() >= button->minimumSizeHint().width(), qPrintable(button->text()));
            }
        }
        // The window keeps its size of 768x479 whichever kind was shown.
        QCOMPARE(f.window->size(), QSize(768, 479));
        // Zone 2, the guard zone, is shown again before the optional screenshot; mkpath creates
        // the directory if it is missing.
        openZone(f, 1);
        QCoreApplication::sendPostedEvents();
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            f.window->grab().save(QDir(shots).filePath(QStringLiteral("zonesTab.png")));
        }
    }
};

QTEST_MAIN(ZonesTabTest)
#include "zones_tab_test.moc"
