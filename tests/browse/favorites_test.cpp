// The "My Favorites" view over real catalog files: adding with the duplicate test, deleting,
// thumbnails announced by the completion side, and the hand-off to the player and the queue.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>

#include <thread>

#include "browse/favorites/FavoritesView.h"
#include "browse/image_fixtures.h"
#include "browse/videos/NotifySlider.h"
#include "browse/videos/ToolBarNoCmdBar.h"
#include "browse/videos_fakes.h"
#include "browse/widget_app.h"
#include "platform/db/CppSQDove3.h"
#include "platform/msg/WindowMessage.h"
#include "support/temp_dir.h"

namespace vidlark::test {
namespace {

using namespace vidlark::favorites;
using videos::FakeSites;
using videos::MemorySettings;
using videos::VideoHandOff;

// The one site key used throughout: the fake site table holds it, every `Video` hand-off carries
// it, and rows inserted directly with sid 7 match it. The unknown-site test depends on no entry
// existing for sid 99.
constexpr std::uint32_t kSite = 7;

// Records every prompt the view raises so tests can check its text and count. `Ask` logs the
// question and returns `answerYes`, which lets each deletion case decide whether the confirmation
// is accepted.
struct Prompts final : IFavoritesPrompts {
    void MessageBox(std::u16string_view text) override { messages.emplace_back(text); }
    void Notice(std::u16string_view name, std::u16string_view text) override {
        // Notices are stored as "name: text". A notice named "Queue Notice" with text "1 …" is
        // therefore checked as the single string "Queue Notice: 1 …".
        notices.emplace_back(std::u16string(name) + u": " + std::u16string(text));
    }
    bool Ask(std::u16string_view name, std::u16string_view) override {
        asked.emplace_back(name);
        return answerYes;
    }
    void Inform(std::u16string_view text) override { informed.emplace_back(text); }
    // The four logs are kept apart so a test can tell warnings (`messages`) from confirmations
    // (`asked`) and plain information (`informed`). For example, the deletion count must land in
    // `informed`, never in `messages`.
    std::vector<std::u16string> messages, notices, asked, informed;
    bool answerYes = true;
};

// Keeps each hand-off in call order, so a test can read back which row was played and what fields
// reached the player.
struct Player final : videos::IVideoPlayer {
    void Play(const VideoHandOff& v) override { played.push_back(v); }
    std::vector<VideoHandOff> played;
};

struct Queue final : videos::IDownloadQueue {
    int AddToQueue(const VideoHandOff& v) override {
        queued.push_back(v);
        // Only the very first video ever offered is accepted; every later one returns 0. Selecting
        // two rows therefore gives one accepted, and triggering again adds two more refused
        // entries, for 4 queued in all.
        return queued.size() == 1 ? 1 : 0;  // the second is refused
    }
    std::vector<VideoHandOff> queued;
};

VideoHandOff Video(std::u16string title, std::u16string page) {
    VideoHandOff v;
    v.title = std::move(title);
    v.pageUrl = std::move(page);
    v.playerUrl = u"http://127.0.0.1/player/" + v.title;
    v.siteKey = kSite;
    v.siteName = u"Fixture Site";
    v.author = u"author of " + v.title;
    v.description = u"about " + v.title;
    v.durationText = u"00:01:05";
    v.thumbnailUrl = u"http://127.0.0.1/thumb/" + v.title;
    return v;
}

class FavoritesViewTest : public ::testing::Test {
protected:
    // Both database files and their tables must exist before `MakeView`, because each view is
    // built over them. The site registered under `kSite` supplies the script pointer and the
    // `flvFirst`/`relate` flags that the play test expects to see in the hand-off.
    void SetUp() override {
        WidgetApp();
        CppSQDove3DB create;
        create.open(thumbPath, true);
        // The thumbnail table declares no id column; the implicit rowid is what views and the
        // catalog's `thumb` column refer to.
        create.execDML("create table t_thumbnail (url text, thumbnail blob)");
        catalog.open(dir / "Favorites.qzd", true);
        catalog.execDML(
            "create table t_item (iname text, fid int, idescribe text, author text, thumb int, "
            "duration text, sid int, url text, vurl text, sname text, turl text)");
        site.name = u"Fixture Site";
        site.script = &script;
        site.flvFirst = 1;
        site.relate = 1;
        sites.sites[kSite] = site;
    }

