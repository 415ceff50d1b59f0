#pragma once
// The update check: one GET of a short text file (build number, version text, change log),
// compared with the program's own build. At start and from the menu it runs on a thread nobody
// waits for and posts its reply to the main frame, which answers it then.
#include <QObject>
#include <QPointer>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace vidlark {
class IMessageBoxService;
class Settings;
}  // namespace vidlark

namespace vidlark::update {

// "Settings"\"Update": whether the check runs at start (default on).
inline constexpr std::u16string_view kUpdateSetting = u"Update";

// The addresses of the program's web site are settings; these are their defaults, under a
// reserved example domain until the project publishes its own site.
inline constexpr std::u16string_view kUpdateFileSetting = u"Update File";
inline constexpr std::u16string_view kDownloadPageSetting = u"Download Page";
inline constexpr std::u16string_view kHomePageSetting = u"Home Page";
inline constexpr std::u16string_view kSupportPageSetting = u"Support Page";
inline constexpr std::u16string_view kDefaultUpdateFile = u"https://vidlark.example/update.txt";
inline constexpr std::u16string_view kDefaultDownloadPage = u"https://vidlark.example/download.htm";
inline constexpr std::u16string_view kDefaultHomePage = u"https://vidlark.example/";
inline constexpr std::u16string_view kDefaultSupportPage = u"https://vidlark.example/support.htm";

std::u16string UpdateFileAddress(const Settings& settings);
std::u16string DownloadPageAddress(const Settings& settings);
std::u16string HomePageAddress(const Settings& settings);
std::u16string SupportPageAddress(const Settings& settings);

// The most of the update file that is read; the change log ends there.
inline constexpr std::size_t kMaxReplyBytes = 1024;
// Replies this long or shorter are no update file.
inline constexpr std::size_t kMinReplyChars = 20;

// One GET of `address`: the first kMaxReplyBytes bytes of a successful answer, decoded with
// the locale's character set. Empty on every failure (network, error status, empty body).
// Never throws. At the program's end a request that waits ends soon, with nothing.
std::u16string FetchUpdateReply(std::u16string_view address, std::u16string_view userAgent);

// A number as the C library's wide `atol` reads it: leading white space, a sign, digits;
// no digits give 0, and a value beyond `long` stops at its limit.
long ParseBuildNumber(std::u16string_view text);
// The number after the last '.' of a dotted version (the whole text without a dot).
long BuildOfVersion(std::u16string_view productVersion);
// The program's own build, from the version the build stamped into it.
long LocalBuild();

struct UpdateFile {
    long build = 0;
    std::u16string version;
    std::u16string changeLog;  // all that follows the version line, unchanged
};
// None for a reply of kMinReplyChars characters or fewer.
std::optional<UpdateFile> ParseUpdateReply(std::u16string_view reply);

// The notice's text: "<version> Build <build>\n<change log>".
std::u16string UpdateSummary(const UpdateFile& file);

// What CheckUpdateReply did.
enum class UpdateOutcome { kIgnored, kUpToDate, kNoticeShown };

// Shows the update notice over `parent` when `reply` announces a newer build than
// `localBuild`; a manual check that finds none says so on `messages`. `settings` holds the
// "Update" setting that the notice's check box edits and the download page.
UpdateOutcome CheckUpdateReply(std::u16string_view reply, QWidget* parent, bool manual,
                               Settings& settings, IMessageBoxService& messages,
                               long localBuild = LocalBuild());

// A check's record: the worker fills `reply` and hands the record to `frame`.
struct UpdateCheckRecord {
    QPointer<QObject> owner;  // the main frame
    std::u16string address;
    std::u16string userAgent;
    std::u16string reply;
    bool manual = false;  // asked for from the menu: "nothing newer" is said too
};

// Starts a check on a thread nobody waits for. When a reply was read, the record reaches
// `frame` as WM_UPDATE_CHECK_REPLY (lParam: the record, which the handler frees).
// False when the thread could not start.
bool StartUpdateCheck(QObject* frame, std::u16string address, std::u16string userAgent,
                      bool manual = false);

}  // namespace vidlark::update
