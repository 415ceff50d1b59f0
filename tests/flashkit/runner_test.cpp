/*
 * Tests MovieRunner, which loads a start movie, reads the addresses it names, asks the registered
 * handlers about each one, loads what no handler supplies and hands media to onMedia. FakeWeb
 * stands in for the network: it maps addresses to bytes and logs every load. The fixture's log
 * records each handler call, so a test can compare what handlers were asked with what was loaded.
 * The later tests add a posting queue for the UI thread, clicks, stops and reaping, and check that
 * threads and handlers end in a safe order.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "common/utf.h"
#include "flashkit/kit_fixture.h"
#include "flashkit/swf_builder.h"
#include "platform/flashkit/MovieRunner.h"
#include "support/http_server.h"

namespace vidlark::test {
namespace {

using namespace vidlark::flashkit;
using Strings = std::vector<std::string>;

// 13 bytes, so playing it is recorded as "=13b".
const Bytes kFlv = {'F', 'L', 'V', 1, 5, 0, 0, 0, 9, 0, 0, 0, 0};

// A compressed movie whose one action pushes the given strings. The runner reads them as addresses
// to ask for.
Bytes MovieNaming(const Strings& addresses) {
    SwfBuilder b;
    b.DoAction(Actions().PushStrings(addresses).End());
    return b.Cws();
}

// A web of resources; logs what it was asked to load.
struct FakeWeb {
    std::mutex mu;
    std::map<std::string, Bytes> pages;
    Strings loaded;

    ResourceLoader Loader() {
        // The stop flag is ignored. Every address is logged under mu, misses too, and a miss
        // returns nullopt.
        return [this](const std::u16string& url, const std::atomic<bool>&) -> std::optional<Bytes> {
            std::lock_guard lock(mu);
            const std::string u = Utf16ToUtf8(url);
            loaded.push_back(u);
            auto it = pages.find(u);
            if (it == pages.end())
                return std::nullopt;
            return it->second;
        };
    }
};

class RunnerTest : public KitTest {
protected:
    MovieRunnerOptions Options() {
        MovieRunnerOptions o;
        o.loader = web.Loader();
        o.onMedia = [this](const MediaItem& m) {
            played.push_back(Utf16ToUtf8(m.address) + "=" + std::to_string(m.content.size()) + "b");
        };
        return o;
    }
    // A handler that only watches.
    void Watch() {
        // With no callback the watcher supplies nothing, so the runner goes on to load each
        // address the watcher logs, as the first test checks.
        watcher.name = "w";
        watcher.log = &log;
        watcher.AddTo(handle);
    }
    Strings Asked() const {
        Strings out;
        for (const auto& c : log.calls)
            out.push_back(c.substr(c.find(':') + 1));
        return out;
    }
    FakeWeb web;
    TestHandler watcher;
    Strings played;
};

TEST_F(RunnerTest, AsksForTheMovieThenWhatItNamesDepthFirst) {
    web.pages["http://127.0.0.1/p/player.swf?file=v.flv"] =
        MovieNaming({"skin.swf", "http://127.0.0.1/config.xml"});
    web.pages["http://127.0.0.1/p/skin.swf"] = MovieNaming({"icons.swf", "v.flv"});
    web.pages["http://127.0.0.1/p/icons.swf"] = MovieNaming({});
    web.pages["http://127.0.0.1/p/v.flv"] = kFlv;
    Watch();
    MovieRunner runner(handle, Options());
    runner.Run(u"http://127.0.0.1/p/player.swf?file=v.flv");
    // Relative names resolve against the movie's folder, with its query dropped. The query's file
    // value v.flv comes right after the movie. skin.swf's own names come before config.xml, and
    // its v.flv, already asked, is not asked again.
    const Strings expected = {"http://127.0.0.1/p/player.swf?file=v.flv",
                              "http://127.0.0.1/p/v.flv", "http://127.0.0.1/p/skin.swf",
                              "http://127.0.0.1/p/icons.swf", "http://127.0.0.1/config.xml"};
    EXPECT_EQ(Asked(), expected) << "every address once, a named movie's own before the rest";
    EXPECT_EQ(web.loaded, expected) << "nobody supplied anything: the runner loads all";
    EXPECT_EQ(played, Strings{"http://127.0.0.1/p/v.flv=13b"});
}

TEST_F(RunnerTest, WhatAHandlerSuppliesIsNotLoaded) {
    const std::string movie = "http://127.0.0.1/m.swf";
    // The movie is written into the stream it was given, a.flv gets a new memory stream holding
    // kFlv, and b.flv gets S_OK with nothing written. Only c.xml fails, so it alone reaches the
    // watcher and the web. Empty b.flv is not played.
    TestHandler supplier{"s", nullptr, [&](const std::u16string& url, IFlashStream** slot, HFPC) {
                             const std::string u = Utf16ToUtf8(url);
                             if (u == movie) {
                                 const Bytes b = MovieNaming({"a.flv", "b.flv", "c.xml"});
                                 (*slot)->Write(b.data(), b.size());
                                 return S_OK;
                             }
                             if (u.ends_with("a.flv")) {
                                 *slot = new FlashMemoryStream(kFlv);
                                 return S_OK;
                             }
                             if (u.ends_with("b.flv"))
                                 return S_OK;  // supplied empty
                             return E_FAIL;
                         }};
    supplier.AddTo(handle);
    Watch();  // asked only where the supplier fails
    MovieRunner runner(handle, Options());
    runner.Run(Utf8ToUtf16(movie));
    EXPECT_EQ(Asked(), Strings{"http://127.0.0.1/c.xml"});
    EXPECT_EQ(web.loaded, Strings{"http://127.0.0.1/c.xml"});
    EXPECT_EQ(played, Strings{"http://127.0.0.1/a.flv=13b"});
}

TEST_F(RunnerTest, StopFromInsideAHandlerEndsTheRun) {
    web.pages["http://127.0.0.1/m.swf"] = MovieNaming({"x.php", "v.flv", "after.xml"});
    web.pages["http://127.0.0.1/v.flv"] = kFlv;
    MovieRunner* current = nullptr;
    // This handler logs too. It fails every address except v.flv, where it stops the runner and
    // claims the address, so after.xml is never asked and v.flv is neither loaded nor played.
    TestHandler stopper{"s", &log, [&](const std::u16string& url, IFlashStream**, HFPC) {
                            if (!Utf16ToUtf8(url).ends_with("v.flv"))
                                return E_FAIL;
                            current->Stop();  // what the download queue does on a media address
                            return S_OK;
                        }};
    stopper.AddTo(handle);
    MovieRunner runner(handle, Options());
    // Set before Run, so the handler can reach the runner.
    current = &runner;
    runner.Run(u"http://127.0.0.1/m.swf");
    EXPECT_TRUE(runner.Stopped());
    EXPECT_EQ(Asked(), (Strings{"http://127.0.0.1/m.swf", "http://127.0.0.1/x.php",
                                "http://127.0.0.1/v.flv"}));
    EXPECT_EQ(web.loaded, (Strings{"http://127.0.0.1/m.swf", "http://127.0.0.1/x.php"}));
    EXPECT_TRUE(played.empty());
}

TEST_F(RunnerTest, DepthAndRequestLimitsAndCycles) {
    // m0 names m1 names m2 ... and every movie names m0 again.
    for (int i = 0; i < 8; ++i) {
        web.pages["http://127.0.0.1/m" + std::to_string(i) + ".swf"] =
            MovieNaming({"m" + std::to_string(i + 1) + ".swf", "m0.swf"});
    }
    struct Case {
        int maxDepth, maxRequests;
        std::size_t asked;
    };
    for (const Case c : {Case{2, 100, 4}, Case{0, 100, 2}, Case{7, 3, 3}, Case{20, 100, 9}}) {
        SCOPED_TRACE(std::to_string(c.maxDepth) + "/" + std::to_string(c.maxRequests));
        log.calls.clear();
        TestHandler w{"w", &log, {}};
        // A fresh handler for each case, removed at the end, so each case counts only its own
        // asks.
        const auto cookie = w.AddTo(handle);
        MovieRunnerOptions o = Options();
        o.maxDepth = c.maxDepth;
        o.maxRequests = c.maxRequests;
        MovieRunner runner(handle, o);
        runner.Run(u"http://127.0.0.1/m0.swf");
        EXPECT_EQ(log.calls.size(), c.asked);
        FPC_RemoveOnLoadExternalResourceHandler(handle, cookie);
    }
}

TEST_F(RunnerTest, AClickAsksForTheButtonAddressesOnce) {
    SwfBuilder b;
    b.DoAction(Actions().PushStrings({"load.xml"}).End())
        .Button2(Actions().GetUrl("next.swf", "").End());
    web.pages["http://127.0.0.1/m.swf"] = b.Fws();
    web.pages["http://127.0.0.1/next.swf"] = MovieNaming({"next.flv"});
    Watch();
    MovieRunner runner(handle, Options());
    runner.Run(u"http://127.0.0.1/m.swf");
    EXPECT_EQ(Asked(), (Strings{"http://127.0.0.1/m.swf", "http://127.0.0.1/load.xml"}));
    runner.Click();
    // The second click asks nothing new.
    runner.Click();
    EXPECT_EQ(Asked(), (Strings{"http://127.0.0.1/m.swf", "http://127.0.0.1/load.xml",
                                "http://127.0.0.1/next.swf", "http://127.0.0.1/next.flv"}));
}

TEST_F(RunnerTest, MovieThatCannotBeLoadedEndsTheRun) {
    Watch();
    MovieRunner runner(handle, Options());
    runner.Run(u"http://127.0.0.1/missing.swf?file=v.flv");
    EXPECT_EQ(Asked(), Strings{"http://127.0.0.1/missing.swf?file=v.flv"});
}

TEST_F(RunnerTest, WithoutALoaderTheHandlesLoaderIsUsed) {
    web.pages["http://127.0.0.1/m.swf"] = MovieNaming({"v.flv"});
    web.pages["http://127.0.0.1/v.flv"] = kFlv;
    SetResourceLoader(handle, web.Loader());
    MovieRunnerOptions o = Options();
    // With no loader in the options, the runner uses the one set on the handle.
    o.loader = nullptr;
    MovieRunner runner(handle, o);
    runner.Run(u"http://127.0.0.1/m.swf");
    EXPECT_EQ(played, Strings{"http://127.0.0.1/v.flv=13b"});
}

// A stand-in for the UI thread's event queue: the test thread runs what is posted.
struct UiQueue {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<std::function<void()>> tasks;
    void Post(std::function<void()> f) {
        {
            std::lock_guard lock(mu);
            tasks.push_back(std::move(f));
        }
        cv.notify_all();
    }
    // Runs posted tasks until `done` holds.
    void RunUntil(const std::function<bool()>& done) {
        // done is checked between tasks, and wait_for wakes every 20 ms, so done is rechecked even
        // when nothing is posted.
        while (!done()) {
            std::function<void()> f;
            {
                std::unique_lock lock(mu);
                if (!cv.wait_for(lock, std::chrono::milliseconds(20),
                                 [&] { return !tasks.empty(); })) {
                    continue;
                }
                f = std::move(tasks.front());
                tasks.pop_front();
            }
            // The task runs outside the lock, so it can post further tasks.
            f();
        }
    }
};

TEST_F(RunnerTest, OnItsOwnThreadHandlersAndMediaRunOnTheUiThread) {
    web.pages["http://127.0.0.1/m.swf"] = MovieNaming({"v.flv", "w.xml"});
    web.pages["http://127.0.0.1/v.flv"] = kFlv;
    UiQueue ui;
    const auto uiThread = std::this_thread::get_id();
    std::atomic<int> offUi{0};
    std::atomic<bool> finished{false};
    TestHandler w{"w", &log, [&](const std::u16string& url, IFlashStream**, HFPC) {
                      if (std::this_thread::get_id() != uiThread)
                          ++offUi;
                      // w.xml is the last address the movie names, so finished marks the last ask.
                      if (Utf16ToUtf8(url).ends_with("w.xml"))
                          finished = true;
                      return E_FAIL;
                  }};
    w.AddTo(handle);
    MovieRunnerOptions o = Options();
    o.post = [&](std::function<void()> f) { ui.Post(std::move(f)); };
    // A copy of the first onMedia is captured by value, so the wrapper calls it rather than
    // itself.
    auto onMedia = o.onMedia;
    o.onMedia = [&, onMedia](const MediaItem& m) {
        if (std::this_thread::get_id() != uiThread)
            ++offUi;
        onMedia(m);
    };
    MovieRunner runner(handle, o);
    runner.Start(u"http://127.0.0.1/m.swf");
    ui.RunUntil([&] { return finished.load(); });
    // Wait joins the runner's thread before the counts are checked.
    runner.Wait();
    EXPECT_EQ(offUi, 0);
    EXPECT_EQ(Asked(), (Strings{"http://127.0.0.1/m.swf", "http://127.0.0.1/v.flv",
                                "http://127.0.0.1/w.xml"}));
    EXPECT_EQ(played, Strings{"http://127.0.0.1/v.flv=13b"});
}

TEST_F(RunnerTest, AClickWhileTheRunIsEndingIsNotLost) {
    SwfBuilder b;
    b.DoAction(Actions().PushStrings({"last.xml"}).End())
        .Button2(Actions().GetUrl("button.xml", "").End());
    web.pages["http://127.0.0.1/m.swf"] = b.Fws();
    // The click comes as soon as the run's last request is asked, many times over, so that
    // some land while the runner's thread is leaving its loop.
    for (int round = 0; round < 300; ++round) {
        std::atomic<bool> lastAsked{false}, buttonAsked{false};
        TestHandler h{"h", nullptr, [&](const std::u16string& url, IFlashStream**, HFPC) {
                          const std::string u = Utf16ToUtf8(url);
                          if (u.ends_with("last.xml"))
                              lastAsked = true;
                          if (u.ends_with("button.xml"))
                              buttonAsked = true;
                          return E_FAIL;
                      }};
        const auto cookie = h.AddTo(handle);
        MovieRunner runner(handle, Options());  // no post: handlers run on the runner's thread
        runner.Start(u"http://127.0.0.1/m.swf");
        // The click is sent as soon as last.xml has been asked.
        while (!lastAsked)
            std::this_thread::yield();
        runner.Click();
        // Fails if the click was lost. The round number shows which run lost it.
        ASSERT_TRUE(HttpServer::WaitUntil([&] { return buttonAsked.load(); })) << "round " << round;
        // Stopped and joined before the handler is removed, so h is never called after it goes out
        // of scope.
        runner.Stop();
        runner.Wait();
        FPC_RemoveOnLoadExternalResourceHandler(handle, cookie);
    }
}

TEST_F(RunnerTest, StopWhileWaitingForTheUiThreadDoesNotHang) {
    UiQueue ui;  // never run: the UI thread is busy elsewhere
    web.pages["http://127.0.0.1/m.swf"] = MovieNaming({"v.flv"});
    Watch();
    MovieRunnerOptions o = Options();
    o.post = [&](std::function<void()> f) { ui.Post(std::move(f)); };
    {
        MovieRunner runner(handle, o);
        runner.Start(u"http://127.0.0.1/m.swf");
        // Waits until the runner has posted its first task, so its thread is blocked waiting on
        // the UI thread.
        std::unique_lock lock(ui.mu);
        ui.cv.wait(lock, [&] { return !ui.tasks.empty(); });
    }                                               // the destructor stops and joins
    // These tasks run after the runner is gone. The log stays empty, so not even the movie's
    // address reached a handler.
    ui.RunUntil([&] { return ui.tasks.empty(); });  // a late task must not ask the handlers
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(RunnerTest, DetachingTheKitJoinsTheRunnersItReaped) {
    struct Gate {
        std::mutex mu;
        std::condition_variable cv;
        bool entered = false, open = false;
    };
    auto gate = std::make_shared<Gate>();
    // The runner's state, with this loader, goes when its thread ends.
    std::atomic<bool> stateGone{false};
    // The deleter runs when the last copy of the loader goes, which marks the runner's state as
    // gone.
    auto sentinel = std::shared_ptr<int>(new int(0), [&](int* p) {
        delete p;
        stateGone = true;
    });
    MovieRunnerOptions o;
    o.loader = [gate, sentinel](const std::u16string&,
                                const std::atomic<bool>&) -> std::optional<LoadedResource> {
        std::unique_lock lock(gate->mu);
        gate->entered = true;
        gate->cv.notify_all();
        gate->cv.wait(lock, [&] { return gate->open; });
        lock.unlock();
        // Still busy after the release, so only a join waits for its end.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return std::nullopt;
    };
    // Drops the test's own reference, so only the loader holds the sentinel.
    sentinel.reset();
    auto runner = std::make_unique<MovieRunner>(handle, std::move(o));
    runner->Start(u"http://127.0.0.1/m.swf");
    {
        std::unique_lock lock(gate->mu);
        // Waits until the runner's thread is blocked inside the loader.
        gate->cv.wait(lock, [&] { return gate->entered; });
    }
    // Reap takes the runner while its thread is still blocked.
    MovieRunner::Reap(std::move(runner));
    EXPECT_FALSE(stateGone) << "reaping leaves the blocked runner running";
    {
        std::lock_guard lock(gate->mu);
        gate->open = true;
    }
    gate->cv.notify_all();
    // After release the loader still sleeps 100 ms, so stateGone is true here only if detaching
    // joined the reaped thread.
    FPC_DetachFromProcess();
    EXPECT_TRUE(stateGone) << "detaching the kit waited for the reaped runner's thread";
}

}  // namespace
}  // namespace vidlark::test
