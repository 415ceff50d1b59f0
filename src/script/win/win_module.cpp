/*
 * Implements the `win` Lua module's MessageBox and Open functions and the process-wide services
 * they call. The services live in one mutex-guarded static: setters replace them, and each call
 * copies the current one under the lock, then runs it with the lock released. Each Lua entry point
 * runs a Checked body that validates and converts arguments and returns an error text. Only after
 * that body has returned does Fail raise the Lua error, prefixed with the caller's location.
 * luaopen_win registers the functions and then the method tables.
 */
#include "script/win/win_module.h"

#include <cstdio>
#include <mutex>
#include <optional>

#include "common/utf.h"
#include "script/guard/lua_guard.h"
#include "platform/codepage/text_convert.h"
#include "script/wide/wstring.h"
#include "script/win/win_methods.h"

#include "common/message_box.h"

namespace vidlark::script::win {
namespace {

// Shared by every Lua state in the process; an empty function in either slot means the default
// applies.
struct Services {
    std::mutex mutex;
    MessageBoxService messageBox;
    OpenService open;
};

Services& TheServices() {
    static Services services;
    return services;
}

// Without a service of its own, a script's box is the program's message box.
int DefaultMessageBox(void*, std::u16string_view text, std::u16string_view caption, unsigned type) {
    return CurrentMessageBoxService().Show(text, caption, type);
}

// Returns a copy, so the box is shown outside the lock and a concurrent SetMessageBoxService
// cannot change it mid-call; an empty slot falls back to DefaultMessageBox, which ignores the
// owner.
MessageBoxService CurrentMessageBox() {
    Services& s = TheServices();
    std::lock_guard lock(s.mutex);
    return s.messageBox ? s.messageBox : MessageBoxService(DefaultMessageBox);
}

// May return an empty function, in which case CheckedOpen answers kDialogNotCreated.
OpenService CurrentOpen() {
    Services& s = TheServices();
    std::lock_guard lock(s.mutex);
    return s.open;
}

// Level 1 of luaL_where is the script position that called the win function, so the message reads
// like "chunk:line: win.Open error:Wrong type of arguments", with no space after the colon.
[[noreturn]] void Fail(lua_State* L, const char* function, const char* what) {
    luaL_where(L, 1);
    lua_pushfstring(L, "%s error:%s", function, what);
    lua_concat(L, 2);
    lua_error(L);
    std::abort();  // lua_error does not return
}

// An owner argument: a light userdata handle, or a number meaning "no owner".
std::optional<void*> Owner(lua_State* L, int idx) {
    if (lua_type(L, idx) == LUA_TLIGHTUSERDATA) {
        return lua_touserdata(L, idx);
    }
    if (lua_type(L, idx) == LUA_TNUMBER) {
        return nullptr;
    }
    return std::nullopt;
}

enum class TextArg { Ok, WrongType, Undecodable };

// A text argument: a byte string or number as UTF-8, a wide string unchanged.
TextArg Text(lua_State* L, int idx, std::u16string& out) {
    if (lua::IsWString(L, idx)) {
        out = lua::ToWString(L, idx);
        return TextArg::Ok;
    }
    int t = lua_type(L, idx);
    if (t != LUA_TSTRING && t != LUA_TNUMBER) {
        return TextArg::WrongType;
    }
    size_t n = 0;
    const char* s = lua_tolstring(L, idx, &n);
    std::optional<std::u16string> text = Utf8ToWideAlloc(std::string_view(s, n));
    if (!text) {
        return TextArg::Undecodable;
    }
    out = std::move(*text);
    return TextArg::Ok;
}

// The first bad text argument's error, or nullptr.
const char* Texts(lua_State* L, std::initializer_list<std::pair<int, std::u16string*>> args) {
    for (auto [idx, out] : args) {
        switch (Text(L, idx, *out)) {
            case TextArg::Ok:
                break;
            case TextArg::WrongType:
                return "Wrong type of arguments";
            case TextArg::Undecodable:
                return "Decode arguments error";
        }
    }
    return nullptr;
}

// The checked bodies return an error text instead of raising, so that no C++ object is alive
// when the Lua error unwinds past them.
const char* CheckedMessageBox(lua_State* L) {
    // Exactly four arguments are accepted: owner, text, caption and style.
    if (lua_gettop(L) != 4) {
        return "Wrong number of arguments";
    }
    auto owner = Owner(L, 1);
    if (!owner) {
        return "Wrong type of arguments";
    }
    std::u16string text, caption;
    if (const char* error = Texts(L, {{2, &text}, {3, &caption}})) {
        return error;
    }
    // The style is not type-checked; lua_tointeger yields 0 for a value that is neither a number
    // nor a numeric string.
    auto type = static_cast<unsigned>(lua_tointeger(L, 4));
    lua_pushinteger(L, CurrentMessageBox()(*owner, text, caption, type));
    return nullptr;
}

// Takes a source, then an optional owner and an optional showTree flag. Omitting the owner leaves
// hasOwner false; a number owner sets hasOwner with a null handle. showTree accepts anything
// lua_isnumber accepts, including numeric strings; 0 turns it off, and otherwise it stays true.
const char* CheckedOpen(lua_State* L) {
    int n = lua_gettop(L);
    if (n < 1 || n > 3) {
        return "Wrong number of arguments";
    }
    OpenRequest request;
    request.L = L;
    if (const char* error = Texts(L, {{1, &request.source}})) {
        return error;
    }
    if (n >= 2) {
        auto owner = Owner(L, 2);
        if (!owner) {
            return "Wrong type of arguments";
        }
        request.hasOwner = true;
        request.owner = *owner;
    }
    if (n == 3) {
        if (!lua_isnumber(L, 3)) {
            return "Wrong type of arguments";
        }
        request.showTree = lua_tointeger(L, 3) != 0;
    }
    // Example: "dlg.XML" is seven units and ends in ".XML", so it is treated as a file name, while
    // "<dialog/>" is treated as XML text.
    request.fromFile = IsDefinitionFile(request.source);
    OpenService open = CurrentOpen();
    lua_pushinteger(L, open ? open(request) : kDialogNotCreated);
    return nullptr;
}

int MessageBox(lua_State* L) {
    // The error is a string literal, so it stays valid after CheckedMessageBox's strings have been
    // destroyed.
    if (const char* error = CheckedMessageBox(L)) {
        Fail(L, "win.MessageBox", error);
    }
    return 1;
}

int Open(lua_State* L) {
    if (const char* error = CheckedOpen(L)) {
        Fail(L, "win.Open", error);
    }
    return 1;
}

}  // namespace

void SetMessageBoxService(MessageBoxService service) {
    Services& s = TheServices();
    std::lock_guard lock(s.mutex);
    s.messageBox = std::move(service);
}

void SetOpenService(OpenService service) {
    Services& s = TheServices();
    std::lock_guard lock(s.mutex);
    s.open = std::move(service);
}

bool IsDefinitionFile(std::u16string_view source) {
    // Example: "a.xml" has five units and its last four are ".xml", so it counts; a 260-unit name
    // ending in ".xml" does not.
    if (source.size() >= 260 || source.size() < 4) {
        return false;
    }
    return EqualsIgnoringAsciiCase(source.substr(source.size() - 4), u".xml");
}

}  // namespace vidlark::script::win

extern "C" int luaopen_win(lua_State* L) {
    using namespace vidlark::script::win;
    static const luaL_Reg functions[] = {
        {"MessageBox", MessageBox},
        {"Open", Open},
        {nullptr, nullptr},
    };
    vidlark::lua::RegisterGuarded(L, "win", functions);
    // The value on top after RegisterGuarded gets __index pointing to itself. RegisterMethodTables
    // leaves the stack balanced, so that same value is the one result returned.
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    RegisterMethodTables(L);
    return 1;
}
