// What the window shows in Qt's own words and the system's: Russian buttons and context menus
// once Qt's translations are loaded, the exit question as the user meets it, and system error
// texts inside our messages.
#include <QAction>
#include <QApplication>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <memory>

#include "core/app/configuration.h"
#include "core/app/messages.h"
#include "core/app/settings_file.h"
#include "core/catalogue/catalogue.h"
#include "gui/app/gui_host.h"
#include "gui/app/startup.h"

namespace {
QString u(const char* utf8) { return QString::fromUtf8(utf8); }
QString plain(QString text) { return text.remove(QLatin1Char('&')); }
}  // namespace

class RussianTextsTest : public QObject {
    Q_OBJECT
    bool translated = false;

    // Answers the next message box with `button` once it is up; `seen` gets the box's look.
    void answerNextBox(QMessageBox::StandardButton button, QString* caption, QString* text,
                       QStringList* buttons, QMessageBox::Icon* icon, QString* defaultButton) {
        QTimer::singleShot(0, this, [=, this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                answerNextBox(button, caption, text, buttons, icon, defaultButton);  // not up yet
                return;
            }
            *caption = box->windowTitle();
            *text = box->text();
            *icon = box->icon();
            for (QAbstractButton* b : box->buttons()) *buttons << plain(b->text());
            *defaultButton = box->defaultButton() ? plain(box->defaultButton()->text()) : QString();
            box->button(button)->click();
        });
    }

private slots:
    void initTestCase() {
        translated = startup::LoadQtRussian(*qApp);
    }

    void qtButtonsAndMenusSpeakRussian() {
        if (!translated)
            QSKIP(qPrintable(QStringLiteral("qtbase_ru.qm is not installed in ") +
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
        QMessageBox box(QMessageBox::Warning, QString(), QString(),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QCOMPARE(plain(box.button(QMessageBox::Yes)->text()), u("Да"));
        QCOMPARE(plain(box.button(QMessageBox::No)->text()), u("Нет"));
        QCOMPARE(plain(box.button(QMessageBox::Cancel)->text()), u("Отмена"));

        // The context menu of a text field.
        QLineEdit edit;
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList items;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) items << plain(a->text()).section(QLatin1Char('\t'), 0, 0);
        QVERIFY2(items.contains(u("Вставить")), qPrintable(items.join(QLatin1Char(','))));
        QVERIFY2(items.contains(u("Копировать")), qPrintable(items.join(QLatin1Char(','))));
    }

    // "Выход" asks through the message place: the question, its caption and icon, Yes and No
    // with No as the default; only Yes agrees.
    void exitQuestionAsShown() {
        GuiHost host;
        QString caption, text, defaultButton;
        QStringList buttons;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        answerNextBox(QMessageBox::No, &caption, &text, &buttons, &icon, &defaultButton);
        QVERIFY(!host.confirm("Внимание", "Закрыть приложение ?"));
        QCOMPARE(caption, u("Внимание"));
        QCOMPARE(text, u("Закрыть приложение ?"));
        QCOMPARE(icon, QMessageBox::Warning);
        QCOMPARE(buttons.size(), 2);
        if (translated) {
            QVERIFY(buttons.contains(u("Да")) && buttons.contains(u("Нет")));
            QCOMPARE(defaultButton, u("Нет"));
        }
        buttons.clear();
        answerNextBox(QMessageBox::Yes, &caption, &text, &buttons, &icon, &defaultButton);
        QVERIFY(host.confirm("Внимание", "Закрыть приложение ?"));
    }

    // A file that cannot be written: the system's reason inside our message, in Russian where
    // the C library has it.
    void systemErrorTextsInRussian() {
        if (!startup::UseRussianSystemMessages()) QSKIP("the C library has no Russian messages here");
        QVERIFY(QString::fromUtf8(std::strerror(ENOENT)).contains(QRegularExpression(QStringLiteral("[а-я]"))));
        orl::Catalogue catalogue(ORLICON_SOURCE_DIR "/data/VovOduv.ini");
        orl::Configuration config;
        orl::NewConfiguration(config, catalogue);
        orl::RecordingHost host;
        QVERIFY(!orl::SaveSettingsFile(config, "/nonexistent-folder-of-orlicon/site.dat", host));
        QCOMPARE(int(host.messages.size()), 1);
        const QString said = QString::fromUtf8(host.messages[0].text.c_str());
        QVERIFY2(said.contains(QString::fromUtf8(std::strerror(ENOENT))), qPrintable(said));
        QVERIFY2(!said.contains(QStringLiteral("No such file")), qPrintable(said));
    }
};

QTEST_MAIN(RussianTextsTest)
#include "russian_texts_test.moc"
