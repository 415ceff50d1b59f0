// vidlark-engine: one media engine, in a process of its own, for the program that started it.
// The program talks to it over descriptor 3 (see EngineWire.h); the host ends when the program
// closes its end, or goes away. Its teardown (output threads, graphics driver, decoders) is then
// its own and never holds up the program's exit.
//   vidlark-engine <engine library file>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "common/gl_driver_kept.h"
#include "platform/mpv/EngineWire.h"
#include "platform/mpv/MpvLibrary.h"

namespace {

using namespace vidlark::mpvlib;

constexpr int kSocket = wire::kHostSocket;

void CloseInheritedDescriptors() {
    // Only the standard ones and the program's socket are meant for us.
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, kSocket + 1, ~0U, 0) == 0)
        return;
#endif
    const long last = ::sysconf(_SC_OPEN_MAX);
    for (long fd = kSocket + 1; fd < last && fd < 65536; ++fd)
        ::close(static_cast<int>(fd));
}

// Our own end of the wake-up pipe: the engine's callback writes a byte, the loop drains.
int g_wakeWrite = -1;

void Wake(void*) {
    const char byte = 1;
    // A full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t n = ::write(g_wakeWrite, &byte, 1);
}

class Host {
public:
    Host(const MpvLibrary::Functions& f, mpv_handle* mpv) : f_(f), mpv_(mpv) {}

    // Serves the program until it asks to end or goes away.
    void Run(int wakeRead) {
        std::string body;
        for (;;) {
            pollfd fds[2] = {{kSocket, POLLIN, 0}, {wakeRead, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents & POLLIN) {
                char drain[64];
                while (::read(wakeRead, drain, sizeof drain) > 0) {
                }
                if (!SendEvents())
                    return;
            }
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                if (!wire::ReadFrame(kSocket, body))
                    return;
                wire::Reader r(body);
                if (!Serve(r))
                    return;
            }
        }
    }

private:
    bool SendEvents() {
        for (;;) {
            mpv_event* event = f_.mpv_wait_event(mpv_, 0);
            if (!event || event->event_id == MPV_EVENT_NONE)
                return true;
            if (!wire::WriteAll(kSocket, wire::EncodeEvent(*event)))
                return false;
        }
    }

    // One request and its answer; false when the program is gone or spoke nonsense.
    bool Serve(wire::Reader& r) {
        wire::Writer answer(static_cast<char>(wire::Reply::kAnswer));
        switch (static_cast<wire::Request>(r.kind())) {
            case wire::Request::kSetOption: {
                const std::string name = r.Str();
                const std::string value = r.Str();
                if (!r.AtEnd())
                    return false;
                answer.I32(f_.mpv_set_option_string(mpv_, name.c_str(), value.c_str()));
                break;
            }
            case wire::Request::kInitialize:
                if (!r.AtEnd())
                    return false;
                answer.I32(f_.mpv_initialize(mpv_));
                break;
            case wire::Request::kObserve: {
                const std::uint64_t id = r.U64();
                const std::string name = r.Str();
                const auto format = static_cast<mpv_format>(r.I32());
                if (!r.AtEnd())
                    return false;
                answer.I32(f_.mpv_observe_property(mpv_, id, name.c_str(), format));
                break;
            }
            case wire::Request::kCommand:
            case wire::Request::kCommandRet: {
                const std::vector<std::string> args = r.Strings();
                if (!r.AtEnd())
                    return false;
                std::vector<const char*> argv;
                for (const std::string& arg : args)
                    argv.push_back(arg.c_str());
                argv.push_back(nullptr);
                if (static_cast<wire::Request>(r.kind()) == wire::Request::kCommand) {
                    answer.I32(f_.mpv_command(mpv_, argv.data()));
                    break;
                }
                mpv_node result{};
                const int rc = f_.mpv_command_ret(mpv_, argv.data(), &result);
                answer.I32(rc);
                if (rc < 0 || !answer.Node(result)) {
                    mpv_node none{};
                    none.format = MPV_FORMAT_NONE;
                    answer.Node(none);
                }
                if (rc >= 0)
                    f_.mpv_free_node_contents(&result);
                break;
            }
            case wire::Request::kSetString: {
                const std::string name = r.Str();
                const std::string value = r.Str();
                if (!r.AtEnd())
                    return false;
                answer.I32(f_.mpv_set_property_string(mpv_, name.c_str(), value.c_str()));
                break;
            }
            case wire::Request::kSetNode: {
                const std::string name = r.Str();
                mpv_node node = r.Node();
                if (!r.AtEnd()) {
                    wire::FreeNode(node);
                    return false;
                }
                answer.I32(f_.mpv_set_property(mpv_, name.c_str(), MPV_FORMAT_NODE, &node));
                wire::FreeNode(node);
                break;
            }
            case wire::Request::kGetString: {
                const std::string name = r.Str();
                if (!r.AtEnd())
                    return false;
                char* value = f_.mpv_get_property_string(mpv_, name.c_str());
                answer.U8(value ? 1 : 0).Str(value ? value : "");
                f_.mpv_free(value);
                break;
            }
            default:
                return false;
        }
        // Events the engine has by now go first: an answer tells the program that it has
        // every change up to its request.
        return SendEvents() && wire::WriteAll(kSocket, answer.Frame());
    }

    const MpvLibrary::Functions& f_;
    mpv_handle* mpv_;
};

}  // namespace

int Serve(int argc, char** argv);

int main(int argc, char** argv) {
    int status = 1;
    try {
        status = Serve(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vidlark-engine: %s\n", e.what());
    }
    // The engine's libraries (graphics driver, sound servers' clients) keep threads and memory
    // to the end, and their exit handlers have nothing of ours to save: the host just ends.
    std::fflush(nullptr);
    _exit(status);
}

int Serve(int argc, char** argv) {
    if (argc != 2 || ::fcntl(kSocket, F_GETFD) < 0) {
        std::fprintf(stderr, "vidlark-engine is started by Vidlark, not by hand.\n");
        return 2;
    }
    CloseInheritedDescriptors();
    // Whatever the engine starts must not hold the program's socket open.
    ::fcntl(kSocket, F_SETFD, FD_CLOEXEC);
    std::signal(SIGPIPE, SIG_IGN);
    std::setlocale(LC_NUMERIC, "C");
    if (!wire::WriteAll(kSocket, wire::Writer(static_cast<char>(wire::Reply::kHello))
                                     .I32(static_cast<std::int32_t>(::getpid()))
                                     .Frame()))
        return 0;

    vidlark::KeepSoftwareGlDriverLoaded();
    MpvLibrary library(argv[1]);
    const MpvLibrary::Functions* f = library.Load() ? library.functions() : nullptr;
    mpv_handle* mpv = f ? f->mpv_create() : nullptr;
    int wake[2] = {-1, -1};
    const bool ok = mpv && ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0;
    if (!wire::WriteAll(
            kSocket,
            wire::Writer(static_cast<char>(wire::Reply::kLoaded)).U8(ok ? 1 : 0).Frame()) ||
        !ok) {
        if (mpv)
            f->mpv_destroy(mpv);
        return 0;
    }
    g_wakeWrite = wake[1];
    f->mpv_set_wakeup_callback(mpv, Wake, nullptr);
    Host(*f, mpv).Run(wake[0]);
    f->mpv_set_wakeup_callback(mpv, nullptr, nullptr);
    f->mpv_terminate_destroy(mpv);
    return 0;
}
