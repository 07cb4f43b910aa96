// Small constructors for the controls of the pages: each control gets its member name as its
// object name (tests find it by that), and a flag check box carries its bit number in the
// property "Tag".
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSizePolicy>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QtMath>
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

// A drop-down list as wide as `characters` characters and an icon, whatever its items: the size
// QComboBox::AdjustToMinimumContentsLengthWithIcon gives, without that policy, whose setter
// makes the box's drop-down list at once (else it is made when the list is first opened).
class ContentsLengthBox : public QComboBox {
public:
    ContentsLengthBox(QWidget* parent, int characters) : QComboBox(parent) {
        setMinimumContentsLength(characters);
    }
    QSize sizeHint() const override {
        const QFontMetrics& metrics = fontMetrics();
        const QSize icon = iconSize();
        const QSize contents(minimumContentsLength() * metrics.horizontalAdvance(QLatin1Char('X')) + icon.width() + 4,
                             qMax(qMax(qCeil(QFontMetricsF(metrics).height()), 14) + 2, icon.height() + 2));
        QStyleOptionComboBox option;
        initStyleOption(&option);
        return style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, this);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

// A row that hides now and then keeps its room, so the rows around it do not move.
inline void keepRoomWhenHidden(std::initializer_list<QWidget*> widgets) {
    for (QWidget* w : widgets) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
}
