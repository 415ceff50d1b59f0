// The media engine in a host process of its own, through the calls the program makes: a real
// engine plays clips, a host that is killed or let go, fifty engines one after another and two
// at once, and what a host holds open.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/mpv/EngineHost.h"
#include "platform/mpv/MpvLibrary.h"
#include "support/processes.h"
#include "support/temp_dir.h"

namespace vidlark::test {
namespace {

namespace mpv = mpvlib;
using namespace std::chrono_literals;

// Waits until `done` holds; false after `seconds`.
bool WaitUntil(const std::function<bool()>& done, int seconds = 60) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Runs `call` on a thread of its own; false when it has not returned within a generous limit
// (the thread is then left to finish on its own).
bool ReturnsPromptly(std::function<void()> call) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> returned = done->get_future();
    std::thread([call = std::move(call), done] {
        call();
        done->set_value();
    }).detach();
    return returned.wait_for(60s) == std::future_status::ready;
}

void MakeClip(const std::filesystem::path& path, int seconds, const char* source = "testsrc") {
    const std::string make = std::string("ffmpeg -v error -y -f lavfi -i ") + source +
                             "=duration=" + std::to_string(seconds) +
                             ":size=160x120:rate=10 -c:v flv1 '" + path.string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
}

std::string Text(char* value) {
    if (!value)
        return "(null)";
    std::string text = value;
    mpv::mpv_free(value);
    return text;
}

// An event as the test keeps it.
struct Seen {
    mpv_event_id id = MPV_EVENT_NONE;
    std::uint64_t reply = 0;
    std::int64_t entry = -1;  // START_FILE, END_FILE
    int reason = -1;          // END_FILE
    std::string value;        // PROPERTY_CHANGE: its name=value
};

Seen Keep(const mpv_event& e) {
    Seen s;
    s.id = e.event_id;
    s.reply = e.reply_userdata;
    if (e.event_id == MPV_EVENT_START_FILE)
        s.entry = static_cast<const mpv_event_start_file*>(e.data)->playlist_entry_id;
    if (e.event_id == MPV_EVENT_END_FILE) {
        const auto* end = static_cast<const mpv_event_end_file*>(e.data);
        s.entry = end->playlist_entry_id;
        s.reason = end->reason;
    }
    if (e.event_id == MPV_EVENT_PROPERTY_CHANGE) {
        const auto* p = static_cast<const mpv_event_property*>(e.data);
        s.value = std::string(p->name) + "=";
        if (p->format == MPV_FORMAT_FLAG)
            s.value += *static_cast<const int*>(p->data) ? "yes" : "no";
        else if (p->format == MPV_FORMAT_STRING)
            s.value += *static_cast<char* const*>(p->data);
    }
    return s;
}

std::string Describe(const std::vector<Seen>& seen) {
    std::string text;
    for (const Seen& s : seen)
        text += std::to_string(s.id) + "/" + std::to_string(s.reply) + " " + s.value + "; ";
    return text;
}

// One engine of the program's kind, headless; its wake-ups are counted.
class Engine {
public:
    explicit Engine(bool untimed = true) : handle_(mpv::mpv_create()) {
        if (!handle_)
            return;
        mpv::mpv_set_wakeup_callback(handle_, &Engine::Woken, this);
        const std::pair<const char*, const char*> options[] = {
            {"vo", "null"},
            {"ao", "null"},
            {"untimed", untimed ? "yes" : "no"},
            {"ao-null-untimed", untimed ? "yes" : "no"}};
        for (const auto& [name, value] : options)
            ok_ = mpv::mpv_set_option_string(handle_, name, value) >= 0 && ok_;
        ok_ = mpv::mpv_initialize(handle_) >= 0 && ok_;
    }
    ~Engine() { Destroy(); }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    bool ok() const { return handle_ && ok_; }
    mpv_handle* handle() const { return handle_; }
    int pid() const { return mpv::HostPid(handle_); }
    int wakeups() const { return wakeups_; }

