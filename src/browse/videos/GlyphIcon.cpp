/*
 * Draws and recolours small glyph icons for tool buttons. FavoriteGlyph paints a star at 16 and 32
 * pixels. CaptionColours finds the colours a button writes its caption in when plain, hovered and
 * disabled. TintedGlyph repaints every size of a glyph in those colours, one per icon mode. The
 * hover colour cannot be read from the palette, so it is measured by drawing the button twice off
 * screen and comparing the pixels. The colours are meant to be taken from CaptionColours and then
 * handed to TintedGlyph.
 */
#include "browse/videos/GlyphIcon.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace vidlark::videos {

namespace {

// The shape is taken by value, so the painting goes to a copy. SourceIn replaces the colour but
// keeps each pixel's alpha, so antialiased edges keep their partial coverage.
QPixmap Filled(QPixmap shape, const QColor& colour) {
    QPainter painter(&shape);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);  // keeps the shape's alpha
    painter.fillRect(shape.rect(), colour);
    return shape;
}

// What the style draws for `button` in `state` with `caption`.
QImage DrawnButton(const QToolButton& button, QStyle::State state, const QString& caption) {
    QStyleOptionToolButton option;
    option.initFrom(&button);
    // Enabled and auto-raise are always added, so the drawing is that of an enabled auto-raise
    // button whatever state the real button is in.
    option.state = state | QStyle::State_Enabled | QStyle::State_AutoRaise;
    option.subControls = QStyle::SC_ToolButton;
    option.toolButtonStyle = Qt::ToolButtonTextOnly;
    option.features = QStyleOptionToolButton::None;
    option.text = caption;
    // A 24-pixel font on a fixed 96x48 canvas gives the caption enough pixels to count.
    option.font.setPixelSize(24);
    option.rect = QRect(0, 0, 96, 48);
    QImage image(option.rect.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(option.font);
    button.style()->drawComplexControl(QStyle::CC_ToolButton, &option, &painter, &button);
    return image;
}

// The colour the style writes `button`'s caption in, in `state`: the palette says it for the
// plain states, but a style sheet's colour under the mouse is known only to its drawing. The
// most common colour where a caption of solid blocks changes the drawing.
QColor DrawnCaptionColour(const QToolButton& button, QStyle::State state, const QColor& fallback) {
    // The drawing without text holds only the background and frame; any pixel that differs from it
    // in the written drawing is caption ink.
    const QImage blank = DrawnButton(button, state, QString());
    // Two solid blocks give a large area of the plain caption colour, which outnumbers the blended
    // colours at the edges.
    const QImage written = DrawnButton(button, state, QStringLiteral("\u2588\u2588"));
    std::map<QRgb, int> ink;
    for (int y = 0; y < written.height(); ++y)
        for (int x = 0; x < written.width(); ++x)
            if (written.pixel(x, y) != blank.pixel(x, y) && qAlpha(written.pixel(x, y)) == 255)
                ++ink[written.pixel(x, y)];
    // When the caption changed no pixel, the palette's colour passed in is used.
    if (ink.empty())
        return fallback;
    // max_element keeps the first of equal counts, so a tie goes to the lowest QRgb value in the
    // map's order.
    return QColor(std::max_element(ink.begin(), ink.end(), [](const auto& a, const auto& b) {
                      return a.second < b.second;
                  })->first);
}

}  // namespace

GlyphColours CaptionColours(const QToolButton& button) {
    const QPalette& palette = button.palette();
    const QColor normal = palette.color(QPalette::Active, QPalette::ButtonText);
    return {normal, DrawnCaptionColour(button, QStyle::State_MouseOver, normal),
            palette.color(QPalette::Disabled, QPalette::ButtonText)};
}

QIcon FavoriteGlyph() {
    QIcon icon;
    for (const int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        // The centre sits 4% of the size below the middle; at 16 pixels it is (8, 8.64).
        const QPointF centre(size / 2.0, size / 2.0 + size * 0.04);
        const double outer = size * 0.5;
        // At 16 pixels the outer radius is 8 and the inner radius 3.36.
        const double inner = outer * 0.42;
        QPolygonF star;
        // Ten points alternate between outer and inner, 36 degrees apart. They start at -pi/2, so
        // the first point is the top tip.
        for (int i = 0; i < 10; ++i) {
            const double r = i % 2 ? inner : outer;
            const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
            star << centre + QPointF(r * std::cos(angle), r * std::sin(angle));
        }
        painter.drawPolygon(star);
        // Painting is finished before the pixmap is added to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon TintedGlyph(const QIcon& glyph, const GlyphColours& colours) {
    QList<QSize> sizes = glyph.availableSizes();
    // An icon that reports no fixed sizes is asked for three common ones instead.
    if (sizes.isEmpty())
        sizes = {QSize(16, 16), QSize(24, 24), QSize(32, 32)};
    QIcon tinted;
    for (const QSize& size : sizes) {
        const QPixmap shape = glyph.pixmap(size);
        // Sizes for which the glyph yields no pixmap are skipped.
        if (shape.isNull())
            continue;
        const QPixmap normal = Filled(shape, colours.normal);
        tinted.addPixmap(normal, QIcon::Normal);
        // The Selected mode uses the same colour as Normal.
        tinted.addPixmap(normal, QIcon::Selected);
        // A tool button under the mouse shows its icon's active form.
        tinted.addPixmap(Filled(shape, colours.hovered), QIcon::Active);
        tinted.addPixmap(Filled(shape, colours.disabled), QIcon::Disabled);
    }
    return tinted;
}

}  // namespace vidlark::videos
