#pragma once
// Openers of script modules that the host does not link itself (net). Each registers itself
// under its global name; a fresh state opens the registered ones at their fixed place in the
// library list and skips names nobody registered. A registered opener of a name the host opens
// itself is not used.
#include <lua.hpp>

#include <string>
#include <string_view>

namespace vidlark::script {

// Registers (or replaces; nullptr removes) the opener of `name`. Call it before states are
// created, typically through VIDLARK_REGISTER_SCRIPT_LIBRARY in the module's own source.
void RegisterLibraryOpener(std::string_view name, lua_CFunction opener);

// The opener registered under `name`, or nullptr.
lua_CFunction FindLibraryOpener(std::string_view name);

struct LibraryRegistration {
    LibraryRegistration(std::string_view name, lua_CFunction opener) {
        RegisterLibraryOpener(name, opener);
    }
};

}  // namespace vidlark::script

// Registers a module at static initialisation. The module's library must then be linked whole
// (CMake: $<LINK_LIBRARY:WHOLE_ARCHIVE,vl_xxx>) or referenced, else the linker drops it.
#define VIDLARK_REGISTER_SCRIPT_LIBRARY(ident, name, opener)                             \
    static const ::vidlark::script::LibraryRegistration vidlark_script_library_##ident { \
        name, opener                                                                     \
    }
