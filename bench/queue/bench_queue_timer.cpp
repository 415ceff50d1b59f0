// How late the UI thread's 500 ms timer ticks while the download queue runs five HTTP transfers
// at full loopback speed. The real CFormDownloading (shown, offscreen) analyses each video
// through its player movie with the fixture site's script and transfers it with the real
// DownloadUrlToFile from a local nginx (bench/queue_timer.sh starts it). A precise 500 ms timer
// on the UI thread records each tick against its fixed schedule.
//
// The queue analyses one video per tick, so transfers would start half a second apart and a
// fast one ends before the next starts; the host holds each transfer until all of a round's
// have arrived, so the five really run at once.
#include <QApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/script_blob.h"
#include "common/utf.h"
#include "download/queue/DownloadingHost.h"
#include "download/queue/DownloadingPara.h"
#include "download/queue/FormDownloading.h"
#include "download/queue/ProgressList.h"
#include "download/transfer/DownloadUrlToFile.h"
#include "platform/db/CppSQDove3.h"
#include "platform/msg/WindowMessage.h"
#include "platform/settings/Settings.h"

namespace {

namespace fs = std::filesystem;
using namespace vidlark;
using namespace vidlark::download;
using Clock = std::chrono::steady_clock;

// Settings read from the command line by ParseOptions; main refuses to start unless the base,
// every path and the size are set and rounds and files are positive.
struct Options {
    std::string base;    // http://127.0.0.1:PORT of the media server
    fs::path catalog;    // the fixture site catalog (site 1: the fixture script)
    fs::path templates;  // the folder with Downloaded.qzd and Thumbnail.qzd
    fs::path work;       // catalogs and downloaded files go here
    int rounds = 5;      // rounds of `files` downloads, media rR-I.flv of each round
    // Videos queued per round. main also passes it as the host's gate count and as the Max
    // Connections setting, so a whole round can transfer at once.
    int files = 5;
    std::uintmax_t size = 0;  // the size every downloaded file must have
};

// Host that the real view runs against. It gives the view work copies of the template catalogs,
// the Flash handle and a script context, and passes each transfer through a gate so that a round's
// transfers start together.
class BenchHost final : public IDownloadingHost {
public:
    BenchHost(const Options& options, int files) : files_(files) {
        // Overwriting the work copies starts each run from the templates, so records from an
        // earlier run do not carry over.
        fs::copy_file(options.templates / "Downloaded.qzd", options.work / "Downloaded.qzd",
                      fs::copy_options::overwrite_existing);
        fs::copy_file(options.templates / "Thumbnail.qzd", options.work / "DownloadedThumb.qzd",
                      fs::copy_options::overwrite_existing);
        // The downloaded catalog stays open for the host's lifetime; the thumbnail catalog is only
        // handed out as a path.
        catalog_.open(options.work / "Downloaded.qzd");
        thumbs_ = options.work / "DownloadedThumb.qzd";
        programDir_ = options.templates;
        // main attaches the kit before it builds the host, and the destructor unloads this handle.
        handle_ = FPC_LoadRegisteredOCX();
    }
    ~BenchHost() override { FPC_UnloadCode(handle_); }

    CppSQDove3DB* DownloadedCatalog() override { return &catalog_; }
    fs::path DownloadedThumbPath() override { return thumbs_; }
    std::u16string UserAgent() override { return u"Vidlark queue bench"; }
    Settings& AppSettings() override { return Settings::Instance(); }
    HFPC FlashHandle() override { return handle_; }
    // Script errors are printed to stderr, so an analysis that goes wrong shows in the bench's
    // output instead of a dialog.
    script::HostContext ScriptContext() override {
        script::HostContext context;
        context.programDir = programDir_;
        context.reportError = [](std::string_view m) {
            std::fprintf(stderr, "script error: %.*s\n", static_cast<int>(m.size()), m.data());
        };
        return context;
    }
    void ShowMessage(std::u16string_view text) override {
        std::fprintf(stderr, "message: %s\n", Utf16ToUtf8(text).c_str());
    }
    // Each call waits at a barrier until `files_` calls of the same round have arrived, 30 s have
    // passed, or stop or cancel is set. It then runs the real DownloadUrlToFile and counts itself
    // in `running` while it does.
    int TransferFile(const std::u16string& playerUrl, const std::u16string& userAgent,
                     std::u16string& errorText, const std::u16string& mediaUrl,
                     const std::u16string& localPath, IProgressSink* sink,
                     const std::atomic<int>* stop, const std::atomic<int>* cancel) override {
        {
            // Example with files_ = 5: the first four callers save round 0 and wait. The fifth
            // brings arrived_ to 5, resets it, moves round_ to 1 and wakes them. Its own wait loop
            // then exits at once, because round_ no longer equals the 0 it saved.
            std::unique_lock lock(mu_);
            const int round = round_;
            if (++arrived_ == files_) {
                arrived_ = 0;
                ++round_;
                gate_.notify_all();
            }
            // A video that fails its analysis never arrives: the others go on after a while.
            const auto giveUp = Clock::now() + std::chrono::seconds(30);
            // The wait uses 20 ms slices rather than an open-ended wait, because nothing notifies
            // the condition variable on stop, cancel or the deadline; each slice rechecks all
            // three.
            while (round_ == round && !stop->load() && !cancel->load() && Clock::now() < giveUp)
                gate_.wait_for(lock, std::chrono::milliseconds(20));
            // The first waiter to give up closes the round for everyone still waiting. A later
            // arrival therefore starts a fresh count at zero instead of joining a half-full round.
            if (round_ == round) {  // gave up (or stopped): the next round counts afresh
                arrived_ = 0;
                ++round_;
                gate_.notify_all();
            }
        }
        // The count is raised only after the gate, so `running` counts transfers that are actually
        // moving bytes, and the probe can sort ticks by how many of them ran.
        running.fetch_add(1);
        const int ok = DownloadUrlToFile(playerUrl, userAgent, errorText, mediaUrl, localPath, sink,
                                         stop, cancel);
        running.fetch_sub(1);
        return ok;
    }
    // Downloaded records are dropped; main checks the files on disk instead.
    void AddDownloadedItem(const DownloadedRecord&) override {}
    QObject* MainWindow() override { return nullptr; }

