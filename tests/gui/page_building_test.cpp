// The window as the program builds it: the page seen at start first, the others right after the
// first frame or as soon as anything needs them; and the secondary windows made when first
// wanted. Either way the window must look and behave as one built whole.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "core/app/text.h"
#include "gui/editor/destination_dialog.h"
#include "gui/editor/general_tab.h"
#include "gui/editor/events_tab.h"
#include "gui/editor/event_dialog.h"
#include "gui/editor/time_events_dialog.h"
#include "gui/sms/sms_editor.h"
#include "gui_fixture.h"

namespace {

using Building = MainWindow::PageBuilding;

// What the pages show: every named field, list and box with its value, page by page.
QStringList pagesAsShown(MainWindow& window) {
    QStringList shown;
    QTabWidget* pages = window.pageControl();
    for (int i = 0; i < pages->count(); ++i) {
        QWidget* page = pages->widget(i);
        shown << pages->tabText(i) + QStringLiteral(" / ") + page->objectName();
        for (QWidget* w : page->findChildren<QWidget*>()) {
            const QString name = w->objectName();
            if (name.isEmpty() || name.startsWith(QStringLiteral("qt_"))) continue;
            QString value;
            if (auto* edit = qobject_cast<QLineEdit*>(w)) value = edit->text();
            else if (auto* box = qobject_cast<QComboBox*>(w))
                value = QString::number(box->count()) + QLatin1Char(':') + box->currentText();
            else if (auto* button = qobject_cast<QAbstractButton*>(w))
                value = QString::number(button->isChecked()) + button->text();
            shown << name + QLatin1Char('=') + value + QLatin1Char(w->isEnabled() ? '+' : '-');
        }
    }
    return shown;
}

// A settings file whose contents show on pages other than the first.
QString savedFile(WindowFixture& f) {
    f.window->config().remotePhones[0] = "+79120000001";
    f.window->config().voiceMessageNames[1] = orl::toCp1251("Пожар");
    const QString path = f.dir.filePath(QStringLiteral("later-pages.dat"));
    if (!f.window->saveFile(path)) return {};
    return path;
}

}  // namespace

class PageBuildingTest : public QObject {
    Q_OBJECT
private slots:
    void theOtherPagesFollowTheFirstFrame() {
        WindowFixture whole;
        WindowFixture f(Building::VisibleFirst, false);
        // Before the first frame: the first page and the tabs of all the others.
        QVERIFY(!f.window->pagesBuilt());
        QTabWidget* pages = f.window->pageControl();
        QCOMPARE(pages->count(), 11);
        for (int i = 0; i < 11; ++i) QCOMPARE(pages->tabText(i), whole.window->pageControl()->tabText(i));
        QCOMPARE(pages->currentWidget(), static_cast<QWidget*>(f.window->generalTab()));
        QCOMPARE(f.window->windowTitle(), u("Орликон v3.1 - default"));

        f.window->show();
        QTRY_VERIFY(f.window->pagesBuilt());
        QCOMPARE(pages->currentIndex(), 0);
        QCOMPARE(pagesAsShown(*f.window), pagesAsShown(*whole.window));
        QVERIFY(f.host.messages.empty());
    }

    void aTabChosenEarlyShowsItsPage() {
        WindowFixture f(Building::VisibleFirst, false);
        f.window->pageControl()->setCurrentIndex(2);
        QVERIFY(f.window->pagesBuilt());
        QCOMPARE(f.window->pageControl()->currentIndex(), 2);
        QCOMPARE(f.window->pageControl()->currentWidget()->objectName(), QStringLiteral("zonesTab"));
    }

    // Whatever reaches the pages before they exist builds them first, and they show the model.
    void earlyOperationsBuildThePagesFirst_data() {
        QTest::addColumn<QString>("operation");
        QTest::newRow("file from the command line") << QStringLiteral("open");
        QTest::newRow("menu item") << QStringLiteral("menu");
        QTest::newRow("device operation") << QStringLiteral("device");
        QTest::newRow("page accessor") << QStringLiteral("accessor");
    }
    void earlyOperationsBuildThePagesFirst() {
        QFETCH(QString, operation);
        WindowFixture whole;
        const QString path = savedFile(whole);
        QVERIFY(!path.isEmpty());
        QVERIFY(whole.window->openFile(path));

        WindowFixture f(Building::VisibleFirst, false);
        if (operation == QLatin1String("open")) {
            QVERIFY(f.window->openFile(path));
        } else if (operation == QLatin1String("menu")) {
            whole.window->newConfiguration();
            f.find<QAction>("newAction")->trigger();
        } else if (operation == QLatin1String("device")) {
            whole.window->newConfiguration();
            f.window->beginDeviceOperation();
            QVERIFY(f.window->pagesBuilt());
            f.window->endDeviceOperation();
        } else {
            whole.window->newConfiguration();
            QVERIFY(f.window->zonesTab());
        }
        QVERIFY(f.window->pagesBuilt());
        QCOMPARE(pagesAsShown(*f.window), pagesAsShown(*whole.window));
    }

    void secondaryWindowsAreMadeWhenFirstWanted() {
        WindowFixture f;
        QVERIFY(f.window->findChildren<QDialog*>().isEmpty());
        QVERIFY(!f.window->findChild<SmsEditorWindow*>());

        DestinationDialog* destination = f.window->destinationDialog();
        QVERIFY(destination);
        QCOMPARE(f.window->destinationDialog(), destination);
        TimeEventsDialog* time = f.window->timeEventsDialog();
        QVERIFY(time);
        QCOMPARE(f.window->timeEventsDialog(), time);
        EventDialog* event = f.window->eventsTab()->dialog();
        QVERIFY(event);
        QCOMPARE(f.window->eventsTab()->existingDialog(), event);
        QVERIFY(!f.window->findChild<SmsEditorWindow*>());

        // The event dialog made late still opens the SMS editor, made only then.
        emit event->smsEditRequested(1);
        SmsEditorWindow* editor = f.window->findChild<SmsEditorWindow*>();
        QVERIFY(editor);
        QCOMPARE(f.window->smsEditor(), editor);
        QVERIFY(editor->isVisible());
        editor->close();
    }

    void anEditorMadeDuringATransferIsLocked() {
        WindowFixture f;
        f.window->beginDeviceOperation();
        SmsEditorWindow* editor = f.window->smsEditor();
        QVERIFY(!editor->findChild<QPushButton*>(QStringLiteral("addSmsButton"))->isEnabled());
        f.window->endDeviceOperation();
        QVERIFY(editor->findChild<QPushButton*>(QStringLiteral("addSmsButton"))->isEnabled());
    }
};

QTEST_MAIN(PageBuildingTest)
#include "page_building_test.moc"
