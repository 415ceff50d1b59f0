// The Downloaded Videos view's logic on a real catalog, real thumbnail blobs and real files.
#include <gtest/gtest.h>

#include <ctime>

#include "browse/image_fixtures.h"
#include "browse/videos_fakes.h"
#include "common/utf.h"
#include "downloaded/downloaded_fixtures.h"

namespace vidlark::test::downloaded {
namespace {

using Settings = vidlark::test::videos::MemorySettings;

// Builds a thumbnail blob by encoding a 160x120 two-tone JPEG and passing it through
// ThumbImage::LoadFromDownload, so the bytes returned are what that loader keeps rather than the
// raw JPEG; a load result of zero or less fails the calling test through EXPECT_GT.
std::vector<std::uint8_t> CompactThumbnail() {
    const auto jpeg = Encode(MakeTwoTone(160, 120, 0xff0000, 0x0000ff).get(), FIF_JPEG);
    ThumbImage image;
    EXPECT_GT(image.LoadFromDownload(jpeg.data(), static_cast<std::int32_t>(jpeg.size())), 0);
    return {image.Data(), image.Data() + image.Length()};
}

// Reads an integer from the view's settings section; the default of -99 lets a test tell an
// unwritten key apart from any stored value such as 0 or 1.
std::int64_t SettingInt(const Settings& s, std::u16string_view name, int def = -99) {
    return s.GetInt(kSettingsSection, name, def);
}

// Fixture wiring a DownloadedLogic to a fake list, in-memory settings and fake player, desktop and
// prompts, over the catalog and thumbnail databases held by CatalogFiles; video files go under a
// temporary folder with separate videos and target subfolders.
class DownloadedTest : public ::testing::Test {
protected:
    // Player, desktop and prompts are attached after construction, so a test can later detach the
    // player with SetPlayer(nullptr).
    void SetUp() override {
        logic.SetPlayer(&player);
        logic.SetDesktop(&desktop);
        logic.SetPrompts(&prompts);
    }
    // Adds a catalog row for a file named under the videos folder and returns its row id; the
    // duration defaults to one minute.
    std::int64_t AddVideo(const std::u16string& name, std::u16string duration = u"00:01:00") {
        return AddVideoFile(files, videos, name, std::move(duration));
    }