    void Destroy() {
        if (handle_)
            mpv::mpv_terminate_destroy(handle_);
        handle_ = nullptr;
    }

    // Starts `file`; the playlist entry id loadfile answered, -1 when it failed.
    std::int64_t Play(const std::filesystem::path& file) {
        const char* args[] = {"loadfile", file.c_str(), "replace", nullptr};
        mpv_node result;
        if (mpv::mpv_command_ret(handle_, args, &result) < 0)
            return -1;
        std::int64_t id = -1;
        if (result.format == MPV_FORMAT_NODE_MAP)
            for (int i = 0; i < result.u.list->num; ++i)
                if (std::string(result.u.list->keys[i]) == "playlist_entry_id" &&
                    result.u.list->values[i].format == MPV_FORMAT_INT64)
                    id = result.u.list->values[i].u.int64;
        mpv::mpv_free_node_contents(&result);
        return id;
    }

    // Reads events into `seen` until `until` holds for one; false after a generous limit.
    // `onWake`: as the program does, reads only when the wake-up callback said there is more.
    bool ReadUntil(const std::function<bool(const Seen&)>& until, bool onWake = false) {
        const auto limit = std::chrono::steady_clock::now() + 120s;
        while (std::chrono::steady_clock::now() < limit) {
            const int woken = wakeups_;
            mpv_event* e = mpv::mpv_wait_event(handle_, onWake ? 0 : 0.5);
            if (e->event_id == MPV_EVENT_NONE) {
                if (onWake && !WaitUntil([&] { return wakeups_ != woken; }, 120))
                    return false;
                continue;
            }
            seen.push_back(Keep(*e));
            if (until(seen.back()))
                return true;
        }
        return false;
    }
    bool ReadUntil(mpv_event_id id, bool onWake = false) {
        return ReadUntil([id](const Seen& s) { return s.id == id; }, onWake);
    }
    // The events read so far that are `id`.
    std::vector<Seen> Of(mpv_event_id id) const {
        std::vector<Seen> of;
        std::copy_if(seen.begin(), seen.end(), std::back_inserter(of),
                     [id](const Seen& s) { return s.id == id; });
        return of;
    }

    std::vector<Seen> seen;

private:
    static void Woken(void* self) { ++static_cast<Engine*>(self)->wakeups_; }

    mpv_handle* handle_;
    bool ok_ = true;
    std::atomic<int> wakeups_{0};
};

class EngineHostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        MakeClip(*dir_ / "short.flv", 1);
        MakeClip(*dir_ / "other.flv", 2, "smptebars");
        MakeClip(*dir_ / "long.flv", 60);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::filesystem::path Clip(const char* name) { return *dir_ / name; }
    static TempDir* dir_;
};
TempDir* EngineHostTest::dir_ = nullptr;

