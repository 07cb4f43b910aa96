// The page "Адресаты": the tree of destinations and their telephones, its context menu,
// in-place renaming and drag and drop, and the settings of the selected destination or
// telephone.
#pragma once

#include <QTreeWidget>
#include <QWidget>
#include <functional>

#include "core/editor/destinations.h"
#include "gui/editor/editor_context.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class TForm5;
class DestinationsTab;

// The tree `Dest`: hands drag and drop to the page, which decides and moves in the model.
class DestTree : public QTreeWidget {
    Q_OBJECT
public:
    DestTree(DestinationsTab* page, QWidget* parent);

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void startDrag(Qt::DropActions actions) override;

private:
    DestinationsTab* page_;
};

class DestinationsTab : public QWidget {
    Q_OBJECT
public:
    DestinationsTab(EditorContext& ctx, TForm5* dialog, QWidget* parent = nullptr);

    // Rebuilds the tree from the model (both group boxes hidden).
    void RebuildTree();
    // Fills the group boxes for the selected node.
    void ShowSelection();
    // Refill on "Новый", loading and reading: the repeat list and the tree.
    void Refresh();
    // The telephone-disabled rule for every telephone (the line was switched off).
    void ReevaluateAllPhones();
    void RebuildRepeatList(int select);

    // Node addressing: (telephone position or -1, destination position); dest -1 for none.
    orl::dest::NodeRef nodeRef(const QTreeWidgetItem* item) const;
    QTreeWidgetItem* nodeItem(int dest, int phone = -1) const;

    // Handlers.
    void DestContextPopup(const QPoint& pos);  // builds DestMenu for the node at pos
    void AddDestClick();
    void DelDestClick();
    void DelAllDestClick();
    void EditClick();
    void AddFhoneClick();
    void DelFhoneClick();
    void DestChange();
    void DestEdited(QTreeWidgetItem* item);
    bool DestDragOver(QTreeWidgetItem* dragged, QTreeWidgetItem* target);
    // Drops `dragged` in front of `target` (or after it when `after`; at the end of the level
    // when there is no target). Does nothing when the drop is not allowed.
    void DestEndDrag(QTreeWidgetItem* dragged, QTreeWidgetItem* target, bool after);
    void CheckBox11Click(QCheckBox* box);
    void ComboBox7Change();
    void ComboBox21Apply();
    void ComboBox21Exit();
    void ComboBox31Change();
    void Edit26Change();
    void Edit25Change();
    void Edit5Change(QLineEdit* edit);
    void ComboBox5Change();
    void ComboBox6Change();
    void RadioButton2Click();
    void CheckBox17Click(QCheckBox* box);
    void ComboBox8Change();
    void ComboBox8Apply();
    void ComboBox8Exit();

    QMenu* destMenu() const { return DestMenu; }
    DestTree* tree() const { return Dest; }

protected:
    void showEvent(QShowEvent* e) override;  // TabSheet2Show

private:
    orl::Destination* selectedDestination();
    orl::Phone* selectedPhone();
    void ApplyPhoneDisabledRule();
    void showDestinationPart(const orl::Destination& d);
    bool lineOff() const;

    EditorContext& ctx_;
    TForm5* dialog_;
    bool updating_ = false;
    bool hasDestinations_ = false;

    DestTree* Dest;
    QMenu* DestMenu;
    QGroupBox *DestGroup, *FhoneGroup;
    QLineEdit *Edit26, *Edit25, *Edit5, *Edit6, *Edit7;
    QCheckBox *CheckBox11, *CheckBox12, *CheckBox13, *CheckBox14, *CheckBox15, *CheckBox16;
    QCheckBox *CheckBox17, *CheckBox18, *CheckBox19;
    QComboBox *ComboBox7, *ComboBox21, *ComboBox31, *ComboBox5, *ComboBox6, *ComboBox8;
    QLabel* Label31;
    QRadioButton *RadioButton1, *RadioButton2;
    QPalette normalFace_;
};