    CatalogFiles files;
    TempDir temp;
    fs::path videos = temp / "videos";
    fs::path target = temp / "target";
    FakeList list;
    Settings settings;
    FakePlayer player;
    FakeDesktop desktop;
    FakePrompts prompts;
    // Declared last so that every member it takes by reference or pointer is already constructed
    // when it is.
    DownloadedLogic logic{list, settings, &files.db, files.thumbPath};
};

// ------------------------------------------------------------------------------------------
// Sorting

TEST(DownloadedRules, LoadQueryOrdersByTheColumnsTextKey) {
    // The select list fixes the column order that rows are filled from; only the order-by tail
    // differs from case to case.
    const std::u16string base =
        u"select iname,idescribe,author,thumb,download,duration,sname,url,rowid from t_item";
    // Columns -1, 0 and 7 produce no order-by clause, while columns 1 to 6 each map to one catalog
    // field; order 1 gives asc and 0 gives desc, and only duration (column 2) is compared without
    // COLLATE NOCASE.
    const struct {
        int column, order;
        std::u16string_view tail;
    } cases[] = {{-1, 1, u""},
                 {0, 1, u""},
                 {7, 1, u""},
                 {1, 1, u" order by iname COLLATE NOCASE asc"},
                 {2, 0, u" order by duration desc"},
                 {3, 1, u" order by download COLLATE NOCASE asc"},
                 {4, 0, u" order by sname COLLATE NOCASE desc"},
                 {5, 1, u" order by author COLLATE NOCASE asc"},
                 {6, 0, u" order by idescribe COLLATE NOCASE desc"}};
    // SCOPED_TRACE tags each failure with the column being checked.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(LoadQuery(c.column, c.order), base + std::u16string(c.tail));
    }
}

TEST(DownloadedRules, HeaderClickAscendsFirstThenToggles) {
    // Each case gives the clicked column, the current sort column and order, and the expected new
    // order or none. For example, clicking column 2 while 2 is ascending (1) gives 0, clicking
    // column 3 while 2 is sorted starts at 1, and clicking column 0 never yields a choice.
    const struct {
        int clicked, column, order;
        std::optional<int> newOrder;
    } cases[] = {{0, -1, 0, std::nullopt},
                 {0, 2, 1, std::nullopt},
                 {2, -1, 0, 1},
                 {2, 2, 1, 0},
                 {2, 2, 0, 1},
                 {3, 2, 1, 1},
                 {6, 6, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clicked << " on " << c.column << "/" << c.order);
        const auto choice = HeaderClickSort(c.clicked, c.column, c.order);
        // The presence of a choice is checked first so the dereference below only runs when one
        // exists.
        ASSERT_EQ(choice.has_value(), c.newOrder.has_value());
        if (choice) {
            EXPECT_EQ(choice->column, c.clicked);
            EXPECT_EQ(choice->order, *c.newOrder);
        }
    }
}

TEST_F(DownloadedTest, HeaderSortsByTextAscendingThenDescendingAndColumnZeroDoesNothing) {
    // Durations are compared as text, so "01:30" sorts before "10:00", which sorts before "9:00".
    AddVideo(u"b.flv", u"9:00");
    AddVideo(u"A.flv", u"10:00");
    AddVideo(u"c.flv", u"01:30");
    // Before any click the rows appear in catalog insertion order and no column carries a sort
    // mark.
    logic.Initialize();
    using V = std::vector<std::u16string>;
    EXPECT_EQ(list.Column(1), (V{u"b.flv", u"A.flv", u"c.flv"}));  // catalog order
    EXPECT_EQ(list.markColumn, -1);

    logic.OnHeaderClick(2);  // text comparison: "10:00" comes before "9:00"
    EXPECT_EQ(list.Column(2), (V{u"01:30", u"10:00", u"9:00"}));
    EXPECT_EQ(list.markColumn, 2);
    EXPECT_TRUE(list.markAscending);
    // A click that sorts stores both the column and the order in settings.
    EXPECT_EQ(SettingInt(settings, kSortColumnKey), 2);
    EXPECT_EQ(SettingInt(settings, kSortOrderKey), 1);

    logic.OnHeaderClick(2);
    EXPECT_EQ(list.Column(2), (V{u"9:00", u"10:00", u"01:30"}));
    EXPECT_FALSE(list.markAscending);
    EXPECT_EQ(SettingInt(settings, kSortOrderKey), 0);

    // Clicking column 0 must neither resort the rows nor write settings; the write counter proves
    // the second.
    const int writes = settings.writes;
    logic.OnHeaderClick(0);
    EXPECT_EQ(list.Column(2), (V{u"9:00", u"10:00", u"01:30"}));
    EXPECT_EQ(settings.writes, writes);

    logic.OnHeaderClick(1);  // names without regard to case
    EXPECT_EQ(list.Column(1), (V{u"A.flv", u"b.flv", u"c.flv"}));
    // Redrawing is switched back on after the list is refilled.
    EXPECT_TRUE(list.redrawOn);
}

TEST_F(DownloadedTest, StoredSortAndLocationAreReadAtStart) {
    CatalogRow r;
    // Site and title share each value, so the expected order can be read straight off the site
    // column.
    for (const char16_t* site : {u"Beta", u"alpha", u"Gamma"}) {
        r.site = site;
        r.title = site;
        files.Add(r);
    }
    // A stored sort of column 4 descending and toolbar location 1 are written before Initialize,
    // which must read them.
    settings.WriteInt(kSettingsSection, kSortColumnKey, 4);
    settings.WriteInt(kSettingsSection, kSortOrderKey, 0);
    settings.WriteInt(kSettingsSection, kToolbarLocationKey, 1);
    logic.Initialize();
    // Site values sorted descending without regard to case: Gamma, Beta, alpha.
    EXPECT_EQ(list.Column(4), (std::vector<std::u16string>{u"Gamma", u"Beta", u"alpha"}));
    EXPECT_EQ(list.markColumn, 4);
    EXPECT_FALSE(list.markAscending);
    EXPECT_EQ(logic.toolbarLocation(), 1);
    // SetToolbarLocation returns false when the value is unchanged, and true with the new value
    // stored when it changes.
    EXPECT_FALSE(logic.SetToolbarLocation(1));
    EXPECT_TRUE(logic.SetToolbarLocation(0));
    EXPECT_EQ(SettingInt(settings, kToolbarLocationKey), 0);
}

// Which thumbnail a row shows is its thumbnail row id; the list reads it when the row is drawn.
TEST_F(DownloadedTest, SortKeepsEachRowsThumbnailRow) {
    const std::int32_t good = files.AddThumbnail(CompactThumbnail());
    // Three bytes that do not form an image.
    const std::int32_t broken = files.AddThumbnail({1, 2, 3});
    CatalogRow r;
    r.title = u"b";
    r.thumb = good;
    files.Add(r);
    r.title = u"a";
    r.thumb = broken;
    files.Add(r);
    logic.Initialize();
    // Sorting by title ascending puts "a" first, so the row with the broken thumbnail moves to
    // index 0 and still carries its own thumbnail row id.
    logic.OnHeaderClick(1);
    ASSERT_EQ(list.RowCount(), 2);
    EXPECT_EQ(list.rows[0].thumbRowId, broken);
    EXPECT_EQ(list.rows[1].thumbRowId, good);
    // Nothing is read or decoded while the rows are listed.
    EXPECT_FALSE(list.rows[0].thumbnail);
    EXPECT_FALSE(list.rows[1].thumbnail);
}

// ------------------------------------------------------------------------------------------
// Loading and adding

TEST_F(DownloadedTest, RowsCarryTheCatalogTextsIdsAndThumbnails) {
    const std::int32_t thumb = files.AddThumbnail(CompactThumbnail());
    const std::int32_t broken = files.AddThumbnail({1, 2, 3});
    // A title mixing quotes, a path and SQL text must come back unchanged and leave the catalog as
    // it was.
    const std::u16string hostile = u"It's \"../../etc/passwd\" / a'; drop table t_item; --";
    CatalogRow r;
    r.title = hostile;
    r.url = u"http://127.0.0.1/watch?v=1&x='2'";
    r.thumb = thumb;
    r.path = videos / "a.flv";
    const std::int64_t first = files.Add(r);
    r.thumb = broken;
    r.title = u"second";
    files.Add(r);
    // A thumbnail row id with no row behind it is still shown as the row's id.
    r.thumb = 999;  // no such thumbnail
    files.Add(r);
    files.db.execDML("insert into t_item (iname) values (NULL)");  // every other field NULL

    logic.Initialize();
    // Four rows, including the one whose fields are all NULL.
    ASSERT_EQ(list.RowCount(), 4);
    const FakeList::Row& row = list.rows[0];
    EXPECT_EQ(row.cells.at(1), hostile);
    EXPECT_EQ(row.link, u"http://127.0.0.1/watch?v=1&x='2'");
    EXPECT_EQ(row.cells.at(2), r.duration);
    EXPECT_EQ(row.cells.at(3), r.download);
    EXPECT_EQ(row.cells.at(4), r.site);
    EXPECT_EQ(row.cells.at(5), r.author);
    EXPECT_EQ(row.cells.at(6), r.describe);
    EXPECT_EQ(row.rowId, first);
    EXPECT_EQ(row.thumbRowId, thumb);
    EXPECT_EQ(list.rows[1].thumbRowId, broken);
    EXPECT_EQ(list.rows[2].thumbRowId, 999);
    // A NULL title reads back as an empty string and a NULL thumb as 0.
    EXPECT_EQ(list.rows[3].cells.at(1), u"");
    EXPECT_EQ(list.rows[3].thumbRowId, 0);
    EXPECT_EQ(files.Count(), 4);  // the quote in the title changed nothing
}

// Without the thumbnail database file, Initialize lists no rows and shows no message.
TEST_F(DownloadedTest, MissingThumbnailDatabaseEndsLoadingSilently) {
    AddVideo(u"a.flv");
    fs::remove(files.thumbPath);
    logic.Initialize();
    EXPECT_EQ(list.RowCount(), 0);
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(DownloadedTest, AddedItemGoesToTheEndWithTheLocalTime) {
    AddVideo(u"b.flv", u"2");
    AddVideo(u"a.flv", u"1");
    logic.Initialize();
    // The list is sorted by title before the add, yet the new item lands at the end although "0
    // first by name" would sort first.
    logic.OnHeaderClick(1);
    const std::int32_t thumb = files.AddThumbnail(CompactThumbnail());
    const std::time_t before = std::time(nullptr);
    // Fields in order are title, link, site, author, description, thumbnail row id, duration and
    // row id 42; AddItem returns 1 here.
    EXPECT_EQ(logic.AddItem({u"0 first by name", u"http://127.0.0.1/w/9", u"Site", u"Me", u"About",
                             thumb, u"00:00:09", 42}),
              1);
    // before and after bracket the time at which AddItem stamped the download cell.
    const std::time_t after = std::time(nullptr);
    ASSERT_EQ(list.RowCount(), 3);
    const FakeList::Row& row = list.rows[2];
    EXPECT_EQ(row.cells.at(1), u"0 first by name");
    EXPECT_EQ(row.link, u"http://127.0.0.1/w/9");
    EXPECT_EQ(row.cells.at(2), u"00:00:09");
    EXPECT_EQ(row.cells.at(4), u"Site");
    EXPECT_EQ(row.cells.at(5), u"Me");
    EXPECT_EQ(row.cells.at(6), u"About");
    EXPECT_EQ(row.rowId, 42);
    // Unlike rows loaded at start, an added row has its thumbnail loaded at once.
    EXPECT_TRUE(row.thumbnail);
    // Only the new row, index 2, is redrawn.
    EXPECT_EQ(list.redrawn, std::vector<int>{2});

    // The download cell must read "YYYY-MM-DD HH:MM:SS", 19 characters; parsed and turned back
    // with mktime, it falls between before and after only if it was written in local time.
    std::tm shown{};
    const std::string text = Utf16ToUtf8(row.cells.at(3));
    ASSERT_EQ(text.size(), 19u) << text;
    ASSERT_NE(strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &shown), nullptr) << text;
    // tm_isdst of -1 lets mktime work out daylight saving itself.
    shown.tm_isdst = -1;
    const std::time_t at = std::mktime(&shown);  // read back as local time
    EXPECT_GE(at, before);
    EXPECT_LE(at, after);
}

// ------------------------------------------------------------------------------------------
// Playing

TEST_F(DownloadedTest, FlvPlaysEmbeddedOtherFilesGoToTheDesktopThenTheFolder) {
    // "clip.FLV" goes to the embedded player, so the extension test ignores case.
    const std::int64_t flv = AddVideo(u"clip.FLV");
    AddVideo(u"clip.mp4");
    logic.Initialize();
    logic.PlayItem(0);
    // The embedded player takes the file, and the desktop gets nothing.
    EXPECT_EQ(player.played, std::vector<std::u16string>{(videos / "clip.FLV").u16string()});
    EXPECT_TRUE(desktop.files.empty());

    logic.PlayItem(1);
    EXPECT_EQ(desktop.files, std::vector<std::u16string>{(videos / "clip.mp4").u16string()});
    EXPECT_TRUE(desktop.folders.empty());

    desktop.opens = false;  // nothing registered: the folder opens
    logic.PlayItem(1);
    EXPECT_EQ(desktop.folders, std::vector<std::u16string>{videos.u16string()});

    logic.SetPlayer(nullptr);  // no player pane yet: the FLV file goes the desktop's way
    desktop.opens = true;
    logic.PlayItem(0);
    EXPECT_EQ(desktop.files.back(), (videos / "clip.FLV").u16string());
    EXPECT_EQ(player.played.size(), 1u);

    // Out-of-range indexes and a row deleted from the catalog do nothing and show no message; the
    // desktop count stays at 3 from the earlier plays.
    logic.PlayItem(-1);
    logic.PlayItem(7);
    files.db.execDML("delete from t_item where rowid=" + std::to_string(flv));
    logic.PlayItem(0);  // row gone from the catalog
    EXPECT_EQ(desktop.files.size(), 3u);
    EXPECT_TRUE(prompts.messages.empty());

    // A failing query, here on a dropped table, surfaces the database error text as one message.
    files.db.execDML("drop table t_item");
    logic.PlayItem(1);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages[0].find(u"no such table"), std::u16string::npos);
}

