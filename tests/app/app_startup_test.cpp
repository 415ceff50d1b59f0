/*
 * Drives the application's start-up through the AppTest fixture and checks what a start leaves
 * behind: the files copied from the program folder's templates into the user data folder, the
 * paths, open databases, sites and user agent the app object holds, the order of its Flash and
 * hook steps, and the one message that ends a start which cannot go on. Tests either keep the app
 * from Start until ExitInstance, or use Run and FailedStartMessages and look only at files,
 * settings, logs and message box texts. File identities taken with stat before and after a second
 * run show whether that run rewrote anything.
 */
#include <sys/stat.h>

#include "app/app_fixture.h"
#include "platform/db/CppSQDove3.h"

using namespace vidlark::test;

namespace {

// The five files a first start provides in the data folder; together with the cache they are the
// files whose identities must survive a second start unchanged.
const char* const kUserFiles[] = {"Downloaded.qzd", "Favorites.qzd", "Kestos.qzd",
                                  "FavoritesThumb.qzd", "DownloadedThumb.qzd"};

// Identity of a file on disk: a file replaced by a new copy gets another inode or modification
// time, and a rewrite gets another modification time or size.
struct FileId {
    ino_t inode;
    timespec mtime;
    off_t size;
    // timespec has no operator==, so seconds and nanoseconds are compared one by one.
    bool operator==(const FileId& o) const {
        return inode == o.inode && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && size == o.size;
    }
};

// A failed stat is recorded as a test failure but still returns the zero-filled struct, so the
// comparison that follows still runs.
FileId IdOf(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return {st.st_ino, st.st_mtim, st.st_size};
}

// Each call opens its own connection, so the value comes from what the app wrote to the file and
// not from the app's open handles.
int Count(const std::filesystem::path& db, const char* sql) {
    CppSQDove3DB c;
    c.open(db);
    return c.execScalar(std::string_view(sql));
}

}  // namespace

TEST_F(AppTest, FirstStartProvidesAllFilesAndASecondStartCopiesNothing) {
    auto app = Start();
    EXPECT_TRUE(boxes.texts().empty());
    EXPECT_TRUE(std::filesystem::is_directory(appData / "Quorvane" / "Vidlark"));
    // Pairs of a data file and the template it is copied from: FavoritesThumb.qzd comes from
    // Cache.qzd and DownloadedThumb.qzd from Thumbnail.qzd.
    const std::pair<const char*, const char*> madeFrom[] = {
        {"Downloaded.qzd", "Downloaded.qzd"},
        {"Favorites.qzd", "Favorites.qzd"},
        {"Kestos.qzd", "Kestos.qzd"},
        {"FavoritesThumb.qzd", "Cache.qzd"},
        {"DownloadedThumb.qzd", "Thumbnail.qzd"}};
    // Copies of the templates, which have no index here: the lookups by address get theirs.
    for (const auto& [file, templ] : madeFrom) {
        EXPECT_EQ(TablesAndRows(Data(file)), TablesAndRows(program / templ)) << file;
    }
    // The cache is made from the Cache.qzd template as well.
    EXPECT_EQ(TablesAndRows(Cache()), TablesAndRows(program / "Cache.qzd"));
    for (const char* file : {"Downloaded.qzd", "Favorites.qzd"})
        EXPECT_EQ(IndexNames(Data(file)), std::vector<std::string>{"i_item_url"}) << file;
    EXPECT_EQ(IndexNames(Cache()), std::vector<std::string>{"i_thumbnail_url"});
    EXPECT_EQ(app->m_cachePath, Cache());
    EXPECT_EQ(app->m_siteDbPath, Data("Kestos.qzd"));
    EXPECT_EQ(app->m_favoritesThumbPath, Data("FavoritesThumb.qzd"));
    EXPECT_EQ(app->m_downloadedThumbPath, Data("DownloadedThumb.qzd"));
    EXPECT_TRUE(app->m_siteDb.isOpen() && app->m_downloadedDb.isOpen() &&
                app->m_favoritesDb.isOpen());
    EXPECT_EQ(app->m_sites.size(), 3u);
    // The built-in agent, used when no agent is stored.
    EXPECT_EQ(app->m_userAgent, u"Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)");
    ASSERT_NE(app->mainFrame(), nullptr);
    EXPECT_TRUE(app->mainFrame()->isVisible());
    EXPECT_EQ(app->mainFrame()->windowTitle(), QStringLiteral("Vidlark Dove"));
    EXPECT_EQ(CKestoClientApp::Get(), app.get());
    // The first app is ended before the second run, so every file is closed before its identity is
    // taken.
    app->ExitInstance();

    // Identities of the five user files and the cache before the second run; a second start that
    // copied or rewrote any of the six would change the list.
    std::vector<FileId> before;
    for (const char* f : kUserFiles)
        before.push_back(IdOf(Data(f)));
    before.push_back(IdOf(Cache()));
    Run();
    EXPECT_TRUE(boxes.texts().empty());
    std::vector<FileId> after;
    for (const char* f : kUserFiles)
        after.push_back(IdOf(Data(f)));
    after.push_back(IdOf(Cache()));
    EXPECT_EQ(after, before);
}

