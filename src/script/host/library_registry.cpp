#include "script/host/library_registry.h"

#include <map>
#include <mutex>

namespace vidlark::script {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, lua_CFunction, std::less<>> openers;
};

// Function-local so that registrations from other translation units' static initialisers
// always find it constructed.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

void RegisterLibraryOpener(std::string_view name, lua_CFunction opener) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    if (opener) {
        r.openers[std::string(name)] = opener;
    } else {
        r.openers.erase(std::string(name));
    }
}

lua_CFunction FindLibraryOpener(std::string_view name) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.openers.find(name);
    return it == r.openers.end() ? nullptr : it->second;
}

}  // namespace vidlark::script