TEST_F(EngineHostTest, AnEnginePlaysAClipAndAnswersForItsProperties) {
    Engine engine;
    ASSERT_TRUE(engine.ok());
    EXPECT_GT(engine.pid(), 0);
    EXPECT_NE(engine.pid(), ::getpid());

    const std::int64_t entry = engine.Play(Clip("short.flv"));
    ASSERT_GT(entry, 0);
    ASSERT_TRUE(engine.ReadUntil(MPV_EVENT_END_FILE));
    const auto starts = engine.Of(MPV_EVENT_START_FILE);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].entry, entry);
    EXPECT_EQ(engine.Of(MPV_EVENT_FILE_LOADED).size(), 1u);
    const Seen end = engine.Of(MPV_EVENT_END_FILE).at(0);
    EXPECT_EQ(end.reason, MPV_END_FILE_REASON_EOF);
    EXPECT_EQ(end.entry, entry);
    // In that order.
    const auto at = [&](mpv_event_id id) {
        return std::find_if(engine.seen.begin(), engine.seen.end(),
                            [id](const Seen& s) { return s.id == id; }) -
               engine.seen.begin();
    };
    EXPECT_LT(at(MPV_EVENT_START_FILE), at(MPV_EVENT_FILE_LOADED));
    EXPECT_LT(at(MPV_EVENT_FILE_LOADED), at(MPV_EVENT_END_FILE));
    EXPECT_GT(engine.wakeups(), 0);

    // Properties set each way read back; one the engine does not have is null.
    mpv_handle* h = engine.handle();
    mpv_node volume{};
    volume.format = MPV_FORMAT_INT64;
    volume.u.int64 = 37;
    EXPECT_GE(mpv::mpv_set_property(h, "volume", MPV_FORMAT_NODE, &volume), 0);
    EXPECT_EQ(Text(mpv::mpv_get_property_string(h, "volume")), "37.000000");
    EXPECT_GE(mpv::mpv_set_property_string(h, "speed", "1.5"), 0);
    EXPECT_EQ(Text(mpv::mpv_get_property_string(h, "speed")), "1.500000");
    EXPECT_EQ(Text(mpv::mpv_get_property_string(h, "no-such-property")), "(null)");
    EXPECT_LT(mpv::mpv_set_property_string(h, "no-such-property", "1"), 0);
    const char* unknown[] = {"no-such-command", nullptr};
    EXPECT_LT(mpv::mpv_command(h, unknown), 0);

    // A negative timeout waits for the next event, as libmpv's does.
    const std::string again = Clip("short.flv");
    const char* load[] = {"loadfile", again.c_str(), nullptr};
    ASSERT_GE(mpv::mpv_command(h, load), 0);
    EXPECT_NE(mpv::mpv_wait_event(h, -1)->event_id, MPV_EVENT_NONE);
}

// An observed flag tells its changes; values set and set back before the owner reads are not
// told one by one.
TEST_F(EngineHostTest, AnObservedFlagTellsOnlyItsNewestValue) {
    Engine engine;
    ASSERT_TRUE(engine.ok());
    mpv_handle* h = engine.handle();
    ASSERT_GE(mpv::mpv_observe_property(h, 7, "pause", MPV_FORMAT_FLAG), 0);
    ASSERT_TRUE(engine.ReadUntil([](const Seen& s) { return s.reply == 7; }));
    EXPECT_EQ(engine.seen.back().value, "pause=no");
    const auto changes = [&] {
        std::vector<Seen> told = engine.Of(MPV_EVENT_PROPERTY_CHANGE);
        for (const Seen& s : told)
            EXPECT_EQ(s.reply, 7u);
        return told;
    };
    int told = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const std::string final = round % 2 == 0 ? "yes" : "no";
        const std::string other = round % 2 == 0 ? "no" : "yes";
        engine.seen.clear();
        for (int flip = 0; flip <= 10; ++flip)
            ASSERT_GE(mpv::mpv_set_property_string(h, "pause", (flip % 2 ? other : final).c_str()),
                      0);
        // Requests after the last change: the host sends its engine's events before it
        // answers them, so the changes it heard of are queued here before the answers come.
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(Text(mpv::mpv_get_property_string(h, "pause")), final);
        for (mpv_event* e = mpv::mpv_wait_event(h, 0); e->event_id != MPV_EVENT_NONE;
             e = mpv::mpv_wait_event(h, 0))
            engine.seen.push_back(Keep(*e));
        const std::vector<Seen> read = changes();
        EXPECT_LE(read.size(), 1u) << Describe(engine.seen);
        // Read after the last change, a change tells the value set last. (The engine itself
        // may tell changes made in a row as none: it compares the values it reads.)
        for (const Seen& change : read)
            EXPECT_EQ(change.value, "pause=" + final) << Describe(engine.seen);
        told += static_cast<int>(read.size());
    }
    EXPECT_GT(told, 0);
}

