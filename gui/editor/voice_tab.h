// The page "Голос. сообщения": the device's voice messages with their names and durations,
// "Считать" (the device's voice table), "Проиграть"/"Остановить", "Удалить" (the last message),
// "Удалить все", and "Добавить"/"Заменить", which open the recorder. While a message plays or
// records no other page can be chosen.
#pragma once

#include <QWidget>

#include "gui/editor/editor_context.h"

class QPushButton;
class QTreeWidget;
class RecorderDialog;

class VoiceTab : public QWidget {
    Q_OBJECT
public:
    explicit VoiceTab(EditorContext& ctx, QWidget* parent = nullptr);

    // Rebuilds the list from the model and selects the selected message again.
    void refresh();
    void selectMessage(int number);  // 1-based; 0 = none
    int selectedMessage() const { return selected_; }

    void readTable();       // "Считать"
    void play();            // "Проиграть", or "Остановить" while playing
    void deleteLast();      // "Удалить"
    void deleteAll();       // "Удалить все"
    void addMessage();      // "Добавить"
    void replaceMessage();  // "Заменить"

    // A message plays or records.
    bool busy() const { return playing_; }
    QTreeWidget* list() const { return messageList; }
    RecorderDialog* recorder() const { return recorder_; }

protected:
    // Shown again: the page shows the model as it stands now.
    void showEvent(QShowEvent* e) override;

private:
    void applyButtons();
    void openRecorder(int number, bool isNew);

    EditorContext& ctx_;
    int selected_ = 0;
    bool playing_ = false;
    bool stop_ = false;

    QTreeWidget* messageList;
    QPushButton *readVoiceButton, *addMessageButton, *replaceMessageButton, *playMessageButton,
        *deleteMessageButton, *deleteAllMessagesButton;
    RecorderDialog* recorder_ = nullptr;
};
