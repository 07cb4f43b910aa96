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
class DestinationDialog;
class DestinationsTab;

// The tree of destinations and telephones: hands drag and drop to the page, which decides and
// moves in the model.
class DestinationTree : public QTreeWidget {
    Q_OBJECT
public:
    DestinationTree(DestinationsTab* page, QWidget* parent);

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
    // `dialog` gives the destination parameters dialog (made when first wanted); empty for none.
    DestinationsTab(EditorContext& ctx, std::function<DestinationDialog*()> dialog,
                    QWidget* parent = nullptr);

    // Rebuilds the tree from the model (both group boxes hidden).
    void rebuildTree();
    // Fills the group boxes for the selected node.
    void showSelection();
    // Refill on "Новый", loading and reading: the repeat list and the tree.
    void refresh();
    // The telephone-disabled rule for every telephone (the line was switched off).
    void reevaluateAllPhones();
    void rebuildRepeatList(int select);

    // Node addressing: (telephone position or -1, destination position); dest -1 for none.
    orl::dest::NodeRef nodeRef(const QTreeWidgetItem* item) const;
    QTreeWidgetItem* nodeItem(int dest, int phone = -1) const;

    // Handlers.
    void buildContextMenu(const QPoint& pos);  // builds destinationMenu for the node at pos
    void addDestination();
    void deleteDestination();
    void deleteAllDestinations();
    void renameSelected();
    void addPhone();
    void deletePhone();
    void selectionChanged();
    void finishRename(QTreeWidgetItem* item);
    bool dropAllowed(QTreeWidgetItem* dragged, QTreeWidgetItem* target);
    // Drops `dragged` in front of `target` (or after it when `after`; at the end of the level
    // when there is no target). Does nothing when the drop is not allowed.
    void dropNode(QTreeWidgetItem* dragged, QTreeWidgetItem* target, bool after);
    void setDestinationFlag(QCheckBox* box);
    void chooseDeliveryMode();
    void applyConfirmWait();
    void showConfirmWait();
    void chooseDeliveryLimit();
    void storeDestinationName();
    void storePhoneName();
    void storePhoneField(QLineEdit* edit);
    void chooseGsmFormat();
    void chooseLineFormat();
    void chooseChannel();
    void setPhoneOption(QCheckBox* box);
    void chooseVoiceRepeat();
    void applyVoiceRepeat();
    void leaveVoiceRepeat();

    QMenu* contextMenu() const { return destinationMenu; }
    DestinationTree* tree() const { return destinationTree; }

protected:
    void showEvent(QShowEvent* e) override;  // shows the selection again

private:
    orl::Destination* selectedDestination();
    orl::Phone* selectedPhone();
    void applyPhoneDisabledRule();
    void showDestinationPart(const orl::Destination& d);
    bool lineOff() const;

    EditorContext& ctx_;
    std::function<DestinationDialog*()> dialog_;
    bool updating_ = false;
    bool hasDestinations_ = false;

    DestinationTree* destinationTree;
    QMenu* destinationMenu;
    QGroupBox *destinationGroup, *phoneGroup;
    QLineEdit *destinationNameEdit, *phoneNameEdit, *phoneNumberEdit, *gsmPrefixEdit, *linePrefixEdit;
    QCheckBox *joinSmsBox, *oneSmsPerSessionBox, *splitDigitsBox, *smsHeaderBox, *reachabilityCheckBox, *backToFirstPhoneBox;
    QCheckBox *busyDetectBox, *waitPickupBox, *phoneOffBox;
    QComboBox *deliveryModeBox, *confirmWaitBox, *deliveryLimitBox, *gsmFormatBox, *lineFormatBox, *voiceRepeatBox;
    QLabel* confirmWaitLabel;
    QRadioButton *wiredChannelButton, *cellularChannelButton;
    QPalette normalFace_;
};
