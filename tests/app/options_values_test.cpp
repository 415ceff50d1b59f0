// What the options sheet stores and checks without a window: check-box and radio bindings,
// number ranges, folders, the agent, the search sites of a real site catalog, and the order in
// which OK asks the pages and calls the views' setters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/catalog_fixtures.h"
#include "app/options/option_values.h"
#include "platform/db/CppSQDove3.h"
#include "support/temp_dir.h"

namespace vidlark::test {
namespace {

using namespace vidlark::options;

// Any non-zero stored value ticks a plain box, and -1 counts as non-zero; inversion flips the
// tick; OK writes 1 or 0, so a stored 2 comes back as 1, and an inverted box with 5 stored shows
// unticked and is written as 1.
TEST(OptionBindings, CheckBoxesAndRadioPairsMapValuesBothWays) {
    struct Case {
        int stored;
        bool inverted;
        bool ticked;  // what the box shows
        int written;  // what OK writes back for that state
    };
    const Case cases[] = {
        {1, false, true, 1}, {0, false, false, 0}, {2, false, true, 1},  {0, true, true, 0},
        {1, true, false, 1}, {5, true, false, 1},  {-1, false, true, 1}, {-1, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << c.stored << " inverted " << c.inverted);
        EXPECT_EQ(IsTicked(c.stored, c.inverted), c.ticked);
        EXPECT_EQ(TickedValue(c.ticked, c.inverted), c.written);
    }
    // Radio pairs: the first button for any non-zero value; OK gives 1 or 0.
    EXPECT_TRUE(IsFirstRadio(1));
    EXPECT_TRUE(IsFirstRadio(7));
    EXPECT_FALSE(IsFirstRadio(0));
    EXPECT_EQ(RadioValue(true), 1);
    EXPECT_EQ(RadioValue(false), 0);
}

// What a box of `table` shows when nothing is stored, in the table's order.
struct DefaultCase {
    std::u16string_view section;
    std::u16string_view name;
    bool ticked;
    bool hidden;
};
// The expected list must match the table's length; the default tick is worked out with IsTicked
// from the entry's def and inverted fields.
template <std::size_t N>
void ExpectDefaults(const std::array<CheckSetting, N>& table,
                    const std::vector<DefaultCase>& expected) {
    ASSERT_EQ(expected.size(), N);
    for (std::size_t i = 0; i < N; ++i) {
        const CheckSetting& s = table[i];
        SCOPED_TRACE(std::string(s.label));
        EXPECT_EQ(s.section, expected[i].section);
        EXPECT_EQ(s.name, expected[i].name);
        EXPECT_EQ(IsTicked(s.def, s.inverted), expected[i].ticked);
        EXPECT_EQ(s.hidden, expected[i].hidden);
    }
}

TEST(OptionBindings, AFreshUserSeesTheDocumentedDefaults) {
    ExpectDefaults(kGeneralChecksAbove, {{u"Settings", u"Update", true, false},
                                         {u"Tip", u"StartUp", true, true},
                                         {u"Settings", u"Show Splash Window", true, false},
                                         {u"Settings", u"Cache", false, true}});
    // The single clear-cache entry is wrapped in an array so the same helper can check it.
    ExpectDefaults(std::array{kClearCacheCheck},
                   {{u"Settings", u"Clear Cache On Exit", false, false}});
    ExpectDefaults(kAppearanceChecks, {{u"Settings", u"Queue Notice", true, false},
                                       {u"Settings", u"Move Video Notice", true, false},
                                       {u"Settings", u"Favorites Notice", true, false},
                                       {u"Settings", u"Delete Favorites", true, false},
                                       {u"Settings", u"Quit Notice", true, false},
                                       {u"Settings", u"DC Notice", true, false},
                                       {u"Settings", u"Adult Notify", false, false}});
    // Ticking "Show confirmation dialog on exit" un-silences the question.
    EXPECT_EQ(kAppearanceChecks[4].control, 1018);
    // Entry 4 is inverted, so ticking it writes 0.
    EXPECT_EQ(TickedValue(true, kAppearanceChecks[4].inverted), 0);
}

// Spaces around the number and a leading plus are accepted; a minus, blanks, a space inside,
// trailing letters and overflow are rejected; both bounds are inclusive, 1 to 20 for connections
// and 10 to 50 per page.
TEST(OptionChecks, NumbersAreReadAsTheDataExchangeReadsThem) {
    struct Case {
        std::u16string_view text;
        Range range;
        std::optional<int> value;
    };
    const Case cases[] = {
        {u"1", kConnectionsRange, 1},
        {u"20", kConnectionsRange, 20},
        {u"0", kConnectionsRange, std::nullopt},
        {u"21", kConnectionsRange, std::nullopt},
        {u" 5 ", kConnectionsRange, 5},
        {u"+7", kConnectionsRange, 7},
        {u"-3", kConnectionsRange, std::nullopt},
        {u"", kConnectionsRange, std::nullopt},
        {u"   ", kConnectionsRange, std::nullopt},
        {u"1 2", kConnectionsRange, std::nullopt},
        {u"5x", kConnectionsRange, std::nullopt},
        {u"99999999999999999999", kConnectionsRange, std::nullopt},
        {u"10", kPerPageRange, 10},
        {u"50", kPerPageRange, 50},
        {u"9", kPerPageRange, std::nullopt},
        {u"51", kPerPageRange, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(NumberInRange(c.text, c.range), c.value);
        // A rejection names the control and gives a message with %1 and %2, together with the
        // range used to fill them in.
        const auto rejection = CheckNumber(1004, c.text, c.range);
        EXPECT_EQ(rejection.has_value(), !c.value.has_value());
        if (rejection) {
            EXPECT_EQ(rejection->control, 1004);
            EXPECT_EQ(rejection->message, u"Please enter an integer between %1 and %2.");
            ASSERT_TRUE(rejection->range);
            EXPECT_EQ(rejection->range->lo, c.range.lo);
            EXPECT_EQ(rejection->range->hi, c.range.hi);
        }
    }
}

// A trailing slash is accepted; a file, a missing path and an empty string are rejected, and a
// folder rejection carries no range.
TEST(OptionChecks, OnlyAnExistingFolderIsAccepted) {
    TempDir dir;
    std::filesystem::create_directories(dir / "videos");
    WriteFileBytes(dir / "file.txt", "x");
    struct Case {
        std::u16string folder;
        bool accepted;
    };
    const Case cases[] = {
        {(dir / "videos").u16string(), true},
        {(dir / "videos").u16string() + u"/", true},
        {(dir / "missing").u16string(), false},
        {(dir / "file.txt").u16string(), false},  // a file is no folder
        {u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder.begin(), c.folder.end()));
        const auto rejection = CheckFolder(1005, c.folder);
        EXPECT_EQ(!rejection, c.accepted);
        if (rejection) {
            EXPECT_EQ(rejection->control, 1005);
            EXPECT_EQ(rejection->message, u"Not a valid folder.");
            EXPECT_FALSE(rejection->range);
        }
    }
}

// Control characters such as CR, LF, tab, DEL and 0x01 are removed, which keeps a line break out
// of the stored agent; non-ASCII letters stay.
TEST(OptionChecks, AgentIsStoredWithoutControlCharacters) {
    EXPECT_EQ(StoredAgent(u"Vidlark"), u"Vidlark");
    EXPECT_EQ(StoredAgent(u"Agent\r\nX-Injected: 1"), u"AgentX-Injected: 1");
    EXPECT_EQ(StoredAgent(u"a\tb\x7f\x01"
                          u"c"),
              u"abc");
    EXPECT_EQ(StoredAgent(u"Brause \u00e9t\u00e9"), u"Brause \u00e9t\u00e9");
    EXPECT_EQ(DefaultSoundFile("/opt/vidlark/"), u"/opt/vidlark/download-complete.wav");
    // The sound file is joined to the folder with exactly one slash, whether or not the folder
    // already ends in one.
    EXPECT_EQ(DefaultSoundFile("/opt/vidlark"), u"/opt/vidlark/download-complete.wav");
}

// A site catalog with the three search sites and one row the meta search never takes.
class SearchSitesTest : public ::testing::Test {
protected:
    // The sorder values put the third shipped row first, the first second and the renamed second
    // third; the fourth row, a copy of the first, gets sorder 0.
    void SetUp() override {
        SiteCatalog c = ShippedCatalog(30);
        c.sites[1].sname = u"Bob's Tube";  // a quote in a name stays part of the value
        c.sites[1].search = 0;
        c.sites[2].search = 1;
        c.sites[0].sorder = 2;
        c.sites[1].sorder = 3;
        c.sites[2].sorder = 1;
        c.sites.push_back(c.sites[0]);
        c.sites[3].sname = u"Fourth";
        c.sites[3].sorder = 0;
        // The catalog is written to the file first, then the file is opened.
        WriteSiteCatalog(file, c);
        db.open(file);
    }

