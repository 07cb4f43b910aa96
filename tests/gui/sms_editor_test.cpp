// The SMS texts editor driven as a user would: opened from the menu and on an event's string,
// templates typed with their renderings and counters, a self-reference refused, rows added and
// deleted with the references kept right, entries that cannot be programmed marked, the
// default texts reloaded after a question, and no change while a device operation runs.
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>

#include "core/sms/sms_editor_rules.h"
#include "gui/app/device_lock.h"
#include "gui/sms/sms_editor.h"
#include "gui_fixture.h"

using orl::smsedit::Entry;
using orl::smsedit::Section;

// Each slot builds its own Editor or WindowFixture, so every test starts from a fresh window and
// configuration and nothing carries over between slots.
class SmsEditorTest : public QObject {
    Q_OBJECT

    struct Editor {
        // The raw widget pointers below are only looked up inside f's window; this struct never
        // deletes them.
        WindowFixture f;
        SmsEditorWindow* w;
        QTreeWidget* list;
        QLineEdit *edit, *fresh, *restore;
        Editor() {
            // The editor is fetched before the menu action fires; triggering "smsEditorAction" the
            // way a user's click would is what shows it, as the first test checks with isVisible.
            w = f.window->smsEditor();
            f.window->menuBar()->findChild<QAction*>("smsEditorAction")->trigger();
            // Children are found by object name, so renaming one in the editor leaves a null
            // pointer that the tests then dereference.
            list = w->findChild<QTreeWidget*>("smsList");
            edit = w->findChild<QLineEdit*>("templateEdit");
            fresh = w->findChild<QLineEdit*>("newEventTextEdit");
            restore = w->findChild<QLineEdit*>("restoreTextEdit");
        }
        // Returned by reference: the tests read and change the same model the editor edits, and
        // see its edits at once.
        orl::Configuration& c() { return f.window->config(); }
        // Row of entry k of a section, as the list shows it.
        int headerRow(const char* caption) {
            // Linear scan comparing column 0 of each top-level row with the caption; -1 when no
            // row matches.
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                if (list->topLevelItem(i)->text(0) == u(caption)) return i;
            return -1;
        }
        // The list is flat, with each header row directly followed by its entries, numbered from
        // 1, so entry k is k rows below its header: row(kSubs, 1) is top-level item 0 + 1.
        QTreeWidgetItem* row(const char* header, int k) {
            return list->topLevelItem(headerRow(header) + k);
        }
        // Making a row current is what loads its template into the fields the tests then read.
        void select(const char* header, int k) { list->setCurrentItem(row(header, k)); }
        // Select-all first so the typed keys replace the old template; each key reaches the editor
        // as its own change, unlike setText, which delivers the whole text at once.
        void retype(const QString& text) {
            edit->selectAll();
            typeText(edit, text);
        }
        // The label reads "length:limit", for example "11:70".
        QString counter(const char* name) { return w->findChild<QLabel*>(name)->text(); }
        QPushButton* button(const char* name) { return w->findChild<QPushButton*>(name); }
    };

    // Captions of the three header rows, matched against column 0 by headerRow.
    static constexpr const char* kSubs = "Подстроки Sms сообщений";
    static constexpr const char* kHead = "Заголовок Sms сообщения";
    static constexpr const char* kStrings = "Sms сообщения";

private slots:
    void listShowsTheThreeSections() {
        Editor e;
        QVERIFY(e.w->isVisible());
        QCOMPARE(e.w->windowTitle(), QStringLiteral("Sms"));
        const auto& c = e.c();
        // Layout: the substrings header at row 0, the head header after the substrings, one head
        // entry, then the strings header. With 10 substrings: head header 11, head entry 12,
        // strings header 13, and 10 + strings + 4 rows in all.
        QCOMPARE(e.headerRow(kSubs), 0);
        QCOMPARE(e.headerRow(kHead), int(c.smsSubstrings.size()) + 1);
        QCOMPARE(e.headerRow(kStrings), int(c.smsSubstrings.size()) + 3);
        QCOMPARE(e.list->topLevelItemCount(), int(c.smsSubstrings.size() + c.smsStrings.size()) + 4);
        // Header rows are bold and entry rows are not, which is how the two kinds are told apart
        // on screen.
        QVERIFY(e.list->topLevelItem(0)->font(0).bold());
        QVERIFY(!e.row(kSubs, 1)->font(0).bold());
        // Entry rows show "number: template" in column 0.
        QCOMPARE(e.row(kSubs, 1)->text(0), u("1: Тревога"));
        // Column 0 holds the template and column 1 its rendering for a new event.
        QCOMPARE(e.row(kHead, 1)->text(0), u("<%(insNumM),%(insNumC)>"));
        QCOMPARE(e.row(kHead, 1)->text(1), u("<xx,xx>"));
        // SMS string 6 uses %r[1]: "Тревога" for a new event, "Норма" for the restore.
        QVERIFY(e.row(kStrings, 6)->text(1).contains(u("ПОЖАР! Тревога")));
        QVERIFY(e.row(kStrings, 6)->text(2).contains(u("ПОЖАР! Норма")));
        // No entry is selected yet, so there is nothing to delete.
        QVERIFY(!e.button("deleteRowButton")->isEnabled());
    }

