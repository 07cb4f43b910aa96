// The page "Индикация": which zones' events the device shows on its indicator output and which
// event kinds it announces by sound, eight bits of one flag byte.
#pragma once

#include <QWidget>
#include <vector>

#include "gui/editor/editor_context.h"

class QCheckBox;

class IndicationTab : public QWidget {
    Q_OBJECT
public:
    explicit IndicationTab(EditorContext& ctx, QWidget* parent = nullptr);
    void refresh();

protected:
    // Shown again: the page shows the model as it stands now.
    void showEvent(QShowEvent* e) override;

private:
    EditorContext& ctx_;
    std::vector<QCheckBox*> boxes_;  // each carries its bit in "Tag"
};
