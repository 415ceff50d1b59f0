// The explorer pane on the offscreen platform, against real catalog files and site scripts.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMainWindow>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/catalogs/CatalogExplorerHost.h"
#include "app/catalogs/kesto_catalogs.h"
#include "app/catalogs/site_records.h"
#include "app/ui/language_file.h"
#include "browse/explorer/ExplorerDock.h"
#include "browse/explorer/ExplorerPane.h"
#include "browse/explorer/ListingWorker.h"
#include "browse/explorer_fixtures.h"
#include "common/script_blob.h"
#include "platform/db/CppSQDove3.h"
#include "platform/msg/WindowMessage.h"
#include "platform/settings/Settings.h"
#include "support/temp_dir.h"

namespace vidlark::browse {
namespace {

using test::MessageRecorder;

// The application lives from before the first test to after the last, and is gone before
// the process's exit handlers run (Qt's own statics go then).
class QtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Replacing the permissions leaves only the owner's read, write and execute bits, which Qt
        // expects of a runtime directory.
        std::filesystem::permissions(runtime_.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        // Both variables must be set before the QApplication is made, since the platform plugin is
        // chosen when it is constructed.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    // Destroying the application here, and not at static destruction, keeps it from outliving Qt's
    // own statics.
    void TearDown() override { app_.reset(); }

private:
    test::TempDir runtime_;
    // QApplication keeps references to argc and argv, so they are members that live as long as
    // `app_`.
    int argc_ = 1;
    // Eighteen characters plus the terminating null fill the nineteen bytes exactly.
    char name_[19] = "test_explorer_pane";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

// Registering from a namespace-scope initialiser runs before main; googletest owns the environment
// and calls SetUp before the first test.
[[maybe_unused]] ::testing::Environment* const kQtApp =
    ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

void App() {
    // A failed ASSERT here ends only this helper, but it still marks the current test as failed.
    ASSERT_NE(QApplication::instance(), nullptr);
}

// The application, settings and videos view as the pane sees them.
class TestHost : public IExplorerHost {
public:
    // The host keeps its own connection to the catalog, which tests use to change tables under the
    // pane.
    explicit TestHost(const std::filesystem::path& catalog) : catalogPath(catalog) {
        db.open(catalog);
    }

    CppSQDove3DB* SiteCatalog() override { return &db; }
    std::u16string UserAgent() override { return u"TestAgent/1.0"; }
    // `family` starts at 1, so adult listings are refused unless a test sets it to 0.
    bool AdultAllowed() override { return family == 0; }
    // A script from `scripts` takes precedence over the catalog's. `initialise` is true only on
    // the first take for a site whose pending flag is 1, and the flag is then cleared. A site
    // missing from the map is inserted with 0 by operator[]. The call always succeeds.
    bool TakeSiteScript(std::uint32_t siteId, std::vector<std::uint8_t>& script,
                        bool& initialise) override {
        auto it = scripts.find(siteId);
        script = it != scripts.end() ? it->second : test::SiteScript(catalogPath, siteId);
        initialise = initPending[siteId] == 1;
        initPending[siteId] = 0;
        return true;
    }
    std::filesystem::path ProgramDir() override { return test::BinDir(); }
    void ShowMessage(std::u16string_view text) override { messages.emplace_back(text); }
    void ShowScriptError(std::string_view message) override {
        // The lock pairs with ScriptErrors, so errors reported while the test reads the list stay
        // consistent.
        std::lock_guard lock(mutex);
        scriptErrors.emplace_back(message);
    }
    // Reloads are only recorded, so tests can check which pane and item Retrieve or F5 asked for.
    void ReloadListing(CExplorerPane* pane, HTREEITEM item) override {
        reloads.emplace_back(pane, item);
    }
    HTREEITEM CurrentListing() override { return current; }
    void SetCurrentListing(HTREEITEM item) override { current = item; }
    void ClearListing() override {
        // `current` is reset together with counting the call, as the view would forget its
        // listing.
        current = nullptr;
        ++cleared;
    }
    // Each call is counted whatever the answer; `organizeChanges` decides whether the pane is told
    // the catalog changed.
    bool OrganizeTree(CExplorerPane*) override {
        ++organizeCalls;
        return organizeChanges;
    }

    std::vector<std::string> ScriptErrors() {
        // A copy is returned under the lock, so the caller may index it after the lock is
        // released.
        std::lock_guard lock(mutex);
        return scriptErrors;
    }

    std::filesystem::path catalogPath;
    CppSQDove3DB db;
    int family = 1;
    std::map<std::uint32_t, std::vector<std::uint8_t>> scripts;  // else the catalog's
    // Sites 1, 2 and 3 begin with their initialisation pending.
    std::map<std::uint32_t, int> initPending{{1, 1}, {2, 1}, {3, 1}};
    std::vector<std::u16string> messages;
    std::mutex mutex;
    std::vector<std::string> scriptErrors;
    std::vector<std::pair<CExplorerPane*, HTREEITEM>> reloads;
    HTREEITEM current = nullptr;
    int cleared = 0;
    int organizeCalls = 0;
    bool organizeChanges = false;
};

std::u16string U16(const QString& s) {
    return s.toStdU16String();
}

// The tree as text: name, "/" for a folder, children in brackets.
std::string Dump(QTreeWidgetItem* item) {
    std::string out = item->text(0).toStdString();
    for (int i = 0; i < item->childCount(); ++i) {
        out += (i == 0 ? "[" : ",") + Dump(item->child(i));
    }
    if (item->childCount() > 0) {
        out += "]";
    }
    return out;
}

std::string Dump(QTreeWidget* tree) {
    std::string out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        // Top-level items are separated by single spaces, with no leading space before the first.
        out += (i == 0 ? "" : " ") + Dump(tree->topLevelItem(i));
    }
    return out;
}

QTreeWidgetItem* Find(QTreeWidget* tree, const QString& path) {
    QTreeWidgetItem* item = nullptr;
    // Each part of the path is matched against the children of the item found so far, starting
    // from the top level; the first child whose text matches is taken.
    for (const QString& part : path.split('/')) {
        QTreeWidgetItem* next = nullptr;
        const int n = item ? item->childCount() : tree->topLevelItemCount();
        for (int i = 0; i < n && !next; ++i) {
            QTreeWidgetItem* c = item ? item->child(i) : tree->topLevelItem(i);
            if (c->text(0) == part)
                next = c;
        }
        // One missing part makes the whole lookup null, which tests check with ASSERT_TRUE or
        // ASSERT_NE.
        if (!next)
            return nullptr;
        item = next;
    }
    return item;
}

class ExplorerPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        // The host must exist before the pane, which holds a reference to it, and the catalog is a
        // fresh copy per test so that edits do not leak between tests.
        host = std::make_unique<TestHost>(test::CopyFixtureCatalog(dir.path()));
        pane = std::make_unique<CExplorerPane>(*host, &mainWnd);
        // Acts as the videos view: takes the answer and resets the item's image.
        mainWnd.onMessage = [this](const test::RecordedMessage& m) {
            if (m.message == WM_VIDEOS_READY) {
                auto* item = reinterpret_cast<HTREEITEM>(m.wParam);
                imageAtAnswer.push_back(pane->ItemImage(item));
                pane->SetItemImage(item, kImageListing, kImageListingSelected);
            }
        };
        // The closing-fault count is taken after the initial update, so TearDown sees only faults
        // caused by the test itself.
        pane->OnInitialUpdate();
        faultsAtStart = msg::ClosingFaults();
    }