    void typingRendersCountsAndRefusesSelfReference() {
        Editor e;
        e.select(kSubs, 3);
        QCOMPARE(e.edit->text(), u("Снят с охраны"));
        QVERIFY(e.button("deleteRowButton")->isEnabled());
        // Given whole in one step, "%s[3]" on substring 3 refers to itself: the model keeps the
        // old text and both renderings show "Error".
        e.edit->setText(QStringLiteral("%s[3]"));  // pasted
        QCOMPARE(e.c().smsSubstrings[2].text, orl::toCp1251("Снят с охраны"));
        QCOMPARE(e.fresh->text(), QStringLiteral("Error"));
        QCOMPARE(e.restore->text(), QStringLiteral("Error"));
        // Typed key by key, every step is taken until the one that closes the reference.
        e.retype(QStringLiteral("%s[3]"));
        // Typed key by key, "%s[3" is still accepted and stored; only the closing "]" would make
        // the self-reference, so that last key is refused.
        QCOMPARE(e.c().smsSubstrings[2].text, std::string("%s[3"));
        QCOMPARE(e.fresh->text(), QStringLiteral("Error"));

        e.retype(QStringLiteral("Off %r[1]"));
        QCOMPARE(e.c().smsSubstrings[2].text, std::string("Off %r[1]"));
        QCOMPARE(e.row(kSubs, 3)->text(0), QStringLiteral("3: Off %r[1]"));
        QCOMPARE(e.fresh->text(), u("Off Тревога"));
        QCOMPARE(e.restore->text(), u("Off Норма"));
        // "Off Тревога" has 11 characters; the Cyrillic in it brings the limit down to 70.
        QCOMPARE(e.counter("newEventCounterLabel"), QStringLiteral("11:70"));

        e.retype(QStringLiteral("Off %c[64]"));  // Latin only: the 160 limit
        // The rendering is all Latin, 5 characters, so both counters use the 160 limit.
        QCOMPARE(e.fresh->text(), QStringLiteral("Off A"));
        QCOMPARE(e.counter("newEventCounterLabel"), QStringLiteral("5:160"));
        QCOMPARE(e.counter("restoreCounterLabel"), QStringLiteral("5:160"));

        // The head can be edited, not deleted.
        e.select(kHead, 1);
        // Delete stays disabled on the head entry.
        QVERIFY(!e.button("deleteRowButton")->isEnabled());
        e.retype(QStringLiteral("<%s[3]>"));
        // The head is stored apart from the substrings, under kHeadEntry, and it renders substring
        // 3 as it now reads, giving "<Off A>".
        QCOMPARE(e.c().smsProfileTexts[orl::smsedit::kHeadEntry].text, std::string("<%s[3]>"));
        QCOMPARE(e.fresh->text(), QStringLiteral("<Off A>"));
        // A header row empties the fields.
        e.list->setCurrentItem(e.list->topLevelItem(0));
        // A header row is not an entry, so the template field is cleared.
        QVERIFY(e.edit->text().isEmpty());
    }

    void tooLongTemplatesAreMarkedBeforeProgramming() {
        Editor e;
        e.select(kStrings, 2);
        QLabel* warning = e.w->findChild<QLabel*>("notProgrammableLabel");
        QVERIFY(warning->text().isEmpty());
        // 199 characters passes and 200 does not; the test pins the limit between the two.
        e.edit->setText(QString(199, QLatin1Char('x')));
        QVERIFY(warning->text().isEmpty());
        e.edit->setText(QString(200, QLatin1Char('x')));
        QCOMPARE(e.fresh->text(), QStringLiteral("Error"));
        QVERIFY(warning->text().startsWith(QStringLiteral("Error")));
        // A template that cannot be programmed is marked on its own row with a tooltip and dark
        // red text (0xC0, 0, 0); the neighbouring row stays unmarked.
        QVERIFY(!e.row(kStrings, 2)->toolTip(0).isEmpty());
        QCOMPARE(e.row(kStrings, 2)->foreground(0).color(), QColor(0xC0, 0, 0));
        QVERIFY(e.row(kStrings, 1)->toolTip(0).isEmpty());
    }

