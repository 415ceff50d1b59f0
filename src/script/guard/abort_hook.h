#pragma once
// Lua code that calls no service never looks at whether its work is still wanted: a loop with
// no network wait in it would hold its thread, and whoever waits for that thread, for ever.
// Every state of ours therefore runs with a count hook that asks its abort check every few
// instructions and ends the script with an error once the check says stop. The error comes
// from the hook, between two instructions, so it jumps only over Lua's own frames and over
// C functions of ours that hold nothing that needs a destructor while they call Lua.
#include <lua.hpp>

#include <chrono>
#include <functional>
#include <thread>

namespace vidlark::lua {

// The error a stopped script ends with (the place in the script is put in front).
inline constexpr char kStoppedText[] = "the script was stopped";
// The error a script ends with once it has used up its CPU time.
inline constexpr char kOverBudgetText[] = "the script ran too long";

class AbortHook {
public:
    using Check = std::function<bool()>;

    // How many instructions run between two looks at the checks.
    static constexpr int kInstructions = 1000;

    // Installs the hook on `L`; coroutines made later take it over. The object must outlive
    // every run of Lua code in the state (close the state first).
    explicit AbortHook(lua_State* L);
    ~AbortHook();
    AbortHook(const AbortHook&) = delete;
    AbortHook& operator=(const AbortHook&) = delete;

    // The hook of the state `L` belongs to; null when it has none.
    static AbortHook* Of(lua_State* L);

    // The operation's abort: from any thread, true for as long as the script must stop.
    void SetCheck(Check check);
    // An exception from a check counts as a stop.
    bool OperationAborted() const noexcept;

    // For a run that must not hold its thread for ever: from now on the script may use
    // `budget` of the calling thread's CPU time, after which it ends with kOverBudgetText.
    // Time spent waiting (for the network, for a window) costs nothing, and so does code of
    // the state run on another thread (a window's handler on the user-interface thread while
    // a worker waits in win.Open). Call it on the thread that runs the script.
    void SetCpuBudget(std::chrono::nanoseconds budget);

    // While a scope lives, the hook also asks its check; the innermost scope of a state wins.
    // For C++ code that calls into a state on behalf of something else than the operation (a
    // window's event handler), on the thread that runs the Lua code.
    class Scope {
    public:
        Scope(lua_State* L, Check check);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        AbortHook* hook_;
        Check check_;
        const Check* previous_ = nullptr;
    };

    // What the hook asks: the operation's check, then the innermost scope's.
    bool Stopping() const noexcept;
    // Why the script must end now: kStoppedText, kOverBudgetText, or null to go on. Asked by
    // the hook on the thread that runs the script.
    const char* StopReason() noexcept;

private:
    Check check_;
    const Check* scope_ = nullptr;
    std::chrono::nanoseconds budgetEnd_{0};  // of the thread's CPU time; zero: no budget
    std::thread::id budgetThread_;           // whose CPU time budgetEnd_ counts
    bool overBudget_ = false;                // once over, it stays over
};

}  // namespace vidlark::lua