TEST_F(AppTest, StartUpRunsItsStepsInOrder) {
    auto app = Start();
    // Flash is attached and checked as installed before its two loads.
    EXPECT_EQ(FlashLog::calls, (std::vector<std::string>{"attach", "installed", "load", "load"}));
    EXPECT_EQ(hooks.calls,
              (std::vector<std::string>{"enter", "splash", "language", "publish shown", "leave"}));
    EXPECT_NE(app->m_hFlashPlayer, nullptr);
    EXPECT_NE(app->m_hFlashQueue, nullptr);
    app->ExitInstance();
}

TEST_F(AppTest, SplashOnlyWhenTheSettingAsks) {
    settings->WriteInt(u"Settings", u"Show Splash Window", 0);
    Run();
    EXPECT_EQ(std::count(hooks.calls.begin(), hooks.calls.end(), "splash"), 0);
}

// A start that is not the first instance stops after enter and leave, shows no message, makes no
// Flash call and creates no data folder.
TEST_F(AppTest, AnotherInstanceEndsStartUpSilently) {
    hooks.firstInstance = false;
    Run(false);
    EXPECT_TRUE(boxes.texts().empty());
    EXPECT_EQ(hooks.calls,
              (std::vector<std::string>{"enter", "leave", "closing", "unload language"}));
    EXPECT_TRUE(FlashLog::calls.empty());
    EXPECT_FALSE(std::filesystem::exists(appData / "Quorvane"));
}

