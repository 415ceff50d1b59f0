#pragma once
// The program's media engines, each in a process of its own (vidlark-engine, started beside
// the program), reached through libmpv's own calls: the mpv_* functions here take the handles
// mpv_create gives and forward to the host, whose engine runs them. The program thus never
// loads the engine's ~230 libraries itself, and an engine's teardown (its output threads and
// graphics driver) runs in its host, not in the program's close.
//
// One host is kept ready ahead of need: it loads the engine library while nothing waits for
// it, and mpv_create hands it out and starts the next.
#include <mpv/client.h>

#include <functional>
#include <string>

namespace vidlark::mpvlib {

inline constexpr const char* kHostProgramName = "vidlark-engine";

class EngineHosts {
public:
    explicit EngineHosts(std::string libraryFile);
    EngineHosts(const EngineHosts&) = delete;
    EngineHosts& operator=(const EngineHosts&) = delete;
    ~EngineHosts();  // ends the host kept ready; engines handed out end with their handles

    // Starts the host kept ready, if there is none, and returns at once: it loads the library.
    void StartLoading();
    // Lets go of the host kept ready without waiting for it: it ends by itself once it sees
    // the program gone. True when its load was still under way.
    bool EndLoading();
    // Waits for the first host's load (starting it when nothing did); true when it made an
    // engine: the library and every function the program calls were found.
    bool Load();
    // Without loading: after the first load its answer, before one whether the dynamic loader
    // finds the library's file and the host program is there.
    bool Available() const;
    // `done` gets Load()'s answer once the first load has ended: at once when it has, else on
    // the thread that reads the host, before any caller waiting in Load() goes on.
    void WhenLoaded(std::function<void(bool)> done);
    // The engine of the host kept ready (waiting for its load); null when none can be made.
    mpv_handle* Create();
    // The process id of the host kept ready, once it has said it runs; 0 otherwise.
    int ReadyHostPid() const;

private:
    struct State;
    State* state_;
};

// The program's engines. SetEngineFileForTesting puts engines of another library file in
// their place; the hosts before are let go.
EngineHosts& Engine();
void SetEngineFileForTesting(std::string fileName);

// Where the host program is: beside the running program, else where the build put it.
std::string HostProgram();

// libmpv's calls, on handles mpv_create gave. A host that has gone away answers every call
// with an error (and its engine's last event is MPV_EVENT_SHUTDOWN).
mpv_handle* mpv_create();
int mpv_initialize(mpv_handle* ctx);
void mpv_terminate_destroy(mpv_handle* ctx);
int mpv_set_option_string(mpv_handle* ctx, const char* name, const char* data);
// Only MPV_FORMAT_NODE is taken.
int mpv_set_property(mpv_handle* ctx, const char* name, mpv_format format, void* data);
int mpv_set_property_string(mpv_handle* ctx, const char* name, const char* data);
char* mpv_get_property_string(mpv_handle* ctx, const char* name);
int mpv_observe_property(mpv_handle* ctx, uint64_t reply, const char* name, mpv_format format);
int mpv_command(mpv_handle* ctx, const char** args);
int mpv_command_ret(mpv_handle* ctx, const char** args, mpv_node* result);
mpv_event* mpv_wait_event(mpv_handle* ctx, double timeout);
void mpv_set_wakeup_callback(mpv_handle* ctx, void (*cb)(void* d), void* d);
void mpv_free(void* data);
void mpv_free_node_contents(mpv_node* node);
// The host's process id (0 before it said it runs): for tests.
int HostPid(mpv_handle* ctx);

}  // namespace vidlark::mpvlib
