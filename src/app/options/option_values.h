#pragma once
// What the options sheet shows and stores, without a window: the settings behind its check
// boxes, radio pairs and numbers, the checks made before OK, the agents offered, the search
// sites of the site catalog, and the order in which OK runs its pages and the views' setters.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CppSQDove3DB;

namespace vidlark {
class Settings;
}

namespace vidlark::options {

// The pages in the order they are added; the tree shows them in this order too.
enum PageIndex {
    kGeneralPage = 0,
    kDownloadingPage = 1,
    kAppearancePage = 2,
    kVideosPage = 3,
    kSearchPage = 4,
    kDownloadedPage = 5,
    kFavoritesPage = 6,
    kDownloadingViewPage = 7,
    kPageCount = 8,
};

inline constexpr std::u16string_view kSettings = u"Settings";

// A check box bound to an integer setting. Inverted: ticked when the value is 0, and 1 is
// stored when it is not ticked (a silenced notice is 1).
struct CheckSetting {
    int control;
    const char* label;  // source text; the page translates it
    std::u16string_view section;
    std::u16string_view name;
    int def;
    bool inverted;
    bool hidden;
};

constexpr bool IsTicked(int value, bool inverted) {
    return inverted ? value == 0 : value != 0;
}
constexpr int TickedValue(bool ticked, bool inverted) {
    return (ticked != inverted) ? 1 : 0;
}
// A radio pair: the first button stands for a non-zero value, OK gives 1 for it, else 0.
constexpr bool IsFirstRadio(int value) {
    return value != 0;
}
constexpr int RadioValue(bool firstChecked) {
    return firstChecked ? 1 : 0;
}

// Page "General": the check boxes above and below the thumbnail cache folder.
inline constexpr int kCacheFolderEdit = 1005;
extern const std::array<CheckSetting, 4> kGeneralChecksAbove;
extern const CheckSetting kClearCacheCheck;
inline constexpr std::u16string_view kCacheFolderName = u"Thumbnail Cache Folder";

// Page "Appearance": seven check boxes.
extern const std::array<CheckSetting, 7> kAppearanceChecks;

// Page "Downloading".
inline constexpr int kAgentCombo = 1011;
inline constexpr int kConnectionsEdit = 1004;
inline constexpr int kDownloadFolderEdit = 1005;
inline constexpr int kPlaySoundCheck = 1013;
inline constexpr int kSoundEdit = 1006;
inline constexpr std::u16string_view kAgentName = u"Agent";
inline constexpr std::u16string_view kMaxConnectionsName = u"Max Connections";
inline constexpr std::u16string_view kDownloadFolderName = u"Download Folder";
inline constexpr std::u16string_view kPlaySoundName = u"PlaySound";
inline constexpr std::u16string_view kSoundName = u"Sound";
inline constexpr std::u16string_view kSoundFile = u"download-complete.wav";
inline constexpr std::array<std::u16string_view, 4> kAgentChoices = {
    u"Anonymous", u"Mozilla/4.0 (compatible; MSIE 7.0; Windows.NT 5.1)",
    u"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)", u"Vidlark"};
// The agent as it is stored: without control characters, which would end the header line of
// every request that carries it.
std::u16string StoredAgent(std::u16string_view typed);

// The window pages: radio pairs for the bars and the number per page.
inline constexpr int kTopRadio = 1015;
inline constexpr int kBottomRadio = 1016;
inline constexpr int kLeftRadio = 1017;
inline constexpr int kRightRadio = 1018;
inline constexpr int kPerPageEdit = 1004;
inline constexpr int kSiteList = 1046;
inline constexpr int kMoveUpButton = 1003;
inline constexpr int kMoveDownButton = 1005;

struct Range {
    int lo;
    int hi;
};
inline constexpr Range kConnectionsRange{1, 20};
inline constexpr Range kPerPageRange{10, 50};

// The number of an edit as the data exchange reads it (white space around it allowed); none
// when it is no integer within `range`.
std::optional<int> NumberInRange(std::u16string_view text, Range range);

// A folder that the General and Downloading pages accept: one that exists as a folder.
bool IsExistingFolder(std::u16string_view folder);

// What a page's check before OK found wrong: the control to correct and the message, an
// untranslated source text ("%1" and "%2" are the range's ends).
struct Rejection {
    int control = 0;
    std::u16string_view message;
    std::optional<Range> range;
};
inline constexpr std::u16string_view kNotAFolder = u"Not a valid folder.";
inline constexpr std::u16string_view kRangeMessage = u"Please enter an integer between %1 and %2.";

std::optional<Rejection> CheckNumber(int control, std::u16string_view text, Range range);
std::optional<Rejection> CheckFolder(int control, std::u16string_view folder);

// The search sites of the "Meta Search" page, in their search order.
struct SearchSite {
    std::u16string name;
    bool search = false;
};
// The rows below 4 of the site catalog by `sorder`; none after a database error.
std::optional<std::vector<SearchSite>> ReadSearchSites(CppSQDove3DB& catalog);
// Stores the list's order (`sorder` 1, 2, ...) and ticks in one transaction. False when the
// database failed; the transaction is then rolled back.
bool WriteSearchSites(CppSQDove3DB& catalog, const std::vector<SearchSite>& sites);

// Which of "Move Up" and "Move Down" can be used with `selection` (-1: none) of `count`.
struct MoveButtons {
    bool up = false;
    bool down = false;
};
MoveButtons MoveButtonsFor(int selection, int count);
// Moves entry `from` one place up (delta -1) or down (+1) with its tick; the entry's new
// index, or `from` when it cannot move that way.
int MoveSite(std::vector<SearchSite>& sites, int from, int delta);

// The values that views hold, which the main frame hands to their setters after OK.
struct BarValues {
    int toolbar = 0;
    int pagebar = 0;
    int perPage = 24;
};
struct ViewValues {
    int downloadingToolbar = 0;
    int favoritesToolbar = 0;
    int downloadedToolbar = 0;
    BarValues videos;
    BarValues search;
    int maxConnections = 5;
    std::u16string downloadFolder;
};

// The setters of the views; a view that was not made is left out.
class IViewSetters {
public:
    virtual ~IViewSetters() = default;
    virtual void SetDownloadingToolbarLocation(int location) = 0;
    virtual void SetFavoritesToolbarLocation(int location) = 0;
    virtual void SetDownloadedToolbarLocation(int location) = 0;
    virtual void SetVideosToolbarLocation(int location) = 0;
    virtual void SetVideosPagebarLocation(int location) = 0;
    virtual void SetVideosItemsPerPage(int count) = 0;
    virtual void SetSearchToolbarLocation(int location) = 0;
    virtual void SetSearchPagebarLocation(int location) = 0;
    virtual void SetSearchItemsPerPage(int count) = 0;
    virtual void SetMaxConnections(int count) = 0;
    virtual void SetDownloadFolder(const std::u16string& folder) = 0;
};
// Calls every setter once, in the order the sheet's OK promises.
void PushToViews(const ViewValues& values, IViewSetters& views);

// One page as OK sees it.
class IValidsPage {
public:
    virtual ~IValidsPage() = default;
    // 0 when the page's values are acceptable, else the control to correct (the page has
    // told the user why).
    virtual int Validate() = 0;
    virtual void OnOK() = 0;
};
struct OkOutcome {
    bool accepted = false;
    int page = -1;    // the page that rejected
    int control = 0;  // its control to correct
};
// The sheet's OK: every page is asked in index order; the first that names a control stops
// it. When all accept, every page gets its OK in index order.
OkOutcome RunOk(const std::vector<IValidsPage*>& pages);

// Defaults that depend on the machine.
std::u16string DefaultSoundFile(const std::filesystem::path& programFolder);

}  // namespace vidlark::options
