// A page of the main window that is not built yet: its tab stands in its place with its
// caption, and it has nothing to refill.
#pragma once

#include <QString>
#include <QWidget>

class PlaceholderTab : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderTab(const char* name, QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QString::fromLatin1(name));
    }
    void refresh() {}
};
