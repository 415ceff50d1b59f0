/*
 * Reads a .ts XML document into a hash from context, source and comment to translation forms, and
 * answers QTranslator's translate from it. LoadTsData walks the TS, context and message elements
 * with ReadMessage and ReadText, keeps only finished, non-empty translations, and commits them
 * only after the whole document has parsed without error. LoadLanguageFile loads the file into a
 * new translator, swaps it in for the one Installed holds, and resets the application to
 * left-to-right layout.
 */
#include "app/ui/language_file.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <QXmlStreamReader>

#include <optional>

namespace vidlark::ui {

namespace {

QString Key(QStringView context, QStringView source, QStringView comment) {
    QString k;
    // The NUL separators keep apart triples whose joined text would otherwise match, such as
    // ("ab","c") and ("a","bc").
    k.reserve(context.size() + source.size() + comment.size() + 2);
    k += context;
    k += QChar(0);
    k += source;
    k += QChar(0);
    k += comment;
    return k;
}

struct Message {
    QString source;
    QString comment;
    QStringList forms;
    bool usable = true;  // unfinished, obsolete and vanished entries are not used
};

// lupdate writes characters that XML cannot hold as <byte value="x9"/>.
void AppendByte(QXmlStreamReader& xml, QString& text) {
    const QString v = xml.attributes().value(QLatin1String("value")).toString();
    bool ok = false;
    // "x9" is read as hexadecimal 9 and "9" as decimal; values that cannot be parsed, or codes
    // above 0xFFFF, are dropped.
    const uint code = v.startsWith(u'x') ? v.mid(1).toUInt(&ok, 16) : v.toUInt(&ok, 10);
    if (ok && code <= 0xFFFF)
        text += QChar(static_cast<char16_t>(code));
    // Consumes the rest of the byte element, so the caller's loop continues after its end tag.
    xml.skipCurrentElement();
}

// The text of the current element; with `forms`, <numerusform> children go there instead.
QString ReadText(QXmlStreamReader& xml, QStringList* forms = nullptr) {
    // Stops at the current element's own end tag, leaving the reader just past it. Other nested
    // elements are skipped whole, together with their text.
    QString text;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isCharacters()) {
            text += xml.text();
        } else if (xml.isStartElement() && xml.name() == u"byte") {
            AppendByte(xml, text);
        } else if (forms && xml.isStartElement() && xml.name() == u"numerusform") {
            *forms << ReadText(xml);
        } else if (xml.isStartElement()) {
            xml.skipCurrentElement();
        } else if (xml.isEndElement()) {
            break;
        }
    }
    return text;
}

bool UsableType(QStringView type) {
    // A translation with no type, or typed "finished", is used; other types such as "unfinished",
    // "obsolete" or "vanished" are not.
    return type.isEmpty() || type == u"finished";
}

std::optional<Message> ReadMessage(QXmlStreamReader& xml) {
    Message m;
    bool hasSource = false;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"source") {
            m.source = ReadText(xml);
            hasSource = true;
        } else if (xml.name() == u"comment") {
            m.comment = ReadText(xml);
        } else if (xml.name() == u"translation") {
            m.usable = UsableType(xml.attributes().value(QLatin1String("type")));
            QStringList forms;
            const QString plain = ReadText(xml, &forms);
            // Without numerus forms, the plain text becomes the single form. A message with no
            // translation element keeps an empty list and is never stored.
            m.forms = forms.isEmpty() ? QStringList{plain} : forms;
        } else {
            xml.skipCurrentElement();
        }
    }
    // One message without a source makes the whole load fail.
    if (!hasSource)
        return std::nullopt;
    return m;
}

std::unique_ptr<TsTranslator>& Installed() {
    // Owns the installed translator until it is replaced, unloaded or the program ends.
    static std::unique_ptr<TsTranslator> t;
    return t;
}

}  // namespace

bool TsTranslator::LoadTs(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return LoadTsData(f.readAll());
}

