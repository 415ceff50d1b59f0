#pragma once
// Sanitizer builds: the software GL driver stays loaded to the end of the process (a test
// program, the engine host). The media engine's GL output loads it and unloads it again when
// the engine ends; what the driver held is then reported at exit as leaks with frames of no
// module, which no suppression can name. Kept loaded, what it holds stays reachable, and a real
// leak of it would name it. Other builds: nothing.
#include <dlfcn.h>
#include <limits.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define VIDLARK_ASAN_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VIDLARK_ASAN_BUILD 1
#endif
#endif

namespace vidlark {

inline void KeepSoftwareGlDriverLoaded() {
#ifdef VIDLARK_ASAN_BUILD
    // Where Mesa looks: LIBGL_DRIVERS_PATH, else dri/ beside its own libraries.
    std::vector<std::string> folders;
    if (const char* path = std::getenv("LIBGL_DRIVERS_PATH")) {
        std::string list = path;
        for (size_t from = 0; from <= list.size();) {
            const size_t colon = std::min(list.find(':', from), list.size());
            folders.push_back(list.substr(from, colon - from));
            from = colon + 1;
        }
    }
    // Mesa's EGL library stays as well: the GL dispatch library never unloads it either.
    if (void* egl = ::dlopen("libEGL_mesa.so.0", RTLD_LAZY | RTLD_LOCAL)) {
        char origin[PATH_MAX] = {};
        if (::dlinfo(egl, RTLD_DI_ORIGIN, origin) == 0) {
            folders.push_back(std::string(origin) + "/dri");
        }
    }
    for (const std::string& folder : folders) {
        // The flags Mesa loads it with, and never unloaded.
        if (::dlopen((folder + "/swrast_dri.so").c_str(), RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE)) {
            return;
        }
    }
#endif
}

}  // namespace vidlark