    void TearDown() override {
        // Clearing the handler first keeps a late answer from touching a pane that is about to go.
        mainWnd.onMessage = nullptr;
        // As the program's end does: the workers end while the pane stands, before the host goes.
        if (pane)
            pane->StopWorkers();
        // Destroying the pane while the host still stands mirrors the program's shutdown order.
        pane.reset();
        EXPECT_EQ(msg::ClosingFaults(), faultsAtStart);
    }

    // Requests a page and waits for the worker's answer.
    bool RequestAndWait(HTREEITEM item, int start, int count, int resetCache = 0,
                        int resetArgument = 0) {
        // Counting answers before the request means a page answered synchronously from the cache
        // also counts as arrived; false means no answer within about five seconds.
        const std::size_t before = mainWnd.Count(WM_VIDEOS_READY);
        pane->RequestVideos(item, start, count, resetCache, resetArgument);
        return test::PumpUntil([&] { return mainWnd.Count(WM_VIDEOS_READY) > before; });
    }

    std::vector<int> CachedIndexes(HTREEITEM item) {
        std::vector<int> out;
        // The indexes are read in cache order, which tests compare against ascending runs.
        for (const auto& v : pane->GetNodeData(item)->cache)
            out.push_back(v.index);
        return out;
    }

    test::TempDir dir;
    MessageRecorder mainWnd;
    std::unique_ptr<TestHost> host;
    std::unique_ptr<CExplorerPane> pane;
    std::vector<int> imageAtAnswer;
    int faultsAtStart = 0;
};

TEST_F(ExplorerPaneTest, LoadsFoldersAndVisibleListingsOfTheThreeSites) {
    QTreeWidget* tree = pane->tree();
    // Three top-level sites appear in catalog order, with listings and subfolders nested under
    // each.
    EXPECT_EQ(Dump(tree),
              "YouTube[More[Failing,Bad Entry,Remote],Most Viewed,Top Rated,Empty,RTMP] "
              "Google Video[Most Viewed] Yahoo! Video[Most Viewed,Recently Added]");
    // The first site is expanded after loading.
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());

    QTreeWidgetItem* folder = Find(tree, "YouTube/More");
    QTreeWidgetItem* listing = Find(tree, "YouTube/Top Rated");
    ASSERT_TRUE(folder && listing);
    EXPECT_EQ(pane->ItemImage(folder), kImageFolder);
    EXPECT_EQ(pane->ItemSelectedImage(folder), kImageFolderOpen);
    EXPECT_EQ(pane->ItemImage(listing), kImageListing);
    EXPECT_EQ(pane->ItemSelectedImage(listing), kImageListingSelected);

    const XQZTREEDATA* f = pane->GetNodeData(folder);
    EXPECT_EQ(f->kind, kNodeFolder);
    // The folder "More" is row 2 of site 1.
    EXPECT_EQ(f->rowId, 2u);
    EXPECT_EQ(f->siteId, 1u);
    const XQZTREEDATA* l = pane->GetNodeData(listing);
    EXPECT_EQ(l->kind, kNodeListing);
    EXPECT_EQ(l->siteId, 1u);
    EXPECT_EQ(l->argument, u"'list','top_rated',7");
    EXPECT_EQ(l->initialArgument, l->argument);
    EXPECT_EQ(l->categories, u"Comedy,Music,");
    EXPECT_EQ(l->orders, u"Today,All Time,");
    // A listing that has never been answered has a total of -1.
    EXPECT_EQ(l->total, -1);
    EXPECT_EQ(pane->GetNodeData(Find(tree, "Yahoo! Video/Recently Added"))->siteId, 3u);

    // FindTreeItem tells folders and listings with the same row id apart.
    const std::uint32_t row = l->rowId;
    // The third argument selects the kind: 0 finds the listing with that row, 1 finds the folder.
    EXPECT_EQ(pane->FindTreeItem(tree->topLevelItem(0), row, 0), listing);
    EXPECT_EQ(pane->FindTreeItem(tree->topLevelItem(0), 2, 1), folder);
    // A null start item finds nothing.
    EXPECT_EQ(pane->FindTreeItem(nullptr, row, 0), nullptr);
    EXPECT_EQ(pane->FindTreeItem(tree->topLevelItem(1), 2, 1), nullptr);  // only later siblings
    EXPECT_EQ(pane->GetNodeData(nullptr), nullptr);
}

