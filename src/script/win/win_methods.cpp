/*
 * Binds native window and control objects to Lua: each object is a userdata holding one WinObject
 * pointer, and its metatable is one of thirteen per-kind method tables. RegisterMethodTables
 * builds those tables from the Methods list and files each one three ways: as a global, under a
 * registry name, and as a key in a registry set. PushWinObject attaches the registry copy of a
 * table to a new object. Every method starts with Self, which accepts only userdata whose
 * metatable is in that set, so RegisterMethodTables must run on a state before PushWinObject.
 */
#include "script/win/win_methods.h"

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/codepage/text_convert.h"
#include "script/guard/lua_guard.h"
#include "script/win/win_object.h"

namespace vidlark::script::win {
namespace {

using K = ObjectKind;

// Indexed by the numeric value of ObjectKind, so this order must match that enum; MethodTableName,
// RegistryName and RegisterMethodTables all index it by the cast kind.
constexpr std::array<const char*, 13> kTableNames = {
    "MetaWindow",    "MetaButton",   "MetaCheckBox",   "MetaComboBox", "MetaGroupBox",
    "MetaIpAddress", "MetaLabel",    "MetaListBox",    "MetaRadioBox", "MetaSpinButton",
    "MetaTextBox",   "MetaTrackBar", "MetaWebBrowser",
};

// Registry key of the set of method tables, to tell script objects from other userdata.
constexpr const char* kObjectTablesKey = "vidlark.win.methodtables";

// Objects get their table from the registry, so a script that replaces a global changes nothing.
std::string RegistryName(size_t kind) {
    // Example: index 1 gives "vidlark.win.MetaButton".
    return std::string("vidlark.win.") + kTableNames[kind];
}

// Accepts either the object userdata at argument 1 or a table whose __object field holds it, so
// wrapper tables can be passed as self. The userdata must be pointer-sized and carry a metatable
// that the registry set marks true; anything else, or a stored null pointer, raises a Lua error
// instead of returning.
WinObject* Self(lua_State* L) {
    int idx = 1;
    if (lua_istable(L, 1)) {
        lua_getfield(L, 1, "__object");
        idx = lua_gettop(L);
    }
    if (lua_type(L, idx) == LUA_TUSERDATA && lua_objlen(L, idx) == sizeof(WinObject*) &&
        lua_getmetatable(L, idx)) {
        lua_getfield(L, LUA_REGISTRYINDEX, kObjectTablesKey);
        lua_pushvalue(L, -2);
        lua_rawget(L, -2);
        bool known = lua_toboolean(L, -1);
        // The metatable was looked up as a key in the set; this pops the metatable, the set and
        // the lookup result.
        lua_pop(L, 3);
        if (known) {
            auto* object = *static_cast<WinObject**>(lua_touserdata(L, idx));
            // Drops the __object value fetched above, leaving the stack as the caller passed it.
            if (idx != 1) {
                lua_pop(L, 1);
            }
            if (object) {
                return object;
            }
        }
    }
    luaL_error(L, "win: method called on something that is not a window or control object");
    return nullptr;
}

// Only real strings pass, and numbers are rejected. Input is decoded from the ANSI code page,
// whereas results go back through PushText as UTF-8.
std::u16string TextArg(lua_State* L, int arg) {
    if (lua_type(L, arg) != LUA_TSTRING) {
        luaL_typerror(L, arg, "string");
    }
    size_t n = 0;
    const char* s = lua_tolstring(L, arg, &n);
    // Method texts are in the system ANSI code page (the locale's character set).
    return AnsiToWideString(std::string_view(s, n));
}

// Numeric strings such as "5" are rejected, because the check uses lua_type rather than
// lua_isnumber.
int IntArg(lua_State* L, int arg) {
    if (lua_type(L, arg) != LUA_TNUMBER) {
        luaL_typerror(L, arg, "number");
    }
    return static_cast<int>(lua_tointeger(L, arg));
}

// Only true and false pass; nil, 0 or strings raise a type error rather than being read as truthy.
bool BoolArg(lua_State* L, int arg) {
    if (lua_type(L, arg) != LUA_TBOOLEAN) {
        luaL_typerror(L, arg, "boolean");
    }
    return lua_toboolean(L, arg) != 0;
}

int PushText(lua_State* L, const std::u16string& text) {
    std::string utf8 = WideToUtf8String(text);
    lua_pushlstring(L, utf8.data(), utf8.size());
    return 1;
}

// Method bodies: the callee (and so the object check) is evaluated before the arguments.
template <auto Fn, auto Arg>
int Set(lua_State* L) {
    (Self(L)->*Fn)(Arg(L, 2));
    return 0;
}

template <auto Fn>
int GetInt(lua_State* L) {
    lua_pushinteger(L, (Self(L)->*Fn)());
    return 1;
}

template <auto Fn>
int GetString(lua_State* L) {
    return PushText(L, (Self(L)->*Fn)());
}

// The handle goes out as light userdata, which is the form that win.MessageBox and win.Open accept
// as an owner.
int GetHwnd(lua_State* L) {
    lua_pushlightuserdata(L, Self(L)->GetHwnd());
    return 1;
}
int IsChecked(lua_State* L) {
    lua_pushboolean(L, Self(L)->IsChecked());
    return 1;
}
int ClearItems(lua_State* L) {
    Self(L)->ClearItems();
    return 0;
}
int GetItem(lua_State* L) {
    auto item = Self(L)->GetItem(IntArg(L, 2));
    // When GetItem reports no item, the script gets nil instead of an error.
    if (!item) {
        lua_pushnil(L);
        return 1;
    }
    return PushText(L, *item);
}
// Written out because it takes two arguments; the object is checked first, then the index, then
// the text, so errors surface in that order.
int SetItem(lua_State* L) {
    WinObject* self = Self(L);
    int index = IntArg(L, 2);
    self->SetItem(index, TextArg(L, 3));
    return 0;
}

using O = WinObject;

// One script-visible method and the object kinds whose tables receive it; a method listed under
// several kinds is registered into each of their tables.
struct Method {
    const char* name;
    lua_CFunction fn;
    std::vector<K> kinds;
};

// The vector is built once, on the first call, and kept in a function-local static; the kind lists
// are read only while it is built.
const std::vector<Method>& Methods() {
    const std::initializer_list<K> texts = {K::Button, K::CheckBox, K::GroupBox,
                                            K::Label,  K::RadioBox, K::TextBox};
    const std::initializer_list<K> checks = {K::CheckBox, K::RadioBox};
    const std::initializer_list<K> lists = {K::ComboBox, K::ListBox};
    const std::initializer_list<K> ranges = {K::SpinButton, K::TrackBar};
    static const std::vector<Method> methods = {
        {"GetHwnd", GetHwnd, {K::Window}},
        {"Close", Set<&O::Close, IntArg>, {K::Window}},
        {"SetText", Set<&O::SetText, TextArg>, texts},
        {"GetText", GetString<&O::GetText>, texts},
        {"SetChecked", Set<&O::SetChecked, BoolArg>, checks},
        {"IsChecked", IsChecked, checks},
        {"AddItem", Set<&O::AddItem, TextArg>, lists},
        {"ClearItems", ClearItems, lists},
        {"GetItem", GetItem, lists},
        {"GetCount", GetInt<&O::GetCount>, lists},
        {"SetItem", SetItem, lists},
        {"GetSelectedIndex", GetInt<&O::GetSelectedIndex>, lists},
        {"SetSelectedIndex", Set<&O::SetSelectedIndex, IntArg>, lists},
        {"SetIpAddress", Set<&O::SetIpAddress, TextArg>, {K::IpAddress}},
        {"GetIpAddress", GetString<&O::GetIpAddress>, {K::IpAddress}},
        {"SetMinimum", Set<&O::SetMinimum, IntArg>, ranges},
        {"SetMaximum", Set<&O::SetMaximum, IntArg>, ranges},
        {"SetValue", Set<&O::SetValue, IntArg>, ranges},
        {"GetMinimum", GetInt<&O::GetMinimum>, ranges},
        {"GetMaximum", GetInt<&O::GetMaximum>, ranges},
        {"GetValue", GetInt<&O::GetValue>, ranges},
        {"SetUrl", Set<&O::SetUrl, TextArg>, {K::WebBrowser}},
        {"GetUrl", GetString<&O::GetUrl>, {K::WebBrowser}},
    };
    return methods;
}

}  // namespace

// kind must be one of the thirteen kinds, because the cast indexes kTableNames without a bounds
// check.
const char* MethodTableName(ObjectKind kind) {
    return kTableNames[static_cast<size_t>(kind)];
}

// Leaves the stack as it found it. The set of tables stays at the bottom of the loop's stack work
// and is saved under kObjectTablesKey at the end.
void RegisterMethodTables(lua_State* L) {
    lua_newtable(L);  // the set of method tables
    for (size_t k = 0; k < kTableNames.size(); ++k) {
        lua_newtable(L);
        lua_pushvalue(L, -1);
        // __index pointing at the table itself lets obj:Method() find methods through the
        // metatable.
        lua_setfield(L, -2, "__index");
        for (const Method& m : Methods()) {
            for (K kind : m.kinds) {
                if (static_cast<size_t>(kind) == k) {
                    vidlark::lua::PushGuarded(L, m.fn);
                    lua_setfield(L, -2, m.name);
                }
            }
        }
        lua_pushvalue(L, -1);
        lua_setglobal(L, kTableNames[k]);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, RegistryName(k).c_str());
        lua_pushboolean(L, 1);
        // The stack is set, table, true, so this stores set[table] = true and pops both, leaving
        // the set on top for the next kind.
        lua_rawset(L, -3);
    }
    lua_setfield(L, LUA_REGISTRYINDEX, kObjectTablesKey);
}

// Only the pointer is stored in the userdata. The metatable comes from the registry rather than
// the global, so scripts that reassign Meta... globals do not affect new objects.
void PushWinObject(lua_State* L, ObjectKind kind, WinObject* object) {
    *static_cast<WinObject**>(lua_newuserdata(L, sizeof(WinObject*))) = object;
    lua_getfield(L, LUA_REGISTRYINDEX, RegistryName(static_cast<size_t>(kind)).c_str());
    lua_setmetatable(L, -2);
}

}  // namespace vidlark::script::win