    // Pasted typographic characters are shown as the plain ones the device gets; a character or
    // a value it cannot carry is marked with the reason, naming it.
    void charactersOnDeviceCodesAreShownAsSentOrMarked() {
        Editor e;
        e.select(kStrings, 2);
        QLabel* warning = e.w->findChild<QLabel*>("notProgrammableLabel");
        e.edit->setText(u("x“y”—z…"));
        // Each curly quote becomes '"', the dash '-' and the ellipsis three dots, so the counter
        // reads 9 and not 7.
        QCOMPARE(e.fresh->text(), QStringLiteral("x\"y\"-z..."));
        QCOMPARE(e.counter("newEventCounterLabel"), QStringLiteral("9:160"));
        QVERIFY(warning->text().isEmpty());
        e.edit->setText(u("x™"));
        // "™" has no plain form, so the warning names that character and the row's tooltip repeats
        // it.
        QVERIFY(warning->text().startsWith(QStringLiteral("Error")));
        QVERIFY(warning->text().contains(u("™")));
        QVERIFY(e.row(kStrings, 2)->toolTip(0).contains(u("™")));
        // An out-of-range code is quoted as written in the warning, and the rendering is left
        // empty instead of "Error".
        e.edit->setText(QStringLiteral("%c[256]"));
        QVERIFY(warning->text().contains(QStringLiteral("%c[256]")));
        QCOMPARE(e.fresh->text(), QString());
    }

    void deletingKeepsEventsAndReferencesRight() {
        Editor e;
        auto& c = e.c();
        const int count = int(c.smsStrings.size());
        QVERIFY(c.events.size() >= 3);
        // String references count from 1: events point at strings 2 and 3 and at the last one, so
        // that deleting string 2 covers a removed, a shifted and an end reference.
        c.events[0].smsTextA() = 2;
        c.events[1].smsTextA() = 3;
        c.events[2].smsTextB() = count;
        const std::string third = c.smsStrings[2].text;
        QSignalSpy choicesChanged(e.w, &SmsEditorWindow::eventChoicesChanged);
        e.select(kStrings, 2);
        e.button("deleteRowButton")->click();
        // The event dialogs' string choices change once for each deletion.
        QCOMPARE(choicesChanged.count(), 1);
        QCOMPARE(int(c.smsStrings.size()), count - 1);
        QCOMPARE(c.smsStrings[1].text, third);
        // Expected references: the deleted string turns into 0, 3 moves down to 2, and the last
        // one follows the shrunken count.
        QCOMPARE(c.events[0].smsTextA(), 0);
        QCOMPARE(c.events[1].smsTextA(), 2);
        QCOMPARE(c.events[2].smsTextB(), count - 1);
        // The selection stays at number 2, which now holds the former third string, and the field
        // shows its text.
        QCOMPARE(e.w->currentEntry(), (Entry{Section::Strings, 2}));
        QCOMPARE(e.edit->text(), fromModel(third));

        // The last one gone makes the one before it current.
        e.select(kStrings, count - 1);
        e.button("deleteRowButton")->click();
        QCOMPARE(e.w->currentEntry(), (Entry{Section::Strings, count - 2}));
        QCOMPARE(e.list->currentItem(), e.row(kStrings, count - 2));

        // Substring 7 ("КЕДР") gone: every string lost its head, later substrings moved down.
        e.select(kSubs, 7);
        e.button("deleteRowButton")->click();
        QCOMPARE(orl::toUtf8(c.smsStrings[0].text), std::string(": %s[8] 1 %s[10]"));
        QCOMPARE(e.row(kStrings, 1)->text(0), u(": %s[8] 1 %s[10]"));
    }

    void addingStringsAndSubstrings() {
        Editor e;
        auto& c = e.c();
        const std::size_t subs = c.smsSubstrings.size(), strings = c.smsStrings.size();
        e.select(kSubs, 1);
        // Selecting a header clears the field, so the typed text belongs to no entry until one of
        // the add buttons takes it.
        e.list->setCurrentItem(e.list->topLevelItem(0));  // a header: the template field takes free text
        typeText(e.edit, QStringLiteral("new %s[1]"));
        e.button("addSubstringButton")->click();
        QCOMPARE(c.smsSubstrings.size(), subs + 1);
        // The new substring is appended, so its number is the old count + 1, and it becomes
        // current.
        QCOMPARE(e.w->currentEntry(), (Entry{Section::Substrings, int(subs) + 1}));
        // "%s[1]" renders through substring 1, "Тревога".
        QCOMPARE(e.fresh->text(), u("new Тревога"));
        // The field still holds "new %s[1]", so this adds the same template as a string.
        e.button("addSmsButton")->click();  // the same text as a new SMS string
        QCOMPARE(c.smsStrings.size(), strings + 1);
        QCOMPARE(c.smsStrings.back().text, std::string("new %s[1]"));
        QCOMPARE(e.w->currentEntry(), (Entry{Section::Strings, int(strings) + 1}));
        // A new substring that would refer to itself is not added.
        e.list->setCurrentItem(e.list->topLevelItem(0));
        // After the add there are subs + 1 substrings, so a new one would be number subs + 2;
        // referring to that number is a self-reference, and the add is refused.
        typeText(e.edit, QStringLiteral("%s[%1]").arg(subs + 2));
        e.button("addSubstringButton")->click();
        QCOMPARE(c.smsSubstrings.size(), subs + 1);
        QCOMPARE(e.fresh->text(), QStringLiteral("Error"));
    }

