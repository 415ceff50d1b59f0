#pragma once
// Opening an address or a file: first with the desktop's opener, then with the default
// application that the desktop registers for a file type. Programs are always started with
// an argument list, never through a shell, since the address comes from outside.
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <string_view>

namespace vidlark::ui {

// The keys of a desktop entry file that opening needs.
struct DesktopEntry {
    QString exec;
    QString name;
    QString icon;
    QString file;  // the .desktop file itself (%k)
};

// Reads the [Desktop Entry] group of `file`; nullopt when unreadable or without Exec.
std::optional<DesktopEntry> ReadDesktopEntry(const QString& file);

// Splits an Exec value into arguments by the quoting rules of desktop entries (double quotes,
// backslash escapes inside them); nullopt for an unterminated quote or an empty line.
std::optional<QStringList> SplitExecLine(const QString& exec);

// The program and arguments that open `address` with `entry`: the arguments are cut at the
// first file or address placeholder (%f %F %u %U) and the address takes its place as one
// argument; without a placeholder the address is appended. Nullopt when the line is malformed
// or the address could be taken for an option (it begins with '-').
std::optional<QStringList> BuildOpenCommand(const DesktopEntry& entry, const QString& address);

// The MIME type of files with `extension` (".htm" or "htm"); empty when unknown.
QString MimeTypeForExtension(const QString& extension);

// The file of desktop entry `desktopId` under the "applications" folders of `dataDirs`
// (a '-' in the id may stand for a subfolder); empty when none exists or the id is unsafe.
QString FindDesktopFile(const QString& desktopId, const QStringList& dataDirs);

// $XDG_DATA_HOME, then $XDG_DATA_DIRS, with their usual defaults.
QStringList ApplicationDataDirs();

// What opening needs of the desktop; tests install a recording one.
class IDesktopLauncher {
public:
    virtual ~IDesktopLauncher() = default;
    // The desktop's opener (the shell's "open"); false when it refused.
    virtual bool OpenWithDesktop(const QString& address) = 0;
    // The desktop entry id of the default application of `mimeType`; empty when none.
    virtual QString DefaultApplication(const QString& mimeType) = 0;
    virtual bool StartDetached(const QString& program, const QStringList& arguments) = 0;
    virtual QStringList DataDirs() { return ApplicationDataDirs(); }
};

// QDesktopServices, "xdg-mime query default", QProcess::startDetached.
class SystemDesktopLauncher : public IDesktopLauncher {
public:
    explicit SystemDesktopLauncher(QString xdgMime = QStringLiteral("xdg-mime"))
        : xdgMime_(std::move(xdgMime)) {}
    bool OpenWithDesktop(const QString& address) override;
    QString DefaultApplication(const QString& mimeType) override;
    bool StartDetached(const QString& program, const QStringList& arguments) override;

private:
    QString xdgMime_;
};

IDesktopLauncher& CurrentDesktopLauncher();
// Installs `launcher` (nullptr: the system one again) and returns the one it replaces.
IDesktopLauncher* SetDesktopLauncher(IDesktopLauncher* launcher);

// Starts the default application registered for `extension` with `address`. False when no
// program is registered, its entry is unusable or it could not be started.
bool OpenUrlWithRegisteredApp(std::u16string_view address, std::u16string_view extension);

// What every caller does: the desktop's opener first, the registered program when it fails.
bool OpenAddress(std::u16string_view address, std::u16string_view extension);

}  // namespace vidlark::ui
