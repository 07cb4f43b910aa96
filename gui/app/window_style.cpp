#include "gui/app/window_style.h"

#include <QApplication>
#include <QGroupBox>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <qdrawutil.h>

namespace {

// A picture is read by Qt through its image-format plugins: the first reading loads every one of
// them, whatever the picture. Read as PNG and nothing else, it needs none of them.
QImage readPng(const QString& path) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// A frame picture stretched over a rectangle, as qDrawBorderPixmap draws it: corners as they
// are, edges and inside stretched. Drawn here piece by piece where the picture allows: the
// corners as pictures, each row of the top and bottom edges, each column of the side edges and
// the inside as fills of one colour, those taller than 64 rows in several. Qt hands a blend of a
// picture or a see-through colour over more rows to its thread pool and waits for it, which for
// a few group boxes cost several milliseconds of the first frame.
class FramePicture {
public:
    FramePicture() = default;
    FramePicture(QImage picture, int margin) : picture_(std::move(picture)), m_(margin) {
        const int w = picture_.width(), h = picture_.height();
        if (picture_.isNull() || w <= 2 * m_ || h <= 2 * m_) return;
        // The edges and the inside must be of one colour along their length.
        const auto row = [&](int y, int from, int to) {
            for (int x = from; x < to; ++x)
                if (picture_.pixel(x, y) != picture_.pixel(from, y)) return false;
            return true;
        };
        const auto column = [&](int x, int from, int to) {
            for (int y = from; y < to; ++y)
                if (picture_.pixel(x, y) != picture_.pixel(x, from)) return false;
            return true;
        };
        for (int i = 0; i < m_; ++i) {
            if (!row(i, m_, w - m_) || !row(h - 1 - i, m_, w - m_) || !column(i, m_, h - m_) ||
                !column(w - 1 - i, m_, h - m_))
                return;
        }
        for (int y = m_; y < h - m_; ++y)
            if (!row(y, m_, w - m_) || picture_.pixel(m_, y) != picture_.pixel(m_, m_)) return;
        pieces_ = true;
    }

    bool isNull() const { return picture_.isNull(); }

    void draw(QPainter* painter, const QRect& r) const {
        const int w = picture_.width(), h = picture_.height();
        if (!pieces_ || r.width() < 2 * m_ || r.height() < 2 * m_) {
            qDrawBorderPixmap(painter, r, QMargins(m_, m_, m_, m_), QPixmap::fromImage(picture_));
            return;
        }
        const int innerWidth = r.width() - 2 * m_, innerHeight = r.height() - 2 * m_;
        painter->drawImage(QRect(r.left(), r.top(), m_, m_), picture_, QRect(0, 0, m_, m_));
        painter->drawImage(QRect(r.right() - m_ + 1, r.top(), m_, m_), picture_, QRect(w - m_, 0, m_, m_));
        painter->drawImage(QRect(r.left(), r.bottom() - m_ + 1, m_, m_), picture_, QRect(0, h - m_, m_, m_));
        painter->drawImage(QRect(r.right() - m_ + 1, r.bottom() - m_ + 1, m_, m_), picture_,
                           QRect(w - m_, h - m_, m_, m_));
        for (int i = 0; i < m_; ++i) {
            fill(painter, QRect(r.left() + m_, r.top() + i, innerWidth, 1), picture_.pixelColor(m_, i));
            fill(painter, QRect(r.left() + m_, r.bottom() - m_ + 1 + i, innerWidth, 1),
                 picture_.pixelColor(m_, h - m_ + i));
            fill(painter, QRect(r.left() + i, r.top() + m_, 1, innerHeight), picture_.pixelColor(i, m_));
            fill(painter, QRect(r.right() - m_ + 1 + i, r.top() + m_, 1, innerHeight),
                 picture_.pixelColor(w - m_ + i, m_));
        }
        fill(painter, QRect(r.left() + m_, r.top() + m_, innerWidth, innerHeight), picture_.pixelColor(m_, m_));
    }

private:
    static void fill(QPainter* painter, const QRect& area, const QColor& colour) {
        if (colour.alpha() == 0 || area.isEmpty()) return;
        constexpr int kRows = 64;
        for (int y = area.top(); y <= area.bottom(); y += kRows)
            painter->fillRect(QRect(area.left(), y, area.width(), qMin(kRows, area.bottom() - y + 1)), colour);
    }

