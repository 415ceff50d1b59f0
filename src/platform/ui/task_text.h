#pragma once
// Texts of the notice dialog. With hyperlinks on, <a href="...">...</a> is the only markup:
// everything else shows as written, and line breaks stay line breaks.
#include <QString>

namespace vidlark::ui {

// Rich text for a label that shows `text` exactly, with its anchors made links.
QString TaskTextToHtml(const QString& text);

}  // namespace vidlark::ui
