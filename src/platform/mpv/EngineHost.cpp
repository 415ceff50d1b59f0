#include "platform/mpv/EngineHost.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/mpv/EngineWire.h"
#include "platform/mpv/LibrarySearch.h"
#include "platform/mpv/MpvLibrary.h"

extern char** environ;

namespace vidlark::mpvlib {
namespace {

enum class LoadState { kPending, kOk, kFailed };

// Hosts that were let go: reaped once they have ended, without waiting for them (their
// teardown is theirs). Looked at whenever a host starts or is let go; what is left when the
// program ends goes to the system.
class Reaper {
public:
    static void Add(pid_t pid) {
        std::lock_guard lock(mutex());
        pids().push_back(pid);
    }
    static void ReapEnded() {
        std::lock_guard lock(mutex());
        std::erase_if(pids(), [](pid_t pid) {
            const pid_t r = ::waitpid(pid, nullptr, WNOHANG);
            return r == pid || (r < 0 && errno == ECHILD);
        });
    }

private:
    static std::mutex& mutex() {
        static auto* m = new std::mutex;
        return *m;
    }
    static std::vector<pid_t>& pids() {
        static auto* v = new std::vector<pid_t>;
        return *v;
    }
};

// One host process and the engine in it; what mpv_create hands out as the engine's handle.
class Remote {
public:
    // `loaded` hears the host's load answer once, on the reading thread. A host that could
    // not be started at all is not announced: see StartFailed().
    Remote(const std::string& library, std::function<void(bool)> loaded)
        : loaded_(std::move(loaded)) {
        Spawn(library);
    }

    bool StartFailed() const { return startFailed_; }

    ~Remote() { End(); }

