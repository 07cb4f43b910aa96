// Small constructors for the controls of the pages: each control gets its member name as its
// object name (tests find it by that), and a flag check box carries its bit number in the
// property "Tag".
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSizePolicy>
#include <QString>
#include <QWidget>
#include <initializer_list>

inline QCheckBox* flagBox(QWidget* parent, const char* name, const char* caption, int tag) {
    auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setProperty("Tag", tag);
    return box;
}

inline QLineEdit* namedEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

inline QComboBox* namedCombo(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// A row that hides now and then keeps its room, so the rows around it do not move.
inline void keepRoomWhenHidden(std::initializer_list<QWidget*> widgets) {
    for (QWidget* w : widgets) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
}