// A host that goes away while it plays: its owner hears it once, and every call after fails
// at once.
// Makes `change` and asks the engine until its change event has reached this side (its
// wake-up); false when none came after many requests: the engine tells a change only when it
// has read the new value, and changes made in a row may be told as one.
bool ChangeAndSeeItArrive(Engine& engine, const std::function<void()>& change) {
    const int woken = engine.wakeups();
    change();
    // Each answer comes after the events the host had: no fixed wait.
    for (int i = 0; i < 500 && engine.wakeups() == woken; ++i)
        mpv::mpv_free(mpv::mpv_get_property_string(engine.handle(), "pause"));
    return engine.wakeups() != woken;
}

// A change already queued here when the value changes back is told with the value of when it
// is read, as the engine tells its own clients: never the older one (the player would act on a
// full screen already left).
TEST_F(EngineHostTest, AChangeIsToldWithTheValueOfWhenItIsRead) {
    Engine engine;
    ASSERT_TRUE(engine.ok());
    mpv_handle* h = engine.handle();
    ASSERT_GE(mpv::mpv_observe_property(h, 9, "pause", MPV_FORMAT_FLAG), 0);
    ASSERT_TRUE(engine.ReadUntil([](const Seen& s) { return s.reply == 9; }));
    ASSERT_EQ(engine.seen.back().value, "pause=no");
    int queuedWhenChangedBack = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // The change to "yes" reaches this side before the value goes back.
        if (ChangeAndSeeItArrive(engine, [&] { mpv::mpv_set_property_string(h, "pause", "yes"); }))
            ++queuedWhenChangedBack;
        ASSERT_GE(mpv::mpv_set_property_string(h, "pause", "no"), 0);
        engine.seen.clear();
        for (mpv_event* e = mpv::mpv_wait_event(h, 0); e->event_id != MPV_EVENT_NONE;
             e = mpv::mpv_wait_event(h, 0))
            engine.seen.push_back(Keep(*e));
        for (const Seen& told : engine.Of(MPV_EVENT_PROPERTY_CHANGE))
            EXPECT_EQ(told.value, "pause=no") << Describe(engine.seen);
    }
    EXPECT_GT(queuedWhenChangedBack, 0);
}

// The engine changes a value back (a double-click on its window toggles full screen) right
// after the program changed it: the program hears of it, though the value is the one it was
// told before its own change.
TEST_F(EngineHostTest, AChangeBackRightAfterTheProgramsOwnIsTold) {
    Engine engine;
    ASSERT_TRUE(engine.ok());
    mpv_handle* h = engine.handle();
    ASSERT_GE(mpv::mpv_observe_property(h, 4, "pause", MPV_FORMAT_FLAG), 0);
    ASSERT_TRUE(engine.ReadUntil([](const Seen& s) { return s.reply == 4; }));
    const auto readAll = [&] {
        engine.seen.clear();
        for (mpv_event* e = mpv::mpv_wait_event(h, 0); e->event_id != MPV_EVENT_NONE;
             e = mpv::mpv_wait_event(h, 0))
            engine.seen.push_back(Keep(*e));
        return engine.Of(MPV_EVENT_PROPERTY_CHANGE);
    };
    const auto set = [&](const char* value) {
        return ChangeAndSeeItArrive(engine,
                                    [&] { mpv::mpv_set_property_string(h, "pause", value); });
    };
    const char* cycle[] = {"cycle", "pause", nullptr};
    int changedBack = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // "yes", told as such.
        const bool toldYes = set("yes");
        const std::vector<Seen> first = readAll();
        if (!toldYes || first.empty() || first.back().value != "pause=yes") {
            set("no");
            readAll();
            continue;
        }
        // The program's own change, then the engine's own one back, before the program reads.
        const bool both =
            set("no") && ChangeAndSeeItArrive(engine, [&] { mpv::mpv_command(h, cycle); });
        const std::vector<Seen> told = readAll();
        for (const Seen& s : told)
            EXPECT_EQ(s.value, "pause=yes") << Describe(engine.seen);
        if (both) {
            ++changedBack;
            EXPECT_FALSE(told.empty()) << "the engine's change back was not told";
        }
        set("no");
        readAll();
    }
    EXPECT_GT(changedBack, 0);
}