TEST_F(ExplorerPaneTest, OpeningAListingAnswersPageOneThroughTheWorker) {
    QTreeWidgetItem* item = Find(pane->tree(), "YouTube/Most Viewed");
    pane->tree()->setCurrentItem(item);
    // The view's part: the first page when the listing is opened.
    mainWnd.onMessage = [this, inner = mainWnd.onMessage](const test::RecordedMessage& m) {
        if (m.message == WM_OPEN_LISTING) {
            auto* opened = reinterpret_cast<HTREEITEM>(m.wParam);
            // The page is requested while the open message is still being handled, and the busy
            // image must already be set when RequestVideos returns.
            pane->RequestVideos(opened, 0, 20, 0, 0);
            EXPECT_EQ(pane->ItemImage(opened), kImageBusy);
            EXPECT_EQ(pane->ItemSelectedImage(opened), kImageBusy);
        }
        inner(m);
    };
    // Emitting the signal directly stands in for a real double-click on the offscreen platform.
    emit pane->tree()->itemDoubleClicked(item, 0);

    // The open message is recorded before the emit returns, so it is delivered at once and not
    // queued.
    ASSERT_EQ(mainWnd.Count(WM_OPEN_LISTING), 1u);
    EXPECT_EQ(mainWnd.messages[0].wParam, reinterpret_cast<WPARAM>(item));
    EXPECT_EQ(mainWnd.messages[0].lParam, reinterpret_cast<LPARAM>(pane.get()));
    // The answer is posted by the worker, which is why the pump is needed to see it.
    ASSERT_TRUE(test::PumpUntil([&] { return mainWnd.Count(WM_VIDEOS_READY) == 1; }));
    const auto& answer = mainWnd.messages.back();
    EXPECT_EQ(answer.wParam, reinterpret_cast<WPARAM>(item));
    const XQZTREEDATA* node = pane->GetNodeData(item);
    EXPECT_EQ(answer.lParam, reinterpret_cast<LPARAM>(node));
    EXPECT_EQ(imageAtAnswer, std::vector<int>{kImageBusy});
    EXPECT_EQ(CachedIndexes(item).size(), 20u);
    EXPECT_EQ(node->total, 45);
    // After the first answer, the argument is the one returned by the script, not the listing's
    // initial argument.
    EXPECT_EQ(node->argument, u"'list',\"most_viewed\",45,2");
    EXPECT_EQ(node->busy.load(), 0);
    // "Family" is 1: Initalize(0) ran once for the site, which then lost its flag.
    EXPECT_EQ(node->cache[0].describe, u"category= order= init=0");
    EXPECT_EQ(host->initPending[1], 0);

    // The second listing of site 1 sees no initialisation, because the first take cleared the
    // site's flag.
    ASSERT_TRUE(RequestAndWait(Find(pane->tree(), "YouTube/Top Rated"), 0, 5));
    EXPECT_EQ(pane->GetNodeData(Find(pane->tree(), "YouTube/Top Rated"))->cache[0].describe,
              u"category= order= init=none");

    // A double-click on a folder opens nothing.
    QTreeWidgetItem* folder = Find(pane->tree(), "YouTube/More");
    pane->tree()->setCurrentItem(folder);
    // The folder is made current first, so the double-click is handled with it selected.
    emit pane->tree()->itemDoubleClicked(folder, 0);
    EXPECT_EQ(mainWnd.Count(WM_OPEN_LISTING), 1u);
}

TEST_F(ExplorerPaneTest, WhollyCachedPageIsAnsweredAtOnceWithoutAWorker) {
    QTreeWidgetItem* item = Find(pane->tree(), "Yahoo! Video/Most Viewed");
    // The first request fills the cache with indexes 0 to 19 through a worker.
    ASSERT_TRUE(RequestAndWait(item, 0, 20));
    const XQZTREEDATA* node = pane->GetNodeData(item);
    const std::size_t answers = mainWnd.Count(WM_VIDEOS_READY);

    // Every range lies inside 0 to 19, so each is served from the cache.
    for (auto [start, count] : {std::pair{0, 20}, {5, 10}, {10, 10}}) {
        imageAtAnswer.clear();
        pane->RequestVideos(item, start, count, 0, 0);
        // Sent before RequestVideos returned, with the image untouched.
        EXPECT_EQ(mainWnd.Count(WM_VIDEOS_READY), answers + 1);
        EXPECT_EQ(imageAtAnswer, std::vector<int>{kImageListing});
        EXPECT_EQ(node->worker, nullptr);
        EXPECT_EQ(node->startIndex, start);
        EXPECT_EQ(node->count, count);
        // Removing the answer keeps `answers + 1` valid on the next round.
        mainWnd.messages.pop_back();
    }
    EXPECT_EQ(CachedIndexes(item).size(), 20u);
}

TEST_F(ExplorerPaneTest, PartlyCachedPageAsksOnlyForItsMissingEnd) {
    QTreeWidgetItem* item = Find(pane->tree(), "Google Video/Most Viewed");
    // The page from 24 for 7 covers indexes 24 to 30.
    ASSERT_TRUE(RequestAndWait(item, 24, 7));
    ASSERT_EQ(CachedIndexes(item).front(), 24);
    ASSERT_EQ(CachedIndexes(item).back(), 30);

    ASSERT_TRUE(RequestAndWait(item, 24, 24));
    // Asked from 31 for 17: no video twice, none past 47.
    std::vector<int> expected;
    for (int i = 24; i <= 47; ++i)
        expected.push_back(i);
    EXPECT_EQ(CachedIndexes(item), expected);
    const XQZTREEDATA* node = pane->GetNodeData(item);
    EXPECT_EQ(node->startIndex, 24);
    EXPECT_EQ(node->count, 24);
    // The total comes from the script's answer and is not capped by the page size.
    EXPECT_EQ(node->total, 120);
}

TEST_F(ExplorerPaneTest, ResetsRestartTheCacheAndTheArgumentChain) {
    QTreeWidgetItem* item = Find(pane->tree(), "YouTube/Most Viewed");
    // Two pages advance the argument chain twice: the first answer gives the suffix 2 and the
    // second gives 3.
    ASSERT_TRUE(RequestAndWait(item, 0, 10));
    ASSERT_TRUE(RequestAndWait(item, 10, 10));
    XQZTREEDATA* node = pane->GetNodeData(item);
    EXPECT_EQ(node->argument, u"'list',\"most_viewed\",45,3");

    node->category = u"Music";
    // A cache reset alone empties the cache but keeps the chain, so the next answer gives suffix 4
    // and the new category reaches the script.
    ASSERT_TRUE(RequestAndWait(item, 0, 10, 1, 0));
    EXPECT_EQ(CachedIndexes(item).size(), 10u);
    EXPECT_EQ(node->cache[0].describe, u"category=Music order= init=none");
    EXPECT_EQ(node->argument, u"'list',\"most_viewed\",45,4");

    // With the argument reset as well, the chain restarts from the initial argument and the first
    // answer gives suffix 2 again.
    ASSERT_TRUE(RequestAndWait(item, 0, 10, 1, 1));
    EXPECT_EQ(node->argument, u"'list',\"most_viewed\",45,2");
}