    LoadState WaitLoaded() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return load_ != LoadState::kPending; });
        return load_;
    }

    bool Loading() const {
        std::lock_guard lock(mutex_);
        return load_ == LoadState::kPending;
    }

    bool IsGone() const {
        std::lock_guard lock(mutex_);
        return gone_;
    }

    int pid() const {
        std::lock_guard lock(mutex_);
        return pid_;
    }

    // Sends a request and waits for its answer; none when the host is gone.
    std::optional<std::string> Call(const std::string& frame) {
        std::lock_guard call(callMutex_);
        std::unique_lock lock(mutex_);
        if (gone_ || fd_ < 0)
            return std::nullopt;
        answer_.reset();
        lock.unlock();
        if (!wire::WriteAll(fd_, frame))
            return std::nullopt;
        lock.lock();
        changed_.wait(lock, [this] { return answer_.has_value() || gone_; });
        if (!answer_)
            return std::nullopt;
        std::optional<std::string> answer = std::move(answer_);
        answer_.reset();
        return answer;
    }

    // The next event, waiting up to `timeout` seconds for one; MPV_EVENT_NONE when there is
    // none. Only the handle's owner calls it.
    mpv_event* NextEvent(double timeout) {
        std::unique_lock lock(mutex_);
        // As libmpv's: a negative timeout waits for an event, however long. A host that has
        // gone sends none: the wait ends with it.
        const auto ready = [this] { return !events_.empty() || gone_; };
        if (timeout < 0) {
            changed_.wait(lock, ready);
        } else if (timeout > 0) {
            const auto until = std::chrono::steady_clock::now() +
                               std::chrono::duration<double>(std::min(timeout, 1e6));
            changed_.wait_until(lock, until, ready);
        }
        for (;;) {
            store_.event = mpv_event{};
            store_.event.event_id = MPV_EVENT_NONE;
            if (events_.empty())
                return &store_.event;
            const std::string body = std::move(events_.front());
            events_.pop_front();
            if (body.empty()) {
                store_.event.event_id = MPV_EVENT_SHUTDOWN;
                return &store_.event;
            }
            wire::Reader r(body);
            if (!wire::DecodeEvent(r, store_))
                continue;
            if (store_.event.event_id != MPV_EVENT_PROPERTY_CHANGE)
                return &store_.event;
            // As the engine does for its own clients: a property's changes are told once, with
            // the value it has when they are read. The host read the value when it changed, so
            // it is read again now; a change still queued tells the value later on.
            if (NewerChangeQueued(store_.event.reply_userdata))
                continue;
            lock.unlock();
            ReadValueAgain();
            return &store_.event;
        }
    }

    // Puts the value the engine has now into the property change in store_; the host's value
    // stands when the host has gone. Outside the lock.
    void ReadValueAgain() {
        mpv_event_property& property = store_.property;
        const std::optional<std::string> answer = Call(
            wire::Writer(static_cast<char>(wire::Request::kGetString)).Str(store_.name).Frame());
        if (!answer)
            return;
        wire::Reader r(*answer);
        const bool present = r.U8() != 0;
        const std::string text = r.Str();
        // In the format it is observed in (the host's event has none when it had no value).
        const auto observed = observed_.find(store_.event.reply_userdata);
        if (observed != observed_.end())
            property.format = observed->second;
        if (!present || !r.AtEnd()) {
            // The engine has no value for it now.
            property.format = MPV_FORMAT_NONE;
            property.data = nullptr;
            return;
        }
        switch (property.format) {
            case MPV_FORMAT_FLAG:
                store_.flag = text == "yes" ? 1 : 0;
                property.data = &store_.flag;
                break;
            case MPV_FORMAT_INT64:
                store_.int64 = std::strtoll(text.c_str(), nullptr, 10);
                property.data = &store_.int64;
                break;
            case MPV_FORMAT_DOUBLE:
                store_.number = std::strtod(text.c_str(), nullptr);
                property.data = &store_.number;
                break;
            case MPV_FORMAT_STRING:
            case MPV_FORMAT_OSD_STRING:
                store_.text = text;
                store_.textPointer = store_.text.data();
                property.data = &store_.textPointer;
                break;
            default:
                break;
        }
    }

    // Under the lock.
    bool NewerChangeQueued(std::uint64_t id) const {
        for (const std::string& body : events_) {
            wire::Reader r(body);
            const std::int32_t event = r.I32();
            r.I32();  // its error
            if (event == MPV_EVENT_PROPERTY_CHANGE && r.U64() == id && r.ok())
                return true;
        }
        return false;
    }

    // Only the handle's owner calls it, as it reads the events.
    void Observed(std::uint64_t id, mpv_format format) { observed_[id] = format; }

    void SetWakeup(void (*cb)(void*), void* data) {
        std::lock_guard lock(wakeMutex_);
        wake_ = cb;
        wakeData_ = data;
    }

    // Lets the host go and stops reading it; the host's own teardown is not waited for.
    void End() {
        {
            std::lock_guard lock(mutex_);
            if (fd_ < 0)
                return;
            ending_ = true;
        }
        // The host ends at the end of its socket; nothing is written that could block here.
        ::shutdown(fd_, SHUT_RDWR);
        if (reader_.joinable())
            reader_.join();
        {
            std::lock_guard lock(mutex_);
            ::close(fd_);
            fd_ = -1;
        }
        Reaper::Add(child_);
        Reaper::ReapEnded();
    }

