/*
 * Tests the catalog start-up pieces one at a time, each in its own TempDir: copying a catalog from
 * its template, descrambling and loading site scripts, trimming and placing the thumbnail cache,
 * the user agent and the data folder. The catalogs are built with the fixtures and then read back
 * through the database wrapper. KestoCatalogs takes its environment in the order app-data folder,
 * program folder, temp folder, settings, message box; a missing folder is passed as std::nullopt.
 * Its steps are called in the order start-up uses, so FindProgramFolder runs before
 * PlaceThumbnailCache.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "app/catalog_fixtures.h"
#include "app/catalogs/catalog_files.h"
#include "app/catalogs/kesto_catalogs.h"
#include "app/catalogs/site_records.h"
#include "app/catalogs/thumbnail_cache.h"
#include "app/recording_message_box.h"
#include "platform/db/CppSQDove3.h"
#include "platform/settings/Settings.h"
#include "support/temp_dir.h"

using namespace vidlark::test;
namespace cat = vidlark::catalogs;

// A true result means the file exists after the call, whether it was copied now or was already
// there; only a missing target is ever written.
TEST(ProvideCatalogFile, CopiesOnlyWhenMissingAndReportsExistence) {
    TempDir dir;
    const auto templ = dir / "t.qzd";
    const auto target = dir / "f.qzd";
    WriteFileBytes(templ, "template bytes");

    EXPECT_TRUE(cat::ProvideCatalogFile(target, templ));
    EXPECT_EQ(ReadFileBytes(target), "template bytes");

    WriteFileBytes(target, "user's data");
    EXPECT_TRUE(cat::ProvideCatalogFile(target, templ));
    EXPECT_EQ(ReadFileBytes(target), "user's data");  // never overwritten

    // With neither file nor template, the call fails and leaves nothing behind: no target and no
    // ".part" file beside it.
    EXPECT_FALSE(cat::ProvideCatalogFile(dir / "g.qzd", dir / "missing.qzd"));
    EXPECT_FALSE(std::filesystem::exists(dir / "g.qzd"));
    EXPECT_FALSE(std::filesystem::exists(dir / "g.qzd.part"));
    // A missing template does not matter while the file is there.
    EXPECT_TRUE(cat::ProvideCatalogFile(target, dir / "missing.qzd"));
}

// A run blob of fewer than 128 bytes has no room for its header and is refused; exactly 128 bytes
// gives an empty script.
TEST(SiteScripts, DescrambleSkipsHeaderAndXorsWithKey) {
    struct Case {
        std::size_t blobSize;
        bool ok;
    };
    for (const Case c : {Case{0, false}, Case{1, false}, Case{127, false}, Case{128, true},
                         Case{129, true}, Case{4096, true}}) {
        SCOPED_TRACE(c.blobSize);
        std::string script;
        // The script fills the bytes after the header, so its length is blobSize - 128; for 129
        // that is one character, 'a' + 128 % 26 = 'y'.
        for (std::size_t i = 128; i < c.blobSize; ++i)
            script += static_cast<char>('a' + i % 26);
        std::vector<std::uint8_t> run = ScrambledRun(script);
        // Below 128 the script is empty and ScrambledRun gives 128 bytes, so this cuts into the
        // header; from 128 up the size already matches.
        run.resize(c.blobSize);
        const auto out = cat::DescrambleScript(run);
        ASSERT_EQ(out.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(std::string(out->begin(), out->end()), script);
        }
    }
}

TEST(SiteScripts, LoadsTheThreeSitesByRowid) {
    TempDir dir;
    SiteCatalog content = ShippedCatalog(30);
    // The inserted row sits second, so the shipped sites are written as rows 1, 3 and 4 and the
    // map must be keyed by rowid, not by position.
    content.sites.insert(
        content.sites.begin() + 1,
        SiteRow{u"Other", u"http://127.0.0.1/o", {}, {}, {}, {}, ScrambledRun("x")});
    content.sites[0].uname = u"alice";
    content.sites[0].pwd = u"pw";
    content.sites[3].run = ScrambledRun("");  // 128 bytes: an empty script
    WriteSiteCatalog(dir / "k.qzd", content);
    {
        CppSQDove3DB db;
        db.open(dir / "k.qzd");
        db.execDML("update t_site set categories=NULL, relate=NULL where sname='Google Video'");
    }
    CppSQDove3DB db;
    db.open(dir / "k.qzd");
    SiteMap sites;
    ASSERT_EQ(cat::LoadSites(db, sites), cat::SiteLoadResult::Ok);

    // The map holds the three shipped sites at keys 1, 3 and 4; the inserted row at rowid 2 is not
    // among them.
    ASSERT_EQ(sites.size(), 3u);
    ASSERT_TRUE(sites.count(1) && sites.count(3) && sites.count(4));
    const SSITEINFO& yt = *sites[1];
    EXPECT_EQ(yt.name, u"YouTube");
    EXPECT_EQ(yt.url, u"http://127.0.0.1/yt");
    EXPECT_EQ(yt.userName, u"alice");
    EXPECT_EQ(yt.password, u"pw");
    EXPECT_EQ(yt.categories, u"Music,Film");
    EXPECT_EQ(yt.sort, u"Newest,Rated");
    EXPECT_EQ(std::string(yt.script.begin(), yt.script.end()), "function GetVideoInfo() end -- yt");
    // scriptLength counts the descrambled bytes: "function GetVideoInfo() end -- yt" has 33.
    EXPECT_EQ(yt.scriptLength, 33);
    EXPECT_EQ(yt.version, 7);
    EXPECT_EQ(yt.flvFirst, 1);
    EXPECT_EQ(yt.search, 1);
    EXPECT_EQ(yt.sorder, 1);
    // Each loaded site starts with initPending set to 1.
    EXPECT_EQ(yt.initPending.load(), 1);
    const SSITEINFO& gv = *sites[3];
    // A NULL text column reads as an empty string and a NULL number as 0, as set by the update
    // above.
    EXPECT_EQ(gv.categories, u"");  // absent text
    EXPECT_EQ(gv.relate, 0);        // absent number
    EXPECT_EQ(sites[4]->scriptLength, 0);
    EXPECT_TRUE(sites[4]->script.empty());
}

// One site whose run is a single byte short of the header makes the whole load report OutOfMemory,
// not just skip that site.
TEST(SiteScripts, ShortRunBlobIsOutOfMemory) {
    TempDir dir;
    SiteCatalog content = ShippedCatalog(30);
    content.sites[1].run.resize(127);
    WriteSiteCatalog(dir / "k.qzd", content);
    CppSQDove3DB db;
    db.open(dir / "k.qzd");
    SiteMap sites;
    EXPECT_EQ(cat::LoadSites(db, sites), cat::SiteLoadResult::OutOfMemory);
}

// The trim keeps the `keep` rows with the highest rowids and deletes the rest, so the newest rowid
// is the same before and after in every case.
TEST(ThumbnailCache, TrimKeepsTheNewestRows) {
    struct Case {
        int rows;
        long long keep;
        int deletedBefore;  // rows deleted first, leaving a gap in the rowids
        long long expectedCount;
        long long expectedOldest;
    };
    const Case cases[] = {
        {8001, 8000, 0, 8000, 2},  // exactly the oldest row goes
        {8000, 8000, 0, 8000, 1},  // none goes
        {10, 8000, 0, 10, 1},
        {30, 20, 5, 20, 11},  // 25 rows with rowids 6..30: the newest 20 are 11..30
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        TempDir dir;
        const auto cache = dir / "Vidlark.cache";
        WriteThumbnailCache(cache, c.rows);
        // Deleting rowids 1..5 leaves 25 rows numbered 6..30; keeping 20 must go by rowid, which
        // drops 6..10 and leaves 11 as the oldest.
        if (c.deletedBefore) {
            CppSQDove3DB db;
            db.open(cache);
            db.execDML("delete from t_thumbnail where rowid<=" + std::to_string(c.deletedBefore));
        }
        EXPECT_TRUE(cat::TrimThumbnailCache(cache, c.keep));
        CppSQDove3DB db;
        db.open(cache);
        EXPECT_EQ(db.execScalar("select count(*) from t_thumbnail"), c.expectedCount);
        EXPECT_EQ(db.execScalar("select min(rowid) from t_thumbnail"), c.expectedOldest);
        EXPECT_EQ(db.execScalar("select max(rowid) from t_thumbnail"), c.rows);
    }
}

// A file that is not a database is left byte for byte, and an absent path is not created by the
// attempt to open it.
TEST(ThumbnailCache, TrimOfAnUnusableCacheIsIgnored) {
    TempDir dir;
    WriteFileBytes(dir / "Vidlark.cache", "not a database at all, just some text");
    EXPECT_FALSE(cat::TrimThumbnailCache(dir / "Vidlark.cache"));
    EXPECT_EQ(ReadFileBytes(dir / "Vidlark.cache"), "not a database at all, just some text");
    EXPECT_FALSE(cat::TrimThumbnailCache(dir / "absent.cache"));
    EXPECT_FALSE(std::filesystem::exists(dir / "absent.cache"));
}

TEST(ThumbnailCache, PlacementFollowsSettingTempFolderAndTemplate) {
    TempDir dir;
    std::filesystem::create_directories(dir / "tmp");
    std::filesystem::create_directories(dir / "chosen");
    WriteThumbnailCache(dir / "Cache.qzd", 0);
    vidlark::Settings settings(dir / "s.ini");
    const auto templ = dir / "Cache.qzd";

    // Without a temp folder and without a chosen folder there is nowhere to place the cache, so
    // the empty path means no cache.
    EXPECT_EQ(cat::PlaceThumbnailCache(std::nullopt, settings, templ), std::filesystem::path());
    const auto inTemp = cat::PlaceThumbnailCache(dir / "tmp", settings, templ);
    EXPECT_EQ(inTemp, dir / "tmp" / "Vidlark.cache");
    EXPECT_TRUE(std::filesystem::exists(inTemp));

    // A folder chosen in the settings takes precedence over the temp folder.
    settings.WriteString(u"Settings", u"Thumbnail Cache Folder", (dir / "chosen").u16string());
    EXPECT_EQ(cat::PlaceThumbnailCache(dir / "tmp", settings, templ),
              dir / "chosen" / "Vidlark.cache");
    // Without a template and without a file the program runs with no cache.
    std::filesystem::remove(dir / "chosen" / "Vidlark.cache");
    // No cache file in the chosen folder and no template to copy from also yields the empty path.
    EXPECT_EQ(cat::PlaceThumbnailCache(dir / "tmp", settings, dir / "none.qzd"),
              std::filesystem::path());
}

// The default cache folder is shared with the machine's other users.
TEST(ThumbnailCache, ACacheOfAnotherUserIsNotUsed) {
    // Only root can hand a file to another user with chown, so the test cannot run otherwise.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make files of another user";
    constexpr uid_t kOther = 65534;
    TempDir dir;
    WriteThumbnailCache(dir / "Cache.qzd", 0);
    vidlark::Settings settings(dir / "s.ini");

    // A cache that someone else made.
    std::filesystem::create_directories(dir / "planted");
    WriteThumbnailCache(dir / "planted" / "Vidlark.cache", 3);
    // The cache in place is owned by another user, so it is refused rather than opened.
    ASSERT_EQ(::chown((dir / "planted" / "Vidlark.cache").c_str(), kOther, kOther), 0);
    EXPECT_EQ(cat::PlaceThumbnailCache(dir / "planted", settings, dir / "Cache.qzd"),
              std::filesystem::path());

    // Someone else's link to one of our own thumbnail catalogs, which must keep its rows.
    std::filesystem::create_directories(dir / "linked");
    WriteThumbnailCache(dir / "FavoritesThumb.qzd", 8001);
    const auto before = ReadFileBytes(dir / "FavoritesThumb.qzd");
    // The link itself belongs to the other user while its target is ours and holds 8001 rows;
    // comparing the bytes afterwards shows the target was neither opened through the link nor
    // trimmed.
    std::filesystem::create_symlink(dir / "FavoritesThumb.qzd", dir / "linked" / "Vidlark.cache");
    ASSERT_EQ(::lchown((dir / "linked" / "Vidlark.cache").c_str(), kOther, kOther), 0);
    RecordingMessageBox boxes;
    cat::CatalogEnvironment env;
    env.programFolder = dir.path();
    env.tempFolder = dir / "linked";
    env.settings = &settings;
    env.messages = &boxes;
    cat::KestoCatalogs catalogs(env);
    // FindProgramFolder runs first so that the member PlaceThumbnailCache can find the Cache.qzd
    // template written into the program folder.
    ASSERT_TRUE(catalogs.FindProgramFolder());
    catalogs.PlaceThumbnailCache();  // places and trims
    EXPECT_TRUE(catalogs.m_cachePath.empty());
    EXPECT_EQ(ReadFileBytes(dir / "FavoritesThumb.qzd"), before);

    // Our own cache there is used, and only we can read it.
    std::filesystem::create_directories(dir / "own");
    EXPECT_EQ(cat::PlaceThumbnailCache(dir / "own", settings, dir / "Cache.qzd"),
              dir / "own" / "Vidlark.cache");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "own" / "Vidlark.cache").c_str(), &st), 0);
    // A cache made from the template has no permission bits for group or others.
    EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST(UserAgent, OldDefaultIsReplacedInMemoryOnly) {
    struct Case {
        const char16_t* stored;  // nullptr: nothing stored
        const char16_t* used;
    };
    // Only a stored value exactly equal to the old default is swapped; the same text with a
    // trailing space is kept as it is.
    const Case cases[] = {
        {nullptr, u"Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)"},
        {u"Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.2)",
         u"Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)"},
        {u"Mozilla/5.0 (X11; Linux x86_64)", u"Mozilla/5.0 (X11; Linux x86_64)"},
        {u"Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.2) ",
         u"Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.2) "},
    };
    for (const auto& c : cases) {
        TempDir dir;
        vidlark::Settings settings(dir / "s.ini");
        if (c.stored)
            settings.WriteString(u"Settings", u"Agent", c.stored);
        RecordingMessageBox boxes;
        cat::KestoCatalogs catalogs({dir.path(), dir.path(), dir.path(), &settings, &boxes});
        catalogs.ReadUserAgent();
        EXPECT_EQ(catalogs.m_userAgent, c.used);
        // The settings are read again from disk, so the swap must have stayed in memory and never
        // been written back.
        if (c.stored) {
            EXPECT_EQ(vidlark::Settings(dir / "s.ini").GetString(u"Settings", u"Agent", u""),
                      c.stored);
        }
    }
}

TEST(DataFolder, MissingFoldersShowTheFolderMessage) {
    TempDir dir;
    vidlark::Settings settings(dir / "s.ini");
    RecordingMessageBox boxes;
    cat::KestoCatalogs noAppData({std::nullopt, dir.path(), dir.path(), &settings, &boxes});
    // Without an app-data folder, preparation fails and shows the folder message; that is the
    // first of the two texts checked at the end.
    EXPECT_FALSE(noAppData.PrepareDataFolder());
    cat::KestoCatalogs noProgram({dir.path(), std::nullopt, dir.path(), &settings, &boxes});
    EXPECT_TRUE(noProgram.PrepareDataFolder());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Quorvane" / "Vidlark"));
    // The data folder is kept with a trailing separator.
    EXPECT_EQ(noProgram.m_dataFolder.string(), (dir / "Quorvane" / "Vidlark").string() + "/");
    // The folders made are the user's alone; the one that was there is left as it was.
    struct stat st {};
    for (const auto& folder : {dir / "Quorvane", dir / "Quorvane" / "Vidlark"}) {
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    const auto parentMode = std::filesystem::status(dir.path()).permissions();
    // Missing folders above the data folder are created too, while the existing parent keeps its
    // permissions.
    cat::KestoCatalogs deeper({dir / "a" / "b", dir.path(), dir.path(), &settings, &boxes});
    EXPECT_TRUE(deeper.PrepareDataFolder());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "b" / "Quorvane" / "Vidlark"));
    EXPECT_EQ(std::filesystem::status(dir.path()).permissions(), parentMode);
    // Without a program folder this fails with the same message, the second of the two recorded
    // texts.
    EXPECT_FALSE(noProgram.FindProgramFolder());
    EXPECT_EQ(boxes.texts(), (std::vector<std::u16string>{u"Can not get application folder.",
                                                          u"Can not get application folder."}));
}