TEST_F(DownloadedTest, EveryCommandWithoutSelectionSaysSoAndDoesNothing) {
    AddVideo(u"a.flv");
    logic.Initialize();
    prompts.folder = target.u16string();
    // Each command is called through a member pointer with no row selected.
    for (auto command :
         {&DownloadedLogic::PlaySelected, &DownloadedLogic::OnCopyTo, &DownloadedLogic::OnMoveTo,
          &DownloadedLogic::OnDelete, &DownloadedLogic::OnOpenFolder})
        (logic.*command)();
    // One message per command, five in all; no picker, delete prompt, playback or folder open
    // follows, and the row remains.
    EXPECT_EQ(prompts.messages, std::vector<std::u16string>(5, u"No video selected."));
    EXPECT_TRUE(prompts.folderStarts.empty());
    EXPECT_TRUE(prompts.deletes.empty());
    EXPECT_TRUE(player.played.empty());
    EXPECT_TRUE(desktop.folders.empty());
    EXPECT_EQ(list.RowCount(), 1);
}

TEST_F(DownloadedTest, OpenFolderOpensTheFolderOfTheFirstSelectedFile) {
    AddVideo(u"a.flv");
    // The second file sits in a subfolder and only its row is selected, so the folder opened is
    // videos/sub.
    AddVideo(u"sub/b.flv");
    logic.Initialize();
    list.rows[1].selected = true;
    logic.OnOpenFolder();
    EXPECT_EQ(desktop.folders, std::vector<std::u16string>{(videos / "sub").u16string()});
}