private:
    void Spawn(const std::string& library) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            Failed();
            return;
        }
        int child = pair[1];
        if (child == wire::kHostSocket) {
            // dup2 onto itself would keep close-on-exec set.
            child = ::fcntl(pair[1], F_DUPFD_CLOEXEC, wire::kHostSocket + 1);
            ::close(pair[1]);
        }
        const std::string program = HostProgram();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, child, wire::kHostSocket);
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(library.c_str()),
                        nullptr};
        Reaper::ReapEnded();
        const int rc =
            child < 0 ? EBADF
                      : ::posix_spawn(&child_, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (child >= 0)
            ::close(child);
        fd_ = pair[0];
        if (rc != 0) {
            ::close(fd_);
            fd_ = -1;
            Failed();
            return;
        }
        try {
            reader_ = std::thread([this] { Read(); });
        } catch (const std::system_error&) {
            ::close(fd_);
            fd_ = -1;
            Reaper::Add(child_);
            Failed();
        }
    }

    void Failed() {
        std::lock_guard lock(mutex_);
        gone_ = true;
        load_ = LoadState::kFailed;
        startFailed_ = true;
        announced_ = true;
    }

    void Announce(bool ok) {
        if (announced_.exchange(true))
            return;
        if (loaded_)
            loaded_(ok);
    }

    void Read() {
        try {
            ReadFrames();
        } catch (const std::exception&) {
            // Out of memory for a frame: the host counts as gone.
        }
        Gone();
    }

    void ReadFrames() {
        std::string body;
        while (wire::ReadFrame(fd_, body)) {
            wire::Reader r(body);
            bool ok = true;
            switch (static_cast<wire::Reply>(r.kind())) {
                case wire::Reply::kHello: {
                    const std::int32_t pid = r.I32();
                    ok = r.AtEnd();
                    std::lock_guard lock(mutex_);
                    pid_ = pid;
                    break;
                }
                case wire::Reply::kLoaded: {
                    const bool loaded = r.U8() != 0;
                    ok = r.AtEnd();
                    bool told;
                    {
                        std::lock_guard lock(mutex_);
                        told = load_ != LoadState::kPending;
                        if (!told)
                            load_ = loaded && ok ? LoadState::kOk : LoadState::kFailed;
                        ok = ok && !told;
                    }
                    changed_.notify_all();
                    if (!told)
                        Announce(loaded && ok);
                    break;
                }
                case wire::Reply::kAnswer: {
                    std::lock_guard lock(mutex_);
                    answer_ = std::move(body);
                    body.clear();
                    changed_.notify_all();
                    break;
                }
                case wire::Reply::kEvent: {
                    {
                        std::lock_guard lock(mutex_);
                        events_.push_back(std::move(body));
                        body.clear();
                    }
                    changed_.notify_all();
                    Wake();
                    break;
                }
                default:
                    ok = false;
                    break;
            }
            if (!ok)
                break;
        }
    }

    void Gone() {
        bool shutDown = false;
        bool failed = false;
        {
            std::lock_guard lock(mutex_);
            gone_ = true;
            // A host let go while loading says nothing: the load is not over, only this host.
            if (load_ == LoadState::kPending) {
                load_ = LoadState::kFailed;
                failed = !ending_;
            } else if (load_ == LoadState::kOk && !ending_) {
                // An engine that went away without being asked to: its owner hears it ended.
                events_.emplace_back();
                shutDown = true;
            }
        }
        changed_.notify_all();
        if (failed)
            Announce(false);
        if (shutDown)
            Wake();
    }

    void Wake() {
        std::lock_guard lock(wakeMutex_);
        if (wake_)
            wake_(wakeData_);
    }

    std::function<void(bool)> loaded_;
    std::atomic<bool> announced_{false};
    bool startFailed_ = false;
    pid_t child_ = 0;
    int fd_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;  // guards what follows, down to store_
    std::condition_variable changed_;
    LoadState load_ = LoadState::kPending;
    bool gone_ = false;
    bool ending_ = false;
    int pid_ = 0;
    std::optional<std::string> answer_;
    std::deque<std::string> events_;                // an empty one: the host went away
    wire::EventStore store_;                        // the owner's
    std::map<std::uint64_t, mpv_format> observed_;  // per observed property, its format
    std::mutex callMutex_;                          // one request at a time
    std::mutex wakeMutex_;                          // guards the wake-up callback
    void (*wake_)(void*) = nullptr;
    void* wakeData_ = nullptr;
};

Remote* AsRemote(mpv_handle* ctx) {
    return reinterpret_cast<Remote*>(ctx);
}

// The answer's int; `error` when the host is gone or answered nonsense.
int IntAnswer(const std::optional<std::string>& answer, int error = MPV_ERROR_GENERIC) {
    if (!answer)
        return error;
    wire::Reader r(*answer);
    const std::int32_t rc = r.I32();
    return r.AtEnd() ? rc : error;
}

std::string Request(wire::Request kind) {
    return wire::Writer(static_cast<char>(kind)).Frame();
}

}  // namespace

struct EngineHosts::State {
    std::string file;
    mutable std::mutex mutex;  // guards what follows
    std::condition_variable changed;
    Remote* ready = nullptr;  // the host kept ready, owned
    bool started = false;     // the first host was started
    LoadState load = LoadState::kPending;
    std::vector<std::function<void(bool)>> listeners;

