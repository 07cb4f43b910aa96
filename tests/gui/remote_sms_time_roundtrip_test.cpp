// What the remote control page, the time-scheduled events dialog and the SMS editor change
// reaches the device and the settings file: changed through the windows, programmed into the
// simulated device, read back into a new configuration and compared; saved and loaded too.
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>

#include "core/editor/remote_control.h"
#include "core/editor/time_events.h"
#include "core/sms/template.h"
#include "gui/editor/remote_control_tab.h"
#include "gui/sms/sms_editor.h"
#include "gui_fixture.h"
#include "port/serial_port.h"

namespace {

// The parts of the model that these windows edit.
struct Edited {
    // Eight working phone numbers, copied as stored.
    std::array<std::string, 8> remotePhones;
    std::string cusd;
    std::vector<orl::ItemRecord> commands, specialCommands, timeEntries;
    // One call mode per phone, compared byte for byte.
    std::array<uint8_t, 8> modes{};
    // Keeps only the two SMS forwarding bits, so other GSM flags cannot affect the comparison.
    uint8_t forwardFlags = 0;
    // Templates by what they mean to the device: reading writes placeholder names in one form.
    std::vector<std::vector<uint8_t>> substrings, strings, profile;
    // Two SMS text numbers for each event.
    std::vector<std::pair<int, int>> eventSms;

    // Compiles each template with the configuration's context, so two texts that differ only in
    // how a placeholder is written give the same bytes.
    static std::vector<std::vector<uint8_t>> texts(const orl::Configuration& c,
                                                    const std::vector<orl::ItemRecord>& l) {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& r : l)
            out.push_back(orl::CompileTemplate(r.text, orl::TemplateContext::of(c)).bytes);
        return out;
    }
    static Edited of(const orl::Configuration& c) {
        Edited e;
        e.remotePhones = c.remotePhones;
        e.cusd = c.cusdForwardNumber;
        // Only the mask and the password of a command are data; the rest of the record is not.
        for (auto [from, to] : {std::pair{&c.commands, &e.commands}, {&c.specialCommands, &e.specialCommands}})
            for (const auto& r : *from) {
                orl::ItemRecord k;
                k.v[orl::Item::CommandMask] = r.v[orl::Item::CommandMask];
                k.text = r.text;
                to->push_back(k);
            }
        e.timeEntries = c.timeEntries;
        e.modes = c.remotePhoneModes;
        e.forwardFlags = c.general.gsmFlags & (orl::GsmFlag::ForwardUnknownSms | orl::GsmFlag::ForwardBalanceSms);
        e.substrings = texts(c, c.smsSubstrings);
        e.strings = texts(c, c.smsStrings);
        e.profile = texts(c, c.smsProfileTexts);
        // Events are compared only by the SMS texts they point to.
        for (const auto& ev : c.events) e.eventSms.emplace_back(ev.smsTextA(), ev.smsTextB());
        return e;
    }
    // The defaulted comparison covers every member, so a difference in any edited part makes two
    // snapshots unequal.
    bool operator==(const Edited&) const = default;
};

}  // namespace

class RoundTripTest : public QObject {
    Q_OBJECT
    QProcess sim;
    // The first line the simulator prints, used as the device name the window connects to.
    QString line;

