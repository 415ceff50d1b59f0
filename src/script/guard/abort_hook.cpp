#include "script/guard/abort_hook.h"

#include <utility>

namespace vidlark::lua {
namespace {

// The registry key (its address) under which a state keeps its hook.
char kHookKey;

void Hook(lua_State* L, lua_Debug*) {
    const AbortHook* hook = AbortHook::Of(L);
    if (!hook || !hook->Stopping()) {
        // A thread that was stopped once and goes on (a window's handler that ended) goes
        // back to the usual pace.
        if (lua_gethookcount(L) != AbortHook::kInstructions)
            lua_sethook(L, Hook, LUA_MASKCOUNT, AbortHook::kInstructions);
        return;
    }
    // From now on at every instruction: a pcall that caught the error must not let the script
    // go on looping around it.
    lua_sethook(L, Hook, LUA_MASKCOUNT, 1);
    luaL_where(L, 0);  // where the script was, not where its function was called from
    lua_pushstring(L, kStoppedText);
    lua_concat(L, 2);
    lua_error(L);
}

}  // namespace

AbortHook::AbortHook(lua_State* L) {
    lua_pushlightuserdata(L, &kHookKey);
    lua_pushlightuserdata(L, this);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_sethook(L, Hook, LUA_MASKCOUNT, kInstructions);
}

AbortHook::~AbortHook() = default;

AbortHook* AbortHook::Of(lua_State* L) {
    lua_pushlightuserdata(L, &kHookKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* hook = static_cast<AbortHook*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return hook;
}

void AbortHook::SetCheck(Check check) {
    check_ = std::move(check);
}

bool AbortHook::OperationAborted() const noexcept {
    try {
        return check_ && check_();
    } catch (...) {
        return true;
    }
}

bool AbortHook::Stopping() const noexcept {
    if (OperationAborted())
        return true;
    try {
        return scope_ && *scope_ && (*scope_)();
    } catch (...) {
        return true;
    }
}

AbortHook::Scope::Scope(lua_State* L, Check check)
    : hook_(AbortHook::Of(L)), check_(std::move(check)) {
    if (hook_) {
        previous_ = hook_->scope_;
        hook_->scope_ = &check_;
    }
}

AbortHook::Scope::~Scope() {
    if (hook_)
        hook_->scope_ = previous_;
}

}  // namespace vidlark::lua