    void eventDialogOpensTheEditorOnItsString() {
        WindowFixture f;
        SmsEditorWindow* w = f.window->smsEditor();
        QSignalSpy closed(w, &SmsEditorWindow::closed);
        // Event string numbers count from 1, so string 4 is smsStrings[3].
        w->openOnEventString(4);
        QVERIFY(w->isVisible());
        QCOMPARE(w->currentEntry(), (Entry{Section::Strings, 4}));
        QCOMPARE(w->findChild<QLineEdit*>("templateEdit")->text(),
                 fromModel(f.window->config().smsStrings[3].text));
        w->openOnRestoreString(5);
        QCOMPARE(w->currentEntry(), (Entry{Section::Strings, 5}));
        // 0 selects no string: the list is shown with the field empty.
        w->openOnEventString(0);  // "Нет": nothing but the list
        QVERIFY(w->findChild<QLineEdit*>("templateEdit")->text().isEmpty());
        w->close();
        // One close gives exactly one closed signal.
        QCOMPARE(closed.count(), 1);
    }

    void defaultsReloadAfterAQuestion() {
        Editor e;
        auto& c = e.c();
        e.select(kSubs, 1);
        e.retype(QStringLiteral("changed"));
        QAction* reload = e.f.window->menuBar()->findChild<QAction*>("defaultSmsAction");
        // host.answer is the reply the fixture gives to the question; refused, the edited
        // substring stays.
        e.f.host.answer = false;
        reload->trigger();
        QCOMPARE(c.smsSubstrings[0].text, std::string("changed"));
        e.f.host.answer = true;
        reload->trigger();
        // Agreed, the defaults come back, and the open editor's list is rebuilt to match.
        QCOMPARE(c.smsSubstrings[0].text, orl::toCp1251("Тревога"));
        QCOMPARE(e.row(kSubs, 1)->text(0), u("1: Тревога"));  // the open editor follows
    }

    void nothingChangesDuringADeviceOperation() {
        Editor e;
        auto& c = e.c();
        e.select(kStrings, 1);
        const auto before = c.smsStrings;
        {
            // Busy only while this object lives; leaving the block ends the operation.
            DeviceOperation busy(e.f.window->context());
            QVERIFY(!e.button("deleteRowButton")->isEnabled());
            QVERIFY(!e.button("addSmsButton")->isEnabled());
            QVERIFY(e.edit->isReadOnly());
            // setText still changes a read-only QLineEdit programmatically, and the direct
            // deleteRow and addSms calls go around the disabled buttons, so the model check below
            // covers the paths a click cannot reach.
            e.edit->setText(QStringLiteral("typed while busy"));
            e.w->deleteRow();
            e.w->addSms();
            QVERIFY(c.smsStrings == before);
        }
        // Once the operation ends, the controls are usable again.
        QVERIFY(e.button("deleteRowButton")->isEnabled());
        QVERIFY(!e.edit->isReadOnly());
    }

    void screenshot() {
        const QString shots = qEnvironmentVariable("ORLICON_SCREENSHOT_DIR");
        // Runs only when a screenshot folder is given, so normal runs skip it.
        if (shots.isEmpty()) QSKIP("ORLICON_SCREENSHOT_DIR is not set");
        Editor e;
        e.w->openOnEventString(6);
        // A fixed size gives screenshots that can be compared from run to run.
        e.w->resize(768, 479);
        QDir().mkpath(shots);
        QVERIFY(e.w->grab().save(QDir(shots).filePath(QStringLiteral("smsEditorWindow.png"))));
    }
};

// QTEST_MAIN supplies the QApplication and main; the moc include is needed because this Q_OBJECT
// class is defined in the .cpp.
QTEST_MAIN(SmsEditorTest)
#include "sms_editor_test.moc"
