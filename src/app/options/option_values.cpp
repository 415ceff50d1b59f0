/*
 * Holds the window-free logic behind the options sheet. It includes tables that tie check boxes to
 * stored integer settings, parsing and range checks for edit fields that produce Rejection
 * records, and reading and rewriting the search-site order in the catalog database. It also sets
 * the move-button rules for that list and the fixed order in which OK reaches the pages and the
 * view setters. Validators return nullopt for acceptable input; a Rejection names the control and
 * the message for the page to show. RunOk asks every page before any page stores anything.
 */
#include "app/options/option_values.h"

#include <QtGlobal>

#include <cctype>
#include <limits>
#include <system_error>

#include "platform/db/CppSQDove3.h"

namespace vidlark::options {

// Each entry gives control id, label, section, value name, default, inverted and hidden. Only the
// tip entry reads from section "Tip"; the others use kSettings. For the cache entry, default 1
// with inverted true gives IsTicked(1, true) == false, so that box starts unticked.
const std::array<CheckSetting, 4> kGeneralChecksAbove = {{
    {1012, QT_TRANSLATE_NOOP("COptionGeneral", "Automatically check for program updates "),
     kSettings, u"Update", 1, false, false},
    {1017, QT_TRANSLATE_NOOP("COptionGeneral", "Show Tip Of The Day at startup"), u"Tip",
     u"StartUp", 0, true, true},
    {1018, QT_TRANSLATE_NOOP("COptionGeneral", "Show Splash Window at startup"), kSettings,
     u"Show Splash Window", 1, false, false},
    {1013, QT_TRANSLATE_NOOP("COptionGeneral", "Do not cache thumbnails"), kSettings, u"Cache", 1,
     true, true},
}};

const CheckSetting kClearCacheCheck = {
    1014,      QT_TRANSLATE_NOOP("COptionGeneral", "Clear thumbnail cache on exit"),
    kSettings, u"Clear Cache On Exit",
    0,         false,
    false};

// The notice entries default to 0 and are inverted, so they start ticked. The download-complete
// entry defaults to 1 uninverted and also starts ticked. The adult entry defaults to 1 inverted
// and starts unticked.
const std::array<CheckSetting, 7> kAppearanceChecks = {{
    {1013,
     QT_TRANSLATE_NOOP("COptionView",
                       "Show confirmation dialog when add video(s) to download queue"),
     kSettings, u"Queue Notice", 0, true, false},
    {1017,
     QT_TRANSLATE_NOOP("COptionView", "Show confirmation dialog when move downloaded video(s)"),
     kSettings, u"Move Video Notice", 0, true, false},
    {1014,
     QT_TRANSLATE_NOOP("COptionView", "Show confirmation dialog when add video(s) to my favorites"),
     kSettings, u"Favorites Notice", 0, true, false},
    {1016,
     QT_TRANSLATE_NOOP("COptionView", "Show confirmation dialog when delete my favorites video(s)"),
     kSettings, u"Delete Favorites", 0, true, false},
    {1018, QT_TRANSLATE_NOOP("COptionView", "Show confirmation dialog on exit"), kSettings,
     u"Quit Notice", 0, true, false},
    {1012, QT_TRANSLATE_NOOP("COptionView", "Show notify window when download completed."),
     kSettings, u"DC Notice", 1, false, false},
    {1015, QT_TRANSLATE_NOOP("COptionView", "Show notify window when enter adult Websites."),
     kSettings, u"Adult Notify", 1, true, false},
}};

// Keeps every code unit from 0x20 upward except 0x7F, so tabs, CR and LF are dropped too;
// u"A\r\nB" is stored as u"AB".
std::u16string StoredAgent(std::u16string_view typed) {
    std::u16string agent;
    agent.reserve(typed.size());
    for (const char16_t c : typed) {
        if (c >= 0x20 && c != 0x7F)
            agent += c;
    }
    return agent;
}

// Only spaces and tabs are trimmed, and one leading sign is allowed, then digits only. With
// kConnectionsRange, " 12 " gives 12, while "21" and "1 2" give none. "+" alone also gives none,
// because nothing follows the sign.
std::optional<int> NumberInRange(std::u16string_view text, Range range) {
    auto space = [](char16_t c) { return c == u' ' || c == u'\t'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    long long value = 0;
    for (const char16_t c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        // Checked after every digit, so the long long never exceeds INT_MAX * 10 + 9 and cannot
        // overflow.
        if (value > std::numeric_limits<int>::max())
            return std::nullopt;  // far beyond any range the sheet offers
    }
    if (negative)
        value = -value;
    if (value < range.lo || value > range.hi)
        return std::nullopt;
    return static_cast<int>(value);
}

bool IsExistingFolder(std::u16string_view folder) {
    if (folder.empty())
        return false;
    // The error_code overload keeps a failing lookup from throwing; such a path simply counts as
    // no folder.
    std::error_code ec;
    return std::filesystem::is_directory(std::filesystem::path(folder), ec);
}

std::optional<Rejection> CheckNumber(int control, std::u16string_view text, Range range) {
    if (NumberInRange(text, range))
        return std::nullopt;
    // The range travels with the rejection so the page can fill %1 and %2 of kRangeMessage.
    return Rejection{control, kRangeMessage, range};
}

std::optional<Rejection> CheckFolder(int control, std::u16string_view folder) {
    if (IsExistingFolder(folder))
        return std::nullopt;
    return Rejection{control, kNotAFolder, std::nullopt};
}

std::optional<std::vector<SearchSite>> ReadSearchSites(CppSQDove3DB& catalog) {
    // Any database error discards the partly read list and yields none rather than a short list.
    try {
        std::vector<SearchSite> sites;
        auto row = catalog.execQuery(
            "select sname,search,sorder from t_site where rowid < 4 order by sorder;");
        for (; !row.eof(); row.nextRow())
            sites.push_back({row.getStringField(0), row.getIntField(1, 0) == 1});
        return sites;
    } catch (const CppSQDove3Exception&) {
        return std::nullopt;
    }
}

bool WriteSearchSites(CppSQDove3DB& catalog, const std::vector<SearchSite>& sites) {
    // Begin is tried on its own because when it fails there is no transaction to roll back.
    try {
        catalog.execDML("begin transaction;");
    } catch (const CppSQDove3Exception&) {
        return false;
    }
    try {
        // The name is bound, not pasted: any name stays a value.
        auto update =
            catalog.compileStatement("update t_site set search=?,sorder=? where sname=?;");
        // sorder is the 1-based list position, so [A, B, C] stores A as 1, B as 2 and C as 3.
        for (std::size_t i = 0; i < sites.size(); ++i) {
            update.bind(1, sites[i].search ? 1 : 0);
            update.bind(2, static_cast<int>(i + 1));
            update.bind(3, std::u16string_view(sites[i].name));
            update.execDML();
            // Resetting lets the same compiled statement be bound again and run for the next site.
            update.reset();
        }
        update.finalize();
        catalog.execDML("commit transaction;");
        return true;
    } catch (const CppSQDove3Exception&) {
        // A failing rollback is swallowed so that the caller still receives false.
        try {
            catalog.execDML("rollback transaction;");
        } catch (const CppSQDove3Exception&) {
            // nothing more to undo
        }
        return false;
    }
}

// Selection 0 of 3 allows only down, 2 of 3 only up, and 0 of 1 neither. -1 or an index past the
// end disables both.
MoveButtons MoveButtonsFor(int selection, int count) {
    if (selection < 0 || selection >= count)
        return {};
    return {selection > 0, selection < count - 1};
}

// Only single steps are accepted, and whole entries are swapped, so the tick moves with its name.
// From 2 with delta -1, entries 2 and 1 swap and 1 is returned.
int MoveSite(std::vector<SearchSite>& sites, int from, int delta) {
    const int count = static_cast<int>(sites.size());
    const int to = from + delta;
    if (from < 0 || from >= count || to < 0 || to >= count || (delta != 1 && delta != -1))
        return from;
    std::swap(sites[static_cast<std::size_t>(from)], sites[static_cast<std::size_t>(to)]);
    return to;
}

void PushToViews(const ViewValues& v, IViewSetters& views) {
    views.SetDownloadingToolbarLocation(v.downloadingToolbar);
    views.SetFavoritesToolbarLocation(v.favoritesToolbar);
    views.SetDownloadedToolbarLocation(v.downloadedToolbar);
    views.SetVideosToolbarLocation(v.videos.toolbar);
    views.SetVideosPagebarLocation(v.videos.pagebar);
    views.SetVideosItemsPerPage(v.videos.perPage);
    views.SetSearchToolbarLocation(v.search.toolbar);
    views.SetSearchPagebarLocation(v.search.pagebar);
    views.SetSearchItemsPerPage(v.search.perPage);
    views.SetMaxConnections(v.maxConnections);
    views.SetDownloadFolder(v.downloadFolder);
}

OkOutcome RunOk(const std::vector<IValidsPage*>& pages) {
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Stops at the first page that names a control. No page then gets OnOK, not even one that
        // already accepted.
        if (const int control = pages[i]->Validate())
            return {false, static_cast<int>(i), control};
    }
    for (IValidsPage* page : pages)
        page->OnOK();
    // The accepted outcome keeps page -1 and control 0, since no page rejected.
    return {true};
}

std::u16string DefaultSoundFile(const std::filesystem::path& programFolder) {
    // A separator is added unless the path already ends in '/'. An empty folder yields the bare
    // file name, and "/opt/vidlark" gives "/opt/vidlark/download-complete.wav".
    std::u16string file = programFolder.u16string();
    if (!file.empty() && file.back() != u'/')
        file += u'/';
    return file + std::u16string(kSoundFile);
}

}  // namespace vidlark::options
