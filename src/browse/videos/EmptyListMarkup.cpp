#include "browse/videos/EmptyListMarkup.h"

namespace vidlark::videos {

namespace {

QString HelpLink(const char* page, const char* text, const char* tip, int bottom) {
    return QStringLiteral(
               "<p style=\"margin:1px 3px %4px 3px;\"><b><a href=\"%1%2\" "
               "title=\"%3\">%5</a></b></p>")
        .arg(QString::fromLatin1(kHelpBase), QString::fromLatin1(page), QString::fromLatin1(tip))
        .arg(bottom)
        .arg(QString::fromLatin1(text));
}

}  // namespace

QString EmptyListMarkup() {
    const QString rule = QStringLiteral("<hr style=\"background-color:#9ebbdd;height:1px;\"/>");
    QString html = QStringLiteral(
        "<table style=\"font-family:Tahoma;\" width=\"100%\" cellpadding=\"4\" border=\"1\" "
        "bgcolor=\"#ffffff\" style=\"border-color:#767676;\"><tr><td>");
    html += QStringLiteral(
        "<p style=\"margin:1px 0px 3px 7px;font-size:16px;\"><b>Getting Start...</b></p>");
    html += rule;
    html += QStringLiteral(
        "<p style=\"margin:9px 6px 6px 7px;\">1. Focus on left <b>Vidlark</b> pane, double "
        "click an item to browse videos.</p>"
        "<p style=\"margin:9px 6px 6px 0px;\">2. Double click a video item or select a video "
        "item then press <b>Play</b> &#9654; button to start play a video online.</p>"
        "<p style=\"margin:9px 6px 12px 0px;\">3. Select video items then click "
        "<b>Download</b> &#8595; button at below toolbar to download selected videos.</p>");
    html += rule;
    html += QStringLiteral(
        "<p style=\"margin:0px 0px 0px 7px;font-size:16px;\"><b>Online Help</b></p>");
    html += HelpLink("browse-youtube-videos.htm", "How to browse online videos",
                     "Use YouTube as example tell you how to browse online videos", 1);
    html += HelpLink("search-youtube-videos.htm", "How to search online videos",
                     "Use YouTube as example tell you how to search online videos", 1);
    html += HelpLink("download-youtube-videos.htm", "How to download online videos",
                     "Use YouTube as example tell you how to download online videos", 1);
    html += HelpLink("forum", "Vidlark User Forum", "Vidlark User Forum", 12);
    html += QStringLiteral("</td></tr></table>");
    return html;
}

}  // namespace vidlark::videos