    // The first host's load answer; later hosts' answers only matter to their own engines.
    void Loaded(bool ok) {
        std::vector<std::function<void(bool)>> waiting;
        {
            std::lock_guard lock(mutex);
            if (load != LoadState::kPending)
                return;
            load = ok ? LoadState::kOk : LoadState::kFailed;
            waiting.swap(listeners);
        }
        changed.notify_all();
        for (auto& done : waiting) {
            try {
                done(ok);
            } catch (...) {
                // A listener that fails must not leave the load unfinished for every waiter.
            }
        }
    }

    // Under the lock. False when no host could be started: the caller, once it has let go of
    // the lock, tells Loaded(false).
    [[nodiscard]] bool StartReadyHost() {
        if (ready || load == LoadState::kFailed)
            return true;
        started = true;
        ready = new Remote(file, [this](bool ok) { Loaded(ok); });
        if (!ready->StartFailed())
            return true;
        delete ready;
        ready = nullptr;
        return false;
    }
};

EngineHosts::EngineHosts(std::string libraryFile) : state_(new State) {
    state_->file = std::move(libraryFile);
}

EngineHosts::~EngineHosts() {
    EndLoading();
    delete state_;
}

void EngineHosts::StartLoading() {
    bool started;
    {
        std::lock_guard lock(state_->mutex);
        started = state_->StartReadyHost();
    }
    if (!started)
        state_->Loaded(false);
}

bool EngineHosts::EndLoading() {
    Remote* ready = nullptr;
    {
        std::lock_guard lock(state_->mutex);
        std::swap(ready, state_->ready);
        // Whatever needs the engine later starts another host.
        if (state_->load == LoadState::kPending)
            state_->started = false;
    }
    if (!ready)
        return false;
    const bool underWay = ready->Loading();
    delete ready;
    return underWay;
}

bool EngineHosts::Load() {
    std::unique_lock lock(state_->mutex);
    if (!state_->started && !state_->StartReadyHost()) {
        lock.unlock();
        state_->Loaded(false);
        lock.lock();
    }
    state_->changed.wait(lock, [this] { return state_->load != LoadState::kPending; });
    return state_->load == LoadState::kOk;
}

bool EngineHosts::Available() const {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->load != LoadState::kPending)
            return state_->load == LoadState::kOk;
    }
    return !FindLibraryFile(state_->file).empty() && ::access(HostProgram().c_str(), X_OK) == 0;
}

void EngineHosts::WhenLoaded(std::function<void(bool)> done) {
    bool ok;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->load == LoadState::kPending) {
            state_->listeners.push_back(std::move(done));
            return;
        }
        ok = state_->load == LoadState::kOk;
    }
    done(ok);
}

mpv_handle* EngineHosts::Create() {
    if (!Load())
        return nullptr;
    // A host kept ready may have gone since (a fault of its own): one more, started now.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Remote* host = nullptr;
        {
            std::lock_guard lock(state_->mutex);
            // A host that cannot start now gives no engine; the first load's answer stands.
            (void)state_->StartReadyHost();
            std::swap(host, state_->ready);
            // The next engine's host loads while this one plays.
            (void)state_->StartReadyHost();
        }
        if (host && host->WaitLoaded() == LoadState::kOk && !host->IsGone())
            return reinterpret_cast<mpv_handle*>(host);
        delete host;
    }
    return nullptr;
}

int EngineHosts::ReadyHostPid() const {
    std::lock_guard lock(state_->mutex);
    return state_->ready ? state_->ready->pid() : 0;
}

namespace {

std::atomic<EngineHosts*>& EngineSlot() {
    // Never destroyed: engines handed out may still be in use while the process ends.
    static std::atomic<EngineHosts*> engine{new EngineHosts(kLibraryName)};
    return engine;
}

}  // namespace

EngineHosts& Engine() {
    return *EngineSlot().load(std::memory_order_acquire);
}

void SetEngineFileForTesting(std::string fileName) {
    static std::mutex mutex;
    static auto* retired = new std::vector<EngineHosts*>;
    std::lock_guard lock(mutex);
    retired->push_back(EngineSlot().exchange(new EngineHosts(std::move(fileName))));
    retired->back()->EndLoading();
}

