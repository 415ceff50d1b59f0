#include "app/UpdateCheck.h"

#include <QCoreApplication>

#include <climits>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <memory>
#include <string>

#include "platform/ui/DlgNotice.h"
#include "browse/player/WorkerAnswer.h"
#include "common/message_box.h"
#include "common/messages.h"
#include "common/version.h"
#include "platform/codepage/code_page_convert.h"
#include "platform/http/HttpClient.h"
#include "platform/msg/WorkerThread.h"
#include "platform/settings/Settings.h"

namespace vidlark::update {

namespace {

constexpr std::u16string_view kSection = u"Settings";
constexpr int kNoticeWidth = 435;

std::u16string Tr(const char* text) {
    return QCoreApplication::translate("CMainFrame", text).toStdU16String();
}

bool IsLineEnd(char16_t c) {
    return c == u'\r' || c == u'\n';
}

// Splits off the text up to the next CR or LF and skips the run of line ends after it.
std::u16string_view TakeLine(std::u16string_view& rest) {
    std::size_t end = 0;
    while (end < rest.size() && !IsLineEnd(rest[end]))
        ++end;
    const std::u16string_view line = rest.substr(0, end);
    while (end < rest.size() && IsLineEnd(rest[end]))
        ++end;
    rest.remove_prefix(end);
    return line;
}

// Fills the "%s" and "%d" markers of a translated format in one pass, each with the next
// value; "%%" is a percent sign. Filled values are never read again as format.
std::u16string FillInOrder(std::u16string_view format,
                           std::initializer_list<std::u16string_view> values) {
    std::u16string out;
    auto next = values.begin();
    for (std::size_t at = 0; at < format.size();) {
        const std::u16string_view rest = format.substr(at);
        if (rest.starts_with(u"%%")) {
            out += u'%';
            at += 2;
        } else if (next != values.end() && (rest.starts_with(u"%s") || rest.starts_with(u"%d"))) {
            out += *next++;
            at += 2;
        } else {
            out += format[at++];
        }
    }
    return out;
}

std::u16string Decimal(long value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// Bytes of the locale's character set as text; invalid sequences become U+FFFD.
std::u16string DecodeAnsi(const std::string& bytes) {
    if (bytes.empty())
        return {};
    const int length = static_cast<int>(bytes.size());
    const int units = MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
    if (units <= 0)
        return {};
    std::u16string text(static_cast<std::size_t>(units), u'\0');
    const int written = MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, text.data(), units);
    text.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return text;
}

// The update notice opens only the download page it links to: the version text and the change
// log come from the network and may hold anchors of their own.
class CUpdateNotice : public ui::CDlgNotice {
public:
    CUpdateNotice(std::u16string downloadPage, QWidget* parent, Settings& settings)
        : CDlgNotice(kUpdateSetting, parent,
                     Tr(QT_TRANSLATE_NOOP("CMainFrame", "Automatically check for program updates")),
                     1, &settings),
          downloadPage_(std::move(downloadPage)) {}

protected:
    void OnHyperlinkClicked(const QString& address) override {
        if (address.toStdU16String() == downloadPage_)
            CDlgNotice::OnHyperlinkClicked(address);
    }

private:
    std::u16string downloadPage_;
};

// Ends the count of running requests however the worker's body ends.
struct DetachedRequestScope {
    DetachedRequestScope() = default;
    DetachedRequestScope(const DetachedRequestScope&) = delete;
    DetachedRequestScope& operator=(const DetachedRequestScope&) = delete;
    ~DetachedRequestScope() { player::DetachedRequestEnded(); }
};

}  // namespace

std::u16string UpdateFileAddress(const Settings& settings) {
    return settings.GetString(kSection, kUpdateFileSetting, kDefaultUpdateFile);
}

std::u16string DownloadPageAddress(const Settings& settings) {
    return settings.GetString(kSection, kDownloadPageSetting, kDefaultDownloadPage);
}

std::u16string HomePageAddress(const Settings& settings) {
    return settings.GetString(kSection, kHomePageSetting, kDefaultHomePage);
}

std::u16string SupportPageAddress(const Settings& settings) {
    return settings.GetString(kSection, kSupportPageSetting, kDefaultSupportPage);
}

std::u16string FetchUpdateReply(std::u16string_view address, std::u16string_view userAgent) {
    try {
        Tarvo::CHttpClientT client;
        client.SetInternet(userAgent, Tarvo::kAccessPreconfig);
        // The program's end does not wait for a server that is silent.
        client.SetAbortCheck(&player::DetachedRequestsAborted);
        const auto response = client.RequestGet(address, Tarvo::kFlagsScript);
        // An error page is no update file.
        if (!response || response->GetStatus() < 200 || response->GetStatus() > 299)
            return {};
        // Reads until the cap or the end: one read returns only what has arrived so far.
        std::string bytes(kMaxReplyBytes, '\0');
        std::size_t got = 0;
        while (got < kMaxReplyBytes) {
            const std::size_t n = response->ReadContent(bytes.data() + got, kMaxReplyBytes - got);
            if (n == 0)
                break;
            got += n;
        }
        bytes.resize(got);
        // The text ends at its first zero byte, as a terminated reply would.
        bytes.resize(std::strlen(bytes.c_str()));
        return DecodeAnsi(bytes);
    } catch (const std::exception&) {
        return {};  // every failure of the check is silent
    }
}

long ParseBuildNumber(std::u16string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == u' ' || (text[at] >= u'\t' && text[at] <= u'\r')))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-'))
        negative = text[at++] == u'-';
    long value = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
        const int digit = text[at] - u'0';
        if (!negative && value > (LONG_MAX - digit) / 10)
            return LONG_MAX;
        if (negative && value < (LONG_MIN + digit) / 10)
            return LONG_MIN;
        value = value * 10 + (negative ? -digit : digit);
    }
    return value;
}