// ------------------------------------------------------------------------------------------
// Copying and moving

class CopyTest : public DownloadedTest {
protected:
    // Three selected rows whose targets already exist holding "old", with the folder picker
    // answering the target folder.
    void ThreeRowsWhoseTargetsExist() {
        for (const char16_t* name : {u"one.flv", u"two.flv", u"three.flv"}) {
            AddVideo(name);
            WriteBytes(target / fs::path(name), "old");
        }
        logic.Initialize();
        list.SelectAll();
        prompts.folder = target.u16string();
    }
    // Counts target files holding the copied source content "video of <name>"; a file still
    // holding "old" does not count.
    int CopiedCount() {
        int n = 0;
        for (const char* name : {"one.flv", "two.flv", "three.flv"})
            n += ReadBytes(target / name) == std::string("video of ") + name;
        return n;
    }
};

TEST_F(CopyTest, AcceptForAllAsksOnceOtherwiseEveryTime) {
    ThreeRowsWhoseTargetsExist();
    // The answer pair is (yes, box ticked): one question for the first file, then all three are
    // overwritten.
    prompts.overwriteAnswer = {true, true};
    logic.OnCopyTo();
    ASSERT_EQ(prompts.overwrites.size(), 1u);
    EXPECT_EQ(prompts.overwrites[0].text, u"Video file " + (target / "one.flv").u16string() +
                                              u" already exists, overwrite it?");
    EXPECT_EQ(prompts.overwrites[0].checkText, u"Accept for all.");
    EXPECT_EQ(CopiedCount(), 3);
    EXPECT_EQ(prompts.information.back(),
              u"Copy 3 video(s) to " + target.u16string() + u" successed.");
    // The chosen folder is stored and offered as the picker's start on the next copy.
    EXPECT_EQ(settings.GetString(kSettingsSection, kCopyToFolderKey, u""), target.u16string());

    prompts.overwrites.clear();
    // Yes without the box ticked asks again for each of the three files.
    prompts.overwriteAnswer = {true, false};
    logic.OnCopyTo();
    EXPECT_EQ(prompts.overwrites.size(), 3u);
    EXPECT_EQ(prompts.folderStarts.back(), target.u16string());

    prompts.overwrites.clear();
    prompts.overwriteAnswer = {false, true};  // No with the box ticked still asks each time
    logic.OnCopyTo();
    EXPECT_EQ(prompts.overwrites.size(), 3u);
    // Declining every overwrite reports 0 copied, and a copy leaves the catalog rows and source
    // files in place.
    EXPECT_EQ(prompts.information.back(),
              u"Copy 0 video(s) to " + target.u16string() + u" successed.");
    EXPECT_EQ(files.Count(), 3);
    for (const char16_t* name : {u"one.flv", u"two.flv", u"three.flv"})
        EXPECT_TRUE(fs::exists(videos / fs::path(name)));
}