TEST_F(EngineHostTest, AHostKilledWhilePlayingEndsItsEngineAndEveryCallFailsAtOnce) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Engine engine(false);
        ASSERT_TRUE(engine.ok());
        mpv_handle* h = engine.handle();
        ASSERT_GT(engine.Play(Clip("long.flv")), 0);
        ASSERT_TRUE(engine.ReadUntil(MPV_EVENT_FILE_LOADED));
        const int host = engine.pid();
        ASSERT_EQ(::kill(host, SIGKILL), 0);
        // The wake-up callback tells of the end: read only when it says so.
        ASSERT_TRUE(engine.ReadUntil(MPV_EVENT_SHUTDOWN, true));
        EXPECT_EQ(engine.Of(MPV_EVENT_SHUTDOWN).size(), 1u);
        EXPECT_TRUE(ReturnsPromptly([h] {
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(mpv::mpv_wait_event(h, 0)->event_id, MPV_EVENT_NONE);
            // Nothing more comes from a host that has gone: a wait, however long, ends.
            EXPECT_EQ(mpv::mpv_wait_event(h, 3600)->event_id, MPV_EVENT_NONE);
            EXPECT_EQ(mpv::mpv_wait_event(h, -1)->event_id, MPV_EVENT_NONE);
            EXPECT_EQ(mpv::mpv_get_property_string(h, "pause"), nullptr);
            EXPECT_LT(mpv::mpv_set_property_string(h, "pause", "yes"), 0);
            mpv_node flag{};
            flag.format = MPV_FORMAT_FLAG;
            EXPECT_LT(mpv::mpv_set_property(h, "pause", MPV_FORMAT_NODE, &flag), 0);
            EXPECT_LT(mpv::mpv_set_option_string(h, "vo", "null"), 0);
            EXPECT_LT(mpv::mpv_observe_property(h, 1, "pause", MPV_FORMAT_FLAG), 0);
            const char* stop[] = {"stop", nullptr};
            EXPECT_LT(mpv::mpv_command(h, stop), 0);
            mpv_node result;
            EXPECT_LT(mpv::mpv_command_ret(h, stop, &result), 0);
            EXPECT_EQ(result.format, MPV_FORMAT_NONE);
        }));
        EXPECT_EQ(mpv::mpv_wait_event(h, 0)->event_id, MPV_EVENT_NONE);
        EXPECT_TRUE(ReturnsPromptly([&engine] { engine.Destroy(); }));
        EXPECT_TRUE(WaitUntil([host] { return Ended(host); }));
    }
}

// A stand-in engine whose load and teardown wait for the test: the program lets go of a host
// without waiting for either, and the host ends by itself.
class LetGoTest : public EngineHostTest {
protected:
    void SetUp() override {
        const auto file = dir / "libvidlark-fake-engine.so";
        std::filesystem::copy_file(VIDLARK_FAKE_ENGINE, file);
        mpv::SetEngineFileForTesting(file.string());
    }
    void TearDown() override {
        // Hosts a failed test left waiting go on.
        std::ofstream(dir / "load-done") << "open";
        std::ofstream(dir / "teardown-done") << "open";
        unsetenv("VIDLARK_FAKE_ENGINE_LOAD_GATE");
        unsetenv("VIDLARK_FAKE_ENGINE_TEARDOWN_GATE");
        unsetenv("VIDLARK_FAKE_ENGINE_LOAD_MS");
        // The host kept ready goes through its gates before they go with the folder.
        const int ready = mpv::Engine().ReadyHostPid();
        mpv::SetEngineFileForTesting(mpv::kLibraryName);
        if (ready) {
            EXPECT_TRUE(WaitUntil([ready] { return Ended(ready); }));
        }
    }
    TempDir dir;
};