    // Every view gets the same recording prompts, player and queue. A new view loads its list from
    // the catalog, which the thumbnail test relies on when it builds a second view over the same
    // files.
    std::unique_ptr<CFavoritesView> MakeView() {
        auto view = std::make_unique<CFavoritesView>(settings, sites, catalog, thumbPath);
        view->SetPrompts(&prompts);
        view->SetPlayer(&player);
        view->SetDownloadQueue(&queue);
        return view;
    }

    int Count(CppSQDove3DB& db, const char* sql) { return db.execScalar(std::string_view(sql)); }
    // Opens a separate connection on each call, so the count reflects what the view has written to
    // the thumbnail file.
    int ThumbRows() {
        CppSQDove3DB thumbs;
        thumbs.open(thumbPath);
        return Count(thumbs, "select count(*) from t_thumbnail");
    }
    // What the completion side stores for a fetched picture.
    void FillThumbnail(std::int64_t rowId) {
        // Encodes a 160x120 picture as JPEG and loads it into a `ThumbImage` with target size 240
        // and quality 75. The stored bytes are what a later view reads back, which is why its
        // `targetSize` is expected to be 240.
        const auto jpeg = Encode(MakePicture(160, 120).get(), FIF_JPEG);
        ThumbImage image;
        image.targetSize = 240;
        image.quality = 75;
        // A result of 0 or less means the load failed. `ASSERT` inside a void helper returns only
        // from the helper, not from the calling test.
        ASSERT_GT(image.LoadFromDownload(jpeg.data(), static_cast<std::int32_t>(jpeg.size())), 0);
        CppSQDove3DB thumbs;
        thumbs.open(thumbPath);
        auto st = thumbs.compileStatement("update t_thumbnail set thumbnail=? where rowid=?");
        st.bind(1, image.Data(), image.Length());
        st.bind(2, rowId);
        st.execDML();
    }
    // `UpdateCommands` runs after the selection changes, so the later `isEnabled` checks on Play,
    // Delete and Download read state computed from that selection.
    void Select(CFavoritesView& view, std::initializer_list<int> rows) {
        for (int row : rows)
            view.list().SetSelected(row, true);
        view.UpdateCommands();
    }

