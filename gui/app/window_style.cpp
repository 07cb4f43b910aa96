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

// Draws with `draw` in bands of at most 64 rows of `area`. Qt hands the blending of a picture or
// a see-through colour over more rows to its thread pool and waits for it: for the thin lines
// and faint fills of a frame that costs far more than it saves (the frames of one window took
// milliseconds of its first frame). Each band is clipped, so the pixels are the same.
template <class Draw>
void drawInBands(QPainter* painter, const QRect& area, Draw draw) {
    constexpr int kRows = 64;
    if (area.height() <= kRows) {
        draw();
        return;
    }
    for (int top = area.top(); top <= area.bottom(); top += kRows) {
        painter->save();
        painter->setClipRect(QRect(area.left(), top, area.width(), qMin(kRows, area.bottom() - top + 1)),
                             Qt::IntersectClip);
        draw();
        painter->restore();
    }
}

// A frame picture stretched over a rectangle as qDrawBorderPixmap does it (corners as they are,
// edges stretched along their length), but with the inside, when of one colour, as a plain fill:
// stretching the picture's middle over a whole box costs twice as much.
class FramePicture {
public:
    FramePicture() = default;
    FramePicture(const QImage& picture, int margin) : pixmap_(QPixmap::fromImage(picture)), m_(margin) {
        const QRect inside = picture.rect().adjusted(m_, m_, -m_, -m_);
        if (inside.isEmpty()) return;
        const QRgb first = picture.pixel(inside.topLeft());
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                if (picture.pixel(x, y) != first) return;
        inside_ = picture.pixelColor(inside.topLeft());
        plainInside_ = true;
    }

    bool isNull() const { return pixmap_.isNull(); }

    void draw(QPainter* painter, const QRect& r) const {
        const QMargins margins(m_, m_, m_, m_);
        if (!plainInside_ || r.width() <= 2 * m_ || r.height() <= 2 * m_) {
            qDrawBorderPixmap(painter, r, margins, pixmap_);
            return;
        }
        const QRect source = pixmap_.rect();
        const int sw = source.width() - 2 * m_, sh = source.height() - 2 * m_;
        const int tw = r.width() - 2 * m_, th = r.height() - 2 * m_;
        const int left = r.left(), right = r.right() - m_ + 1, top = r.top(), bottom = r.bottom() - m_ + 1;
        const int sRight = source.width() - m_, sBottom = source.height() - m_;
        // Corners.
        painter->drawPixmap(QRect(left, top, m_, m_), pixmap_, QRect(0, 0, m_, m_));
        painter->drawPixmap(QRect(right, top, m_, m_), pixmap_, QRect(sRight, 0, m_, m_));
        painter->drawPixmap(QRect(left, bottom, m_, m_), pixmap_, QRect(0, sBottom, m_, m_));
        painter->drawPixmap(QRect(right, bottom, m_, m_), pixmap_, QRect(sRight, sBottom, m_, m_));
        // Edges.
        painter->drawPixmap(QRect(left + m_, top, tw, m_), pixmap_, QRect(m_, 0, sw, m_));
        painter->drawPixmap(QRect(left + m_, bottom, tw, m_), pixmap_, QRect(m_, sBottom, sw, m_));
        painter->drawPixmap(QRect(left, top + m_, m_, th), pixmap_, QRect(0, m_, m_, sh));
        painter->drawPixmap(QRect(right, top + m_, m_, th), pixmap_, QRect(sRight, m_, m_, sh));
        // Inside.
        if (inside_.alpha() > 0) painter->fillRect(QRect(left + m_, top + m_, tw, th), inside_);
    }

private:
    QPixmap pixmap_;
    int m_ = 0;
    bool plainInside_ = false;
    QColor inside_;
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
        if (element == PE_FrameTabWidget) {
            drawInBands(painter, option->rect,
                        [&] { QProxyStyle::drawPrimitive(element, option, painter, widget); });
            return;
        }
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
        const QRect frame = option->rect.adjusted(0, top, 0, 0);
        drawInBands(painter, frame, [&] { groupBoxPicture_.draw(painter, frame); });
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
