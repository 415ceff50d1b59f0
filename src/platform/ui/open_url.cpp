/*
 * Opens an address by trying the desktop's opener first and, when it refuses, by turning the
 * extension into a MIME type, asking the launcher for that type's default desktop entry id,
 * finding and parsing that .desktop file, and starting its Exec command detached with the address
 * put in. The parsing steps (ReadDesktopEntry, SplitExecLine, BuildOpenCommand) work on strings
 * only; every system access goes through the current IDesktopLauncher. That launcher is a
 * process-wide atomic pointer that falls back to a SystemDesktopLauncher built on first use, so
 * tests can swap it with SetDesktopLauncher.
 */
#include "platform/ui/open_url.h"
#include "platform/qt_text.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTextStream>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <utility>

namespace vidlark::ui {

namespace {

// The escapes of a desktop entry string value (\s \n \t \r \\).
QString UnescapeValue(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        QChar c = value[i];
        // A backslash as the very last character has nothing to escape and is kept as it is.
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        static constexpr std::pair<char16_t, char16_t> kEscapes[] = {
            {u's', u' '}, {u'n', u'\n'}, {u't', u'\t'}, {u'r', u'\r'}, {u'\\', u'\\'}};
        // Consumes the escaped character; "a\sb" gives "a b", while an unknown escape such as "\x"
        // keeps both characters, backslash included.
        const QChar n = value[++i];
        const auto* e = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                     [n](const auto& p) { return p.first == n.unicode(); });
        if (e != std::end(kEscapes)) {
            out += QChar(e->second);
        } else {
            out += c;
            out += n;
        }
    }
    return out;
}

// The single-file, file-list, single-URL and URL-list codes; here all four take the one address.
bool IsPlaceholder(QChar code) {
    return code == u'f' || code == u'F' || code == u'u' || code == u'U';
}

}  // namespace

std::optional<DesktopEntry> ReadDesktopEntry(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    DesktopEntry entry;
    entry.file = QFileInfo(file).absoluteFilePath();
    bool inGroup = false;
    bool hasExec = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // Every group header switches state, so only keys between [Desktop Entry] and the next
        // header count, and an Exec in any later group is ignored.
        if (line.startsWith(u'[')) {
            inGroup = line == u"[Desktop Entry]";
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // Skips lines without '=' and lines starting with '=' (an empty key).
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = UnescapeValue(line.mid(eq + 1).trimmed());
        // Keys are compared whole, so "Name[xx]" is not "Name"; a repeated key keeps its last
        // value.
        if (key == u"Exec") {
            entry.exec = value;
            hasExec = true;
        } else if (key == u"Name") {
            entry.name = value;
        } else if (key == u"Icon") {
            entry.icon = value;
        }
    }
    // Name and Icon may stay empty; only Exec is required.
    if (!hasExec)
        return std::nullopt;
    return entry;
}

std::optional<QStringList> SplitExecLine(const QString& exec) {
    QStringList args;
    QString cur;
    bool inArg = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\' && i + 1 < exec.size()) {
                cur += exec[++i];
            } else {
                cur += c;
            }
        } else if (c == u' ' || c == u'\t') {
            if (inArg) {
                args << cur;
                cur.clear();
                inArg = false;
            }
        } else if (c == u'"') {
            quoted = true;
            inArg = true;
        } else {
            cur += c;
            inArg = true;
        }
    }
    // An unterminated quote makes the whole line unusable.
    if (quoted)
        return std::nullopt;
    if (inArg)
        args << cur;
    // An empty or all-blank Exec yields no program.
    if (args.isEmpty())
        return std::nullopt;
    return args;
}

