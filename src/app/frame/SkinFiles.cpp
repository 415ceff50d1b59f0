/*
 * Resolves skin indexes to style-sheet files and loads them. Built-in skins are numbered from 1
 * into a fixed file list under a given folder. Custom skins are found by scanning folders for
 * files with the skin extension; they are deduplicated by name, sorted, capped and numbered from
 * kFirstCustomSkin. ReadStyleSheet accepts a regular file within the size limit that is valid
 * UTF-8 with no NUL byte and balanced braces, then rewrites relative url() targets to absolute
 * paths in the file's own folder.
 */
#include "app/frame/SkinFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <set>
#include <system_error>

namespace vidlark::frame {
namespace {

namespace fs = std::filesystem;

// Indexed by skin number minus one, so skin 1 is the first file.
constexpr std::array<std::string_view, kBuiltinSkinCount> kBuiltinFiles = {
    "blue.qss", "aqua.qss", "classic.qss", "sky.qss", "black.qss", "silver.qss", "graphite.qss",
};

// Braces must pair up outside comments and quoted texts; Qt drops a sheet that does not parse
// without saying so to the program.
bool BracesBalance(const QString& sheet) {
    int depth = 0;
    QChar quote;
    for (qsizetype i = 0; i < sheet.size(); ++i) {
        const QChar c = sheet[i];
        // Inside a quoted text a backslash skips the next character and only the same quote ends
        // it, so braces and the other quote count as plain text there.
        if (!quote.isNull()) {
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == '/' && i + 1 < sheet.size() && sheet[i + 1] == '*') {
            const qsizetype end = sheet.indexOf(QStringLiteral("*/"), i + 2);
            if (end < 0)
                return false;
            i = end + 1;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            // A closing brace with no open one fails at once; for example, a { b: "}" } passes,
            // because the quoted brace is skipped.
            if (--depth < 0)
                return false;
        }
    }
    // A quote that is never closed also fails.
    return depth == 0 && quote.isNull();
}

// url(name) resolves against the current directory; the skin's own folder is meant.
QString AbsoluteUrls(const QString& sheet, const QDir& folder) {
    // Group 1 is an optional opening quote, group 2 the target, and \1 requires the same quote to
    // close it.
    static const QRegularExpression url(QStringLiteral(R"(url\(\s*(["']?)([^"')]*)\1\s*\))"));
    QString out;
    qsizetype last = 0;
    for (auto it = url.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString target = m.captured(2).trimmed();
        // Text between matches is copied unchanged; last marks where the previous match ended.
        out += sheet.mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        // Empty targets, absolute paths, resource paths starting with ':' and anything containing
        // ":/" are kept as written; for example, url('img/x.png') in folder /skins becomes
        // url("/skins/img/x.png").
        const bool keep = target.isEmpty() || target.startsWith('/') || target.startsWith(':') ||
                          target.contains(QStringLiteral(":/"));
        if (keep)
            out += m.captured(0);
        else
            out += QStringLiteral("url(\"%1\")").arg(folder.absoluteFilePath(target));
    }
    // Appends the text after the last match.
    out += sheet.mid(last);
    return out;
}

}  // namespace

std::string_view BuiltinSkinFile(int index) {
    // An index out of range gives an empty view, which SkinFile treats as no file.
    if (index < 1 || index > kBuiltinSkinCount)
        return {};
    return kBuiltinFiles[static_cast<std::size_t>(index - 1)];
}

std::vector<CustomSkin> FindCustomSkins(const std::vector<fs::path>& folders) {
    std::vector<CustomSkin> found;
    std::set<QString> names;
    for (const fs::path& folder : folders) {
        std::error_code ec;
        // A folder that cannot be opened sets ec and is skipped, and an error partway through ends
        // that folder's listing.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& file = it->path();
            // Any case of the extension, as the file systems skins come from would match it.
            if (QString::fromStdString(file.extension().string())
                    .compare(QLatin1String(kSkinExtension), Qt::CaseInsensitive) != 0)
                continue;
            const QString name = QString::fromStdString(file.stem().string());
            // When two files share a name, the one from the earlier folder wins; names are
            // compared case-sensitively, so "Blue" and "blue" are both kept.
            if (name.isEmpty() || !names.insert(name).second)
                continue;
            found.push_back({name, fs::absolute(file)});
        }
    }
    // Case-insensitive order, with ties broken case-sensitively so that no two distinct names
    // compare equal.
    std::sort(found.begin(), found.end(), [](const CustomSkin& a, const CustomSkin& b) {
        const int c = a.name.compare(b.name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    // The cap applies after sorting, so the alphabetically last skins are the ones dropped.
    if (found.size() > kMaxCustomSkins)
        found.resize(kMaxCustomSkins);
    return found;
}

std::optional<fs::path> SkinFile(int index, const std::optional<fs::path>& builtin,
                                 const std::vector<CustomSkin>& custom) {
    if (index >= kFirstCustomSkin) {
        // With kFirstCustomSkin at N, index N+2 is the third custom skin; an index past the list
        // gives no file.
        const auto i = static_cast<std::size_t>(index - kFirstCustomSkin);
        if (i < custom.size())
            return custom[i].file;
        return std::nullopt;
    }
    const std::string_view name = BuiltinSkinFile(index);
    // Without a built-in folder, no built-in skin resolves.
    if (name.empty() || !builtin)
        return std::nullopt;
    return *builtin / name;
}

std::optional<QString> ReadStyleSheet(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        return std::nullopt;
    const std::uintmax_t size = fs::file_size(file, ec);
    // The size is checked before reading, so an oversized file is never loaded.
    if (ec || size > kMaxStyleSheetBytes)
        return std::nullopt;
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reads one byte more than the limit, so a file that grew after the size check is still
    // rejected.
    const QByteArray bytes = f.read(static_cast<qint64>(kMaxStyleSheetBytes) + 1);
    if (f.error() != QFileDevice::NoError ||
        bytes.size() > static_cast<qsizetype>(kMaxStyleSheetBytes) || bytes.contains('\0'))
        return std::nullopt;
    // Decodes the whole buffer in one pass; any invalid UTF-8 sets hasError.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString sheet = utf8.decode(bytes);
    if (utf8.hasError() || !BracesBalance(sheet))
        return std::nullopt;
    // Relative url() targets are made absolute against the folder of the file that was opened.
    return AbsoluteUrls(sheet, QFileInfo(f).absoluteDir());
}

}  // namespace vidlark::frame
