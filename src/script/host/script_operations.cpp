#include "script/host/script_operations.h"

#include "common/env_limit.h"
#include "common/message_box.h"
#include "platform/codepage/text_convert.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "script/host/call_texts.h"
#include "script/host/result_reader.h"
#include "script/host/script_state.h"
#include "script/net/net_handles.h"

namespace vidlark::script {
namespace {

bool AbortAsked(const HostContext& context) {
    return context.abort && context.abort();
}

void Show(const HostContext& context, std::string_view message) {
    // A failure the abort brought about is no news to whoever asked for the abort; a box
    // would also hold up the exit or stop that waits for this worker.
    if (AbortAsked(context)) {
        if (!context.logStops)
            return;
        std::fprintf(stderr, "vidlark: script stopped: %.*s\n", static_cast<int>(message.size()),
                     message.data());
        return;
    }
    if (context.reportError) {
        context.reportError(message);
    } else {
        // The plain error box: byte text in the ANSI code page, no caption, only OK.
        CurrentMessageBoxService().Show(AnsiToWideString(message), u"", MB_OK);
    }
}

// The end of an operation that an exception stopped. It must itself return, whatever fails.
template <typename Result>
Result Stopped(const HostContext& context, OperationStatus status, const char* text, bool shown) {
    Result result;
    result.status = status;
    try {
        result.error = text;
        if (shown)
            Show(context, result.error);
    } catch (...) {  // the status alone still tells the caller
    }
    return result;
}

// Every operation returns: a Lua panic (memory exhausted outside a protected call) ends it as a
// host error, any other exception as a script error with its text, shown where the
// operation shows its script errors.
template <typename Result, typename Fn>
Result GuardedRun(const HostContext& context, bool shown, Fn&& fn) {
    try {
        return fn();
    } catch (const LuaPlus::LuaException& e) {
        return Stopped<Result>(context, OperationStatus::HostError, e.what(), false);
    } catch (const std::bad_alloc&) {
        return Stopped<Result>(context, OperationStatus::ScriptError, "not enough memory", shown);
    } catch (const std::exception& e) {
        return Stopped<Result>(context, OperationStatus::ScriptError, e.what(), shown);
    } catch (...) {
        return Stopped<Result>(context, OperationStatus::ScriptError, "unexpected internal error",
                               shown);
    }
}

// An abort, once asked for, stays asked for while the operation runs: a failure whose box was
// left out always ends as Aborted.
template <typename Result, typename Fn>
Result Guarded(const HostContext& context, bool shown, Fn&& fn) {
    Result result = GuardedRun<Result>(context, shown, std::forward<Fn>(fn));
    if (result.status != OperationStatus::Ok && AbortAsked(context))
        result.status = OperationStatus::Aborted;
    return result;
}

// A new state with mainWnd set, or the reason it could not be had.
template <typename Result>
std::unique_ptr<ScriptState> NewState(const HostContext& context, Result& result) {
    try {
        auto state = std::make_unique<ScriptState>(context.programDir);
        state->SetChunkNames(context.scriptChunkName, context.callChunkName);
        if (context.abort) {
            // The script's network waits and its own code both end once the abort is asked for.
            if (net::NetHandles* handles = net::HandlesOf(state->L()))
                handles->SetAbortCheck(context.abort);
            state->SetAbortCheck(context.abort);
        }
        if (context.cpuBudget)
            state->SetCpuBudget(*context.cpuBudget);
        return state;
    } catch (const LuaPlus::LuaException& e) {
        result.status = OperationStatus::HostError;
        result.error = e.what();
        return nullptr;
    }
}

// The site script's own failure where the operation does not show it.
void RunSiteScriptQuietly(const HostContext& context, ScriptState& state,
                          std::span<const std::uint8_t> script) {
    RunResult loaded = state.RunScript(script);
    if (!loaded && context.siteScriptFailed)
        context.siteScriptFailed(loaded.error);
}

template <typename Result>
void CallFailed(const HostContext& context, const RunResult& run, bool shown, Result& result) {
    result.status = OperationStatus::ScriptError;
    result.error = run.error;
    if (shown) {
        Show(context, run.error);
    }
}

// Setting first: Setting, site script and Initalize fail silently (a script that did not load
// makes the call fail instead), then the call; its error is shown.
VideoPage RunVideoPage(const HostContext& context, std::span<const std::uint8_t> script,
                       const std::u16string& settingText, std::optional<bool> initialize,
                       const std::u16string& argumentText, std::int32_t startIndex,
                       bool withAdded) {
    VideoPage page;
    auto state = NewState(context, page);
    if (!state) {
        return page;
    }
    state->SetMainWnd(context.mainWnd);
    state->RunText(settingText);
    RunSiteScriptQuietly(context, *state, script);
    if (initialize) {
        state->RunText(InitalizeText(*initialize));
    }
    RunResult call = state->RunText(GetVideoInfoText(argumentText));
    if (!call) {
        CallFailed(context, call, true, page);
        return page;
    }
    ReadVideoPage(state->L(), startIndex, withAdded, page);
    if (page.status == OperationStatus::ConfigError) {
        Show(context, kConfigErrorText);
    }
    return page;
}

// Script first: the site script runs before Setting exists; then Setting and the call in one
// text. The state is kept for reading also when the call failed; none when it was not made.
template <typename Result>
std::unique_ptr<ScriptState> RunScriptFirstKeeping(const HostContext& context,
                                                   const AddressRequest& request,
                                                   const std::u16string& callText, bool shown,
                                                   Result& result, bool& called) {
    called = false;
    auto state = NewState(context, result);
    if (!state) {
        return nullptr;
    }
    state->SetMainWnd(context.mainWnd);
    RunSiteScriptQuietly(context, *state, request.script);
    RunResult call = state->RunText(OtherSettingText(request.agent) + u"\n" + callText);
    called = static_cast<bool>(call);
    if (!call) {
        CallFailed(context, call, shown, result);
    }
    return state;
}

template <typename Result>
std::unique_ptr<ScriptState> RunScriptFirst(const HostContext& context,
                                            const AddressRequest& request,
                                            const std::u16string& callText, bool shown,
                                            Result& result) {
    bool called = false;
    auto state = RunScriptFirstKeeping(context, request, callText, shown, result, called);
    return called ? std::move(state) : nullptr;
}

template <typename Result>
void ReadAddress(ScriptState& state, const char* name, std::u16string& out, Result& result) {
    if (auto value = state.WStringGlobal(name)) {
        out = std::move(*value);
    } else {
        result.status = OperationStatus::BadResult;
        result.error = std::string("the result ") + name + " is not a wide string";
    }
}

AddressResult RunAddress(const HostContext& context, const AddressRequest& request,
                         const std::u16string& callText, const char* resultName, bool shown) {
    return Guarded<AddressResult>(context, shown, [&] {
        AddressResult result;
        if (auto state = RunScriptFirst(context, request, callText, shown, result)) {
            ReadAddress(*state, resultName, result.address, result);
        }
        return result;
    });
}

// Setting first, but a site script that fails is shown and ends the operation.
DetailsResult RunDetailsUnguarded(const HostContext& context, const DetailsRequest& request) {
    DetailsResult result;
    auto state = NewState(context, result);
    if (!state) {
        return result;
    }
    state->SetMainWnd(context.mainWnd);
    state->RunText(OtherSettingText(request.agent));
    RunResult loaded = state->RunScript(request.script);
    if (!loaded) {
        CallFailed(context, loaded, true, result);
        return result;
    }
    RunResult call = state->RunText(GetInfoText(request.mediaUrl, request.infoUrl));
    if (!call) {
        CallFailed(context, call, true, result);
        return result;
    }
    ReadDetails(state->L(), result);
    return result;
}

}  // namespace

std::chrono::milliseconds WorkerCpuBudget() {
    return std::chrono::milliseconds(
        LoweredLimitFromEnv("VIDLARK_WORKER_SCRIPT_CPU_MS", kWorkerCpuBudget.count()));
}

VideoPage RunListingPage(const HostContext& context, const ListingPageRequest& request) {
    return Guarded<VideoPage>(context, true, [&] {
        return RunVideoPage(context, request.script,
                            ListingSettingText(request.agent, request.categories, request.orderBy,
                                               request.startIndex, request.maxResults),
                            request.initialize, request.argumentText, request.startIndex, true);
    });
}

VideoPage RunSearchPage(const HostContext& context, const SearchPageRequest& request) {
    std::optional<bool> initialize;
    if (request.initialize) {
        initialize = false;  // searches never allow adult content
    }
    return Guarded<VideoPage>(context, true, [&] {
        return RunVideoPage(
            context, request.script,
            SearchSettingText(request.agent, request.startIndex, request.maxResults), initialize,
            request.argumentText, request.startIndex, false);
    });
}

AddressResult RunPlayerAddress(const HostContext& context, const AddressRequest& request) {
    return RunAddress(context, request, GetVideoUrlText(request.url), "cSwfUrl", true);
}

AddressResult RunMediaAddress(const HostContext& context, const AddressRequest& request) {
    return RunAddress(context, request, GetFlvUrlText(request.url), "cFlvUrl", false);
}

MediaDetailsAddresses RunMediaAndDetailsAddresses(const HostContext& context,
                                                  const AddressRequest& request) {
    return Guarded<MediaDetailsAddresses>(context, false, [&] {
        MediaDetailsAddresses result;
        bool called = false;
        auto state = RunScriptFirstKeeping(context, request, GetFlvAndInfoUrlText(request.url),
                                           false, result, called);
        if (!state) {
            return result;
        }
        auto flv = state->WStringGlobal("cFlvUrl");
        auto info = state->WStringGlobal("cInfoUrl");
        if (flv && info) {
            result.flvUrl = std::move(*flv);
            result.infoUrl = std::move(*info);
            result.read = true;
        } else if (called) {
            result.status = OperationStatus::BadResult;
            result.error = std::string("the result ") + (flv ? "cInfoUrl" : "cFlvUrl") +
                           " is not a wide string";
        }
        return result;
    });
}

DetailsResult RunDetails(const HostContext& context, const DetailsRequest& request) {
    return Guarded<DetailsResult>(context, true,
                                  [&] { return RunDetailsUnguarded(context, request); });
}

}  // namespace vidlark::script