TEST_F(CopyTest, OneRowOffersNoCheckBoxAndNoAnswerKeepsTheTarget) {
    ThreeRowsWhoseTargetsExist();
    // With one row selected the overwrite prompt offers no check box, and answering no leaves the
    // target's "old" content.
    list.rows[0].selected = list.rows[2].selected = false;
    prompts.overwriteAnswer = {false, false};
    logic.OnCopyTo();
    ASSERT_EQ(prompts.overwrites.size(), 1u);
    EXPECT_EQ(prompts.overwrites[0].checkText, u"");
    EXPECT_EQ(ReadBytes(target / "two.flv"), "old");
}

TEST_F(CopyTest, CancelledPickerDoesNothingAndMissingSourcesAreNotCounted) {
    ThreeRowsWhoseTargetsExist();
    // An empty picker answer acts as a cancel: no report and no stored folder.
    prompts.folder.reset();
    logic.OnCopyTo();
    EXPECT_TRUE(prompts.information.empty());
    EXPECT_EQ(settings.GetString(kSettingsSection, kCopyToFolderKey, u"none"), u"none");

    prompts.folder = (temp / "empty").u16string();
    fs::create_directories(temp / "empty");
    // A missing source is skipped without counting, so 2 of the 3 are reported.
    fs::remove(videos / "two.flv");
    logic.OnCopyTo();
    EXPECT_TRUE(prompts.overwrites.empty());
    EXPECT_EQ(prompts.information.back(),
              u"Copy 2 video(s) to " + (temp / "empty").u16string() + u" successed.");
}

