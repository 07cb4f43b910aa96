// The users, voice messages and indication pages with content, and the windows "Запрос Кода"
// and "Запись сообщений": every caption whole at 768 x 479; with ORLICON_SCREENSHOT_DIR set,
// each is also saved there as a PNG.
#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QTabWidget>
#include <QTableWidget>

#include "core/editor/users.h"
#include "gui/editor/users_tab.h"
#include "gui/editor/voice_tab.h"
#include "gui/tools/key_reader.h"
#include "gui/tools/recorder.h"
#include "gui_fixture.h"

namespace {

// Every visible label and button of `w` is at least as wide as its text needs.
void expectWholeCaptions(QWidget* w) {
    // Labels hidden relative to w, or with no text, are skipped; a width below minimumSizeHint
    // means the caption is cut, and the failure message names it.
    for (auto* label : w->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(w) || label->text().isEmpty()) continue;
        QVERIFY2(label->width() >= label->minimumSizeHint().width(), qPrintable(label->text()));
    }
    for (auto* button : w->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(w) || button->text().isEmpty()) continue;
        QVERIFY2(button->width() >= button->minimumSizeHint().width(), qPrintable(button->text()));
    }
}

// Does nothing unless ORLICON_SCREENSHOT_DIR is set; the directory is created if needed.
void save(QWidget* w, const char* name) {
    const QString shots = qEnvironmentVariable("ORLICON_SCREENSHOT_DIR");
    if (shots.isEmpty()) return;
    QDir().mkpath(shots);
    w->grab().save(QDir(shots).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
}

// A window over the main window (as the user sees it), 768 x 479.
void saveOver(QWidget* mainWindow, QWidget* w, const char* name) {
    const QString shots = qEnvironmentVariable("ORLICON_SCREENSHOT_DIR");
    if (shots.isEmpty()) return;
    QDir().mkpath(shots);
    QPixmap picture = mainWindow->grab();
    const QPixmap top = w->grab();
    QPainter painter(&picture);
    // The window's own picture under a title strip with its caption.
    constexpr int kTitle = 22;
    const QPoint at((picture.width() - top.width()) / 2,
                    (picture.height() - top.height() + kTitle) / 2);
    const QRect title(at.x(), at.y() - kTitle, top.width(), kTitle);
    painter.fillRect(title, QColor(0x3b, 0x6e, 0xa5));
    painter.setPen(Qt::white);
    painter.setFont(w->font());
    painter.drawText(title.adjusted(8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, w->windowTitle());
    painter.drawPixmap(at, top);
    painter.setPen(Qt::darkGray);
    // The frame surrounds the strip and the window; the -1 on the top and left keeps it outside
    // the picture.
    painter.drawRect(title.united(QRect(at, top.size())).adjusted(-1, -1, 0, 0));
    painter.end();
    picture.save(QDir(shots).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
}

}  // namespace

class UsersVoiceLayoutTest : public QObject {
    Q_OBJECT
private slots:
    // Fills the configuration with places, attributes, a key, a password, four voice messages and
    // indication flags. RefreshAllTabs shows them before each page and both dialogs are checked
    // for cut captions at the window's 768 x 479.
    void pagesAndWindowsShowTheirCaptionsWhole() {
        WindowFixture f;
        auto& c = f.window->config();
        for (int slot : {1, 2, 5, 27, 29}) orl::users::addUser(c, slot);
        c.users[1].attributes() = 0x0C;
        c.users[2].attributes() = 0x2F;
        orl::users::storeKey(c, 2, {0x01, 0x5A, 0x3C, 0x77, 0x10, 0x00});
        c.users[2].password() = "1234";
        c.voiceCapacity = 4800;
        c.general.voiceMessageCount = 4;
        const uint8_t lows[4] = {100, 60, 200, 40};
        for (int i = 0; i < 4; ++i) c.general.voiceLengthLow[i] = lows[i];
        c.voiceMessageNames[0] = orl::toCp1251("Тревога: проникновение");
        c.voiceMessageNames[1] = orl::toCp1251("Пожар");
        c.indicationFlags = 0xDB;
        // The configuration was edited directly, so the pages must be refreshed before they show
        // it.
        f.window->RefreshAllTabs();

        QTabWidget* pages = f.window->pageControl();
        pages->setCurrentWidget(f.window->usersTab());
        f.window->usersTab()->list()->selectRow(2);
        expectWholeCaptions(f.window->usersTab());
        save(f.window.get(), "usersTab_users");

        pages->setCurrentWidget(f.window->voiceTab());
        f.window->voiceTab()->selectMessage(4);
        expectWholeCaptions(f.window->voiceTab());
        save(f.window.get(), "voiceTab_messages");

        // The indication page is found by object name, because the window gives no accessor for it
        // here.
        pages->setCurrentIndex(pages->indexOf(pages->findChild<QWidget*>(QStringLiteral("indicationTab"))));
        expectWholeCaptions(pages->currentWidget());
        save(f.window.get(), "indicationTab_flags");
        QCOMPARE(f.window->size(), QSize(768, 479));

        pages->setCurrentWidget(f.window->usersTab());
        KeyReaderDialog reader(f.window->context(), f.window.get());
        reader.setFont(f.window->font());
        reader.show();
        // A partly filled bar, so the picture shows the reader at work.
        reader.progress()->setValue(17);
        QVERIFY(QTest::qWaitForWindowExposed(&reader));
        expectWholeCaptions(&reader);
        saveOver(f.window.get(), &reader, "keyReaderDialog");
        reader.close();

        pages->setCurrentWidget(f.window->voiceTab());
        RecorderDialog recorder(f.window->context(), f.window.get());
        recorder.setFont(f.window->font());
        recorder.prepare(2, false, u("Пожар"));
        recorder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&recorder));
        expectWholeCaptions(&recorder);
        saveOver(f.window.get(), &recorder, "recorderDialog");
        recorder.close();
    }
};

// The moc include is needed because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(UsersVoiceLayoutTest)
#include "users_voice_layout_test.moc"