    // Public so that the probe on the UI thread can read it while transfers change it.
    std::atomic<int> running{0};  // transfers under way

private:
    const int files_;
    CppSQDove3DB catalog_;
    fs::path thumbs_;
    fs::path programDir_;
    HFPC handle_ = nullptr;
    std::mutex mu_;
    std::condition_variable gate_;
    // arrived_ counts the callers of the current round. round_ only grows, and a waiter leaves
    // once round_ differs from the value it saved. Both are guarded by mu_.
    int arrived_ = 0;
    int round_ = 0;
};

// Times every event the UI thread handles at the top level, by kind, so a slow kind shows
// even when no probe tick falls on it.
class TimedApp final : public QApplication {
public:
    // kKinds is the number of kinds and sizes `handling`. A new kind must go before it and needs a
    // label in main's `kinds` table.
    enum Kind { kProgress, kRowText, kTimer, kPaint, kOther, kKinds };
    TimedApp(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* e) override {
        // Deliveries on other threads pass through untimed, because only handling on the UI thread
        // can delay the probe.
        if (QThread::currentThread() != thread())
            return QApplication::notify(receiver, e);
        // A nested delivery, made while an outer event is being handled, is already inside the
        // outer event's time, so it is not timed a second time.
        if (depth_ > 0) {
            // A worker's row text arrives as a queued call that sends the message inside it.
            if (auto* m = msg::AsWindowMessage(e); m && m->message() == WM_QUEUE_ROW_TEXT)
                rowText_ = true;
            return QApplication::notify(receiver, e);
        }
        // Cleared for each top-level event so that a row-text mark from one event does not label
        // the next.
        rowText_ = false;
        ++depth_;
        const auto start = Clock::now();
        const bool handled = QApplication::notify(receiver, e);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        --depth_;
        // The nested row-text mark overrides the outer event's own kind. For example, a queued
        // call event that sends WM_QUEUE_ROW_TEXT is filed as a row text, not as an other event.
        if (measuring)
            handling[rowText_ ? kRowText : KindOf(e)].push_back(ms);
        return handled;
    }
    // Window messages are sorted by message id and all other events by Qt type; UpdateRequest
    // counts as paint because Qt repaints top-level widgets on it.
    static Kind KindOf(QEvent* e) {
        if (auto* m = msg::AsWindowMessage(e))
            return m->message() == WM_PROGRESS_CHANGED ? kProgress
                   : m->message() == WM_QUEUE_ROW_TEXT ? kRowText
                                                       : kOther;
        if (e->type() == QEvent::Timer)
            return kTimer;
        if (e->type() == QEvent::Paint || e->type() == QEvent::UpdateRequest)
            return kPaint;
        return kOther;
    }

    // main sets this only around exec, so events from setup and teardown stay out of the figures.
    bool measuring = false;
    std::vector<double> handling[kKinds];

private:
    int depth_ = 0;
    bool rowText_ = false;
};

// One probe tick: how many ms after its scheduled slot it ran, and how many transfers were past
// the gate at that moment.
struct Tick {
    double lateMs;
    int running;
};

// Reads "--name value" pairs and fails on any unknown name. atoi and strtoull give 0 for text that
// is not a number, and the final check rejects 0.
bool ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--base")
            o.base = value;
        else if (name == "--catalog")
            o.catalog = value;
        else if (name == "--templates")
            o.templates = value;
        else if (name == "--work")
            o.work = value;
        else if (name == "--rounds")
            o.rounds = std::atoi(value);
        else if (name == "--files")
            o.files = std::atoi(value);
        else if (name == "--size")
            o.size = std::strtoull(value, nullptr, 10);
        else
            return false;
    }
    return !o.base.empty() && !o.catalog.empty() && !o.templates.empty() && !o.work.empty() &&
           o.rounds > 0 && o.files > 0 && o.size > 0;
}

