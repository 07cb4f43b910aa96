/*
 * Builds and drives the voice messages page: a list of message names and durations beside a column
 * of buttons. selected_ holds a 1-based message number, 0 meaning none, and is shared by the
 * handlers and applyButtons. applyButtons asks voice::buttons what the model allows for that
 * number and overrides it while playing_ is set. The reading and deleting actions open a port from
 * the context, hold a DeviceOperation around the exchange and then call refresh, which rebuilds
 * the list from the model. Until the voice table has been read the list holds one prompt row and
 * selecting it does nothing.
 */
#include "gui/editor/voice_tab.h"

#include <QShowEvent>

#include <QGridLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/device/voice_ops.h"
#include "core/editor/voice.h"
#include "gui/app/device_lock.h"
#include "gui/editor/device_line.h"
#include "gui/tools/recorder.h"

using namespace orl;

namespace {
template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}
// A push button with a UTF-8 caption and an object name.
QPushButton* button(QWidget* parent, const char* name, const char* caption) {
    return named(new QPushButton(QString::fromUtf8(caption), parent), name);
}
}  // namespace

VoiceTab::VoiceTab(EditorContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("voiceTab"));
    messageList = named(new QTreeWidget(this), "messageList");
    messageList->setColumnCount(2);
    messageList->setHeaderLabels({QString::fromUtf8("Коментарии"), QString::fromUtf8("Длительность")});
    // A flat list: no branch decorations.
    messageList->setRootIsDecorated(false);
    messageList->setSelectionMode(QAbstractItemView::SingleSelection);
    messageList->setColumnWidth(0, 300);

    readVoiceButton = button(this, "readVoiceButton", "Считать");
    addMessageButton = button(this, "addMessageButton", "Добавить");
    replaceMessageButton = button(this, "replaceMessageButton", "Заменить");
    playMessageButton = button(this, "playMessageButton", "Проиграть");
    deleteMessageButton = button(this, "deleteMessageButton", "Удалить");
    deleteAllMessagesButton = button(this, "deleteAllMessagesButton", "Удалить все");

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {readVoiceButton, addMessageButton, replaceMessageButton,
                           playMessageButton, deleteMessageButton, deleteAllMessagesButton})
        buttons->addWidget(b);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(messageList, 1);
    layout->addLayout(buttons);

    connect(messageList, &QTreeWidget::itemSelectionChanged, this, [this] {
        const auto items = messageList->selectedItems();
        if (items.isEmpty() || !voice::tableRead(ctx_.config)) return;
        // Rows map to messages by position: the first row is message 1.
        selected_ = messageList->indexOfTopLevelItem(items.first()) + 1;
        applyButtons();
    });
    connect(readVoiceButton, &QPushButton::clicked, this, [this] { readTable(); });
    connect(addMessageButton, &QPushButton::clicked, this, [this] { addMessage(); });
    connect(replaceMessageButton, &QPushButton::clicked, this, [this] { replaceMessage(); });
    connect(playMessageButton, &QPushButton::clicked, this, [this] { play(); });
    connect(deleteMessageButton, &QPushButton::clicked, this, [this] { deleteLast(); });
    connect(deleteAllMessagesButton, &QPushButton::clicked, this, [this] { deleteAll(); });
}

// Example: with add and play allowed, pressing play disables add but leaves the play button
// enabled, since it now serves as "Остановить".
void VoiceTab::applyButtons() {
    const voice::Buttons b = voice::buttons(ctx_.config, selected_);
    // While a message plays only "Остановить" is there to press.
    addMessageButton->setEnabled(b.add && !playing_);
    deleteAllMessagesButton->setEnabled(b.deleteAll && !playing_);
    deleteMessageButton->setEnabled(b.deleteLast && !playing_);
    replaceMessageButton->setEnabled(b.replace && !playing_);
    playMessageButton->setEnabled(b.play || playing_);
    readVoiceButton->setEnabled(!playing_);
}

void VoiceTab::refresh() {
    // Blocked so clearing and refilling the rows does not reach the selection handler and
    // overwrite selected_.
    const QSignalBlocker block(messageList);
    messageList->clear();
    if (!voice::tableRead(ctx_.config)) {
        selected_ = 0;
        messageList->addTopLevelItem(new QTreeWidgetItem({QString::fromUtf8(voice::kReadFirstRow)}));
        applyButtons();
        return;
    }
    for (const auto& row : voice::rows(ctx_.config))
        messageList->addTopLevelItem(new QTreeWidgetItem({fromModel(row.name), qs(row.duration)}));
    // The previous selection is restored only while that number is still a row.
    if (selected_ >= 1 && selected_ <= messageList->topLevelItemCount())
        messageList->setCurrentItem(messageList->topLevelItem(selected_ - 1));
    applyButtons();
}

