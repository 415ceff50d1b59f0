/*
 * Builds the rich-text help panels that an empty list shows. Small helpers turn margins into CSS
 * and wrap paragraphs, headings and help links. HelpPanel frames the step paragraphs it is given
 * with a heading, two rules and the online-help links. EmptyListMarkup and SearchEmptyListMarkup
 * each supply their own steps. Translated texts are escaped, while the fixed markup fragments are
 * placed between them as they are.
 */
#include "browse/videos/EmptyListMarkup.h"

#include <QCoreApplication>

namespace vidlark::videos {

namespace {

// A text of the panel through the language file, safe to put into the markup.
QString Tr(const char* text) {
    // The context "CThumbView" is the key the language file's entries are looked up under.
    // Escaping keeps a translation from adding markup of its own.
    return QCoreApplication::translate("CThumbView", text).toHtmlEscaped();
}

// Space around a block, given in the order the panel's layout lists it.
struct Edges {
    int left, top, right, bottom;
};

QString Margin(Edges e) {
    // CSS shorthand takes top, right, bottom, left, so the fields are reordered; {9, 6, 6, 7}
    // gives "margin:6px 6px 7px 9px;".
    return QStringLiteral("margin:%1px %2px %3px %4px;")
        .arg(e.top)
        .arg(e.right)
        .arg(e.bottom)
        .arg(e.left);
}

QString Paragraph(Edges e, const QString& body) {
    // The two-argument arg fills both places in one pass, so a percent sign inside body is not
    // replaced again.
    return QStringLiteral("<p style=\"%1\">%2</p>").arg(Margin(e), body);
}

QString HelpLink(const char* page, const char* text, const char* tip, Edges e) {
    return Paragraph(
        e, QStringLiteral("<b><a href=\"%1%2\" title=\"%3\">%4</a></b>")
               .arg(QString::fromLatin1(kHelpBase), QString::fromLatin1(page), Tr(tip), Tr(text)));
}

QString Heading(Edges e, const QString& text) {
    // Callers pass text that is already escaped. Margin ends in a semicolon, so font-size can
    // follow it in the same style.
    return QStringLiteral("<p style=\"%1font-size:16px;\"><b>%2</b></p>").arg(Margin(e), text);
}

// The frame of the panel around the view's own steps, with the help links after them.
QString HelpPanel(const QString& steps) {
    const QString rule = QStringLiteral("<hr style=\"background-color:#9ebbdd;height:1px;\"/>");
    QString html = QStringLiteral(
        "<table style=\"font-family:Tahoma;\" width=\"100%\" cellpadding=\"4\" border=\"1\" "
        "bgcolor=\"#ffffff\" style=\"border-color:#767676;\"><tr><td>");
    // The heading's own left margin 7 comes on top of its row's left margin 1.
    html += Heading({8, 7, 0, 3}, Tr("Getting Start..."));
    html += rule;
    html += steps;
    html += rule;
    html += Heading({7, 0, 0, 0}, Tr("Online Help"));
    // The three guide links share these edges; the forum link below differs only in its larger
    // bottom margin, which closes the panel.
    const Edges link{1, 3, 1, 3};
    html += HelpLink("browse-youtube-videos.htm", "How to browse online videos",
                     "Use YouTube as example tell you how to browse online videos", link);
    html += HelpLink("search-youtube-videos.htm", "How to search online videos",
                     "Use YouTube as example tell you how to search online videos", link);
    html += HelpLink("download-youtube-videos.htm", "How to download online videos",
                     "Use YouTube as example tell you how to download online videos", link);
    html += HelpLink("forum", "Vidlark User Forum", "Vidlark User Forum", {1, 3, 1, 12});
    html += QStringLiteral("</td></tr></table>");
    return html;
}

}  // namespace

QString EmptyListMarkup() {
    QString steps =
        Paragraph({9, 6, 6, 7}, Tr("1. Focus on left ") + QStringLiteral("<b>") + Tr("Vidlark") +
                                    QStringLiteral("</b>") +
                                    Tr(" pane, double click an item to browse videos."));
    steps += Paragraph({9, 6, 6, 0},
                       Tr("2. Double click a video item or select a video item then press ") +
                           QStringLiteral("<b>") + Tr("Play") + QStringLiteral("</b> &#9654;") +
                           Tr(" button to start play a video online."));
    steps +=
        Paragraph({9, 6, 6, 12}, Tr("3. Select video items then click ") + QStringLiteral("<b>") +
                                     Tr("Download") + QStringLiteral("</b> &#8595;") +
                                     Tr(" button at below toolbar to download selected videos."));
    return HelpPanel(steps);
}

QString SearchEmptyListMarkup() {
    // The search panel's texts are looked up under their own context, "CSearchView".
    auto tr = [](const char* text) {
        return QCoreApplication::translate("CSearchView", text).toHtmlEscaped();
    };
    return HelpPanel(
        Paragraph({9, 6, 6, 12}, tr("Enter search keyword and press ENTER key or click ") +
                                     QStringLiteral("<b>") + tr("Search") +
                                     QStringLiteral("</b> <img src=\"%1\" width=\"16\" "
                                                    "height=\"16\"/> ")
                                         .arg(QLatin1String(kSearchIconSource)) +
                                     tr("button to search videos from multiple video sites.")));
}

}  // namespace vidlark::videos
