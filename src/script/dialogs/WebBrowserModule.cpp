#include "script/dialogs/WebBrowserModule.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/paths/Paths.h"

namespace vidlark::script::dialogs {
namespace {

std::string& ModuleFile() {
    static std::string file = kWebBrowserModuleFile;
    return file;
}

void* OpenModule(const std::string& file) {
    // Linked in already (as the browser tests do): that copy, not a second one.
    if (void* loaded = ::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        return loaded;
    }
    const auto folder = paths::ExecutableFolder();
    if (!folder) {
        return nullptr;
    }
    return ::dlopen((*folder / file).c_str(), RTLD_NOW | RTLD_LOCAL);
}

const WebBrowserApi* LoadModule() {
    void* module = OpenModule(ModuleFile());
    if (!module) {
        return nullptr;
    }
    using Entry = const WebBrowserApi* (*)();
    auto entry = reinterpret_cast<Entry>(::dlsym(module, kWebBrowserEntry));
    const WebBrowserApi* api = entry ? entry() : nullptr;
    if (!api || api->size != sizeof(WebBrowserApi)) {
        ::dlclose(module);
        return nullptr;
    }
    return api;  // the module stays loaded for the rest of the run
}

}  // namespace

const WebBrowserApi* WebBrowserModule() {
    static std::once_flag once;
    static const WebBrowserApi* api = nullptr;
    std::call_once(once, [] { api = LoadModule(); });
    return api;
}

void SetWebBrowserModuleFileForTesting(std::string fileName) {
    ModuleFile() = std::move(fileName);
}

}  // namespace vidlark::script::dialogs