TEST_F(ExplorerPaneTest, ReloadKeepsEveryListingsCacheTotalAndArgument) {
    QTreeWidget* tree = pane->tree();
    QTreeWidgetItem* a = Find(tree, "YouTube/Most Viewed");
    QTreeWidgetItem* b = Find(tree, "Yahoo! Video/Recently Added");
    ASSERT_TRUE(RequestAndWait(a, 0, 20));
    ASSERT_TRUE(RequestAndWait(b, 0, 5));
    // Category and order are set by hand to check that LoadTree carries them over to the new
    // nodes.
    pane->GetNodeData(a)->category = u"Comedy";
    pane->GetNodeData(a)->order = u"Today";
    tree->setCurrentItem(b);
    // The view's listing and the tree's selection differ here on purpose.
    host->current = a;

    // LoadTree rebuilds every item, so the old item pointers must not be used after this.
    pane->LoadTree();

    QTreeWidgetItem* a2 = Find(tree, "YouTube/Most Viewed");
    QTreeWidgetItem* b2 = Find(tree, "Yahoo! Video/Recently Added");
    const XQZTREEDATA* na = pane->GetNodeData(a2);
    const XQZTREEDATA* nb = pane->GetNodeData(b2);
    ASSERT_TRUE(na && nb);
    EXPECT_EQ(na->cache.size(), 20u);
    EXPECT_EQ(na->total, 45);
    EXPECT_EQ(na->argument, u"'list',\"most_viewed\",45,2");
    EXPECT_EQ(na->initialArgument, u"'list','most_viewed',45");
    EXPECT_EQ(na->category, u"Comedy");
    EXPECT_EQ(na->order, u"Today");
    EXPECT_EQ(nb->cache.size(), 5u);
    EXPECT_EQ(nb->total, 12);
    // A listing that was never requested keeps a total of -1 after the reload.
    EXPECT_EQ(pane->GetNodeData(Find(tree, "YouTube/Empty"))->total, -1);
    // The selected listing stays selected and becomes the view's listing.
    EXPECT_EQ(tree->currentItem(), b2);
    EXPECT_EQ(host->current, b2);

    // With a folder selected, the view keeps its listing under its new item.
    tree->setCurrentItem(Find(tree, "YouTube/More"));
    host->current = a2;
    pane->LoadTree();
    EXPECT_EQ(U16(tree->currentItem()->text(0)), u"More");
    // The old item `a2` is gone, so the host's listing is looked up again by path.
    EXPECT_EQ(host->current, Find(tree, "YouTube/Most Viewed"));
    EXPECT_EQ(pane->GetNodeData(host->current)->cache.size(), 20u);
}

TEST_F(ExplorerPaneTest, HostileListingsEndTheirOperationOnly) {
    QTreeWidgetItem* bad = Find(pane->tree(), "YouTube/More/Bad Entry");
    // No RequestAndWait here: this listing never answers, so the test waits on the busy flag
    // instead.
    pane->RequestVideos(bad, 0, 20, 0, 0);
    XQZTREEDATA* node = pane->GetNodeData(bad);
    ASSERT_TRUE(test::PumpUntil([&] { return node->busy.load() == 0; }));
    // WaitPumping is needed so the exit code is read only after the worker has ended.
    node->worker->WaitPumping();
    EXPECT_EQ(node->worker->ExitCode(), kListingConfigError);
    test::PumpFor(200);  // nothing may arrive late
    EXPECT_EQ(mainWnd.Count(WM_VIDEOS_READY), 0u);
    // With no answer, nothing resets the busy image.
    EXPECT_EQ(pane->ItemImage(bad), kImageBusy);
    EXPECT_EQ(host->ScriptErrors(),
              std::vector<std::string>{"Error config, please upgrade Vidlark."});

    QTreeWidgetItem* failing = Find(pane->tree(), "YouTube/More/Failing");
    // The failing listing still answers, with an empty cache and a second script error.
    ASSERT_TRUE(RequestAndWait(failing, 0, 20));
    EXPECT_EQ(pane->GetNodeData(failing)->worker->ExitCode(), kListingDone);
    ASSERT_EQ(host->ScriptErrors().size(), 2u);
    // The second error carries the script's own error text.
    EXPECT_NE(host->ScriptErrors()[1].find("fixture listing failed"), std::string::npos);
    EXPECT_TRUE(pane->GetNodeData(failing)->cache.empty());
}

TEST_F(ExplorerPaneTest, CommandsFollowSelectionAndWorkers) {
    QTreeWidget* tree = pane->tree();
    QTreeWidgetItem* folder = Find(tree, "YouTube/More");
    QTreeWidgetItem* listing = Find(tree, "YouTube/Empty");
    tree->setCurrentItem(folder);
    // A folder cannot be retrieved.
    EXPECT_FALSE(pane->CanRetrieve());
    tree->setCurrentItem(listing);
    EXPECT_TRUE(pane->CanRetrieve());
    EXPECT_TRUE(pane->retrieveAction()->isEnabled());
    EXPECT_TRUE(pane->CanOrganize());

    // A worker that runs until the test lets it end.
    const auto gate = dir / "gate";
    // The script loops until the gate file exists, which keeps the worker busy for as long as the
    // test wants.
    host->scripts[1] = test::Bytes("function GetVideoInfo() while not io.open('" + gate.string() +
                                   "') do end return 0,{},L'' end");
    pane->RequestVideos(listing, 0, 20, 0, 0);
    // UpdateCommands is called by hand because the actions are only refreshed on selection changes
    // and worker ends.
    pane->UpdateCommands();
    EXPECT_FALSE(pane->CanRetrieve());
    EXPECT_FALSE(pane->retrieveAction()->isEnabled());
    EXPECT_FALSE(pane->CanOrganize());
    EXPECT_FALSE(pane->organizeAction()->isEnabled());
    // Organize is refused while a worker runs; the host is never asked.
    pane->OnOrganizeTree();
    EXPECT_EQ(host->organizeCalls, 0);
    tree->setCurrentItem(Find(tree, "YouTube/Top Rated"));
    EXPECT_TRUE(pane->CanRetrieve());  // another listing is idle

    { std::ofstream(gate).put('x'); }
    ASSERT_TRUE(test::PumpUntil([&] { return mainWnd.Count(WM_VIDEOS_READY) == 1; }));
    // Organize may come back after the answer, since the worker ends a moment after posting it.
    ASSERT_TRUE(test::PumpUntil([&] { return pane->CanOrganize(); }));
    tree->setCurrentItem(listing);
    EXPECT_TRUE(pane->CanRetrieve());

    // Organize: a dialog that changed the catalog reloads the tree.
    QTreeWidgetItem* before = Find(tree, "Google Video");
    host->organizeChanges = false;
    pane->OnOrganizeTree();
    EXPECT_EQ(host->organizeCalls, 1);
    // An Organize that reports no change leaves every item in place.
    EXPECT_EQ(Find(tree, "Google Video"), before);
    // The folder is renamed behind the pane's back through the host's own connection.
    host->db.execDML("update t_folder set fname='Google' where rowid=3");
    host->organizeChanges = true;
    pane->OnOrganizeTree();
    EXPECT_EQ(host->organizeCalls, 2);
    // Reporting a change makes the pane reload, and the new name shows up.
    EXPECT_NE(Find(tree, "Google"), nullptr);
}