    // Changes made through the windows as a user would.
    static void editThroughTheWindows(WindowFixture& f) {
        auto& c = f.window->config();
        f.window->pageControl()->setCurrentWidget(f.find<QWidget>("remoteControlTab"));
        auto* tree = f.find<QTreeWidget>("commandTree");
        auto* phones = f.find<QListWidget>("phoneCheckList");
        // Makes the row current before ticking it, because the call action below applies to the
        // current phone.
        auto tick = [&](int row) {
            phones->setCurrentRow(row);
            phones->item(row)->setCheckState(Qt::Checked);
        };
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        // Ticking phones 0 and 7 on command 0 gives mask 0x81, which the check after editing
        // expects.
        tick(0);
        tick(7);
        QTest::keyClicks(f.find<QLineEdit>("commandPasswordEdit"), QStringLiteral("4321"));
        tree->setCurrentItem(tree->topLevelItem(0)->child(3));
        tick(2);
        QTest::keyClicks(f.find<QLineEdit>("commandPasswordEdit"), QStringLiteral("77"));
        tree->setCurrentItem(tree->topLevelItem(1)->child(1));
        tick(4);
        // Phone 2 gets call action 1 and user index 6, which stores mode 0x06.
        tree->setCurrentItem(tree->topLevelItem(1)->child(orl::remote::kCallControlParameter));
        tick(1);
        auto* action = f.find<QComboBox>("callActionCombo");
        emit action->activated(1);
        emit f.find<QComboBox>("armingUserCombo")->activated(6);
        QTest::keyClicks(f.find<QLineEdit>("workingPhoneEdit1"), QStringLiteral("+79001234567"));
        QTest::keyClick(f.find<QLineEdit>("workingPhoneEdit8"), '?');
        QTest::keyClicks(f.find<QLineEdit>("cusdForwardEdit"), QStringLiteral("*100#"));
        // The box gets focus before the mouse click.
        f.find<QWidget>("forwardBalanceSmsBox")->setFocus();
        QTest::mouseClick(f.find<QWidget>("forwardBalanceSmsBox"), Qt::LeftButton);

        // Times for the two tests and another event.
        for (auto [event, day, hour, minute] : {std::tuple{1, 0, 6, 15}, {2, 12, 23, 59}, {5, 31, 0, 1}}) {
            // addEntry returns something that is dereferenced to give setDay and setTime the new
            // entry.
            const auto i = orl::timed::addEntry(c, event);
            orl::timed::setDay(c, *i, day);
            orl::timed::setTime(c, *i, hour, minute);
        }

        // SMS texts: a substring changed, one added, an SMS string deleted.
        SmsEditorWindow* editor = f.window->smsEditor();
        editor->openOnEventString(1);
        auto* edit = editor->findChild<QLineEdit*>("templateEdit");
        edit->setText(QString::fromUtf8("%s[7]: тест 1 %s[11] я"));
        // The edited text is added as a new substring; the round trip later finds it as the last
        // substring.
        editor->findChild<QPushButton*>("addSubstringButton")->click();
        editor->openOnEventString(3);
        // Deleting the row of event string 3 leaves 15 of the catalogue's 16 SMS strings.
        editor->findChild<QPushButton*>("deleteRowButton")->click();
        editor->close();
    }

private slots:
    // Runs before every case; without the simulator binary the case is skipped rather than failed.
    void init() {
        const QString exe = qEnvironmentVariable("ORLICON_BIN_DIR", QStringLiteral(ORLICON_BIN_DIR)) +
                            QStringLiteral("/kedr-sim");
        if (!QFileInfo::exists(exe)) QSKIP("kedr-sim is not built");
        sim.start(exe, {});
        QVERIFY(sim.waitForStarted());
        // The simulator must print its first line within 5 s; that line is read as the device
        // name.
        QVERIFY(sim.waitForReadyRead(5000));
        line = QString::fromLocal8Bit(sim.readLine()).trimmed();
        QVERIFY(!line.isEmpty());
    }
    void cleanup() {
        // Stops the simulator after each case: first asks it to end, then kills it if it has not
        // ended within 3 s.
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            if (!sim.waitForFinished(3000)) sim.kill();
            sim.waitForFinished(3000);
        }
    }

    void deviceAndSettingsFileGiveTheChangesBack() {
        WindowFixture f;
        // A serial port is created for each device session, and the override points it at the
        // simulator.
        f.window->context().portFactory = [] { return std::make_unique<orl::SerialPort>(); };
        f.window->context().deviceOverride = line;
        editThroughTheWindows(f);
        // The snapshot is taken before saving and programming, so both the device and the file are
        // compared against the same values.
        const Edited before = Edited::of(f.window->config());
        QVERIFY(before.commands[0].v[orl::Item::CommandMask] == 0x81);
        QCOMPARE(before.remotePhones[7], std::string("???"));
        QCOMPARE(int(before.modes[1]), 0x06);
        QCOMPARE(before.timeEntries.size(), std::size_t(3));
        const auto& c = f.window->config();
        QCOMPARE(c.smsSubstrings.back().text, orl::toCp1251("%s[7]: тест 1 %s[11] я"));
        QCOMPARE(c.smsStrings.size(), std::size_t(15));  // 16 from the catalogue, one deleted

        const QString file = f.dir.filePath(QStringLiteral("remote.dat"));
        QVERIFY(f.window->saveFile(file));

        QTest::mouseClick(f.find<QPushButton>("programButton"), Qt::LeftButton);
        // On failure the last host message is shown as the reason.
        QVERIFY2(f.host.has("Устройство запрограммированно"),
                 f.host.messages.empty() ? "" : f.host.messages.back().text.c_str());
        f.window->newConfiguration();
        // A new configuration must differ from the snapshot; otherwise an equal result after
        // reading would prove nothing.
        QVERIFY(!(Edited::of(f.window->config()) == before));
        f.host.messages.clear();
        QTest::mouseClick(f.find<QPushButton>("readButton"), Qt::LeftButton);
        QVERIFY2(f.host.has("Настройки считаны"),
                 f.host.messages.empty() ? "" : f.host.messages.back().text.c_str());
        const Edited read = Edited::of(f.window->config());
        // Each part is compared on its own, so a failure shows which part was lost.
        QCOMPARE(read.remotePhones, before.remotePhones);
        QCOMPARE(read.cusd, before.cusd);
        QVERIFY(read.commands == before.commands);
        QVERIFY(read.specialCommands == before.specialCommands);
        QVERIFY(read.modes == before.modes);
        QCOMPARE(read.forwardFlags, before.forwardFlags);
        QVERIFY(read.timeEntries == before.timeEntries);
        QVERIFY(read.substrings == before.substrings);
        QVERIFY(read.strings == before.strings);
        QVERIFY(read.profile == before.profile);
        QVERIFY(read.eventSms == before.eventSms);
        // The page shows what was read.
        f.window->pageControl()->setCurrentWidget(f.find<QWidget>("remoteControlTab"));
        // After reading, the page shows the values that were read, not stale text.
        QCOMPARE(f.find<QLineEdit>("workingPhoneEdit1")->text(), QStringLiteral("+79001234567"));

        f.window->newConfiguration();
        // The file saved before programming must give back the same snapshot on its own.
        QVERIFY(f.window->openFile(file));
        QVERIFY(Edited::of(f.window->config()) == before);
    }
};

QTEST_MAIN(RoundTripTest)
#include "remote_sms_time_roundtrip_test.moc"