std::optional<QStringList> BuildOpenCommand(const DesktopEntry& entry, const QString& address) {
    // An empty address has nothing to open; one starting with '-' is refused outright.
    if (address.isEmpty() || address.startsWith(u'-'))
        return std::nullopt;
    const auto split = SplitExecLine(entry.exec);
    if (!split)
        return std::nullopt;
    QStringList out;
    bool placed = false;
    for (const QString& arg : *split) {
        // "%i" as its own argument becomes the two arguments "--icon <icon>", or nothing when the
        // entry has no icon.
        if (arg == u"%i") {
            if (!entry.icon.isEmpty())
                out << QStringLiteral("--icon") << entry.icon;
            continue;
        }
        QString expanded;
        bool hadCode = false;
        // The loop also stops once the address is placed, so the rest of that argument after the
        // placeholder is dropped.
        for (qsizetype i = 0; i < arg.size() && !placed; ++i) {
            // A '%' that ends an argument is kept literally.
            if (arg[i] != u'%' || i + 1 == arg.size()) {
                expanded += arg[i];
                continue;
            }
            const QChar code = arg[++i];
            if (IsPlaceholder(code)) {
                // The address takes the placeholder's place; what follows it is dropped.
                expanded += address;
                placed = true;
            } else if (code == u'%') {
                expanded += u'%';
            } else if (code == u'c') {
                expanded += entry.name;
            } else if (code == u'k') {
                expanded += entry.file;
            } else {
                hadCode = true;  // deprecated or unknown codes are removed
            }
        }
        // An argument made only of removed codes (such as "%d") disappears; an argument that was
        // empty from the start (from "") is kept.
        if (!expanded.isEmpty() || !hadCode)
            out << expanded;
        // Arguments after the placeholder are dropped: Exec "app --new %u --extra" with address X
        // gives [app, --new, X].
        if (placed)
            break;
    }
    // The program itself must come before the placeholder, never from the address.
    if (out.isEmpty() || out.front().isEmpty() || (placed && out.size() == 1))
        return std::nullopt;
    // Without a placeholder the address goes last: Exec "viewer -r" gives [viewer, -r, address].
    if (!placed)
        out << address;
    return out;
}

QString MimeTypeForExtension(const QString& extension) {
    QString ext = extension.trimmed();
    if (ext.isEmpty())
        return {};
    // Accepts "htm" as well as ".htm".
    if (!ext.startsWith(u'.'))
        ext.prepend(u'.');
    // Looks the name up by its extension alone, without reading any file.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("file") + ext,
                                                           QMimeDatabase::MatchExtension);
    // The database's fallback type means the extension was not recognised, so it yields empty.
    if (!type.isValid() || type.isDefault())
        return {};
    return type.name();
}

QString FindDesktopFile(const QString& desktopId, const QStringList& dataDirs) {
    // Refuses ids with a slash or a leading dot, or that do not end in ".desktop", so the id
    // cannot leave the applications folder.
    if (desktopId.isEmpty() || desktopId.contains(u'/') || desktopId.startsWith(u'.') ||
        !desktopId.endsWith(QStringLiteral(".desktop")))
        return {};
    // "vendor-app.desktop" may live as "vendor/app.desktop"; try the plain name first.
    QStringList candidates{desktopId};
    QString nested = desktopId;
    // Dashes turn into slashes one by one, left to right and cumulatively: "a-b-c.desktop" adds
    // "a/b-c.desktop" and "a/b/c.desktop".
    for (qsizetype dash = nested.indexOf(u'-'); dash > 0; dash = nested.indexOf(u'-', dash + 1)) {
        nested[dash] = u'/';
        candidates << nested;
    }
    // Folders are searched in the given order and the first match wins; within a folder the plain
    // id comes before the nested forms.
    for (const QString& dir : dataDirs) {
        if (dir.isEmpty())
            continue;
        for (const QString& name : candidates) {
            const QString path = QDir(dir).filePath(QStringLiteral("applications/") + name);
            if (QFileInfo(path).isFile())
                return path;
        }
    }
    return {};
}