// No clock polls the workers: the actions change when the selection changes and when a worker
// has ended, whichever way its script ended.
TEST_F(ExplorerPaneTest, TheActionsFollowTheWorkersEndWithoutAClock) {
    // Only single-shot timers may be active, which rules out a periodic poll of the workers.
    for (const QTimer* timer : pane->findChildren<QTimer*>())
        EXPECT_FALSE(timer->isActive() && !timer->isSingleShot()) << timer->interval() << " ms";
    QTreeWidget* tree = pane->tree();
    QTreeWidgetItem* listing = Find(tree, "YouTube/Empty");
    tree->setCurrentItem(Find(tree, "YouTube/More"));
    EXPECT_FALSE(pane->retrieveAction()->isEnabled());
    tree->setCurrentItem(listing);
    EXPECT_TRUE(pane->retrieveAction()->isEnabled());

    const auto gate = dir / "gate";
    // Each end is one way the script can finish once the gate file appears.
    const struct {
        const char* name;
        const char* end;  // what the script does once the gate opens
    } ends[] = {
        {"answer", "return 0,{},L''"},
        {"script error", "error('stops here')"},
    };
    for (const auto& end : ends) {
        SCOPED_TRACE(end.name);
        // Removing the gate from the previous round makes the new worker wait again.
        std::filesystem::remove(gate);
        host->scripts[1] = test::Bytes("function GetVideoInfo() while not io.open('" +
                                       gate.string() + "') do end " + end.end + " end");
        // Both resets are asked for in each round, so each round starts from the listing's initial
        // argument.
        pane->RequestVideos(listing, 0, 20, 1, 1);
        EXPECT_FALSE(pane->retrieveAction()->isEnabled());
        EXPECT_FALSE(pane->organizeAction()->isEnabled());
        { std::ofstream(gate).put('x'); }
        // The test never calls UpdateCommands here; both actions must come back on their own when
        // the worker ends.
        ASSERT_TRUE(test::PumpUntil([&] {
            return pane->retrieveAction()->isEnabled() && pane->organizeAction()->isEnabled();
        }));
        EXPECT_FALSE(pane->AnyWorkerRunning());
    }
}

// Organize reloads the tree and frees every node, so it must wait for whatever still holds
// one: a worker that has cleared its busy flag but not yet ended, and a page request that
// waits (pumping) with its node in hand.
TEST_F(ExplorerPaneTest, OrganizeWaitsForLiveWorkersAndWaitingRequests) {
    QTreeWidget* tree = pane->tree();
    QTreeWidgetItem* listing = Find(tree, "YouTube/Empty");
    const auto gate = dir / "gate";
    host->scripts[1] = test::Bytes("function GetVideoInfo() while not io.open('" + gate.string() +
                                   "') do end return 0,{},L'' end");
    pane->RequestVideos(listing, 0, 20, 0, 0);
    // The node pointer stays valid as long as the tree is not reloaded, which the test checks at
    // the end.
    XQZTREEDATA* node = pane->GetNodeData(listing);
    ASSERT_TRUE(node && node->worker);

    // The worker's last steps: idle flag first, the end a moment later.
    node->busy.store(0);
    pane->UpdateCommands();
    EXPECT_FALSE(pane->CanOrganize());
    EXPECT_FALSE(pane->organizeAction()->isEnabled());
    pane->OnOrganizeTree();
    EXPECT_EQ(host->organizeCalls, 0);

    // The next page's request waits for that worker; while it waits, the worker ends and
    // the user asks for Organize.
    host->organizeChanges = true;  // an Organize that got through would reload the tree
    // The flags start as the opposite of what is expected, so a timer that never ran cannot pass.
    bool couldOrganize = true;
    bool actionEnabled = true;
    bool ran = false;
    // The zero-delay timer can only fire inside the pumping wait of the RequestVideos call below.
    QTimer::singleShot(0, pane.get(), [&] {
        { std::ofstream(gate).put('x'); }
        // A shared copy keeps the worker object alive while its exit code is polled.
        const std::shared_ptr<msg::WorkerThread> worker = node->worker;
        // The empty loop spins until the first worker's thread has ended; the request is still
        // waiting at that point.
        while (worker->ExitCode() == msg::WorkerThread::kStillActive) {
        }
        couldOrganize = pane->CanOrganize();
        pane->UpdateCommands();
        actionEnabled = pane->organizeAction()->isEnabled();
        pane->OnOrganizeTree();
        ran = true;
    });
    // This request returns only after it has waited out the first worker and started the second.
    pane->RequestVideos(listing, 20, 20, 0, 0);
    // `ran` proves the timer fired inside the request's wait.
    ASSERT_TRUE(ran);
    EXPECT_FALSE(couldOrganize);
    EXPECT_FALSE(actionEnabled);
    EXPECT_EQ(host->organizeCalls, 0);
    EXPECT_FALSE(pane->RequestWaiting());
    // The same node means Organize did not reload the tree while the request held it.
    EXPECT_EQ(pane->GetNodeData(listing), node);  // the tree was not reloaded under the wait

    // Once the second worker has ended, Organize is there again and reloads.
    ASSERT_TRUE(test::PumpUntil([&] { return mainWnd.Count(WM_VIDEOS_READY) == 2; }));
    ASSERT_TRUE(test::PumpUntil([&] { return pane->CanOrganize(); }));
    pane->OnOrganizeTree();
    EXPECT_EQ(host->organizeCalls, 1);
}

TEST_F(ExplorerPaneTest, RetrieveF5AndTheContextMenu) {
    QTreeWidget* tree = pane->tree();
    QTreeWidgetItem* listing = Find(tree, "Yahoo! Video/Most Viewed");
    QTreeWidgetItem* folder = Find(tree, "Yahoo! Video");

    tree->setCurrentItem(listing);
    // With a listing selected, Retrieve asks the host to reload it.
    pane->OnRetrieve();
    tree->setCurrentItem(folder);
    pane->OnRetrieve();  // disabled for a folder
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QCoreApplication::sendEvent(tree, &f5);  // F5 takes any item
    ASSERT_EQ(host->reloads.size(), 2u);
    // The reloads are in call order: the listing by Retrieve, then the folder by F5.
    EXPECT_EQ(host->reloads[0], std::make_pair(pane.get(), listing));
    EXPECT_EQ(host->reloads[1], std::make_pair(pane.get(), folder));

    QStringList texts;
    for (QAction* a : pane->contextMenu()->actions()) {
        texts << (a->isSeparator() ? QString("-") : a->text());
    }
    // The context menu has Retrieve, a separator, then Organize, in that order.
    EXPECT_EQ(texts.join('|').toStdString(), "Retrieve|-|Organize Tree View");
    EXPECT_EQ(pane->retrieveAction()->data().toInt(), ID_RETRIEVE);
    EXPECT_EQ(pane->organizeAction()->data().toInt(), ID_ORGANIZE_TREE);

    // A right click on a label selects its item.
    pane->resize(300, 400);
    pane->show();
    QTreeWidgetItem* target = Find(tree, "YouTube/Top Rated");
    const QRect rect = tree->visualItemRect(target);
    // The point is a few pixels past the icon, on the item's text.
    const QPoint onLabel(rect.left() + tree->iconSize().width() + 6, rect.center().y());
    QMouseEvent press(QEvent::MouseButtonPress, onLabel, tree->viewport()->mapToGlobal(onLabel),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &press);
    EXPECT_EQ(tree->currentItem(), target);
}