long BuildOfVersion(std::u16string_view productVersion) {
    const std::size_t dot = productVersion.rfind(u'.');
    return ParseBuildNumber(dot == std::u16string_view::npos ? productVersion
                                                             : productVersion.substr(dot + 1));
}

long LocalBuild() {
    constexpr std::string_view version = VIDLARK_PRODUCT_VERSION;
    return BuildOfVersion(std::u16string(version.begin(), version.end()));
}

std::optional<UpdateFile> ParseUpdateReply(std::u16string_view reply) {
    if (reply.size() <= kMinReplyChars)
        return std::nullopt;
    UpdateFile file;
    file.build = ParseBuildNumber(TakeLine(reply));
    file.version = TakeLine(reply);
    file.changeLog = reply;
    return file;
}

std::u16string UpdateSummary(const UpdateFile& file) {
    return FillInOrder(Tr(QT_TRANSLATE_NOOP("CMainFrame", "%s Build %d\n%s")),
                       {file.version, Decimal(file.build), file.changeLog});
}

UpdateOutcome CheckUpdateReply(std::u16string_view reply, QWidget* parent, bool manual,
                               Settings& settings, IMessageBoxService& messages, long localBuild) {
    const std::optional<UpdateFile> file = ParseUpdateReply(reply);
    if (!file)
        return UpdateOutcome::kIgnored;
    if (localBuild >= file->build) {
        // The message-box service translates it.
        if (manual)
            ShowAppMessage(messages,
                           u"" QT_TRANSLATE_NOOP(
                               "AfxMessageBox", "There is now new version available at this time!"),
                           MB_OK | MB_ICONINFORMATION);
        return UpdateOutcome::kUpToDate;
    }
    const std::u16string page = DownloadPageAddress(settings);
    CUpdateNotice notice(page, parent, settings);
    notice.EnableHyperlinks(true);
    notice.SetMainInstruction(
        Tr(QT_TRANSLATE_NOOP("CMainFrame", "A new version of Vidlark is avlilable.")));
    notice.SetWidth(kNoticeWidth);
    notice.SetContent(FillInOrder(
        Tr(QT_TRANSLATE_NOOP("CMainFrame",
                             "You can download it <a href=\"%s\">Here</a>\n\nVersion: %s")),
        {page, UpdateSummary(*file)}));
    notice.SetCommonButtons(ui::TDCBF_OK_BUTTON);
    notice.DoModal();
    return UpdateOutcome::kNoticeShown;
}

bool StartUpdateCheck(QObject* frame, std::u16string address, std::u16string userAgent,
                      bool manual) {
    auto record = std::make_unique<UpdateCheckRecord>();
    record->owner = frame;
    record->address = std::move(address);
    record->userAgent = std::move(userAgent);
    record->manual = manual;
    auto holder = std::make_shared<std::unique_ptr<UpdateCheckRecord>>(std::move(record));
    player::DetachedRequestStarted();  // the program waits for it a little at exit
    const bool started = msg::StartDetached([holder] {
        const DetachedRequestScope counted;
        std::unique_ptr<UpdateCheckRecord> record = std::move(*holder);
        // The worker writes only the record's reply, then hands the record over.
        record->reply = FetchUpdateReply(record->address, record->userAgent);
        if (!record->reply.empty())
            player::PostAnswer(std::move(record), WM_UPDATE_CHECK_REPLY);
    });
    if (!started)
        player::DetachedRequestEnded();
    return started;
}

}  // namespace vidlark::update