    // `dir` must be declared before `thumbPath`: members are initialised in declaration order, and
    // `thumbPath` is built from `dir`.
    TempDir dir;
    std::filesystem::path thumbPath = dir / "FavoritesThumb.qzd";
    CppSQDove3DB catalog;
    MemorySettings settings;
    FakeSites sites;
    videos::SiteFacts site;
    // Tests compare only this vector's address. `v.script == &script` shows the hand-off carries
    // the site's own pointer.
    std::vector<char> script{'c', 'u', 'r', 'r', 'e', 'n', 't'};
    Prompts prompts;
    Player player;
    Queue queue;
};

// Addresses and titles are data: quotes and SQL-looking text are stored and found unchanged.
TEST_F(FavoritesViewTest, AddingTheSameAddressTwiceStoresItOnceAndSaysSo) {
    // Quotes and SQL fragments in addresses must be stored as plain text. If any were spliced into
    // SQL, an insert or the later `url=?` lookup would fail or touch other rows.
    const std::u16string pages[] = {
        u"http://127.0.0.1/watch?v=1",
        u"http://127.0.0.1/watch?v=it's",
        u"http://127.0.0.1/x' or '1'='1",
        u"http://127.0.0.1/a'); drop table t_item; --",
    };
    auto view = MakeView();
    int row = 0;
    for (const auto& page : pages) {
        SCOPED_TRACE(std::string(page.begin(), page.end()));
        // Each title gets a letter from `row`, giving "…A" through "…D", so the four titles stay
        // distinct while all containing both quote kinds.
        VideoHandOff v = Video(u"Bob's \"clip\" " + std::u16string(1, u'A' + row), page);
        v.durationText = u"1'05";
        ASSERT_EQ(view->logic().AddFavorite(v), 1);
        EXPECT_TRUE(prompts.messages.empty());
        ASSERT_EQ(view->list().GetItemCount(), row + 1);

        // The address is bound as a parameter, so this lookup does not itself depend on how quotes
        // are handled.
        auto find = catalog.compileStatement(
            "select rowid,iname,url,duration,sid,thumb,fid,vurl,sname,turl from t_item where "
            "url=?");
        find.bind(1, page);
        auto q = find.execQuery();
        ASSERT_FALSE(q.eof());
        EXPECT_EQ(q.getStringField(1), v.title);
        EXPECT_EQ(q.getStringField(3), u"1'05");
        EXPECT_EQ(q.getIntField(4), static_cast<int>(kSite));
        // Every favorite added through the view is stored with `fid` 1.
        EXPECT_EQ(q.getIntField(6), 1);
        EXPECT_EQ(q.getStringField(9), v.thumbnailUrl);
        // The row points at its catalog row and its pending thumbnail row.
        const PLItemData* data = view->list().GetItemData(row);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->itemRowId, q.getInt64Field(0));
        // The catalog's `thumb` column holds the id of the thumbnail row created for this
        // favorite; it has no picture yet.
        EXPECT_EQ(data->thumbnailRowId, q.getIntField(5));
        EXPECT_EQ(view->list().GetItemUrl(row), page);
        EXPECT_EQ(view->list().GetCellText(row, kSiteColumn), u"Fixture Site");
        EXPECT_EQ(data->thumbnail.Bitmap(), nullptr);
        q.finalize();

        // A second add with the same page but a new title returns 0 and names the new title in one
        // message. The totals checked after the loop show nothing was stored.
        EXPECT_EQ(view->logic().AddFavorite(Video(u"again", page)), 0);
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0], u"Video [again] already in my favorites.");
        prompts.messages.clear();
        ++row;
    }
    EXPECT_EQ(Count(catalog, "select count(*) from t_item"), 4);
    EXPECT_EQ(view->list().GetItemCount(), 4);
    CppSQDove3DB thumbs;
    thumbs.open(thumbPath);
    // Four favorites leave four thumbnail rows, each still waiting for its picture.
    EXPECT_EQ(Count(thumbs, "select count(*) from t_thumbnail where thumbnail is null"), 4);
}

TEST_F(FavoritesViewTest, FailedCatalogWriteReportsAndLeavesNoPendingThumbnail) {
    auto view = MakeView();
    catalog.execDML("drop table t_item");
    // The replacement table has only `url`, so the view's insert fails. The database error text
    // naming the missing `iname` column reaches the message, and no thumbnail row is left behind
    // for the failed favorite.
    catalog.execDML("create table t_item (url text)");  // the insert's columns are missing
    EXPECT_EQ(view->logic().AddFavorite(Video(u"a", u"http://127.0.0.1/a")), 0);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages[0].find(u"iname"), std::u16string::npos);
    EXPECT_EQ(ThumbRows(), 0);
    EXPECT_EQ(view->list().GetItemCount(), 0);
}

TEST_F(FavoritesViewTest, ThumbnailArrivesWhenItsRowIdIsAnnounced) {
    auto view = MakeView();
    ASSERT_EQ(view->logic().AddFavorite(Video(u"a", u"http://127.0.0.1/a")), 1);
    ASSERT_EQ(view->logic().AddFavorite(Video(u"b", u"http://127.0.0.1/b")), 1);
    // The second favorite's pending thumbnail row is filled; the first's stays empty, so the check
    // can tell which row the announcement reached.
    const std::int32_t id = view->list().GetItemData(1)->thumbnailRowId;
    FillThumbnail(id);

    // An id that no row has changes nothing.
    EXPECT_EQ(msg::SendMessage(view.get(), WM_THUMBNAIL_READY, 999, 0), 0);
    EXPECT_EQ(view->list().GetItemData(0)->thumbnail.Bitmap(), nullptr);
    EXPECT_EQ(view->list().GetItemData(1)->thumbnail.Bitmap(), nullptr);

    // Sent from a worker, as the completion thread does: it waits for the view's answer.
    std::atomic<int> sent{0};
    // The worker's send returns only once the view has answered. `sent` is set afterwards, telling
    // the main thread to stop pumping.
    std::thread worker([&] {
        msg::SendMessage(view.get(), WM_THUMBNAIL_READY, static_cast<WPARAM>(id), 0);
        sent.store(1);
    });
    // The view handles the message on this thread, so events must be pumped here. Without pumping,
    // the worker would wait indefinitely and `join` would never return.
    while (!sent.load())
        msg::PumpMessages();
    worker.join();
    EXPECT_EQ(view->list().GetItemData(0)->thumbnail.Bitmap(), nullptr);
    ASSERT_NE(view->list().GetItemData(1)->thumbnail.Bitmap(), nullptr);
    EXPECT_EQ(view->list().GetItemData(1)->thumbnail.targetSize, 240);

    // A later start shows it straight from the database, once its row is drawn.
    view.reset();
    view = MakeView();
    ASSERT_EQ(view->list().GetItemCount(), 2);
    // Showing and rendering the list draws its rows. After that, row 1 has a picture loaded from
    // the database, while row 0, whose blob is still null, has none.
    view->resize(800, 600);
    view->show();
    QImage canvas(view->list().viewport()->size(), QImage::Format_RGB32);
    view->list().viewport()->render(&canvas);
    EXPECT_EQ(view->list().GetItemData(0)->thumbnail.Bitmap(), nullptr);
    EXPECT_NE(view->list().GetItemData(1)->thumbnail.Bitmap(), nullptr);
}