    QImage picture_;
    int m_ = 0;
    bool pieces_ = false;
};

// An icon of the base style, asked of it only when the icon is first drawn or measured.
class IconOnFirstUse : public QIconEngine {
public:
    IconOnFirstUse(QStyle* style, QStyle::StandardPixmap which, const QStyleOption& option)
        : style_(style), which_(which), option_(option) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    QIconEngine* clone() const override { return new IconOnFirstUse(*this); }

private:
    const QIcon& icon() {
        if (!read_) {
            read_ = true;
            if (style_) icon_ = style_->standardIcon(which_, &option_, nullptr);
        }
        return icon_;
    }

    QPointer<QStyle> style_;
    QStyle::StandardPixmap which_;
    QStyleOption option_;  // the direction the icon was asked for
    QIcon icon_;
    bool read_ = false;
};

class WindowStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        if (control == CC_ComboBox) {
            if (const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option);
                box && !box->editable) {
                QStyleOptionComboBox field(*box);
                field.editable = true;
                QProxyStyle::drawComplexControl(control, &field, painter, widget);
                // An editable list's own line edit paints the field; here the field is empty.
                const QRect text = subControlRect(CC_ComboBox, &field, SC_ComboBoxEditField, widget);
                painter->fillRect(text, field.palette.brush(
                                            field.state & State_Enabled ? QPalette::Active : QPalette::Disabled,
                                            QPalette::Base));
                return;
            }
        }
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_FrameGroupBox && drawGroupBoxFrame(option, painter, widget)) return;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override {
        // The overflow button of the menu bar is made with the menu bar, and shown only when the
        // menus do not fit.
        if (which == SP_ToolBarHorizontalExtensionButton) {
            QStyleOption asked;
            if (option) asked = *option;
            else asked.direction = widget ? widget->layoutDirection() : QGuiApplication::layoutDirection();
            return QIcon(new IconOnFirstUse(baseStyle(), which, asked));
        }
        return QProxyStyle::standardIcon(which, option, widget);
    }

private:
    // Fusion's frame of a group box: its picture stretched over the box below the title row, or
    // from 3 pixels down on a box with neither title nor check box.
    bool drawGroupBoxFrame(const QStyleOption* option, QPainter* painter, const QWidget* widget) const {
        if (baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) return false;
        if (!groupBoxPictureRead_) {
            groupBoxPictureRead_ = true;
            groupBoxPicture_ = FramePicture(
                readPng(QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png")), 6);
        }
        if (groupBoxPicture_.isNull()) return false;
        int top = 3;
        const auto* box = qobject_cast<const QGroupBox*>(widget);
        if (!box || box->isCheckable() || !box->title().isEmpty())
            top += qMax(pixelMetric(PM_ExclusiveIndicatorHeight), option->fontMetrics.height());
        groupBoxPicture_.draw(painter, option->rect.adjusted(0, top, 0, 0));
        return true;
    }

    mutable FramePicture groupBoxPicture_;
    mutable bool groupBoxPictureRead_ = false;
};

}  // namespace

void useWindowLook() {
    if (dynamic_cast<WindowStyle*>(QApplication::style())) return;
    // One face for every window (a line edit lays out its text in the application's face
    // before its own: another face there would be loaded for nothing).
    QFont face = QApplication::font();
    face.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arial"), QStringLiteral("Tahoma")});
    face.setPixelSize(12);
    face.setHintingPreference(QFont::PreferFullHinting);
    QApplication::setStyle(new WindowStyle(QStyleFactory::create(QApplication::style()->name())));
    QApplication::setFont(face);
}