TEST_F(LetGoTest, DestroyDoesNotWaitForTheHostsTeardown) {
    const auto gate = dir / "teardown-done";
    setenv("VIDLARK_FAKE_ENGINE_TEARDOWN_GATE", gate.c_str(), 1);
    setenv("VIDLARK_FAKE_ENGINE_LOAD_MS", "0", 1);
    std::vector<int> hosts;
    for (int i = 0; i < 3; ++i) {
        mpv_handle* engine = mpv::mpv_create();
        ASSERT_NE(engine, nullptr);
        hosts.push_back(mpv::HostPid(engine));
        ASSERT_GT(hosts.back(), 0);
        // The host stays in its teardown until the gate opens.
        ASSERT_TRUE(ReturnsPromptly([engine] { mpv::mpv_terminate_destroy(engine); }));
        EXPECT_FALSE(Ended(hosts.back()));
    }
    // The host kept ready is let go the same way.
    ASSERT_TRUE(WaitUntil([] { return mpv::Engine().ReadyHostPid() != 0; }));
    hosts.push_back(mpv::Engine().ReadyHostPid());
    ASSERT_TRUE(ReturnsPromptly([] { mpv::Engine().EndLoading(); }));
    EXPECT_FALSE(Ended(hosts.back()));
    std::ofstream(gate) << "open";
    for (int host : hosts)
        EXPECT_TRUE(WaitUntil([host] { return Ended(host); })) << host;
}

TEST_F(LetGoTest, EndLoadingLetsGoOfAHostStillLoading) {
    const auto gate = dir / "load-done";
    setenv("VIDLARK_FAKE_ENGINE_LOAD_GATE", gate.c_str(), 1);
    mpv::EngineHosts& hosts = mpv::Engine();
    hosts.StartLoading();
    ASSERT_TRUE(WaitUntil([&] { return hosts.ReadyHostPid() != 0; }));
    const int host = hosts.ReadyHostPid();
    bool wasLoading = false;
    ASSERT_TRUE(ReturnsPromptly([&] { wasLoading = hosts.EndLoading(); }));
    EXPECT_TRUE(wasLoading);
    EXPECT_EQ(hosts.ReadyHostPid(), 0);
    EXPECT_FALSE(Ended(host));  // still in its load
    std::ofstream(gate) << "open";
    EXPECT_TRUE(WaitUntil([host] { return Ended(host); }));
}

// Engines one after another, as a long evening of videos makes them: every host ends, and
// the program holds no more descriptors and threads than before.
TEST_F(EngineHostTest, FiftyEnginesInARowLeaveNothingBehind) {
    {
        // The first engine starts the host kept ready for the next.
        Engine first;
        ASSERT_TRUE(first.ok());
    }
    const int descriptors = CountEntries("self/fd");
    const int threads = CountEntries("self/task");
    std::vector<int> hosts;
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        Engine engine;
        ASSERT_TRUE(engine.ok());
        hosts.push_back(engine.pid());
        const std::int64_t entry = engine.Play(Clip("short.flv"));
        ASSERT_GT(entry, 0);
        ASSERT_TRUE(engine.ReadUntil(MPV_EVENT_END_FILE));
        EXPECT_EQ(engine.Of(MPV_EVENT_END_FILE).at(0).reason, MPV_END_FILE_REASON_EOF);
        EXPECT_EQ(engine.Of(MPV_EVENT_END_FILE).at(0).entry, entry);
    }
    std::sort(hosts.begin(), hosts.end());
    EXPECT_EQ(std::unique(hosts.begin(), hosts.end()), hosts.end()) << "a host served twice";
    for (int host : hosts)
        EXPECT_TRUE(WaitUntil([host] { return Ended(host); })) << host;
    EXPECT_TRUE(WaitUntil([&] { return CountEntries("self/fd") <= descriptors; }))
        << CountEntries("self/fd") << " descriptors, " << descriptors << " before";
    EXPECT_TRUE(WaitUntil([&] { return CountEntries("self/task") <= threads; }))
        << CountEntries("self/task") << " threads, " << threads << " before";
}