// `deleteSetting` 0 asks before deleting and 1 deletes without asking. `remaining` is the row
// count expected in the list, the catalog and the thumbnail table: 1 if first and last were
// removed, 3 if the user declined.
TEST_F(FavoritesViewTest, DeletingTwoRemovesBothRowsOfBothTablesAndReportsTwo) {
    struct Case {
        const char* name;
        int deleteSetting;
        bool answerYes;
        std::size_t questions;
        int remaining;
    } const cases[] = {
        {"asked, yes", 0, true, 1, 1},
        {"asked, no", 0, false, 1, 3},
        {"not asked", 1, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case clears both tables and builds new prompts and a new view, so counts from the
        // previous case cannot carry over.
        catalog.execDML("delete from t_item");
        {
            CppSQDove3DB thumbs;
            thumbs.open(thumbPath);
            thumbs.execDML("delete from t_thumbnail");
        }
        settings.WriteInt(u"Settings", kDeleteFavoritesKey, c.deleteSetting);
        prompts = Prompts{};
        prompts.answerYes = c.answerYes;
        auto view = MakeView();
        for (const char16_t* t : {u"first", u"middle", u"last"})
            ASSERT_EQ(view->logic().AddFavorite(Video(t, u"http://127.0.0.1/" + std::u16string(t))),
                      1);
        // Selecting rows 0 and 2 leaves "middle" as the only survivor whenever deletion goes
        // ahead.
        Select(*view, {0, 2});
        ASSERT_TRUE(view->command(ID_DELETE)->isEnabled());
        view->command(ID_DELETE)->trigger();

        EXPECT_EQ(prompts.asked.size(), c.questions);
        EXPECT_EQ(Count(catalog, "select count(*) from t_item"), c.remaining);
        EXPECT_EQ(ThumbRows(), c.remaining);
        ASSERT_EQ(view->list().GetItemCount(), c.remaining);
        // One remaining row means the deletion ran, reported once as "2 video(s) removed.". When
        // the user declines, nothing is reported.
        if (c.remaining == 1) {
            EXPECT_EQ(view->list().GetCellText(0, kTitleColumn), u"middle");
            EXPECT_EQ(Count(catalog, "select count(*) from t_item where iname='middle'"), 1);
            ASSERT_EQ(prompts.informed.size(), 1u);
            EXPECT_EQ(prompts.informed[0], u"2 video(s) removed.");
        } else {
            EXPECT_TRUE(prompts.informed.empty());
        }
        EXPECT_TRUE(prompts.messages.empty()) << "the count is information, not a warning";
    }
}

// A favorite whose thumbnail row cannot go stays whole, in the list and in both files; the
// others go in the same batch, and the count says how many went.
TEST_F(FavoritesViewTest, DeletingSeveralWhenOneFailsTakesTheOthersAndKeepsThatOneWhole) {
    // Deletion runs without a confirmation, so only failures and the final count appear in the
    // prompts.
    settings.WriteInt(u"Settings", kDeleteFavoritesKey, 1);
    auto view = MakeView();
    const char16_t* titles[] = {u"v0", u"v1", u"v2", u"v3", u"v4"};
    for (const char16_t* t : titles)
        ASSERT_EQ(view->logic().AddFavorite(Video(t, u"http://127.0.0.1/" + std::u16string(t))), 1);
    const std::int32_t stuck = view->list().GetItemData(3)->thumbnailRowId;
    {
        CppSQDove3DB thumbs;
        thumbs.open(thumbPath);
        // The trigger aborts deletion of exactly v3's thumbnail row with "picture in use". v3 must
        // then stay whole while v1 and v4 in the same batch are deleted.
        thumbs.execDML("create trigger stuck before delete on t_thumbnail when old.rowid = " +
                       std::to_string(stuck) +
                       " begin select raise(abort, 'picture in use'); end;");
    }
    Select(*view, {1, 3, 4});
    view->command(ID_DELETE)->trigger();

    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages[0].find(u"picture in use"), std::u16string::npos);
    ASSERT_EQ(prompts.informed.size(), 1u);
    EXPECT_EQ(prompts.informed[0], u"2 video(s) removed.");
    std::u16string listed;
    for (int r = 0; r < view->list().GetItemCount(); ++r)
        listed += view->list().GetCellText(r, kTitleColumn);
    // The survivors keep their original order: v0, v2, v3.
    EXPECT_EQ(listed, u"v0v2v3");
    EXPECT_EQ(Count(catalog, "select count(*) from t_item"), 3);
    EXPECT_EQ(Count(catalog, "select count(*) from t_item where iname='v3'"), 1);
    EXPECT_EQ(ThumbRows(), 3);
    // v3 was selected before the delete and stays selected after it.
    EXPECT_EQ(view->list().GetSelectedCount(), 1);  // v3, still selected
}

