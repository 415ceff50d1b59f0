// A stand-in for the media engine's library that takes its time to load and logs what it is
// asked: whatever needs the engine must wait for its load, however that load was started.
// It runs in an engine host: each line also goes to the file VIDLARK_FAKE_ENGINE_LOG names.
#include <mpv/client.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace {

std::mutex g_mutex;
std::string g_log;  // one line per call

void Log(const std::string& line) {
    std::lock_guard lock(g_mutex);
    g_log += line + '\n';
    if (const char* file = std::getenv("VIDLARK_FAKE_ENGINE_LOG"))
        std::ofstream(file, std::ios::app) << line << '\n' << std::flush;
}

mpv_event g_none{};  // MPV_EVENT_NONE

// Until the file the variable `gate` names exists, when it names one (or its folder went with
// a test that failed).
void WaitForGate(const char* gate) {
    const char* file = std::getenv(gate);
    while (file && !std::filesystem::exists(file) &&
           std::filesystem::exists(std::filesystem::path(file).parent_path()))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// 300 ms, or as long as VIDLARK_FAKE_ENGINE_LOAD_MS says, or until the test opens its gate.
__attribute__((constructor)) void SlowLoad() {
    const char* ms = std::getenv("VIDLARK_FAKE_ENGINE_LOAD_MS");
    std::this_thread::sleep_for(std::chrono::milliseconds(ms ? std::atoi(ms) : 300));
    WaitForGate("VIDLARK_FAKE_ENGINE_LOAD_GATE");
}

}  // namespace

mpv_handle* mpv_create() {
    Log("create");
    return reinterpret_cast<mpv_handle*>(new int(0));
}
int mpv_initialize(mpv_handle*) {
    Log("initialize");
    return 0;
}
void mpv_destroy(mpv_handle* ctx) {
    delete reinterpret_cast<int*>(ctx);
}
void mpv_terminate_destroy(mpv_handle* ctx) {
    // A teardown as slow as the test wants it.
    WaitForGate("VIDLARK_FAKE_ENGINE_TEARDOWN_GATE");
    delete reinterpret_cast<int*>(ctx);
}
int mpv_set_option_string(mpv_handle*, const char*, const char*) {
    return 0;
}
int mpv_set_property(mpv_handle*, const char*, mpv_format, void*) {
    return 0;
}
int mpv_set_property_string(mpv_handle*, const char*, const char*) {
    return 0;
}
char* mpv_get_property_string(mpv_handle*, const char*) {
    return nullptr;
}
int mpv_observe_property(mpv_handle*, uint64_t, const char*, mpv_format) {
    return 0;
}
int mpv_command(mpv_handle*, const char** args) {
    std::string line = "command";
    for (; *args; ++args)
        line += std::string(" ") + *args;
    Log(line);
    return 0;
}
int mpv_command_ret(mpv_handle* ctx, const char** args, mpv_node* result) {
    *result = mpv_node{};  // MPV_FORMAT_NONE
    return mpv_command(ctx, args);
}
mpv_event* mpv_wait_event(mpv_handle*, double) {
    return &g_none;
}
void mpv_set_wakeup_callback(mpv_handle*, void (*)(void*), void*) {}
void mpv_free(void*) {}
void mpv_free_node_contents(mpv_node*) {}

// The calls so far; the copy stays valid until the next call on the same thread.
extern "C" const char* vidlark_fake_engine_log() {
    static thread_local std::string copy;
    std::lock_guard lock(g_mutex);
    copy = g_log;
    return copy.c_str();
}