TEST_F(ExplorerPaneTest, FolderNodeCallsTheScriptWithAnEmptyArgument) {
    // The script answers with the number of arguments it was given and their text.
    host->scripts[2] = test::Bytes(
        "function GetVideoInfo(...) return select('#', ...), {}, "
        "L'args:' .. wstring.char(48 + select('#', ...)) end");
    QTreeWidgetItem* folder = Find(pane->tree(), "Google Video");
    ASSERT_TRUE(RequestAndWait(folder, 0, 20));
    const XQZTREEDATA* node = pane->GetNodeData(folder);
    EXPECT_EQ(node->total, 0);
    // The argument the script returns replaces the folder node's argument even though no listing
    // is involved.
    EXPECT_EQ(node->argument, u"args:0");
    EXPECT_TRUE(host->ScriptErrors().empty());
}

// StopWorkers ends a listing whose script loops for ever and calls nothing, silently, and waits
// for its worker: the worker closes its state, whose finaliser takes a while (Lua runs it
// without the hook) and leaves a mark.
TEST_F(ExplorerPaneTest, StopWorkersEndsAScriptThatLoopsForEver) {
    const auto marker = dir / "finished";
    // The proxy's __gc runs when the Lua state is closed; it spins for 0.2 seconds before writing
    // the marker file.
    host->scripts[3] = test::Bytes(
        "Guard = newproxy(true)\n"
        "getmetatable(Guard).__gc = function() local t = os.clock() "
        "while os.clock() - t < 0.2 do end "
        "local f = io.open('" +
        marker.string() +
        "', 'w') f:write('done') f:close() end\n"
        "function GetVideoInfo() while true do end end");
    // The script loops forever, so only StopWorkers can end this worker.
    pane->RequestVideos(Find(pane->tree(), "Yahoo! Video/Most Viewed"), 0, 20, 0, 0);
    ASSERT_TRUE(pane->AnyWorkerRunning());
    pane->StopWorkers();
    EXPECT_FALSE(pane->AnyWorkerRunning());
    // The marker already exists when StopWorkers returns, so it waited through the finaliser.
    EXPECT_TRUE(std::filesystem::exists(marker));
    // Stopping the worker reports no script error.
    EXPECT_TRUE(host->ScriptErrors().empty());
}

// The pane's end: StopWorkers asks the listing workers to stop and waits for them while the
// pane still stands; a request after it starts nothing, and the pane then goes without a fault.
TEST_F(ExplorerPaneTest, StopWorkersEndsEveryWorkerAndStartsNoneAfterIt) {
    const auto gate = dir / "gate";
    host->scripts[3] = test::Bytes("function GetVideoInfo() while not io.open('" + gate.string() +
                                   "') do end return 0,{},L'' end");
    HTREEITEM first = Find(pane->tree(), "Yahoo! Video/Most Viewed");
    pane->RequestVideos(first, 0, 20, 0, 0);
    ASSERT_TRUE(pane->AnyWorkerRunning());
    // The script ends once the gate is there, which a timer run by StopWorkers' own wait makes.
    QTimer::singleShot(50, pane.get(), [&] { std::ofstream(gate).put('x'); });
    pane->StopWorkers();
    EXPECT_FALSE(pane->AnyWorkerRunning());
    // The worker object stays on the node after it has ended.
    EXPECT_FALSE(pane->GetNodeData(first)->worker->Running());

    HTREEITEM other = Find(pane->tree(), "Yahoo! Video/Recently Added");
    ASSERT_NE(other, nullptr);
    pane->RequestVideos(other, 0, 20, 0, 0);
    // After StopWorkers, a new request makes no worker at all.
    EXPECT_EQ(pane->GetNodeData(other)->worker, nullptr);
    EXPECT_FALSE(pane->AnyWorkerRunning());
    EXPECT_TRUE(host->ScriptErrors().empty());
}

// A pane destroyed while its worker still runs is a closing fault: it is counted and the worker
// is joined, but the destructor never runs the event loop (a message posted before stays queued).
TEST_F(ExplorerPaneTest, APaneDestroyedWithARunningWorkerIsAFaultAndPumpsNothing) {
    const auto gate = dir / "gate";
    host->scripts[3] = test::Bytes("function GetVideoInfo() while not io.open('" + gate.string() +
                                   "') do end return 0,{},L'' end");
    pane->RequestVideos(Find(pane->tree(), "Yahoo! Video/Most Viewed"), 0, 20, 0, 0);
    ASSERT_TRUE(pane->AnyWorkerRunning());
    // The handler is cleared because the pane it uses is about to be destroyed.
    mainWnd.onMessage = nullptr;  // the view outlives the pane's answer
    // The posted message stays in the queue until something pumps.
    msg::PostMessage(&mainWnd, WM_OPEN_LISTING);
    // The script ends once the destructor has found its worker running (a fault counted), so
    // that the join there returns.
    const int before = msg::ClosingFaults();
    // The thread opens the gate only once the destructor has counted its fault, or after 30
    // seconds, so the destructor's join can return.
    std::thread opener([gate, before] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (msg::ClosingFaults() == before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::ofstream(gate).put('x');
    });
    // The destructor's complaint is captured so its text can be checked.
    testing::internal::CaptureStderr();
    pane.reset();
    const std::string log = testing::internal::GetCapturedStderr();
    opener.join();
    EXPECT_GT(msg::ClosingFaults(), before);
    EXPECT_NE(log.find("the explorer pane"), std::string::npos) << log;
    // Zero recorded open messages shows the destructor did not pump the queue.
    EXPECT_EQ(mainWnd.Count(WM_OPEN_LISTING), 0u) << "the destructor ran the event loop";
    faultsAtStart = msg::ClosingFaults();  // this test's own fault is no fault of TearDown's
    // The queued message arrives only now, once the test pumps.
    ASSERT_TRUE(test::PumpUntil([&] { return mainWnd.Count(WM_OPEN_LISTING) == 1; }));
}