// Two engines play at once, each on a thread of its own: each hears only of its own clip.
TEST_F(EngineHostTest, TwoEnginesAtOncePlayIndependently) {
    const char* clips[] = {"short.flv", "other.flv"};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Engine engines[2];
        std::int64_t entries[2] = {-1, -1};
        bool ended[2] = {false, false};
        std::vector<std::thread> players;
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(engines[i].ok());
            ASSERT_GE(
                mpv::mpv_observe_property(engines[i].handle(), 100 + i, "path", MPV_FORMAT_STRING),
                0);
        }
        EXPECT_NE(engines[0].pid(), engines[1].pid());
        for (int i = 0; i < 2; ++i)
            players.emplace_back([&, i] {
                entries[i] = engines[i].Play(Clip(clips[i]));
                ended[i] = engines[i].ReadUntil(MPV_EVENT_END_FILE);
            });
        for (auto& t : players)
            t.join();
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(clips[i]);
            ASSERT_TRUE(ended[i]);
            ASSERT_GT(entries[i], 0);
            const auto starts = engines[i].Of(MPV_EVENT_START_FILE);
            ASSERT_EQ(starts.size(), 1u);
            EXPECT_EQ(starts[0].entry, entries[i]);
            EXPECT_EQ(engines[i].Of(MPV_EVENT_END_FILE).size(), 1u);
            bool toldItsPath = false;
            for (const Seen& s : engines[i].Of(MPV_EVENT_PROPERTY_CHANGE)) {
                EXPECT_EQ(s.reply, static_cast<std::uint64_t>(100 + i));
                EXPECT_TRUE(s.value == "path=" || s.value == "path=" + Clip(clips[i]).string())
                    << s.value;
                toldItsPath = toldItsPath || s.value == "path=" + Clip(clips[i]).string();
            }
            EXPECT_TRUE(toldItsPath);
        }
    }
}

// A host's descriptors are its own: none the program opened comes along.
TEST_F(EngineHostTest, AHostHoldsNoDescriptorOfTheProgram) {
    const auto file = *dir_ / "program-only.txt";
    std::ofstream(file) << "the program's";
    // Without O_CLOEXEC, and above descriptor 3, which the host's socket takes.
    const int first = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(first, 0);
    const int fd = ::fcntl(first, F_DUPFD, 10);
    ::close(first);
    ASSERT_GE(fd, 10);
    // A host started after the open.
    mpv::Engine().EndLoading();
    Engine engine;
    ASSERT_TRUE(engine.ok());
    const std::vector<std::string> open = OpenFiles(engine.pid());
    EXPECT_FALSE(open.empty());
    EXPECT_EQ(std::count(open.begin(), open.end(), file.string()), 0);
    ::close(fd);
}

// Started by hand, the host program says what it is for and exits with 2.
TEST(EngineHostProgram, StartedByHandItSaysSoAndExitsWithTwo) {
    TempDir dir;
    const auto err = dir / "stderr.txt";
    struct Case {
        const char* name;
        bool socket;
        std::vector<std::string> args;
    } const cases[] = {
        {"no descriptor 3, no arguments", false, {}},
        {"no descriptor 3", false, {mpv::kLibraryName}},
        {"no arguments", true, {}},
        {"one argument too many", true, {mpv::kLibraryName, "more"}},
    };
    const std::string program = mpv::HostProgram();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : c.args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int out = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 2);
            ::close(3);
            if (c.socket)
                ::dup2(::open("/dev/null", O_RDWR), 3);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2);
        std::ifstream in(err);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
                  "vidlark-engine is started by Vidlark, not by hand.\n");
    }
}

}  // namespace
}  // namespace vidlark::test
