#include "script/dialogs/WebBrowserModule.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/paths/Paths.h"
#include "script/dialogs/WebEngineSetup.h"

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
    // Beside the program; a tool of the build (tools-bin) finds the program's folder beside its
    // own; an installed tool finds the installed program's.
    std::vector<std::filesystem::path> folders;
    if (const auto folder = paths::ExecutableFolder()) {
        folders.push_back(*folder);
        folders.push_back(*folder / ".." / "bin");
    }
    folders.push_back(VIDLARK_PROGRAM_DIR);
    for (const auto& folder : folders) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(folder / file, ec)) {
            return ::dlopen((folder / file).c_str(), RTLD_NOW | RTLD_LOCAL);
        }
    }
    return nullptr;
}

const WebBrowserApi* LoadModule() {
    // The engine looks for the shared context as its libraries load.
    ShareGraphicsContextsForWebEngine();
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