QStringList ApplicationDataDirs() {
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QStringList dirs;
    QString home = env.value(QStringLiteral("XDG_DATA_HOME"));
    // An unset or empty XDG_DATA_HOME falls back to ~/.local/share; with no home path at all, no
    // user folder is added.
    if (home.isEmpty() && !QDir::homePath().isEmpty())
        home = QDir::homePath() + QStringLiteral("/.local/share");
    if (!home.isEmpty())
        dirs << home;
    QString system = env.value(QStringLiteral("XDG_DATA_DIRS"));
    if (system.isEmpty())
        system = QStringLiteral("/usr/local/share:/usr/share");
    // Empty pieces, as from "::", are skipped.
    for (const QString& d : system.split(u':', Qt::SkipEmptyParts))
        dirs << d;
    return dirs;
}

bool SystemDesktopLauncher::OpenWithDesktop(const QString& address) {
    // An absolute path becomes a file URL; anything else is parsed tolerantly, and a result
    // without a scheme, such as a relative path, is refused rather than guessed.
    const QUrl url = QDir::isAbsolutePath(address) ? QUrl::fromLocalFile(address)
                                                   : QUrl(address, QUrl::TolerantMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}

QString SystemDesktopLauncher::DefaultApplication(const QString& mimeType) {
    QProcess p;
    // The MIME type is passed as one list argument, with no shell in between.
    p.start(xdgMime_, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    // Waits up to 5 s; a timeout, a crash or a non-zero exit gives empty, after the process is
    // killed and given 1 s to end.
    if (!p.waitForFinished(5000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    // Only the first output line is the id: "app.desktop\n" gives "app.desktop".
    return QString::fromUtf8(p.readAllStandardOutput()).section(u'\n', 0, 0).trimmed();
}

bool SystemDesktopLauncher::StartDetached(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}

namespace {
// Null means the system launcher is in use; the pointer is read and swapped atomically.
std::atomic<IDesktopLauncher*> g_launcher{nullptr};
SystemDesktopLauncher& SystemLauncher() {
    // Built on first use and then kept for the life of the program.
    static SystemDesktopLauncher launcher;
    return launcher;
}
}  // namespace

IDesktopLauncher& CurrentDesktopLauncher() {
    IDesktopLauncher* l = g_launcher.load();
    return l ? *l : SystemLauncher();
}

IDesktopLauncher* SetDesktopLauncher(IDesktopLauncher* launcher) {
    // exchange returns the pointer it replaced; a null one means the system launcher was in
    // effect, so that is returned, and passing it back restores it.
    IDesktopLauncher* old = g_launcher.exchange(launcher);
    return old ? old : &SystemLauncher();
}

// Each failing step gives false: an unknown extension, no default application (FindDesktopFile
// refuses an empty id), a missing or Exec-less entry, or an unusable command.
bool OpenUrlWithRegisteredApp(std::u16string_view address, std::u16string_view extension) {
    IDesktopLauncher& launcher = CurrentDesktopLauncher();
    const QString mime = MimeTypeForExtension(ToQString(extension));
    if (mime.isEmpty())
        return false;
    const QString id = launcher.DefaultApplication(mime);
    const QString file = FindDesktopFile(id, launcher.DataDirs());
    if (file.isEmpty())
        return false;
    const auto entry = ReadDesktopEntry(file);
    if (!entry)
        return false;
    auto command = BuildOpenCommand(*entry, ToQString(address));
    if (!command)
        return false;
    // takeFirst splits off the program; what remains are its arguments.
    const QString program = command->takeFirst();
    return launcher.StartDetached(program, *command);
}

bool OpenAddress(std::u16string_view address, std::u16string_view extension) {
    if (CurrentDesktopLauncher().OpenWithDesktop(ToQString(address)))
        return true;
    // The extension is only used when the desktop's opener refuses.
    return OpenUrlWithRegisteredApp(address, extension);
}

}  // namespace vidlark::ui