// Reads the run column of the catalog's first site row and descrambles it. A missing row or a
// failed descramble gives an empty vector, which main reports as no script.
std::vector<std::uint8_t> FixtureScript(const fs::path& catalog) {
    CppSQDove3DB db;
    db.open(catalog);
    CppSQDove3Query q = db.execQuery("select run from t_site where rowid=1");
    if (q.eof())
        return {};
    return DescrambleScript(q.getBlobField(0)).value_or(std::vector<std::uint8_t>());
}

// Nearest rank on a sorted copy: the index is p × (n − 1) rounded half up. For 200 values and p =
// 0.99 this is 197.01 + 0.5, truncated to index 197. An empty input gives 0.
double Percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// Prints the count, p99 and maximum of one kind's handling times, or "none" when that kind never
// occurred while measuring.
void Spread(const char* what, const std::vector<double>& ms) {
    if (ms.empty()) {
        std::printf("%-34s none\n", what);
        return;
    }
    std::printf("%-34s %6zu events  p99 %6.2f ms  max %6.2f ms\n", what, ms.size(),
                Percentile(ms, 0.99), *std::max_element(ms.begin(), ms.end()));
}

// The ticks taken while at least `minRunning` transfers ran.
void Report(const char* what, const std::vector<Tick>& ticks, int minRunning) {
    std::vector<double> late;
    for (const Tick& t : ticks)
        if (t.running >= minRunning)
            late.push_back(t.lateMs);
    // A filter can leave no ticks, for example minRunning = files when no tick fell while a whole
    // round was transferring.
    if (late.empty()) {
        std::printf("%-34s no ticks\n", what);
        return;
    }
    std::printf("%-34s %4zu ticks  median %6.2f ms  p99 %6.2f ms  max %6.2f ms\n", what,
                late.size(), Percentile(late, 0.5), Percentile(late, 0.99),
                *std::max_element(late.begin(), late.end()));
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s --base URL --catalog KESTOS.qzd --templates DIR --work DIR "
                     "--size BYTES [--rounds N] [--files N]\n",
                     argv[0]);
        return 2;
    }
    // The offscreen platform is only a default (overwrite 0), so a caller can choose another. The
    // fixture base is always replaced by --base.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("VIDLARK_FIXTURE_BASE", options.base.c_str(), 1);
    // The application object must exist before any widget. It times events from here on, but
    // records them only while `measuring` is set.
    TimedApp app(argc, argv);
    if (!FPC_AttachToProcess()) {
        std::fprintf(stderr, "the Flash kit did not start\n");
        return 1;
    }
    const std::vector<std::uint8_t> script = FixtureScript(options.catalog);
    if (script.empty()) {
        std::fprintf(stderr, "no fixture script in %s\n", options.catalog.c_str());
        return 1;
    }
    const fs::path out = options.work / "Videos";
    fs::create_directories(out);
    // Setting Max Connections to the round's size lets the queue run a whole round at once, which
    // is what the host's gate waits for.
    Settings::Instance().WriteInt(u"Settings", u"Max Connections", options.files);
    Settings::Instance().WriteString(u"Settings", u"Download Folder", out.u16string());

    BenchHost host(options, options.files);
    CFormDownloading view(host);
    view.resize(900, 400);
    // Showing the view, even offscreen, makes it receive paint events, which TimedApp then times
    // like any other event.
    view.show();
    view.OnInitialUpdate();

    const auto start = Clock::now();
    std::vector<Tick> ticks;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(500);
    Clock::time_point anchor;
    long long sinceAnchor = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        ++sinceAnchor;
        // Lateness is measured against a fixed grid of anchor + 500 ms × n, not against the
        // previous tick, so a delay cannot hide by shifting later slots. Example: a third tick at
        // 1512 ms after the anchor is 1512 − 1500 = 12 ms late.
        const double late =
            std::chrono::duration<double, std::milli>(now - anchor).count() - 500.0 * sinceAnchor;
        ticks.push_back({late, host.running.load()});
        // Example: a fourth tick at 2700 ms is 700 ms late. That value is recorded, then the grid
        // restarts at this tick with a count of zero.
        if (late >= 500.0) {  // a whole interval missed: the timer keeps its phase from here
            anchor = now;
            sinceAnchor = 0;
        }
    });

    // State shared by the two timer handlers on the UI thread: the round number, the failure
    // count, the round's first row, the files to delete and the thread deleting them.
    int round = 0;
    int failures = 0;
    int firstRow = 0;
    std::vector<fs::path> finished;
    std::thread remover;
    // Queues `files` videos named rR-I, with watch, player, media and thumb addresses on the
    // fixture server, all analysed with the fixture script. firstRow marks where this round's rows
    // begin, so the watcher ignores earlier rounds.
    auto addRound = [&] {
        firstRow = view.EntryCount();
        for (int i = 0; i < options.files; ++i) {
            const std::string id = "r" + std::to_string(round) + "-" + std::to_string(i);
            const std::u16string base = U16(options.base);
            const std::u16string media = base + u"/media/youtube/" + U16(id) + u".flv";
            view.AddToQueue(u"Bench " + U16(id), base + u"/watch/youtube/" + U16(id),
                            base + u"/player/youtube.swf?file=" + media, u"YouTube", u"bench",
                            u"queue timer bench", u"60",
                            base + u"/thumb/youtube/" + U16(id) + u".jpg", script.data(),
                            static_cast<std::int32_t>(script.size()));
        }
    };
    QTimer watch;
    watch.setInterval(50);
    // Every 50 ms, counts the round's rows that have settled. A failed row that is still in its
    // click phase does not count as settled yet.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        int done = 0;
        for (int row = firstRow; row < view.EntryCount(); ++row) {
            const int status = view.Entry(row)->status.load();
            const bool clicking = status == kFailed && view.Entry(row)->clickPhase;
            if (status == kRecorded || (status == kFailed && !clicking) || status == kCancelled)
                ++done;
        }
        if (done < options.files)
            return;
        for (int row = firstRow; row < view.EntryCount(); ++row) {
            const XDOWNLOADINGPARA* entry = view.Entry(row);
            std::error_code ec;
            const fs::path file(entry->localPath);
            // A row fails if it is not recorded or its size differs from --size. file_size with an
            // error code returns the all-ones value on error, so a missing file also fails.
            if (entry->status.load() != kRecorded || fs::file_size(file, ec) != options.size) {
                ++failures;
                std::fprintf(stderr, "row %d: %s\n", row,
                             view.list()
                                 ->CellText(row, CFormDownloading::kColumnStatus)
                                 .toUtf8()
                                 .constData());
            }
            // Every file of the round goes to the remover, the failed ones as well.
            finished.push_back(file);
        }
        // Deleting large files takes tens of milliseconds: the bench's own chore, kept off the
        // UI thread it measures. The disk holds one round at a time.
        if (remover.joinable())
            remover.join();
        remover = std::thread([files = std::move(finished)] {
            for (const fs::path& file : files) {
                std::error_code ec;
                fs::remove(file, ec);
            }
        });
        // A moved-from vector is valid but its contents are unspecified; clearing it makes sure
        // the next round starts from an empty list.
        finished.clear();
        // The next round is queued only after this one has settled, so rounds never overlap. After
        // the last round, quit makes exec return.
        if (++round < options.rounds)
            addRound();
        else
            app.quit();
    });

    app.measuring = true;
    // The anchor is set just before the probe starts, so the first tick is judged against 500 ms
    // from this moment.
    anchor = Clock::now();
    probe.start();
    watch.start();
    addRound();
    app.exec();
    app.measuring = false;
    // Destroying a std::thread that is still joinable calls std::terminate, so the last round's
    // remover must be joined before main returns.
    if (remover.joinable())
        remover.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    const double mib = static_cast<double>(options.size) / (1024.0 * 1024.0);
    std::printf("%d rounds of %d parallel downloads of %.1f MiB from nginx on 127.0.0.1, %.1f s\n",
                options.rounds, options.files, mib, seconds);
    std::printf("lateness of the UI thread's 500 ms timer ticks against their schedule:\n");
    // The three filters nest: ticks while every transfer ran, ticks while at least one ran, and
    // all ticks.
    Report("while all transfers run", ticks, options.files);
    Report("while any transfer runs", ticks, 1);
    Report("whole run (with analysis, idle)", ticks, 0);
    std::printf("time the UI thread spent on one event, whole run:\n");
    // The labels are in the order of TimedApp::Kind.
    const char* kinds[] = {"progress hand-over passes", "row texts from workers",
                           "timer ticks (queue, probes)", "paints", "other events"};
    for (int k = 0; k < TimedApp::kKinds; ++k)
        Spread(kinds[k], app.handling[k]);
    // Failures change the exit code to 1 only after all the figures have been printed.
    if (failures) {
        std::fprintf(stderr, "%d downloads failed or came out short\n", failures);
        return 1;
    }
    return 0;
}