TEST_F(CopyTest, MovingThePlayingFileSwitchesThePlayerBeforeTheOldFileGoes) {
    const std::int64_t a = AddVideo(u"a.flv");
    const std::int64_t b = AddVideo(u"b.mp4");
    logic.Initialize();
    list.SelectAll();
    prompts.folder = target.u16string();
    fs::create_directories(target);
    // The player reports a.flv as the file now playing.
    player.path = (videos / "a.flv").u16string();
    bool oldFileThere = false, newFileThere = false;
    // The callback records, at the moment the player is switched, that both copies exist, proving
    // the new file plays before the old one is removed.
    player.onPlay = [&](const std::u16string&) {
        oldFileThere = fs::exists(videos / "a.flv");
        newFileThere = fs::exists(target / "a.flv");
    };
    // The move asks whether to keep links; the default yes rewrites each row's path to the target
    // and stores 1 as the keep-links answer.
    logic.OnMoveTo();
    EXPECT_EQ(prompts.keepLinkQuestions,
              std::vector<std::u16string>{u"Do you want to keep link(s) in Vidlark database?"});
    EXPECT_EQ(player.played, std::vector<std::u16string>{(target / "a.flv").u16string()});
    EXPECT_TRUE(oldFileThere);
    EXPECT_TRUE(newFileThere);
    EXPECT_FALSE(fs::exists(videos / "a.flv"));
    EXPECT_FALSE(fs::exists(videos / "b.mp4"));
    EXPECT_EQ(files.PathOf(a), (target / "a.flv").u16string());
    EXPECT_EQ(files.PathOf(b), (target / "b.mp4").u16string());
    EXPECT_EQ(list.RowCount(), 2);
    EXPECT_EQ(SettingInt(settings, kKeepLinksKey), 1);
    EXPECT_EQ(prompts.information.back(),
              u"Move 2 video(s) to " + target.u16string() + u" successed.");
}

