#pragma once
// A glyph icon (a shape in one dark colour, as the media buttons' icons) drawn in the colours
// of its button's caption instead, so that it reads on a bar of any skin: light on a dark bar,
// dark on a light one.
#include <QColor>
#include <QIcon>

class QToolButton;

namespace vidlark::videos {

struct GlyphColours {
    QColor normal;
    QColor hovered;  // under the mouse, where a skin may give the button a background of its own
    QColor disabled;
};

// The colours `button`'s style writes its caption in.
GlyphColours CaptionColours(const QToolButton& button);

// A five-pointed star: the glyph of the favorites.
QIcon FavoriteGlyph();

// `glyph`'s shape in those colours.
QIcon TintedGlyph(const QIcon& glyph, const GlyphColours& colours);

}  // namespace vidlark::videos