TEST_F(FavoritesViewTest, FavoriteOfAnUnknownSiteIsNotListedAndHeaderSorts) {
    // Rows are inserted directly, bypassing the view. The sid 99 row has no site entry, and the
    // view leaves it out of the list while keeping the other two.
    catalog.execDML(
        "insert into t_item (iname,fid,thumb,duration,sid,url,sname) values "
        "('b',1,-1,'00:03',7,'http://127.0.0.1/b','Stored Name'),"
        "('gone',1,-1,'00:01',99,'http://127.0.0.1/gone','Gone Site'),"
        "('a',1,-1,'00:09',7,'http://127.0.0.1/a','Stored Name')");
    auto view = MakeView();
    ASSERT_EQ(view->list().GetItemCount(), 2);
    EXPECT_EQ(view->list().GetCellText(0, kTitleColumn), u"b");
    EXPECT_EQ(view->list().GetCellText(1, kTitleColumn), u"a");
    // The site column shows the site table's current name, not the stored "Stored Name".
    EXPECT_EQ(view->list().GetCellText(0, kSiteColumn), u"Fixture Site");

    auto titles = [&] {
        std::u16string s;
        for (int r = 0; r < view->list().GetItemCount(); ++r)
            s += view->list().GetCellText(r, kTitleColumn);
        return s;
    };
    // Durations are b=00:03 and a=00:09. The first click gives "ba", shortest first, and stores
    // order 1. The second click reverses this to "ab" and stores order 0.
    view->logic().HeaderClicked(kDurationColumn);
    EXPECT_EQ(titles(), u"ba");
    EXPECT_EQ(settings.GetInt(u"Settings", kSortOrderKey, -1), 1);
    view->logic().HeaderClicked(kDurationColumn);
    EXPECT_EQ(titles(), u"ab");
    EXPECT_EQ(settings.GetInt(u"Settings", kSortColumnKey, -1), kDurationColumn);
    EXPECT_EQ(settings.GetInt(u"Settings", kSortOrderKey, -1), 0);
    // Clicking column 0 leaves the stored sort column at the duration column.
    view->logic().HeaderClicked(0);
    EXPECT_EQ(settings.GetInt(u"Settings", kSortColumnKey, -1), kDurationColumn);
}