// The pane's captions come from the language file; a text of another window's context
// leaves them alone.
TEST(ExplorerPaneLanguage, LanguageFileTranslatesThePanesTexts) {
    App();
    test::TempDir dir;
    // The file has two texts in the pane's context and one in another window's context.
    std::ofstream(dir / ui::kLanguageFileName) << R"(<?xml version="1.0" encoding="utf-8"?>
<TS version="2.1" language="de_DE">
<context><name>CExplorerPane</name>
  <message><source>Retrieve</source><translation>Abrufen</translation></message>
  <message><source>Retrieve video list</source><translation>Videoliste abrufen</translation></message>
</context>
<context><name>CThumbView</name>
  <message><source>Organize Tree View</source><translation>Baum ordnen</translation></message>
</context>
</TS>)";
    // The loader is expected to report 1 for this file.
    ASSERT_EQ(ui::LoadLanguageFile(dir.path()), 1);
    TestHost host(test::CopyFixtureCatalog(dir.path()));
    MessageRecorder mainWnd;
    {
        CExplorerPane pane(host, &mainWnd);
        QAction* retrieve = pane.retrieveAction();
        EXPECT_EQ(retrieve->text(), QStringLiteral("Abrufen"));
        // The tooltip takes the short caption, and the status tip takes the longer text.
        EXPECT_EQ(retrieve->toolTip(), QStringLiteral("Abrufen"));
        EXPECT_EQ(retrieve->statusTip(), QStringLiteral("Videoliste abrufen"));
        EXPECT_EQ(pane.contextMenu()->actions().front()->text(), QStringLiteral("Abrufen"));
        // The Organize text is translated only in another context, so the pane keeps the English
        // text.
        EXPECT_EQ(pane.organizeAction()->text(), QStringLiteral("Organize Tree View"));
    }
    // The translated pane is destroyed by the end of the inner block before the language is
    // unloaded; a pane made afterwards is in English.
    ui::UnloadLanguageFile();
    CExplorerPane english(host, &mainWnd);
    EXPECT_EQ(english.retrieveAction()->text(), QStringLiteral("Retrieve"));
}

TEST(ExplorerDock, MakesThePaneTheFirstTimeItIsShown) {
    App();
    test::TempDir dir;
    const auto catalog = test::CopyFixtureCatalog(dir.path());
    TestHost host(catalog);
    QMainWindow frame;
    std::vector<CExplorerPane*> made;
    QDockWidget* dock =
        CreateExplorerDock(frame, host, [&](CExplorerPane* pane) { made.push_back(pane); });
    // The dock has its title, object name and left area from creation, but no pane yet.
    EXPECT_EQ(dock->windowTitle().toStdString(), "Vidlark");
    EXPECT_EQ(dock->objectName().toStdString(), "4000");
    EXPECT_EQ(frame.dockWidgetArea(dock), Qt::LeftDockWidgetArea);
    EXPECT_EQ(dock->widget(), nullptr);

    frame.show();
    // The pane is made only once the frame is shown and events are pumped.
    ASSERT_TRUE(test::PumpUntil([&] { return !made.empty(); }));
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(dock->widget(), made[0]);
    // Three top-level items show the tree was loaded on its first update.
    EXPECT_EQ(made[0]->tree()->topLevelItemCount(), 3);  // loaded on its first update

    // Hiding and showing the dock again makes no second pane.
    dock->hide();
    dock->show();
    test::PumpFor(50);
    EXPECT_EQ(made.size(), 1u);
    EXPECT_EQ(dock->widget(), made[0]);
}

class RecordingBoxes : public IMessageBoxService {
public:
    // Every box is answered with IDOK; the lock guards the list against a concurrent read through
    // Boxes.
    int Show(std::u16string_view text, std::u16string_view caption, unsigned type) override {
        std::lock_guard lock(mutex);
        boxes.push_back({std::u16string(text), std::u16string(caption), type});
        return IDOK;
    }
    struct Box {
        std::u16string text, caption;
        unsigned type;
    };
    // A copy is returned under the lock.
    std::vector<Box> Boxes() {
        std::lock_guard lock(mutex);
        return boxes;
    }
    std::mutex mutex;
    std::vector<Box> boxes;
};

// The application's share from the catalogs object; the view's share as a test needs it.
class AppHost : public catalogs::CatalogExplorerHost {
public:
    using catalogs::CatalogExplorerHost::CatalogExplorerHost;
    // The view's share is stubbed, so this test exercises only the catalogs' share of the host.
    void ReloadListing(CExplorerPane*, HTREEITEM) override {}
    HTREEITEM CurrentListing() override { return nullptr; }
    void SetCurrentListing(HTREEITEM) override {}
    void ClearListing() override {}
    bool OrganizeTree(CExplorerPane*) override { return false; }
};

TEST(CatalogExplorerHost, ListingsRunOnTheApplicationsSitesAndSettings) {
    App();
    test::TempDir dir;
    const auto catalog = test::CopyFixtureCatalog(dir.path());
    Settings settings(dir / "Vidlark.ini");
    RecordingBoxes boxes;
    catalogs::CatalogEnvironment env;
    env.settings = &settings;
    env.messages = &boxes;
    catalogs::KestoCatalogs app(env);
    app.m_siteDb.open(catalog);
    // Sites must be loaded from the catalog before the host can answer for them.
    ASSERT_EQ(catalogs::LoadSites(app.m_siteDb, app.m_sites), catalogs::SiteLoadResult::Ok);
    app.m_userAgent = u"AppAgent/2.0";
    app.m_programFolder = test::BinDir();
    AppHost host(app);

    EXPECT_EQ(host.SiteCatalog(), &app.m_siteDb);
    EXPECT_EQ(host.UserAgent(), u"AppAgent/2.0");
    // With no setting written, "Family" reads as 1 and adult listings are refused.
    EXPECT_FALSE(host.AdultAllowed());  // "Family" defaults to 1
    // The host reads the setting on each call, so writing it changes the answer at once.
    settings.WriteInt(u"Settings", u"Family", 0);
    EXPECT_TRUE(host.AdultAllowed());
    std::vector<std::uint8_t> script;
    bool initialise = true;
    // Site 9 has no entry, so the take fails and `initialise` is cleared even though it started
    // true.
    EXPECT_FALSE(host.TakeSiteScript(9, script, initialise));
    EXPECT_FALSE(initialise);

    MessageRecorder mainWnd;
    CExplorerPane pane(host, &mainWnd);
    pane.OnInitialUpdate();
    auto requestAndWait = [&](const QString& path) {
        const std::size_t before = mainWnd.Count(WM_VIDEOS_READY);
        QTreeWidgetItem* item = Find(pane.tree(), path);
        pane.RequestVideos(item, 0, 3, 0, 0);
        EXPECT_TRUE(test::PumpUntil([&] { return mainWnd.Count(WM_VIDEOS_READY) > before; }));
        return pane.GetNodeData(item);
    };
    const XQZTREEDATA* first = requestAndWait("Yahoo! Video/Most Viewed");
    ASSERT_EQ(first->cache.size(), 3u);
    // With "Family" now 0, the site's initialisation ran with 1.
    EXPECT_EQ(first->cache[0].describe, u"category= order= init=1");
    EXPECT_EQ(app.m_sites.at(3)->initPending.load(), 0);
    // Only site 3 lost its pending flag; site 1 has not been used yet.
    EXPECT_EQ(app.m_sites.at(1)->initPending.load(), 1);
    const XQZTREEDATA* second = requestAndWait("Yahoo! Video/Recently Added");
    // The second listing of the same site sees no initialisation.
    EXPECT_EQ(second->cache[0].describe, u"category= order= init=none");

    requestAndWait("YouTube/More/Failing");
    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find(u"fixture listing failed"), std::u16string::npos);
    EXPECT_EQ(shown[0].caption, u"");
    // The failing listing's error is shown as a single OK box with an empty caption.
    EXPECT_EQ(shown[0].type, MB_OK);
}

