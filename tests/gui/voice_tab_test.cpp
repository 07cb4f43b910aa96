// The voice messages and indication pages: the list and its buttons, and against the simulated
// device reading the table, recording through the window "Запись сообщений", playing with the
// other pages refused until "Остановить", and deleting.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <QTreeWidget>

#include "core/app/text.h"
#include "core/editor/voice.h"
#include "gui/editor/indication_tab.h"
#include "gui/editor/voice_tab.h"
#include "gui/tools/recorder.h"
#include "gui_fixture.h"
#include "port/serial_port.h"
#include "sim_process.h"

namespace {

// The enabled state of the five message buttons; the defaulted == compares all fields in order.
struct ButtonState {
    bool add, deleteAll, deleteLast, replace, play;
    bool operator==(const ButtonState&) const = default;
};

// Reads the buttons in the same order as the fields of ButtonState.
ButtonState buttonsOf(WindowFixture& f) {
    return {f.find<QPushButton>("addMessageButton")->isEnabled(),
            f.find<QPushButton>("deleteAllMessagesButton")->isEnabled(),
            f.find<QPushButton>("deleteMessageButton")->isEnabled(),
            f.find<QPushButton>("replaceMessageButton")->isEnabled(),
            f.find<QPushButton>("playMessageButton")->isEnabled()};
}

// findChild searches recursively by object name and returns nullptr when nothing matches.
template <class W>
W* in(QWidget* parent, const char* name) {
    return parent->findChild<W*>(QString::fromLatin1(name));
}

// Runs `action` once, as soon as `condition` holds, looking every 10 ms while the event loop runs
// (the waits of a recording or playback run it).
void once(QObject* owner, std::function<bool()> condition, std::function<void()> action) {
    // The timer belongs to owner, so it dies with the dialog or page if the condition never holds.
    // It is stopped before action runs, because action may spin its own event loop, and a running
    // timer would call it again.
    auto* timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, owner, [timer, condition, action] {
        if (!condition()) return;
        timer->stop();
        timer->deleteLater();
        action();
    });
    timer->start(10);
}

}  // namespace

class VoiceTabTest : public QObject {
    Q_OBJECT

private slots:
    // Before any reading only the placeholder row appears; only the read button is enabled, and
    // "Добавить" opens no recorder.
    void newConfigurationAsksForReading() {
        WindowFixture f;
        VoiceTab* tab = f.window->voiceTab();
        QCOMPARE(tab->list()->topLevelItemCount(), 1);
        QCOMPARE(tab->list()->topLevelItem(0)->text(0), u("Нажмите \"Считать\""));
        QVERIFY(buttonsOf(f) == (ButtonState{false, false, false, false, false}));
        QVERIFY(f.find<QPushButton>("readVoiceButton")->isEnabled());
        tab->list()->setCurrentItem(tab->list()->topLevelItem(0));
        QVERIFY(buttonsOf(f) == (ButtonState{false, false, false, false, false}));
        tab->addMessage();
        QVERIFY(!tab->recorder());
    }

    // A length is high * 256 + low units of 0.05 s: low 100 gives 5.00 s, and high 1 with low 0
    // gives 256 units, or 12.80 s.
    void listShowsDurationsAndButtonsFollowTheSelection() {
        WindowFixture f;
        auto& c = f.window->config();
        c.voiceCapacity = 4800;
        c.general.voiceMessageCount = 3;
        c.general.voiceLengthLow[0] = 100;  // high 0, low 100: five seconds
        c.general.voiceLengthHigh[2] = 1;
        VoiceTab* tab = f.window->voiceTab();
        tab->refresh();
        QCOMPARE(tab->list()->topLevelItemCount(), 3);
        QCOMPARE(tab->list()->topLevelItem(0)->text(0), u("Сообщение 1"));
        QCOMPARE(tab->list()->topLevelItem(0)->text(1), QStringLiteral("5.00c"));
        QCOMPARE(tab->list()->topLevelItem(2)->text(1), QStringLiteral("12.80c"));
        // With nothing selected only add and delete all are offered. Any selected message enables
        // replace and play, and only the last one, 3, enables deleting it.
        QVERIFY(buttonsOf(f) == (ButtonState{true, true, false, false, false}));
        tab->selectMessage(2);
        QVERIFY(buttonsOf(f) == (ButtonState{true, true, false, true, true}));
        tab->selectMessage(3);
        QVERIFY(buttonsOf(f) == (ButtonState{true, true, true, true, true}));

        c.general.voiceMessageCount = 15;
        tab->refresh();
        tab->addMessage();
        QVERIFY(!tab->recorder());  // with 15 messages "Добавить" does nothing
    }