TEST_F(AppTest, FlashFailuresEndStartUpWithTheirMessage) {
    struct Case {
        bool installed;
        int failLoad;
        std::u16string message;
        std::vector<std::string> calls;
    };
    const std::u16string noFlash =
        u"Vidlark Dove edition needs Adobe Flash installed.\nPlease install Adobe Flash or "
        u"upgrade to Vidlark Standard edition";
    // Each case ends in one message and a Flash call list that undoes what was done so far, always
    // ending with detach.
    const Case cases[] = {
        {false, 0, noFlash, {"attach", "installed", "detach"}},
        {true,
         1,
         u"Flash Player init failed",
         {"attach", "installed", "load", "load", "unload queue", "detach"}},
        {true,
         2,
         u"Flash Player init failed",
         {"attach", "installed", "load", "load", "unload player", "detach"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failLoad);
        // FlashLog is static, so its calls and failure settings are cleared before each case.
        FlashLog::Reset();
        FlashLog::installed = c.installed;
        FlashLog::failLoad = c.failLoad;
        EXPECT_EQ(FailedStartMessages(), std::vector<std::u16string>{c.message});
        EXPECT_EQ(FlashLog::calls, c.calls);
        EXPECT_FALSE(std::filesystem::exists(appData / "Quorvane"));
    }
}

TEST_F(AppTest, MissingFoldersEndStartUp) {
    for (int which = 0; which < 2; ++which) {
        // which 0 drops the data folder catalog and which 1 the program folder catalog; both give
        // the same message.
        const auto texts = FailedStartMessages([which](vidlark::AppEnvironment& env) {
            (which == 0 ? env.catalogs.appDataFolder : env.catalogs.programFolder).reset();
        });
        EXPECT_EQ(texts, std::vector<std::u16string>{u"Can not get application folder."});
    }
}

TEST_F(AppTest, MissingTemplateEndsStartUpWithTheDatabaseError) {
    for (const char* templ :
         {"Downloaded.qzd", "Favorites.qzd", "Kestos.qzd", "Cache.qzd", "Thumbnail.qzd"}) {
        SCOPED_TRACE(templ);
        // Fresh data folder and templates for each case, so no file from the previous case hides
        // the missing template.
        std::filesystem::remove_all(appData);
        WriteTemplates(program, ShippedCatalog(30));
        std::filesystem::remove(program / templ);
        EXPECT_EQ(FailedStartMessages(), kDatabaseError);
    }
}

// The first Run has already made FavoritesThumb.qzd from Cache.qzd, so removing that template now
// only leaves the program without a cache, whereas on a first start its absence is a database
// error.
TEST_F(AppTest, WithoutTheCacheTemplateTheProgramRunsWithoutACache) {
    Run();
    std::filesystem::remove(Cache());
    std::filesystem::remove(program / "Cache.qzd");
    auto app = Start();
    EXPECT_TRUE(boxes.texts().empty());
    EXPECT_TRUE(app->m_cachePath.empty());
    EXPECT_FALSE(std::filesystem::exists(Cache()));
    app->ExitInstance();
}

TEST_F(AppTest, CacheIsTrimmedToItsNewestRowsAtStart) {
    // 8001 rows are trimmed to 8000, keeping rowids 2 to 8001, so the minimum is 8001 - 7999 = 2;
    // 8000 rows are left as they are, minimum 1.
    for (int rows : {8001, 8000}) {
        SCOPED_TRACE(rows);
        std::filesystem::remove(Cache());
        WriteThumbnailCache(Cache(), rows);
        Run();
        EXPECT_EQ(Count(Cache(), "select count(*) from t_thumbnail"), 8000);
        EXPECT_EQ(Count(Cache(), "select min(rowid) from t_thumbnail"), rows - 7999);
    }
}

TEST_F(AppTest, RunBlobOfHeaderOnlyIsAnEmptyScriptAndAShorterOneEndsStartUp) {
    struct Case {
        std::size_t size;
        bool starts;
    };
    for (const Case c : {Case{128, true}, Case{127, false}, Case{0, false}}) {
        SCOPED_TRACE(c.size);
        std::filesystem::remove_all(appData);
        SiteCatalog kestos = ShippedCatalog(30);
        // sites[1] is the site the app keys as 2; its run blob is a scrambled empty script cut to
        // c.size bytes, so 128 bytes is exactly a header.
        kestos.sites[1].run = ScrambledRun("");
        kestos.sites[1].run.resize(c.size);
        std::filesystem::remove(program / "Kestos.qzd");
        WriteSiteCatalog(program / "Kestos.qzd", kestos);
        // A message box of its own and an app built directly from Env, so the result of
        // InitInstance itself can be checked.
        RecordingMessageBox caseBoxes;
        auto env = Env();
        env.catalogs.messages = &caseBoxes;
        CKestoClientApp app(std::move(env));
        EXPECT_EQ(app.InitInstance(), c.starts);
        if (c.starts) {
            EXPECT_TRUE(caseBoxes.texts().empty());
            ASSERT_EQ(app.m_sites.count(2), 1u);
            EXPECT_EQ(app.m_sites[2]->scriptLength, 0);
            EXPECT_EQ(app.m_sites[1]->scriptLength, 33);
        } else {
            EXPECT_EQ(caseBoxes.texts(), std::vector<std::u16string>{u"Memory not enough."});
        }
        // ExitInstance also runs after a failed InitInstance.
        app.ExitInstance();
    }
}

TEST_F(AppTest, StoredAgentIsUsedExceptTheOldDefault) {
    // A stored agent equal to this old default is replaced by the built-in one; any other stored
    // agent is kept.
    settings->WriteString(u"Settings", u"Agent",
                          u"Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.2)");
    auto app = Start();
    EXPECT_EQ(app->m_userAgent, u"Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)");
    app->ExitInstance();
    settings->WriteString(u"Settings", u"Agent", u"Vidlark/1.0");
    app = Start();
    EXPECT_EQ(app->m_userAgent, u"Vidlark/1.0");
    app->ExitInstance();
}

TEST_F(AppTest, NewerShippedCatalogIsMergedAtStart) {
    Run();
    {
        CppSQDove3DB db;
        db.open(Data("Kestos.qzd"));
        // The block ends this connection before the app opens the same file.
        db.execDML("update t_site set uname='alice' where sname='YouTube'");
    }
    SiteCatalog newer = ShippedCatalog(31);
    newer.sites[0].surl = u"http://127.0.0.1/yt2";
    std::filesystem::remove(program / "Kestos.qzd");
    WriteSiteCatalog(program / "Kestos.qzd", newer);
    auto app = Start();
    EXPECT_TRUE(boxes.texts().empty());
    // The merge takes the newer catalog's address and keeps the user's name.
    EXPECT_EQ(app->m_sites[1]->url, u"http://127.0.0.1/yt2");
    EXPECT_EQ(app->m_sites[1]->userName, u"alice");
    app->ExitInstance();
}

TEST_F(AppTest, UnusableCatalogEndsStartUpAndIsLeftAsItWas) {
    struct Case {
        const char* file;
        bool damaged;  // else: no database at all
        bool upgradeMessage;
    };
    const Case cases[] = {{"Downloaded.qzd", false, false},
                          {"Favorites.qzd", true, false},
                          {"Kestos.qzd", false, true},
                          {"Kestos.qzd", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.damaged ? " damaged" : " garbage"));
        std::filesystem::remove_all(appData);
        Run();
        std::string bytes;
        if (c.damaged) {
            bytes = ReadFileBytes(Data(c.file));
            // The file must be longer than the 1024 bytes about to be changed.
            ASSERT_GT(bytes.size(), 1024u);
            // SQLite's 100-byte header is kept, so the file still opens as a database, and the
            // bytes after it up to 1024 are spoiled.
            for (std::size_t i = 100; i < 1024; ++i)
                bytes[i] = static_cast<char>(0x5A ^ i);
        } else {
            bytes = "This is not a catalog.\n" + std::string(3000, '\xEE');
        }
        WriteFileBytes(Data(c.file), bytes);
        const auto texts = FailedStartMessages();
        ASSERT_EQ(texts.size(), 1u);
        const std::u16string text = texts[0];
        if (c.upgradeMessage) {
            // rfind at position 0 tests that the text begins with this prefix.
            EXPECT_EQ(text.rfind(u"Can not update kesto database, error:\n[", 0), 0u);
        } else {
            EXPECT_EQ(text, kDatabaseError[0]);
        }
        // A failed start must leave the unusable file byte for byte as it was written.
        EXPECT_EQ(ReadFileBytes(Data(c.file)), bytes);
    }
}

TEST_F(AppTest, DamagedSettingsFileGivesTheDefaults) {
    std::filesystem::create_directories(settings->file().parent_path());
    using namespace std::literals;
    const std::string_view damaged =
        "\x00\xFF\xFE[Settings\n[Settings]\nShow Splash Window=yes\nAgent\n"
        "Clear Cache On Exit=99999999999\n=x\n"sv;
    WriteFileBytes(settings->file(), std::string(damaged) + std::string(200, '\x01'));
    // The settings object is made again so it reads the damaged file.
    settings = std::make_unique<vidlark::Settings>(settings->file());
    auto app = Start();
    EXPECT_TRUE(boxes.texts().empty());
    EXPECT_EQ(std::count(hooks.calls.begin(), hooks.calls.end(), "splash"), 1);
    EXPECT_EQ(app->m_userAgent, u"Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)");
    app->ExitInstance();
    EXPECT_TRUE(std::filesystem::exists(Cache()));  // the bad number did not count as set
}
