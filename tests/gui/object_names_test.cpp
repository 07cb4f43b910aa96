// Object names are how tests and maintainers find controls: inside one window (the main window
// with its pages and menus, or one dialog) no two controls share a name, and none carries a
// designer name such as "Edit8" or "CheckBox4".
#include <QAction>
#include <QDialog>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>

#include "gui_fixture.h"
#include "gui/editor/events_tab.h"

namespace {

// Names Qt gives its own inner parts (spin box editors, scroll area viewports and the like).
bool isQtInternal(const QString& name) { return name.startsWith(QStringLiteral("qt_")); }

// Every named widget and action, grouped by the window it belongs to.
QMap<QWidget*, QStringList> namesByWindow(QWidget* top) {
    QMap<QWidget*, QStringList> names;
    for (QObject* o : top->findChildren<QObject*>()) {
        const QString name = o->objectName();
        if (name.isEmpty() || isQtInternal(name)) continue;
        QWidget* owner = nullptr;
        if (auto* w = qobject_cast<QWidget*>(o)) {
            if (w->isWindow()) continue;  // a window's own name stands for the window
            owner = w->window();
        } else if (qobject_cast<QAction*>(o)) {
            auto* parent = qobject_cast<QWidget*>(o->parent());
            owner = parent ? parent->window() : top;
        } else {
            continue;
        }
        names[owner].append(name);
    }
    return names;
}

}  // namespace

class ObjectNamesTest : public QObject {
    Q_OBJECT
private slots:
    void uniqueWithinEachWindowAndNoDesignerNames() {
        WindowFixture f;
        // The secondary windows are made when first wanted: all of them, so they are checked too.
        f.window->destinationDialog();
        f.window->timeEventsDialog();
        f.window->smsEditor();
        f.window->eventsTab()->dialog();
        const QRegularExpression designerName(
            QStringLiteral("^(T?Form|Edit|CheckBox|CheckListBox|ComboBox|Button|BitBtn|SpeedButton|Label|"
                           "Memo|RichEdit|TabSheet|PageControl|Panel|GroupBox|RadioButton|RadioGroup|"
                           "ListBox|ListView|TreeView|MaskEdit|StringGrid|ProgressBar|Timer|PopupMenu|"
                           "MainMenu|N|UpDown|Image|Shape|Bevel|StatusBar)\\d+$"));
        const QMap<QWidget*, QStringList> names = namesByWindow(f.window.get());
        QVERIFY(names.contains(f.window.get()));
        QVERIFY(names.value(f.window.get()).size() > 100);  // the pages are all there
        for (auto it = names.begin(); it != names.end(); ++it) {
            QStringList seen;
            for (const QString& name : it.value()) {
                QVERIFY2(!designerName.match(name).hasMatch(), qPrintable(name));
                QVERIFY2(!seen.contains(name), qPrintable(it.key()->objectName() + QStringLiteral(": ") + name));
                seen.append(name);
            }
        }
    }
};

QTEST_MAIN(ObjectNamesTest)
#include "object_names_test.moc"
