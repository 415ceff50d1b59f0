#pragma once
// The media engine's library (libmpv), loaded at run time rather than linked, by the engine
// host (see EngineHost.h): a library file that is missing or no engine then fails its load
// instead of the host's start. The types and constants are libmpv's own.
#include <mpv/client.h>

#include <functional>
#include <string>

// Every libmpv function the program calls.
#define VIDLARK_MPV_FUNCTIONS(X) \
    X(mpv_create)                \
    X(mpv_initialize)            \
    X(mpv_destroy)               \
    X(mpv_terminate_destroy)     \
    X(mpv_set_option_string)     \
    X(mpv_set_property)          \
    X(mpv_set_property_string)   \
    X(mpv_get_property_string)   \
    X(mpv_observe_property)      \
    X(mpv_command)               \
    X(mpv_command_ret)           \
    X(mpv_wait_event)            \
    X(mpv_set_wakeup_callback)   \
    X(mpv_free)                  \
    X(mpv_free_node_contents)

namespace vidlark::mpvlib {

inline constexpr const char* kLibraryName = "libmpv.so.2";

// One library file, loaded once whichever thread asks first; every other caller waits for
// that load. The engine host (vidlark-engine) loads the program's engine with it.
class MpvLibrary {
public:
    explicit MpvLibrary(std::string fileName);
    MpvLibrary(const MpvLibrary&) = delete;
    MpvLibrary& operator=(const MpvLibrary&) = delete;
    ~MpvLibrary();  // the library itself stays loaded: engines may still run on its threads

    // Loads the library on a thread of its own and returns at once.
    void StartLoading();
    // Waits for the thread StartLoading began, if any, and joins it: that thread runs the
    // constructors of the engine's libraries, which must not run beside the process's exit.
    // True when a load was still under way.
    bool EndLoading();
    // Waits for the load (loading here when nothing started it); true when the library and
    // every function the program calls were found.
    bool Load();
    // Without loading: after a load its answer, before one whether the dynamic loader finds
    // the library's file (FindLibraryFile).
    bool Available() const;
    // `done` gets Load()'s answer once a load has ended: at once when one has, else on the
    // thread that loads, before any caller waiting in Load() goes on.
    void WhenLoaded(std::function<void(bool)> done);

    struct Functions {
#define VIDLARK_MPV_FIELD(name) decltype(&::name) name = nullptr;
        VIDLARK_MPV_FUNCTIONS(VIDLARK_MPV_FIELD)
#undef VIDLARK_MPV_FIELD
    };
    // The functions, after a successful Load(); null otherwise.
    const Functions* functions() const;

private:
    void LoadNow();

    struct State;
    State* state_;
};

}  // namespace vidlark::mpvlib