void VoiceTab::selectMessage(int number) {
    // Ignores numbers outside 1..rows and any selection before the table is read.
    if (number < 1 || number > messageList->topLevelItemCount() || !voice::tableRead(ctx_.config))
        return;
    messageList->setCurrentItem(messageList->topLevelItem(number - 1));
    selected_ = number;
    applyButtons();
}

void VoiceTab::readTable() {
    if (playing_) return;
    std::unique_ptr<Port> port = makeDevicePort(ctx_);
    if (!port) return;
    {
        DeviceOperation lock(ctx_);
        // selected_ goes back to none only when the read succeeds; the lock ends before the list
        // is rebuilt.
        if (ReadVoiceButton(*port, deviceSession(ctx_).port, ctx_.config, ctx_.host)) selected_ = 0;
    }
    refresh();
}

void VoiceTab::play() {
    // A press during playback reaches here while the first call is still inside PlayVoiceMessage;
    // it only sets stop_, which that call's waiter was given.
    if (playing_) {
        // "Остановить": the playback ends and the stop bytes go out.
        stop_ = true;
        return;
    }
    if (selected_ < 1) return;
    std::unique_ptr<Port> port = makeDevicePort(ctx_);
    if (!port) return;
    // Set before the lock so the buttons show the playing state at once. It is cleared after the
    // block whether or not the line opened.
    playing_ = true;
    stop_ = false;
    playMessageButton->setText(QString::fromUtf8("Остановить"));
    applyButtons();
    {
        // This page stays usable for "Остановить"; no other page can be chosen meanwhile.
        DeviceOperation lock(ctx_, this);
        LineUse line(*port, deviceSession(ctx_).port, ctx_.host);
        // When the line cannot be used nothing plays and the page returns to its idle state.
        if (line.ok()) {
            DeviceLink link(*port, ctx_.host);
            EventLoopWaiter waiter(stop_);
            PlayVoiceMessage(link, selected_, waiter);
        }
    }
    playing_ = false;
    playMessageButton->setText(QString::fromUtf8("Проиграть"));
    applyButtons();
}

void VoiceTab::deleteLast() {
    // Only the last message can be deleted: with 5 messages, only message 5 passes. The function
    // gets selected_'s address so it can change the selection.
    if (playing_ || selected_ < 1 || selected_ != voice::messageCount(ctx_.config)) return;
    std::unique_ptr<Port> port = makeDevicePort(ctx_);
    if (!port) return;
    {
        DeviceOperation lock(ctx_);
        DeleteLastMessage(*port, deviceSession(ctx_).port, ctx_.config, ctx_.host, &selected_);
    }
    refresh();
}

void VoiceTab::deleteAll() {
    if (playing_) return;
    std::unique_ptr<Port> port = makeDevicePort(ctx_);
    if (!port) return;
    {
        DeviceOperation lock(ctx_);
        DeleteAllMessages(*port, deviceSession(ctx_).port, ctx_.config, ctx_.host, &selected_);
    }
    refresh();
}

// The recorder is created once, parented to the top-level window and reused. A recording and the
// dialog closing both rebuild the list.
void VoiceTab::openRecorder(int number, bool isNew) {
    if (!recorder_) {
        recorder_ = new RecorderDialog(ctx_, window());
        recorder_->setFont(font());
        recorder_->recorded = [this] { refresh(); };
        connect(recorder_, &QDialog::finished, this, [this] { refresh(); });
    }
    // A new message takes the default name for its number; a replaced one keeps its current name,
    // found at number-1.
    const QString name = isNew ? fromModel(voice::defaultName(number))
                               : fromModel(ctx_.config.voiceMessageNames[number - 1]);
    recorder_->prepare(number, isNew, name);
    // open shows the dialog window-modal and returns at once.
    recorder_->open();
}

void VoiceTab::addMessage() {
    if (playing_ || !voice::tableRead(ctx_.config)) return;
    const int n = voice::nextNewMessage(ctx_.config);
    // A result of 0 means no new message can be added.
    if (n == 0) return;
    selected_ = n;
    openRecorder(n, true);
}

void VoiceTab::replaceMessage() {
    // Replacing needs an existing message, 1..count.
    if (playing_ || selected_ < 1 || selected_ > voice::messageCount(ctx_.config)) return;
    openRecorder(selected_, false);
}

void VoiceTab::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Spontaneous show events keep the list as it is; switching to the page rebuilds it from the
    // model.
    if (!e->spontaneous()) refresh();
}