bool TsTranslator::LoadTsData(const QByteArray& data) {
    QXmlStreamReader xml(data);
    QHash<QString, QStringList> texts;
    QString language;
    if (!xml.readNextStartElement() || xml.name() != u"TS")
        return false;
    language = xml.attributes().value(QLatin1String("language")).toString();
    while (xml.readNextStartElement()) {
        if (xml.name() != u"context") {
            xml.skipCurrentElement();
            continue;
        }
        // Messages that come before the context's name element get an empty context.
        QString context;
        while (xml.readNextStartElement()) {
            if (xml.name() == u"name") {
                context = ReadText(xml);
            } else if (xml.name() == u"message") {
                const auto m = ReadMessage(xml);
                if (!m)
                    return false;
                // Empty translations are left out, so translate returns nothing and the source
                // text is shown. A later duplicate key replaces an earlier one.
                if (m->usable && !m->forms.isEmpty() && !m->forms.front().isEmpty())
                    texts.insert(Key(context, m->source, m->comment), m->forms);
            } else {
                xml.skipCurrentElement();
            }
        }
    }
    // A damaged file counts as no file: nothing of it is used.
    while (!xml.hasError() && !xml.atEnd())
        xml.readNext();
    // readNextStartElement also stops on an error, so the rest is read through to catch errors
    // after the last context. Only after that are texts_ and language_ replaced.
    if (xml.hasError())
        return false;
    texts_ = std::move(texts);
    language_ = language;
    return true;
}

QString TsTranslator::translate(const char* context, const char* sourceText,
                                const char* disambiguation, int n) const {
    if (!context || !sourceText)
        return {};
    const QString ctx = QString::fromUtf8(context);
    const QString src = QString::fromUtf8(sourceText);
    auto it = texts_.constFind(
        Key(ctx, src, disambiguation ? QString::fromUtf8(disambiguation) : QString()));
    // A message stored without a comment still matches when the caller passes a disambiguation.
    if (it == texts_.cend() && disambiguation && *disambiguation)
        it = texts_.constFind(Key(ctx, src, QString()));
    if (it == texts_.cend())
        return {};
    // Plural forms: the first for one, the last for more (enough for one- and two-form
    // languages; others use their first form).
    const QStringList& forms = it.value();
    // A negative n means there is no count. With forms {"%n file", "%n files"}, n = 1 gives the
    // first and n = 0 or 5 gives the last; a single form is always returned.
    if (n >= 0 && forms.size() > 1 && n != 1)
        return forms.back();
    return forms.front();
}

int LoadLanguageFile(const std::filesystem::path& programDir) {
    const QString file = QString::fromStdString((programDir / kLanguageFileName).string());
    if (!QFileInfo(file).isFile())
        return 0;
    auto translator = std::make_unique<TsTranslator>();
    // A missing or damaged file returns before unloading, so an already installed language stays.
    if (!translator->LoadTs(file))
        return 0;
    UnloadLanguageFile();
    // If installing fails, the old language has already been removed and the new one is freed on
    // return.
    if (!QCoreApplication::installTranslator(translator.get()))
        return 0;
    Installed() = std::move(translator);
    SetLeftToRightLayout(nullptr);
    return 1;
}

TsTranslator* InstalledLanguage() {
    return Installed().get();
}

void UnloadLanguageFile() {
    if (Installed()) {
        // Removing before freeing keeps the application from holding a pointer to a deleted
        // translator.
        QCoreApplication::removeTranslator(Installed().get());
        Installed().reset();
    }
}

void SetWindowLayoutRTL(QWidget* window, bool rtl) {
    if (!window)
        return;
    window->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    for (QObject* child : window->children()) {
        if (auto* w = qobject_cast<QWidget*>(child))
            SetWindowLayoutRTL(w, rtl);
    }
}

void SetLeftToRightLayout(QWidget* mainWindow) {
    // The application's direction also decides how icons and new windows are mirrored.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setLayoutDirection(Qt::LeftToRight);
    if (!mainWindow)
        return;
    SetWindowLayoutRTL(mainWindow, false);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != mainWindow && top->parentWidget() == mainWindow)
            SetWindowLayoutRTL(top, false);
    }
}

}  // namespace vidlark::ui
