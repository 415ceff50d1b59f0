/*
 * Checks that TaskTextToHtml turns plain task text into rich text that shows exactly the input's
 * characters, with only plain anchor tags becoming links. Each case renders the result through a
 * QTextDocument, as a label would, and compares the visible text and the list of link texts and
 * targets. Line ends of any form must each come out as one break.
 */
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>

#include <string>
#include <utility>
#include <vector>

#include "platform/ui/task_text.h"
#include "ui_app.h"

using vidlark::ui::TaskTextToHtml;

namespace {

using Links = std::vector<std::pair<QString, QString>>;  // shown text, target

struct Rendered {
    QString text;
    Links links;
};

// What a label shows for the rich text: its visible text and its links.
Rendered Render(const QString& html) {
    QTextDocument doc;
    doc.setHtml(html);
    Rendered r;
    // A line break inside a block comes back from toPlainText as U+2028, so it is mapped to '\n'
    // to compare with the expected strings.
    r.text = doc.toPlainText().replace(QChar(QChar::LineSeparator), u'\n');
    // Walks every fragment of every block; each fragment whose format is an anchor adds one link,
    // and its text is mapped the same way, so a link across a line break compares as "one\ntwo".
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().isAnchor())
                r.links.emplace_back(f.text().replace(QChar(QChar::LineSeparator), u'\n'),
                                     f.charFormat().anchorHref());
        }
    }
    return r;
}

struct Case {
    const char* label;
    QString input;
    QString shown;
    Links links;
};

class TaskText : public ::testing::TestWithParam<Case> {};

TEST_P(TaskText, ShowsTextExactlyWithItsLinks) {
    vidlark::test::UiApp();
    const Case& c = GetParam();
    const Rendered r = Render(TaskTextToHtml(c.input));
    EXPECT_EQ(r.text, c.shown);
    EXPECT_EQ(r.links, c.links);
}

// Cases show that a plain <a href="...">text</a> becomes a link whatever the tag's letter case,
// with ampersands kept in text and target. An unterminated anchor, an extra attribute and other
// tags stay visible as literal text. CRLF, CR and LF each give one break. Test names come from
// each case's label.
INSTANTIATE_TEST_SUITE_P(
    Cases, TaskText,
    ::testing::Values(
        Case{"update_notice",
             "You can download it <a href=\"http://127.0.0.1/download.htm\">Here</a>\n\nVersion: "
             "1.2 Build 7",
             "You can download it Here\n\nVersion: 1.2 Build 7",
             {{"Here", "http://127.0.0.1/download.htm"}}},
        Case{"other_markup_is_text", "a < b & <b>bold</b> \"q\"", "a < b & <b>bold</b> \"q\"", {}},
        Case{"upper_case_and_ampersands",
             "<A HREF=\"http://h/?a=1&b=2\">Q&A</A>",
             "Q&A",
             {{"Q&A", "http://h/?a=1&b=2"}}},
        Case{"two_links",
             "<a href=\"http://a/\">A</a> or <a href=\"http://b/\">B</a>",
             "A or B",
             {{"A", "http://a/"}, {"B", "http://b/"}}},
        Case{"unterminated_anchor", "<a href=\"http://x/\">open", "<a href=\"http://x/\">open", {}},
        Case{"extra_attribute_is_text",
             "<a href=\"x\" onclick=\"y\">t</a>",
             "<a href=\"x\" onclick=\"y\">t</a>",
             {}},
        Case{"spaces_kept", "two  spaces\tand tab", "two  spaces\tand tab", {}},
        // A change log keeps one break per line end, whatever its line ends are.
        Case{"lf_lines", "1.2\n- a\n\n- b", "1.2\n- a\n\n- b", {}},
        Case{"crlf_lines", "1.2\r\n- a\r\n\r\n- b\r\n", "1.2\n- a\n\n- b\n", {}},
        Case{"cr_lines", "1.2\r- a\r\r- b", "1.2\n- a\n\n- b", {}},
        Case{"mixed_lines", "a\r\nb\nc\rd\n\re\r\n\nf", "a\nb\nc\nd\n\ne\n\nf", {}},
        Case{"crlf_in_link",
             "x\r\n<a href=\"http://a/\">one\r\ntwo</a>\r\ny",
             "x\none\ntwo\ny",
             {{"one\ntwo", "http://a/"}}}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
