/*
 * Turns plain text into label rich text in which anchors of the form <a href="..."> become links
 * and nothing else is markup: the text between anchors and each anchor's caption are HTML-escaped
 * with line breaks turned into <br>, and each href is escaped as well.
 */
#include "platform/ui/task_text.h"

#include <QRegularExpression>

namespace vidlark::ui {

namespace {
QString Plain(QStringView text) {
    return text.toString().toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
}
}  // namespace

QString TaskTextToHtml(const QString& raw) {
    // A change log may come with CR LF or CR line ends: each is one break.
    QString text = raw;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    // The non-greedy caption and dot-matches-all let one anchor span lines yet end at its own
    // closing tag; case is ignored.
    static const QRegularExpression anchor(
        QStringLiteral(R"re(<a\s+href\s*=\s*"([^"]*)"\s*>(.*?)</a\s*>)re"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QString html = QStringLiteral("<p style=\"white-space:pre-wrap\">");
    qsizetype pos = 0;
    for (auto it = anchor.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        html += Plain(QStringView(text).mid(pos, m.capturedStart() - pos));
        html += QStringLiteral("<a href=\"") + m.captured(1).toHtmlEscaped() +
                QStringLiteral("\">") + Plain(m.capturedView(2)) + QStringLiteral("</a>");
        pos = m.capturedEnd();
    }
    html += Plain(QStringView(text).mid(pos));
    html += QStringLiteral("</p>");
    return html;
}

}  // namespace vidlark::ui