    // Setting 0x80 alone ticks only the alarms box, so it is bit 0x80; unticking it from the start
    // state leaves 0x7F, and zone 1 adds 0x08 to give 0x88.
    void indicationBoxesFollowTheirBits() {
        WindowFixture f;
        auto* alarms = f.find<QCheckBox>("announceAlarmsBox");
        QCOMPARE(alarms->text(), u("Озвучивать тревоги"));
        QVERIFY(alarms->isChecked());
        alarms->click();
        QCOMPARE(int(f.window->config().indicationFlags), 0x7F);
        f.window->config().indicationFlags = 0x80;
        f.window->indicationTab()->refresh();
        int ticked = 0;
        for (auto* box : f.window->indicationTab()->findChildren<QCheckBox*>()) ticked += box->isChecked();
        QCOMPARE(ticked, 1);
        QVERIFY(alarms->isChecked());
        f.find<QCheckBox>("indicateZone1Box")->click();
        QCOMPARE(int(f.window->config().indicationFlags), 0x88);
    }

    // Runs against a simulator with a 600 voice capacity: reading, three recordings, a
    // replacement, playback and deletions, each checked against the configuration, the list and
    // the simulator's log.
    void recordPlayAndDeleteOnTheDevice() {
        SimForWindow sim;
        if (!sim.start({QStringLiteral("--voice-capacity"), QStringLiteral("600")}))
            QSKIP("kedr-sim is not available");
        WindowFixture f;
        f.window->context().portFactory = [] { return std::make_unique<orl::SerialPort>(); };
        f.window->context().deviceOverride = sim.line;
        f.window->pageControl()->setCurrentWidget(f.window->voiceTab());
        VoiceTab* tab = f.window->voiceTab();
        auto& c = f.window->config();

        QTest::mouseClick(f.find<QPushButton>("readVoiceButton"), Qt::LeftButton);
        QVERIFY(f.host.messages.empty());
        QCOMPARE(c.voiceCapacity, 600);
        QCOMPARE(tab->list()->topLevelItemCount(), 0);

        // Three new messages, each stopped by "Остановить" after a moment.
        for (int n = 1; n <= 3; ++n) {
            QTest::mouseClick(f.find<QPushButton>("addMessageButton"), Qt::LeftButton);
            RecorderDialog* rec = tab->recorder();
            QVERIFY(rec && rec->isVisible());
            QCOMPARE(rec->windowTitle(), u("Запись сообщений"));
            QCOMPARE(in<QLineEdit>(rec, "nameEdit")->text(), u("Сообщение %1").arg(n));
            QVERIFY(!in<QPushButton>(rec, "playButton")->isEnabled());
            auto* record = in<QPushButton>(rec, "recordButton");
            // Stopped once the device has reported a few positions.
            once(rec, [&] { return rec->progress()->value() >= 6; },
                 [&] { QTest::mouseClick(record, Qt::LeftButton); });
            bool stopOffered = false;
            once(rec, [&] { return record->text() == u("Остановить"); },
                 [&] { stopOffered = record->isEnabled(); });
            // Blocks until the recording ends; the two once timers do their work from inside this
            // click's event loop.
            QTest::mouseClick(record, Qt::LeftButton);  // returns when the recording ended
            QVERIFY(stopOffered);
            QCOMPARE(record->text(), u("Записать"));
            QCOMPARE(int(c.general.voiceMessageCount), n);
            QVERIFY(orl::voice::lengthUnits(c, n) > 0);
            rec->close();
            QVERIFY(!rec->isVisible());
        }
        QCOMPARE(tab->list()->topLevelItemCount(), 3);
        QVERIFY(f.host.messages.empty());

        // Re-recording the first: it cannot be stopped and fills its old length; the bar counts up.
        const long first = orl::voice::lengthUnits(c, 1);
        tab->selectMessage(1);
        QTest::mouseClick(f.find<QPushButton>("replaceMessageButton"), Qt::LeftButton);
        RecorderDialog* rec = tab->recorder();
        QVERIFY(in<QPushButton>(rec, "playButton")->isEnabled());
        bool stoppable = true;
        std::vector<int> shown;
        auto* button = in<QPushButton>(rec, "recordButton");
        once(rec, [&] { return button->text() == u("Остановить"); },
             [&] { stoppable = button->isEnabled(); });
        QObject::connect(rec->progress(), &QProgressBar::valueChanged, rec,
                         [&](int v) { if (rec->busy() && v > 0) shown.push_back(v); });
        rec->record();
        QVERIFY(!stoppable);
        QVERIFY(!shown.empty());
        QVERIFY(std::is_sorted(shown.begin(), shown.end()));  // counts up while the device counts down
        QCOMPARE(orl::voice::lengthUnits(c, 1), first);
        QCOMPARE(int(c.general.voiceMessageCount), 3);
        rec->close();

        // Playing from the page: the other pages refuse until "Остановить".
        tab->selectMessage(2);
        auto* play = f.find<QPushButton>("playMessageButton");
        bool otherPageRefused = false, thisPageUsable = false;
        QString caption;
        once(tab, [&] { return sim.log().contains(QStringLiteral("message 2: playing")); }, [&] {
            otherPageRefused = !f.window->pageControl()->isTabEnabled(0);
            thisPageUsable = play->isEnabled() && tab->isEnabled();
            caption = play->text();
            // The user tries another page: by its tab and by Ctrl+Tab.
            QTabBar* bar = f.window->pageControl()->tabBar();
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
            QTest::keyClick(f.window->pageControl(), Qt::Key_Tab, Qt::ControlModifier);
            QTest::mouseClick(play, Qt::LeftButton);
        });
        // Starts playback and returns only after the click inside once has stopped it.
        QTest::mouseClick(play, Qt::LeftButton);
        QVERIFY(otherPageRefused);
        QVERIFY(thisPageUsable);
        QCOMPARE(caption, u("Остановить"));
        QCOMPARE(f.window->pageControl()->currentWidget(), static_cast<QWidget*>(tab));
        QCOMPARE(play->text(), u("Проиграть"));
        QVERIFY(f.window->pageControl()->isTabEnabled(0));
        QTRY_VERIFY(sim.log().contains(QStringLiteral("\">>>\": playback of message 2 stopped")));
        QVERIFY(f.host.messages.empty());

        // "Удалить" keeps count - 1, "Удалить все" none.
        tab->selectMessage(3);
        QTest::mouseClick(f.find<QPushButton>("deleteMessageButton"), Qt::LeftButton);
        QCOMPARE(int(c.general.voiceMessageCount), 2);
        QCOMPARE(tab->selectedMessage(), 2);
        QVERIFY(sim.log().contains(QStringLiteral("keep 2 messages")));
        QTest::mouseClick(f.find<QPushButton>("deleteAllMessagesButton"), Qt::LeftButton);
        QCOMPARE(int(c.general.voiceMessageCount), 0);
        QCOMPARE(tab->list()->topLevelItemCount(), 0);
        QVERIFY(sim.log().contains(QStringLiteral("keep 0 messages")));
        QVERIFY(f.host.messages.empty());

        // The device's table agrees.
        c.general.voiceMessageCount = 5;
        QTest::mouseClick(f.find<QPushButton>("readVoiceButton"), Qt::LeftButton);
        QCOMPARE(int(c.general.voiceMessageCount), 0);
    }
};

// The moc include is needed because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(VoiceTabTest)
#include "voice_tab_test.moc"
