// Every page fits the 768 x 479 window without cutting its captions; with
// ORLICON_SCREENSHOT_DIR set, each page is also saved there as a PNG.
#include <QAbstractButton>
#include <QComboBox>
#include <QCheckBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <QDir>
#include <QLayout>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>

#include "gui/editor/destinations_tab.h"
#include "gui/editor/destination_dialog.h"
#include "gui_fixture.h"

class LayoutTest : public QObject {
    Q_OBJECT
private slots:
    void everyPageFitsAndShowsItsCaptionsWhole() {
        WindowFixture f;
        // A destination with a telephone, so both group boxes of that page are measured.
        f.window->config().showDestinationDialog = false;
        f.window->destinationsTab()->addDestination();
        QTabWidget* pages = f.window->pageControl();
        const QString shots = qEnvironmentVariable("ORLICON_SCREENSHOT_DIR");
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            QWidget* page = pages->widget(i);
            if (qEnvironmentVariableIsSet("ORLICON_LAYOUT_DEBUG"))
                qDebug() << page->objectName() << page->minimumSizeHint() << page->font();
            QVERIFY2(page->minimumSizeHint().width() <= page->width() &&
                         page->minimumSizeHint().height() <= page->height(),
                     qPrintable(pages->tabText(i)));
            for (auto* label : page->findChildren<QLabel*>()) {
                if (!label->isVisibleTo(page) || label->text().isEmpty()) continue;
                QVERIFY2(label->width() >= label->minimumSizeHint().width(),
                         qPrintable(label->text()));
            }
            for (auto* button : page->findChildren<QAbstractButton*>()) {
                if (!button->isVisibleTo(page) || button->text().isEmpty()) continue;
                QVERIFY2(button->width() >= button->minimumSizeHint().width(),
                         qPrintable(button->text()));
            }
            if (!shots.isEmpty() && page->layout() && page->layout()->count() > 0) {
                QDir().mkpath(shots);
                f.window->grab().save(QDir(shots).filePath(page->objectName() + ".png"));
            }
        }
        QCOMPARE(f.window->size(), QSize(768, 479));
        // All eleven tab captions are on screen together, none behind a scroll button.
        QVERIFY(pages->tabBar()->sizeHint().width() <= pages->width());
        auto* tree = f.window->destinationsTab()->tree();
        pages->setCurrentIndex(1);
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        if (!shots.isEmpty())
            f.window->grab().save(QDir(shots).filePath(QStringLiteral("destinationsTab_phone.png")));

        // The destination parameters dialog at its natural size.
        DestinationDialog* dialog = f.window->destinationDialog();
        orl::Destination record = orl::dest::newDestination(f.window->config());
        record.flags |= 0x40;  // with the confirmation wait shown
        bool flag = true;
        dialog->prepare(record, flag);
        dialog->adjustSize();
        for (auto* button : dialog->findChildren<QAbstractButton*>())
            QVERIFY2(button->width() >= button->minimumSizeHint().width(), qPrintable(button->text()));
        if (!shots.isEmpty())
            dialog->grab().save(QDir(shots).filePath(QStringLiteral("destinationDialog.png")));
    }

    // The destinations page: nothing moves sideways when the confirmation wait appears or
    // disappears, the voice repeat box stands in the column of the other telephone fields,
    // and a fixed drop-down list has the same white field as an editable one.
    void destinationsPageKeepsItsColumns() {
        WindowFixture f;
        f.window->config().showDestinationDialog = false;
        DestinationsTab* tab = f.window->destinationsTab();
        tab->addDestination();
        f.window->pageControl()->setCurrentWidget(tab);
        tab->tree()->setCurrentItem(tab->tree()->topLevelItem(0));
        auto* mode = f.find<QComboBox>("deliveryModeBox");
        auto* wait = f.find<QComboBox>("confirmWaitBox");
        auto* limit = f.find<QComboBox>("deliveryLimitBox");
        QWidget* group = f.find<QWidget>("destinationGroup");
        const auto place = [&](QWidget* w) {
            QApplication::processEvents();
            return QRect(w->mapTo(group, QPoint(0, 0)), w->size());
        };
        mode->setCurrentIndex(0);
        emit mode->activated(0);  // "без подтверждения": the wait row hides
        QVERIFY(!wait->isVisible());
        const QRect modeHidden = place(mode), limitHidden = place(limit);
        mode->setCurrentIndex(1);
        emit mode->activated(1);  // "с подтвержением": the wait row shows
        QVERIFY(wait->isVisible());
        QCOMPARE(place(mode), modeHidden);
        QCOMPARE(place(limit), limitHidden);
        QCOMPARE(place(wait).x(), modeHidden.x());

        // Fixed and editable lists: the same colour inside the field, beside the text.
        const auto fieldColour = [](QComboBox* box) {
            const QImage image = box->grab().toImage();
            return image.pixelColor(image.width() * 7 / 10, image.height() / 2);
        };
        QCOMPARE(fieldColour(mode), fieldColour(wait));
        QCOMPARE(fieldColour(mode), mode->palette().color(QPalette::Base));

        tab->tree()->setCurrentItem(tab->tree()->topLevelItem(0)->child(0));
        QWidget* phone = f.find<QWidget>("phoneGroup");
        const int column = f.find<QLineEdit>("phoneNumberEdit")->mapTo(phone, QPoint(0, 0)).x();
        QApplication::processEvents();
        for (const char* name : {"phoneNameEdit", "gsmPrefixEdit", "linePrefixEdit", "gsmFormatBox",
                                 "lineFormatBox", "voiceRepeatBox"})
            QVERIFY2(f.find<QWidget>(name)->mapTo(phone, QPoint(0, 0)).x() == column, name);
    }
};

QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