// Small catalogs for the shapes a tree can take.
struct ShapeCase {
    const char* name;
    std::vector<const char*> statements;
    // The expected tree in Dump's format.
    const char* tree;
};

TEST(ExplorerTreeShape, OnlyVisibleRowsOfTheThreeSitesAppear) {
    App();
    // The schema has four sites and two visible top-level folders, Y for YouTube and G for Google
    // Video; each case adds rows on top of it.
    const std::vector<const char*> schema = {
        "create table t_site (sname text, surl text, run blob)",
        "create table t_folder (guid varchar(16), fname text, pid integer, oid integer, "
        "sguid varchar(16), status integer default 0)",
        "create table t_item (guid text, iname text, fid text, oid integer, ext text, "
        "categories varchar(1024), sort varchar(1024), status integer default 0)",
        "insert into t_site (rowid,sname) values (1,'YouTube'),(2,'Google Video'),"
        "(3,'Yahoo! Video'),(4,'Other')",
        "insert into t_folder (rowid,guid,fname,pid,oid,sguid,status) values "
        "(1,'youtube-1','Y',0,1,'YouTube',0),(2,'google-1','G',0,2,'Google Video',0)",
    };
    const ShapeCase cases[] = {
        {"listings in oid order",
         {"insert into t_item values ('y2','B','youtube-1',2,'',NULL,NULL,0),"
          "('y1','A','youtube-1',1,'',NULL,NULL,0)"},
         "Y[A,B] G"},
        {"hidden listing",
         {"insert into t_item values ('y1','A','youtube-1',1,'','','',1),"
          "('y2','B','youtube-1',2,'','','',0)"},
         "Y[B] G"},
        {"hidden folder hides its listings and subfolders",
         {"insert into t_folder (rowid,guid,fname,pid,oid,sguid,status) values "
          "(3,'youtube-3','H',1,1,'YouTube',1),(4,'youtube-4','S',3,1,'YouTube',0)",
          "insert into t_item values ('y1','A','youtube-3',1,'','','',0),"
          "('y2','B','youtube-4',1,'','','',0)"},
         "Y G"},
        {"folder of a foreign site",
         {"insert into t_folder (rowid,guid,fname,pid,oid,sguid,status) values "
          "(3,'other-1','O',0,3,'Other',0)",
          "insert into t_item values ('o1','A','other-1',1,'','','',0)"},
         "Y G"},
        {"foreign guid prefix shows the folder without its listings",
         {"insert into t_folder (rowid,guid,fname,pid,oid,sguid,status) values "
          "(3,'vimeo-1','V',1,1,'YouTube',0)",
          "insert into t_item values ('v1','A','vimeo-1',1,'','','',0),"
          "('y1','B','youtube-1',2,'','','',0)"},
         "Y[V,B] G"},
        {"parent that comes later is left out",
         {"insert into t_folder (rowid,guid,fname,pid,oid,sguid,status) values "
          "(3,'google-3','Late',4,1,'Google Video',0),(4,'google-4','Mid',2,1,'Google Video',0),"
          "(5,'google-5','Early',3,1,'Google Video',0)"},
         "Y G[Mid[Late]]"},
        {"listing of a missing folder",
         {"insert into t_item values ('y1','A','youtube-9',1,'','','',0)"},
         "Y G"},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder and catalog.
        test::TempDir dir;
        {
            CppSQDove3DB db;
            // The true argument lets the file be created; the block closes the connection before
            // the host opens the catalog.
            db.open(dir / "Kestos.qzd", true);
            for (const char* s : schema)
                db.execDML(std::string_view(s));
            for (const char* s : c.statements)
                db.execDML(std::string_view(s));
        }
        TestHost host(dir / "Kestos.qzd");
        MessageRecorder mainWnd;
        CExplorerPane pane(host, &mainWnd);
        pane.OnInitialUpdate();
        // Each case only loads and dumps the tree; no listing is requested.
        EXPECT_EQ(Dump(pane.tree()), c.tree);
    }
}

TEST(ExplorerTreeShape, NoFolderGivesAnEmptyTreeAndNoResult) {
    App();
    test::TempDir dir;
    {
        CppSQDove3DB db;
        // The tables are created empty, so no folder exists.
        db.open(dir / "Kestos.qzd", true);
        db.execDML(std::string_view("create table t_site (sname text, surl text, run blob)"));
        db.execDML(std::string_view(
            "create table t_folder (guid text, fname text, pid integer, oid integer, "
            "sguid text, status integer default 0)"));
        db.execDML(std::string_view(
            "create table t_item (guid text, iname text, fid text, oid integer, ext text, "
            "categories text, sort text, status integer default 0)"));
    }
    TestHost host(dir / "Kestos.qzd");
    MessageRecorder mainWnd;
    CExplorerPane pane(host, &mainWnd);
    // With no folder, LoadTree returns null and the tree stays empty.
    EXPECT_EQ(pane.LoadTree(), nullptr);
    EXPECT_EQ(pane.tree()->topLevelItemCount(), 0);
    // A catalog without the tables fails the load the same way.
    host.db.execDML(std::string_view("drop table t_item"));
    // Dropping t_item leaves the catalog without one of its tables, and the load returns null
    // again.
    EXPECT_EQ(pane.LoadTree(), nullptr);
}

}  // namespace
}  // namespace vidlark::browse
