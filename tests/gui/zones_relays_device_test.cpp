// Zones and relays set up on their pages reach the device and come back: against the simulated
// device on a pseudo-terminal, a zone made "Пожарный" on the zones page, relay entries ticked
// and added by the menu on the relays page, programmed with "Загрузить" and read back with
// "Считать", give the same zones, events and relay lists; the pages then show them, and the
// settings file keeps them too.
#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <cstring>

#include "core/editor/zones.h"
#include "gui/editor/relays_tab.h"
#include "gui/editor/zones_tab.h"
#include "gui_fixture.h"
#include "port/serial_port.h"

namespace {

QAction* menuAction(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

// What the zones and relays pages edit.
struct ZoneState {
    uint8_t zones[32];  // zoneMode .. zoneIntervalDef of the general block
    std::array<uint8_t, 8> latchRearm;
    std::array<uint8_t, 2> relayType;
    std::array<uint8_t, 2> workLimit;
    std::vector<orl::EventRecord> events;
    std::array<std::array<std::vector<orl::RelayEventEntry>, 5>, 2> relayEvents;

    explicit ZoneState(const orl::Configuration& c) {
        std::memcpy(zones, c.general.zoneMode, sizeof zones);
        latchRearm = c.zoneLatchRearm;
        relayType = {c.general.relayType[0], c.general.relayType[1]};
        workLimit = c.relayWorkLimit;
        events = c.events;
        relayEvents = c.relayEvents;
    }
};

}  // namespace

class ZonesRelaysDeviceTest : public QObject {
    Q_OBJECT
    QProcess sim;
    QString line;

private slots:
    void init() {
        const QString exe = qEnvironmentVariable("ORLICON_BIN_DIR", QStringLiteral(ORLICON_BIN_DIR)) +
                            QStringLiteral("/kedr-sim");
        if (!QFileInfo::exists(exe)) QSKIP("kedr-sim is not built");
        sim.start(exe, {});
        QVERIFY(sim.waitForStarted());
        QVERIFY(sim.waitForReadyRead(5000));
        line = QString::fromLocal8Bit(sim.readLine()).trimmed();
        QVERIFY(!line.isEmpty());
    }
    void cleanup() {
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            if (!sim.waitForFinished(3000)) sim.kill();
            sim.waitForFinished(3000);
        }
    }

    void fireZoneAndRelayEntriesComeBackFromTheDevice() {
        WindowFixture f;
        f.window->context().portFactory = [] { return std::make_unique<orl::SerialPort>(); };
        f.window->context().deviceOverride = line;
        auto& c = f.window->config();

        // Zones page: zone 3 becomes a fire zone, zone 2 a guard zone with a latch.
        ZonesTab* zones = f.window->zonesTab();
        f.window->pageControl()->setCurrentWidget(zones);
        zones->selectZone(2);
        menuAction(zones->buildKindMenu(), u("Пожарный шлейф"))->trigger();
        QCOMPARE(c.general.zoneMode[2], uint8_t(0x05));
        zones->selectZone(1);
        menuAction(zones->buildKindMenu(), u("Охранный шлейф"))->trigger();
        auto* latch = f.find<QComboBox>("guardLatchCombo");
        latch->setCurrentIndex(4);
        emit latch->activated(4);

        // Relays page: relay 1 powers the fire zone; relay 2 gets entries for zone 3 by ticking
        // and a common event by the menu.
        RelaysTab* relays = f.window->relaysTab();
        f.window->pageControl()->setCurrentWidget(relays);
        auto* tree = f.find<QTreeWidget>("relayTree");
        QCOMPARE(tree->topLevelItem(0)->childCount(), 1);
        tree->setCurrentItem(relays->node(1, 2));
        auto* intervals = f.find<QListWidget>("intervalEventList");
        QVERIFY(intervals->count() >= 3);
        intervals->item(2)->setCheckState(Qt::Checked);
        f.find<QListWidget>("guardEventList")->item(5)->setCheckState(Qt::Checked);
        tree->setCurrentItem(relays->node(1, 4));
        QMenu* byEvent = relays->buildTreeMenu()->actions()[0]->menu();
        menuAction(byEvent, u("ручной запуск"))->trigger();
        c.relayEvents[1][4][0].reaction = 0x83;
        c.relayEvents[1][4][0].priority = 4;
        QCOMPARE(c.relayEvents[1][2].size(), std::size_t(2));

        const ZoneState expected(c);
        QTest::mouseClick(f.find<QPushButton>("programButton"), Qt::LeftButton);
        QVERIFY2(f.host.has("Устройство запрограммированно"),
                 f.host.messages.empty() ? "" : f.host.messages.back().text.c_str());

        f.window->newConfiguration();
        QVERIFY(c.relayEvents[1][2].empty());
        f.host.messages.clear();
        QTest::mouseClick(f.find<QPushButton>("readButton"), Qt::LeftButton);
        QVERIFY2(f.host.has("Настройки считаны"),
                 f.host.messages.empty() ? "" : f.host.messages.back().text.c_str());

        const ZoneState back(c);
        QVERIFY(std::memcmp(back.zones, expected.zones, sizeof back.zones) == 0);
        QCOMPARE(back.latchRearm, expected.latchRearm);
        QCOMPARE(back.relayType, expected.relayType);
        QCOMPARE(back.workLimit, expected.workLimit);
        QCOMPARE(back.relayEvents, expected.relayEvents);
        QCOMPARE(back.events.size(), expected.events.size());
        for (std::size_t i = 0; i < expected.events.size(); ++i) {
            QCOMPARE(back.events[i].v, expected.events[i].v);
            QCOMPARE(fromModel(back.events[i].name()), fromModel(expected.events[i].name()));
        }

        // The settings file keeps them as well.
        const QString file = f.dir.filePath(QStringLiteral("zones.dat"));
        QVERIFY(f.window->saveFile(file));
        f.window->newConfiguration();
        QVERIFY(f.window->openFile(file));
        const ZoneState loaded(c);
        QVERIFY(std::memcmp(loaded.zones, expected.zones, sizeof loaded.zones) == 0);
        QCOMPARE(loaded.latchRearm, expected.latchRearm);
        QCOMPARE(loaded.relayEvents, expected.relayEvents);
        QCOMPARE(loaded.events, back.events);
        QVERIFY(!f.window->context().marks.zoneRelayEdited[3]);  // loading a file starts clean
        QVERIFY(f.find<QPushButton>("readButton"));
        f.host.messages.clear();
        QTest::mouseClick(f.find<QPushButton>("readButton"), Qt::LeftButton);
        QVERIFY(f.host.has("Настройки считаны"));

        // The pages show what was read; reading counts every zone as edited.
        QCOMPARE(f.find<QTreeWidget>("zoneTree")->topLevelItem(2)->text(0), u("Шлейф 3: Пожарный"));
        QCOMPARE(relays->node(0)->childCount(), 1);
        QCOMPARE(relays->node(1, 2)->childCount(), 2);
        QVERIFY(f.window->context().marks.zoneRelayEdited[3]);
        f.host.answer = false;
        zones->selectZone(3);
        zones->changeKind(orl::zones::ZoneKind::Guard);
        QCOMPARE(c.general.zoneMode[3], uint8_t(0x18));
    }
};

QTEST_MAIN(ZonesRelaysDeviceTest)
#include "zones_relays_device_test.moc"