TEST_F(CopyTest, MoveWithoutLinksRemovesRowsAndASilencedNoticeUsesTheStoredAnswer) {
    AddVideo(u"a.flv");
    AddVideo(u"b.flv");
    AddVideo(u"c.flv");
    logic.Initialize();
    list.rows[0].selected = list.rows[2].selected = true;
    prompts.folder = target.u16string();
    fs::create_directories(target);
    // Answering no deletes the moved rows from catalog and list, leaving only b, and stores 0.
    prompts.keepLinks = false;
    logic.OnMoveTo();
    EXPECT_EQ(files.Count(), 1);
    ASSERT_EQ(list.RowCount(), 1);
    EXPECT_EQ(list.rows[0].cells.at(1), u"b.flv");
    EXPECT_TRUE(fs::exists(target / "a.flv"));
    EXPECT_TRUE(fs::exists(target / "c.flv"));
    EXPECT_EQ(SettingInt(settings, kKeepLinksKey), 0);

    // Silenced: no question; the stored "Keep Links" (now 1) keeps the row.
    settings.WriteInt(kSettingsSection, kMoveNoticeKey, 1);
    settings.WriteInt(kSettingsSection, kKeepLinksKey, 1);
    prompts.keepLinkQuestions.clear();
    list.rows[0].selected = true;
    logic.OnMoveTo();
    EXPECT_TRUE(prompts.keepLinkQuestions.empty());
    EXPECT_EQ(files.Count(), 1);
    // The remaining row stays, with its path now in the target folder.
    EXPECT_EQ(files.PathOf(list.rows[0].rowId), (target / "b.flv").u16string());
}

TEST_F(CopyTest, MovingIntoTheSameFolderLeavesTheFileAndTheRow) {
    const std::int64_t a = AddVideo(u"a.flv");
    logic.Initialize();
    list.SelectAll();
    // The target is the source's own folder; even after agreeing to overwrite, the file keeps its
    // content and path and the count is 0.
    prompts.folder = videos.u16string();
    prompts.overwriteAnswer = {true, false};
    logic.OnMoveTo();
    EXPECT_EQ(ReadBytes(videos / "a.flv"), "video of a.flv");
    EXPECT_EQ(files.PathOf(a), (videos / "a.flv").u16string());
    EXPECT_EQ(prompts.information.back(),
              u"Move 0 video(s) to " + videos.u16string() + u" successed.");
}