TEST_F(FavoritesViewTest, PlayingUsesTheSitesCurrentScriptAndFlags) {
    // The stored row has a NULL description and the outdated site name "Old Name". The hand-off
    // must carry an empty description and take the name, script and flags from the current site
    // entry.
    catalog.execDML(
        "insert into t_item (iname,fid,idescribe,author,thumb,duration,sid,url,vurl,sname,turl) "
        "values ('clip',1,NULL,'me',-1,'00:02',7,'http://127.0.0.1/p','http://127.0.0.1/v',"
        "'Old Name','http://127.0.0.1/t')");
    auto view = MakeView();
    ASSERT_EQ(view->list().GetItemCount(), 1);
    // With nothing selected, Play is off, and `PlayItem(-1)` hands nothing to the player.
    EXPECT_FALSE(view->command(ID_PLAY)->isEnabled());
    view->logic().PlayItem(-1);
    EXPECT_TRUE(player.played.empty());

    Select(*view, {0});
    ASSERT_TRUE(view->command(ID_PLAY)->isEnabled());
    view->command(ID_PLAY)->trigger();
    ASSERT_EQ(player.played.size(), 1u);
    const VideoHandOff& v = player.played[0];
    EXPECT_EQ(v.title, u"clip");
    EXPECT_EQ(v.pageUrl, u"http://127.0.0.1/p");
    EXPECT_EQ(v.playerUrl, u"http://127.0.0.1/v");
    EXPECT_EQ(v.siteKey, kSite);
    EXPECT_EQ(v.siteName, u"Fixture Site");
    EXPECT_EQ(v.author, u"me");
    EXPECT_EQ(v.description, u"");
    EXPECT_EQ(v.durationText, u"00:02");
    EXPECT_EQ(v.thumbnailUrl, u"http://127.0.0.1/t");
    EXPECT_EQ(v.script, &script);
    EXPECT_EQ(v.flvFirst, 1);
    EXPECT_EQ(v.relate, 1);

    // Without a player the command is off.
    view->SetPlayer(nullptr);
    EXPECT_FALSE(view->command(ID_PLAY)->isEnabled());
}

TEST_F(FavoritesViewTest, DownloadQueuesSelectedRowsAndCountsTheAccepted) {
    auto view = MakeView();
    for (const char16_t* t : {u"one", u"two", u"three"})
        ASSERT_EQ(view->logic().AddFavorite(Video(t, u"http://127.0.0.1/" + std::u16string(t))), 1);
    EXPECT_FALSE(view->command(ID_DOWNLOAD)->isEnabled());
    Select(*view, {0, 2});
    ASSERT_TRUE(view->command(ID_DOWNLOAD)->isEnabled());
    view->command(ID_DOWNLOAD)->trigger();

    // Both selected rows reach the queue in order: "one", then "three". Only the first is
    // accepted, so the notice reports 1.
    ASSERT_EQ(queue.queued.size(), 2u);
    const VideoHandOff& v = queue.queued[1];
    EXPECT_EQ(v.title, u"three");
    EXPECT_EQ(v.pageUrl, u"http://127.0.0.1/three");
    EXPECT_EQ(v.playerUrl, u"http://127.0.0.1/player/three");
    EXPECT_EQ(v.siteName, u"Fixture Site");
    EXPECT_EQ(v.author, u"author of three");
    EXPECT_EQ(v.description, u"about three");
    EXPECT_EQ(v.durationText, u"00:01:05");
    EXPECT_EQ(v.thumbnailUrl, u"http://127.0.0.1/thumb/three");
    EXPECT_EQ(v.script, &script);
    EXPECT_EQ(view->list().GetItemCount(), 3);  // nothing leaves the list
    ASSERT_EQ(prompts.notices.size(), 1u);
    EXPECT_EQ(prompts.notices[0], u"Queue Notice: 1 " + std::u16string(videos::kQueueNoticeTail));

    // Silenced: queued without a notice.
    settings.WriteInt(u"Settings", kQueueNoticeKey, 1);
    view->command(ID_DOWNLOAD)->trigger();
    EXPECT_EQ(queue.queued.size(), 4u);
    EXPECT_EQ(prompts.notices.size(), 1u);
}

