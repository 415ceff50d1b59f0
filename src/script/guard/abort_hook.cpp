#include "script/guard/abort_hook.h"

#include <time.h>

#include <utility>

namespace vidlark::lua {
namespace {

// The registry key (its address) under which a state keeps its hook.
char kHookKey;

// The CPU time the calling thread has used so far.
std::chrono::nanoseconds ThreadCpuTime() {
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return std::chrono::nanoseconds::zero();
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

void Hook(lua_State* L, lua_Debug*) {
    AbortHook* hook = AbortHook::Of(L);
    const char* reason = hook ? hook->StopReason() : nullptr;
    if (!reason) {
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
    lua_pushstring(L, reason);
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

void AbortHook::SetCpuBudget(std::chrono::nanoseconds budget) {
    budgetEnd_ = ThreadCpuTime() + budget;
    budgetThread_ = std::this_thread::get_id();
    overBudget_ = false;
}

const char* AbortHook::StopReason() noexcept {
    if (Stopping())
        return kStoppedText;
    // Another thread's clock says nothing about this budget.
    if (!overBudget_ && budgetEnd_ != std::chrono::nanoseconds::zero() &&
        std::this_thread::get_id() == budgetThread_)
        overBudget_ = ThreadCpuTime() > budgetEnd_;
    return overBudget_ ? kOverBudgetText : nullptr;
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