// TargetInFolder keeps only the source's last path component, so "/v/x/../../b.flv" becomes
// chosen/b.flv; a source ending in "..", "." or a separator, or an empty one, has no usable name
// and is refused.
TEST(DownloadedRules, TargetsStayInTheChosenFolder) {
    const fs::path folder = "/t/chosen";
    const struct {
        const char* source;
        const char* target;  // nullptr: refused
    } cases[] = {{"/v/a.flv", "/t/chosen/a.flv"},
                 {"/v/x/../../b.flv", "/t/chosen/b.flv"},
                 {"/v/..", nullptr},
                 {"/v/.", nullptr},
                 {"/v/dir/", nullptr},
                 {"", nullptr},
                 {"name only.flv", "/t/chosen/name only.flv"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const auto t = TargetInFolder(folder, c.source);
        ASSERT_EQ(t.has_value(), c.target != nullptr);
        if (t) {
            EXPECT_EQ(*t, fs::path(c.target));
        }
    }
    // An empty folder is refused as well.
    EXPECT_FALSE(TargetInFolder("", "/v/a.flv"));
}

TEST_F(CopyTest, ExistingLinkAtTheTargetIsReplacedNotWrittenThrough) {
    AddVideo(u"a.flv");
    logic.Initialize();
    list.SelectAll();
    fs::create_directories(target);
    WriteBytes(temp / "outside.txt", "keep me");
    // The target name is a symbolic link to a file outside the chosen folder.
    fs::create_symlink(temp / "outside.txt", target / "a.flv");
    prompts.folder = target.u16string();
    logic.OnCopyTo();
    ASSERT_EQ(prompts.overwrites.size(), 1u);
    // After the overwrite, the linked file keeps its content and the link is replaced by a regular
    // file holding the copy.
    EXPECT_EQ(ReadBytes(temp / "outside.txt"), "keep me");
    EXPECT_FALSE(fs::is_symlink(target / "a.flv"));
    EXPECT_EQ(ReadBytes(target / "a.flv"), "video of a.flv");
    // Only the copied file remains in the target folder.
    for (const auto& entry : fs::directory_iterator(target)) {
        EXPECT_EQ(entry.path().filename(), "a.flv") << "no temporary file stays";
    }
}

TEST(DownloadedRules, CountAndTextFillTheirOwnMarkersOnce) {
    // The count fills the first %ld and the text fills the first %s, each once; markers inside the
    // inserted text stay as they are.
    EXPECT_EQ(FillCountAndText(u"Copy %ld video(s) to %s successed.", 3, u"/a/%ld %s"),
              u"Copy 3 video(s) to /a/%ld %s successed.");
    // Here "%s" takes "x", "%d" takes 7 and "%%" becomes "%", while the second "%d" is left
    // unfilled.
    EXPECT_EQ(FillCountAndText(u"%s: %d%% (%d)", 7, u"x"), u"x: 7% (%d)");
}

// ------------------------------------------------------------------------------------------
// Deleting

TEST_F(DownloadedTest, DeleteKeepingFilesRemovesOnlyTheRows) {
    AddVideo(u"a.flv");
    AddVideo(u"b.flv");
    AddVideo(u"c.flv");
    // A stored keep-file value of 1 makes the delete prompt's box start ticked.
    settings.WriteInt(kSettingsSection, kKeepFileKey, 1);
    logic.Initialize();
    list.rows[0].selected = list.rows[2].selected = true;
    // Yes with the box ticked removes only the rows for a and c, and all three files remain.
    prompts.deleteAnswer = {true, true};
    logic.OnDelete();
    ASSERT_EQ(prompts.deletes.size(), 1u);
    EXPECT_EQ(prompts.deletes[0].text, u"Do you really want delete selected video(s)?");
    EXPECT_EQ(prompts.deletes[0].checkText, u"Only delete from database, keep the video file.");
    EXPECT_TRUE(prompts.deletes[0].initialCheck);
    EXPECT_EQ(files.Count(), 1);
    ASSERT_EQ(list.RowCount(), 1);
    EXPECT_EQ(list.rows[0].cells.at(1), u"b.flv");
    for (const char* name : {"a.flv", "b.flv", "c.flv"})
        EXPECT_TRUE(fs::exists(videos / name)) << name;
    EXPECT_TRUE(list.redrawOn);

    // Answering no deletes nothing.
    prompts.deleteAnswer = {false, false};
    list.SelectAll();
    logic.OnDelete();
    EXPECT_EQ(files.Count(), 1);
}

TEST_F(DownloadedTest, DeleteWithFilesKeepsTheRowWhoseFileCannotGo) {
    AddVideo(u"a.flv");
    CatalogRow stuck;  // a path that names a folder with a file in it
    stuck.title = u"stuck";
    stuck.path = videos / "stuck.flv";
    // A file inside the folder keeps that path from being removed as a file.
    WriteBytes(videos / "stuck.flv" / "inside", "x");
    const std::int64_t stuckId = files.Add(stuck);
    AddVideo(u"gone.flv");
    fs::remove(videos / "gone.flv");  // already missing: counts as deleted
    AddVideo(u"playing.flv");
    logic.Initialize();
    list.SelectAll();
    // The file being played is deleted as well; the player goes idle once, while the file still
    // exists.
    player.path = (videos / "playing.flv").u16string();
    bool fileThereAtIdle = false;
    player.onIdle = [&] { fileThereAtIdle = fs::exists(videos / "playing.flv"); };
    logic.OnDelete();
    EXPECT_EQ(player.idle, 1);
    EXPECT_TRUE(fileThereAtIdle);
    EXPECT_FALSE(fs::exists(videos / "a.flv"));
    EXPECT_FALSE(fs::exists(videos / "playing.flv"));
    // Rows whose files are gone or were already missing are removed; the stuck row stays and
    // remains selected.
    EXPECT_TRUE(fs::exists(videos / "stuck.flv" / "inside"));
    EXPECT_EQ(files.Count(), 1);
    ASSERT_EQ(list.RowCount(), 1);
    EXPECT_EQ(list.rows[0].rowId, stuckId);
    EXPECT_TRUE(list.rows[0].selected);
}

}  // namespace
}  // namespace vidlark::test::downloaded