TEST_F(FavoritesViewTest, KeysAndDoubleClickReachPlayAndDelete) {
    auto view = MakeView();
    for (const char16_t* t : {u"one", u"two"})
        ASSERT_EQ(view->logic().AddFavorite(Video(t, u"http://127.0.0.1/" + std::u16string(t))), 1);
    // Key events go straight to the list widget, the same path a real key press takes.
    auto press = [&](int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&view->list(), &event);
    };
    Select(*view, {1});
    // Return plays the selected row, "two". The double-click signal names row 0 and plays "one",
    // which is not selected.
    press(Qt::Key_Return);
    ASSERT_EQ(player.played.size(), 1u);
    EXPECT_EQ(player.played[0].title, u"two");
    emit view->list().itemDoubleClicked(0);
    ASSERT_EQ(player.played.size(), 2u);
    EXPECT_EQ(player.played[1].title, u"one");

    // Deletion without confirmation, so a Delete key press removes the selected row at once.
    settings.WriteInt(u"Settings", kDeleteFavoritesKey, 1);
    Select(*view, {1});
    press(Qt::Key_Delete);
    ASSERT_EQ(view->list().GetItemCount(), 1);
    EXPECT_EQ(view->list().GetCellText(0, kTitleColumn), u"one");
    EXPECT_EQ(Count(catalog, "select count(*) from t_item"), 1);
    EXPECT_EQ(prompts.informed, std::vector<std::u16string>{u"1 video(s) removed."});
}

TEST_F(FavoritesViewTest, ToolbarPlaceAndThumbnailWidthFollowTheirControls) {
    // Location 1 puts the toolbar at the top, with the list starting on the pixel below it.
    // `SetToolbarLocation(0)` stores 0 and moves the toolbar to the bottom: its last row is 299 in
    // a 300-high view, and the list starts at 0.
    settings.WriteInt(u"Settings", kToolbarLocationKey, 1);
    auto view = MakeView();
    view->resize(400, 300);
    view->show();
    EXPECT_EQ(view->toolBar()->geometry().top(), 0);
    EXPECT_EQ(view->list().geometry().top(), view->toolBar()->geometry().bottom() + 1);

    view->SetToolbarLocation(0);
    EXPECT_EQ(settings.GetInt(u"Settings", kToolbarLocationKey, -1), 0);
    EXPECT_EQ(view->toolBar()->geometry().bottom(), 299);
    EXPECT_EQ(view->list().geometry().top(), 0);

    // The slider's value arrives as WM_COMMAND; the buttons step within 60 to 240.
    view->thumbnailSlider()->setValue(239);
    // `ID_THUMB_SIZE` makes the view read the slider's value, here 239, as the new thumbnail
    // width.
    msg::SendMessage(view.get(), WM_COMMAND, ID_THUMB_SIZE, 0);
    EXPECT_EQ(view->list().GetThumbnailWidth(), 239);
    // Three steps up from 239 stop at 240, and the slider follows the list's width.
    for (int i = 0; i < 3; ++i)
        view->command(ID_THUMB_LARGER)->trigger();
    EXPECT_EQ(view->list().GetThumbnailWidth(), 240);
    EXPECT_EQ(view->thumbnailSlider()->value(), 240);
    view->thumbnailSlider()->setValue(61);
    msg::SendMessage(view.get(), WM_COMMAND, ID_THUMB_SIZE, 0);
    // Three steps down from 61 stop at 60.
    for (int i = 0; i < 3; ++i)
        view->command(ID_THUMB_SMALLER)->trigger();
    EXPECT_EQ(view->list().GetThumbnailWidth(), 60);
}

TEST_F(FavoritesViewTest, CommandsWithoutSelectionSayNoVideoSelected) {
    auto view = MakeView();
    ASSERT_EQ(view->logic().AddFavorite(Video(u"a", u"http://127.0.0.1/a")), 1);
    // The logic methods are called directly, bypassing the disabled actions. Each of the three
    // reports "No video selected." once and asks, queues and removes nothing.
    view->logic().OnDelete();
    view->logic().OnDownload();
    view->logic().PlaySelected();
    EXPECT_EQ(prompts.messages, std::vector<std::u16string>(3, u"No video selected."));
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_TRUE(queue.queued.empty());
    EXPECT_EQ(view->list().GetItemCount(), 1);
}

}  // namespace
}  // namespace vidlark::test