    // Gives every row with its stored values, including the row the search list leaves out.
    std::vector<SiteSearchRow> Rows() { return SiteSearchRows(db); }

    TempDir dir;
    // Declared after dir, from which it is built.
    std::filesystem::path file = dir / "Kestos.qzd";
    CppSQDove3DB db;
};

TEST_F(SearchSitesTest, ReadsTheFirstThreeRowsInSearchOrder) {
    // A NULL search flag must be read as not searched.
    db.execDML("update t_site set search=NULL where sname='YouTube';");
    const auto sites = ReadSearchSites(db);
    ASSERT_TRUE(sites);
    ASSERT_EQ(sites->size(), 3u);  // "Fourth" is row 4
    EXPECT_EQ((*sites)[0].name, u"Yahoo! Video");
    EXPECT_TRUE((*sites)[0].search);
    EXPECT_EQ((*sites)[1].name, u"YouTube");
    EXPECT_FALSE((*sites)[1].search);  // NULL counts as not searched
    EXPECT_EQ((*sites)[2].name, u"Bob's Tube");
    EXPECT_FALSE((*sites)[2].search);
}

TEST_F(SearchSitesTest, MovingTheThirdToTheTopStoresTheNewOrderAndTicks) {
    auto sites = *ReadSearchSites(db);
    // MoveSite returns the entry's new index: 2 moves to 1, 1 moves to 0, and 0 stays at 0.
    EXPECT_EQ(MoveSite(sites, 2, -1), 1);
    EXPECT_EQ(MoveSite(sites, 1, -1), 0);
    EXPECT_EQ(MoveSite(sites, 0, -1), 0);  // the first cannot go higher
    sites[0].search = true;                // tick "Bob's Tube"
    sites[2].search = false;               // untick YouTube
    ASSERT_TRUE(WriteSearchSites(db, sites));
    // The stored sorder is the list position plus one, the search flag follows the tick, and the
    // fourth row keeps its values.
    const std::vector<SiteSearchRow> expected = {{u"YouTube", 0, 3},
                                                 {u"Bob's Tube", 1, 1},
                                                 {u"Yahoo! Video", 1, 2},
                                                 {u"Fourth", 1, 0}};  // untouched
    EXPECT_EQ(Rows(), expected);
    // Read back, the list comes in the order it was stored.
    const auto again = *ReadSearchSites(db);
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[0].name, u"Bob's Tube");
    EXPECT_EQ(again[2].name, u"YouTube");
}

TEST_F(SearchSitesTest, AFailedWriteIsRolledBackWhole) {
    const auto before = Rows();
    // The second update fails: the first must not stay.
    db.execDML(
        "create trigger no_bob before update on t_site when old.sname='Bob''s Tube' "
        "begin select raise(abort, 'refused'); end;");
    // Every tick is flipped and the first two entries are swapped, so the write touches each row,
    // including the one the trigger refuses.
    auto sites = *ReadSearchSites(db);
    for (auto& s : sites)
        s.search = !s.search;
    std::swap(sites[0], sites[1]);
    EXPECT_FALSE(WriteSearchSites(db, sites));
    // Unchanged rows show that updates made before the refused one were undone.
    EXPECT_EQ(Rows(), before);
    // The connection is usable again: no transaction was left open.
    db.execDML("drop trigger no_bob;");
    // The same write succeeds once the trigger is gone.
    EXPECT_TRUE(WriteSearchSites(db, sites));
}

TEST(SearchSites, AMissingTableIsADatabaseError) {
    TempDir dir;
    CppSQDove3DB db;
    // The new empty file has no site table, so reading yields nothing and writing fails; a
    // database that was never opened fails the same way.
    db.open(dir / "empty.qzd", true);
    EXPECT_FALSE(ReadSearchSites(db));
    EXPECT_FALSE(WriteSearchSites(db, {{u"YouTube", true}}));
    CppSQDove3DB closed;
    EXPECT_FALSE(ReadSearchSites(closed));
}

TEST(SearchSites, MoveButtonsFollowTheSelection) {
    struct Case {
        int selection;
        int count;
        bool up;
        bool down;
    };
    // Up needs a selection above 0, and down needs one below count minus one; -1, a selection past
    // the end and a single entry enable neither.
    const Case cases[] = {{-1, 3, false, false}, {0, 3, false, true},  {1, 3, true, true},
                          {2, 3, true, false},   {0, 1, false, false}, {3, 3, false, false},
                          {-1, 0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selection << " of " << c.count);
        const MoveButtons b = MoveButtonsFor(c.selection, c.count);
        EXPECT_EQ(b.up, c.up);
        EXPECT_EQ(b.down, c.down);
    }
    std::vector<SearchSite> sites = {{u"a", true}, {u"b", false}};
    // An entry that cannot move keeps its index, and -1 stays -1.
    EXPECT_EQ(MoveSite(sites, 1, 1), 1);    // the last cannot go lower
    EXPECT_EQ(MoveSite(sites, -1, 1), -1);  // nothing selected
    EXPECT_EQ(MoveSite(sites, 0, 1), 1);
    EXPECT_EQ(sites[1].name, u"a");
    // The whole entry moves, its tick included.
    EXPECT_TRUE(sites[1].search);  // the tick goes with its entry
}

// Records every setter call as text.
class RecordingSetters : public IViewSetters {
public:
    // The calls in the order they were made, each a name and a value.
    std::vector<std::string> calls;
    void SetDownloadingToolbarLocation(int v) override { Add("downloading toolbar", v); }
    void SetFavoritesToolbarLocation(int v) override { Add("favorites toolbar", v); }
    void SetDownloadedToolbarLocation(int v) override { Add("downloaded toolbar", v); }
    void SetVideosToolbarLocation(int v) override { Add("videos toolbar", v); }
    void SetVideosPagebarLocation(int v) override { Add("videos pagebar", v); }
    void SetVideosItemsPerPage(int v) override { Add("videos per page", v); }
    void SetSearchToolbarLocation(int v) override { Add("search toolbar", v); }
    void SetSearchPagebarLocation(int v) override { Add("search pagebar", v); }
    void SetSearchItemsPerPage(int v) override { Add("search per page", v); }
    void SetMaxConnections(int v) override { Add("max connections", v); }
    // Each code unit is copied as a char, which keeps the ASCII paths used here intact.
    void SetDownloadFolder(const std::u16string& f) override {
        calls.push_back("download folder " + std::string(f.begin(), f.end()));
    }

private:
    void Add(const char* what, int v) { calls.push_back(what + (" " + std::to_string(v))); }
};

TEST(OptionsOk, ViewsGetTheirValuesInTheSheetsOrder) {
    ViewValues v;
    v.downloadingToolbar = 1;
    v.favoritesToolbar = 0;
    v.downloadedToolbar = 1;
    // Toolbar, pagebar and items per page, in the order the expected calls show.
    v.videos = {1, 0, 30};
    v.search = {0, 1, 40};
    v.maxConnections = 7;
    v.downloadFolder = u"/data/videos";
    RecordingSetters views;
    // The setters are called in the sheet's order: three toolbars, then the videos and search
    // views, then connections and the folder.
    PushToViews(v, views);
    const std::vector<std::string> expected = {"downloading toolbar 1",
                                               "favorites toolbar 0",
                                               "downloaded toolbar 1",
                                               "videos toolbar 1",
                                               "videos pagebar 0",
                                               "videos per page 30",
                                               "search toolbar 0",
                                               "search pagebar 1",
                                               "search per page 40",
                                               "max connections 7",
                                               "download folder /data/videos"};
    EXPECT_EQ(views.calls, expected);
}

// A page that answers Validate with a fixed control and logs what it was asked.
class LoggingPage : public IValidsPage {
public:
    // Every page appends to the same log, which must outlive the pages.
    LoggingPage(int index, int reject, std::string& log)
        : index_(index), reject_(reject), log_(log) {}
    // Returns 0 to accept, or a control ID to reject.
    int Validate() override {
        log_ += "V" + std::to_string(index_) + " ";
        return reject_;
    }
    void OnOK() override { log_ += "O" + std::to_string(index_) + " "; }

private:
    int index_;
    int reject_;
    std::string& log_;
};

// Pages are validated in order until the first rejection; OnOK runs on every page only when all
// accept, and acceptance reports page -1 and control 0; for example, {1005, 1004, 0} stops after
// V0 with page 0 and control 1005.
TEST(OptionsOk, PagesAreAskedInOrderAndTheFirstRejectionStopsOk) {
    struct Case {
        std::vector<int> rejects;  // per page: 0 accepts, else the control named
        std::string log;
        bool accepted;
        int page;
        int control;
    };
    const Case cases[] = {
        {{0, 0, 0}, "V0 V1 V2 O0 O1 O2 ", true, -1, 0},
        {{0, 1005, 0}, "V0 V1 ", false, 1, 1005},
        {{1005, 1004, 0}, "V0 ", false, 0, 1005},
        {{0, 0, 1004}, "V0 V1 V2 ", false, 2, 1004},
    };
    for (const Case& c : cases) {
        std::string log;
        // owned keeps the pages alive while RunOk gets raw pointers to them.
        std::vector<std::unique_ptr<LoggingPage>> owned;
        std::vector<IValidsPage*> pages;
        for (std::size_t i = 0; i < c.rejects.size(); ++i) {
            owned.push_back(std::make_unique<LoggingPage>(static_cast<int>(i), c.rejects[i], log));
            pages.push_back(owned.back().get());
        }
        const OkOutcome outcome = RunOk(pages);
        SCOPED_TRACE(c.log);
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(outcome.accepted, c.accepted);
        EXPECT_EQ(outcome.page, c.page);
        EXPECT_EQ(outcome.control, c.control);
    }
}

}  // namespace
}  // namespace vidlark::test
