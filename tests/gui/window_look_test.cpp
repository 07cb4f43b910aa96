// The program's look: one face for every window, the frames of group boxes and tab panes and the
// menu bar's overflow arrow exactly as Qt's Fusion style draws them (though without its image
// plugins and its thread pool), and
// drop-down lists sized by characters as Qt sizes them, without making their lists early.
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "gui/app/startup.h"
#include "gui/app/window_style.h"
#include "gui/editor/widgets.h"
#include "gui_fixture.h"

namespace {

// `box` as painted by `style`, laid out at `size`.
QImage painted(QGroupBox* box, QStyle* style, QSize size) {
    box->setStyle(style);
    box->resize(size);
    return box->grab().toImage();
}

}  // namespace

class WindowLookTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QStyle> fusion{QStyleFactory::create(QStringLiteral("Fusion"))};

private slots:
    void initTestCase() { useWindowLook(); }

    void groupBoxFramesAreFusionsPixelForPixel_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<QSize>("size");
        QTest::newRow("no title, as on the pages") << QString() << false << QSize(380, 230);
        QTest::newRow("no title, taller than any fill") << QString() << false << QSize(200, 700);
        QTest::newRow("with a title") << QString::fromUtf8("Телефон") << false << QSize(300, 160);
        QTest::newRow("with a check box") << QString::fromUtf8("Телефон") << true << QSize(300, 160);
        QTest::newRow("flat strip") << QString() << false << QSize(300, 14);
        QTest::newRow("smaller than the corners, empty") << QString() << false << QSize(10, 12);
    }
    void groupBoxFramesAreFusionsPixelForPixel() {
        QFETCH(QString, title);
        QFETCH(bool, checkable);
        QFETCH(QSize, size);
        QGroupBox box(title);
        box.setCheckable(checkable);
        if (size.width() > 20) {
            box.setLayout(new QVBoxLayout);
            box.layout()->addWidget(new QLabel(QStringLiteral("x")));
        }
        const QImage ours = painted(&box, QApplication::style(), size);
        const QImage qts = painted(&box, fusion.get(), size);
        QCOMPARE(ours.size(), qts.size());
        QVERIFY(ours == qts);
    }

    // The tab pane's frame, drawn in bands of rows (so that Qt keeps its blending on the painting
    // thread), is Fusion's to the pixel.
    void tabPaneFrameIsFusions_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("the window's") << QSize(768, 458);
        QTest::newRow("low") << QSize(200, 60);
        QTest::newRow("one band and a row") << QSize(300, 65);
    }
    void tabPaneFrameIsFusions() {
        QFETCH(QSize, size);
        QTabWidget pages;
        pages.addTab(new QWidget, QString::fromUtf8("Общие"));
        pages.addTab(new QWidget, QString::fromUtf8("Адресаты"));
        pages.resize(size);
        const QImage ours = pages.grab().toImage();
        pages.setStyle(fusion.get());
        const QImage qts = pages.grab().toImage();
        QCOMPARE(ours.size(), qts.size());
        QVERIFY(ours == qts);
    }

    void overflowArrowIsFusionsWhenDrawn() {
        const QIcon ours = QApplication::style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
        const QIcon qts = fusion->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
        QVERIFY(!ours.isNull());
        for (int side : {8, 16, 32}) {
            QCOMPARE(ours.actualSize(QSize(side, side)), qts.actualSize(QSize(side, side)));
            QVERIFY(ours.pixmap(side).toImage() == qts.pixmap(side).toImage());
        }
    }

    // The window, its dialogs and Qt's own boxes share the window's face.
    void oneFaceForEveryWindow() {
        WindowFixture f;
        const QFont face = f.window->font();
        QVERIFY(face.families().startsWith(QStringLiteral("DejaVu Sans Condensed")));
        QCOMPARE(face.pixelSize(), 12);
        QMessageBox box;
        QCOMPARE(box.font().families(), face.families());
        QCOMPARE(box.font().pixelSize(), 12);
        QCOMPARE(f.window->pageControl()->tabBar()->font().pixelSize(), 12);
    }

    // The start reads the system's font configuration on a second thread: here, where Qt's text
    // comes through fontconfig, the thread starts (else the start-up would quietly lose it);
    // waiting twice is harmless.
    void fontConfigurationIsReadAside() {
        startup::FontConfigurationReader reader;
#if defined(__linux__)
        QVERIFY(reader.started());
#endif
        reader.wait();
        reader.wait();
    }

    void contentsLengthBoxesSizeAsQtDoes_data() {
        QTest::addColumn<int>("characters");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<QStringList>("items");
        const QStringList longItems{QStringLiteral("x"), QString(60, QLatin1Char('W'))};
        QTest::newRow("9, fixed, empty") << 9 << false << QStringList();
        QTest::newRow("9, editable, short items") << 9 << true << QStringList{QStringLiteral("1 мин")};
        QTest::newRow("9, fixed, long items") << 9 << false << longItems;
        QTest::newRow("28, fixed, long items") << 28 << false << longItems;
        QTest::newRow("28, editable, long items") << 28 << true << longItems;
    }
    void contentsLengthBoxesSizeAsQtDoes() {
        QFETCH(int, characters);
        QFETCH(bool, editable);
        QFETCH(QStringList, items);
        ContentsLengthBox ours(nullptr, characters);
        QComboBox qts;
        qts.setMinimumContentsLength(characters);
        qts.setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        for (QComboBox* box : {static_cast<QComboBox*>(&ours), &qts}) {
            box->setEditable(editable);
            box->addItems(items);
        }
        QCOMPARE(ours.sizeHint(), qts.sizeHint());
        QCOMPARE(ours.minimumSizeHint(), qts.minimumSizeHint());
        // Its list is made when first opened (an editable box makes one for its completer), and
        // then holds the items.
        if (!editable) QVERIFY(!ours.findChild<QAbstractItemView*>());
        QCOMPARE(ours.view()->model()->rowCount(), items.size());
    }
};

QTEST_MAIN(WindowLookTest)
#include "window_look_test.moc"