std::string HostProgram() {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string path(self, static_cast<std::size_t>(n));
        path = path.substr(0, path.rfind('/') + 1) + kHostProgramName;
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    }
#ifdef VIDLARK_ENGINE_HOST_BUILT
    return VIDLARK_ENGINE_HOST_BUILT;
#else
    return kHostProgramName;
#endif
}

mpv_handle* mpv_create() {
    return Engine().Create();
}

int mpv_initialize(mpv_handle* ctx) {
    return IntAnswer(AsRemote(ctx)->Call(Request(wire::Request::kInitialize)));
}

void mpv_terminate_destroy(mpv_handle* ctx) {
    delete AsRemote(ctx);
}

int mpv_set_option_string(mpv_handle* ctx, const char* name, const char* data) {
    return IntAnswer(AsRemote(ctx)->Call(
        wire::Writer(static_cast<char>(wire::Request::kSetOption)).Str(name).Str(data).Frame()));
}

int mpv_set_property(mpv_handle* ctx, const char* name, mpv_format format, void* data) {
    if (format != MPV_FORMAT_NODE || !data)
        return MPV_ERROR_PROPERTY_FORMAT;
    wire::Writer w(static_cast<char>(wire::Request::kSetNode));
    w.Str(name);
    if (!w.Node(*static_cast<const mpv_node*>(data)))
        return MPV_ERROR_PROPERTY_FORMAT;
    return IntAnswer(AsRemote(ctx)->Call(w.Frame()));
}

int mpv_set_property_string(mpv_handle* ctx, const char* name, const char* data) {
    return IntAnswer(AsRemote(ctx)->Call(
        wire::Writer(static_cast<char>(wire::Request::kSetString)).Str(name).Str(data).Frame()));
}

char* mpv_get_property_string(mpv_handle* ctx, const char* name) {
    const std::optional<std::string> answer = AsRemote(ctx)->Call(
        wire::Writer(static_cast<char>(wire::Request::kGetString)).Str(name).Frame());
    if (!answer)
        return nullptr;
    wire::Reader r(*answer);
    const bool present = r.U8() != 0;
    const std::string value = r.Str();
    if (!present || !r.AtEnd())
        return nullptr;
    char* copy = new char[value.size() + 1];
    std::memcpy(copy, value.c_str(), value.size() + 1);
    return copy;
}

int mpv_observe_property(mpv_handle* ctx, uint64_t reply, const char* name, mpv_format format) {
    AsRemote(ctx)->Observed(reply, format);
    return IntAnswer(AsRemote(ctx)->Call(wire::Writer(static_cast<char>(wire::Request::kObserve))
                                             .U64(reply)
                                             .Str(name)
                                             .I32(format)
                                             .Frame()));
}

int mpv_command(mpv_handle* ctx, const char** args) {
    return IntAnswer(AsRemote(ctx)->Call(
        wire::Writer(static_cast<char>(wire::Request::kCommand)).Strings(args).Frame()));
}

int mpv_command_ret(mpv_handle* ctx, const char** args, mpv_node* result) {
    *result = mpv_node{};
    result->format = MPV_FORMAT_NONE;
    const std::optional<std::string> answer = AsRemote(ctx)->Call(
        wire::Writer(static_cast<char>(wire::Request::kCommandRet)).Strings(args).Frame());
    if (!answer)
        return MPV_ERROR_GENERIC;
    wire::Reader r(*answer);
    const std::int32_t rc = r.I32();
    mpv_node node = r.Node();
    if (!r.AtEnd()) {
        wire::FreeNode(node);
        return MPV_ERROR_GENERIC;
    }
    if (rc < 0)
        wire::FreeNode(node);
    else
        *result = node;
    return rc;
}

mpv_event* mpv_wait_event(mpv_handle* ctx, double timeout) {
    return AsRemote(ctx)->NextEvent(timeout);
}

void mpv_set_wakeup_callback(mpv_handle* ctx, void (*cb)(void* d), void* d) {
    AsRemote(ctx)->SetWakeup(cb, d);
}

void mpv_free(void* data) {
    delete[] static_cast<char*>(data);
}

void mpv_free_node_contents(mpv_node* node) {
    wire::FreeNode(*node);
}

int HostPid(mpv_handle* ctx) {
    return AsRemote(ctx)->pid();
}

}  // namespace vidlark::mpvlib
