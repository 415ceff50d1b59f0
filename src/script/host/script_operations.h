#pragma once
// The script operations of the program. Each one creates a fresh state, runs the site script
// and one generated call in it, reads the result globals into C++ values and closes the state.
// Script errors that the user must see go to the context's reporter (the plain error box);
// the others end up only in the result. An operation that fails once its abort was asked for
// ends as Aborted and shows nothing. Every operation returns; none throws.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/video_info.h"

namespace vidlark::script {

// Shows a script error; gets the message as bytes. Called on the operation's thread.
using ScriptErrorReporter = std::function<void(std::string_view message)>;

struct HostContext {
    std::filesystem::path programDir;  // its "modules" folder is searched by `require`
    void* mainWnd = nullptr;           // the global `mainWnd`
    ScriptErrorReporter reportError;   // unset: the message goes to stderr
    // Unset: never. Once true, the script's waits for the network end as failed requests and
    // its own code ends with an error within a few instructions, wherever it loops, so a
    // worker that is told to stop is held neither by a server that does not answer nor by a
    // script that never returns. Asked from any thread.
    std::function<bool()> abort;
    // Unset: nothing. Gets the error of a site script that fails to load or to run its top-level
    // code in the operations that do not show it (all but the details); a tool that tries
    // scripts prints it, the program keeps it to itself.
    std::function<void(std::string_view message)> siteScriptFailed;
    // How error messages name the site script and the generated call texts (Lua chunk names):
    // the program's say [string "?"] and [string "buffer"]; a tool names the script's file.
    std::string scriptChunkName = "?";
    std::string callChunkName = "buffer";
    // A failure that the abort brought about is logged on stderr; a tool that tells of the stop
    // itself turns that off.
    bool logStops = true;
    // Unset: no limit. So that a script that never returns neither holds the user-interface
    // thread nor keeps a core busy on a worker: the CPU time of the calling thread the whole
    // operation may use; past it the script ends with an error and the operation fails as its
    // script failed. Waiting for the network costs nothing.
    std::optional<std::chrono::milliseconds> cpuBudget;
};

// The CPU time an operation run on the user-interface thread may use.
inline constexpr std::chrono::milliseconds kUiThreadCpuBudget{1000};
// The CPU time an operation run on a worker thread may use, unless lowered (below).
inline constexpr std::chrono::milliseconds kWorkerCpuBudget{20000};
// kWorkerCpuBudget, or the lower number of milliseconds that VIDLARK_WORKER_SCRIPT_CPU_MS
// gives (tests that cannot spend 20 s of CPU on every looping script); read at each call.
std::chrono::milliseconds WorkerCpuBudget();

enum class OperationStatus {
    Ok,
    ScriptError,  // the call text failed to load or run
    BadResult,    // a result global or field was not of the type required
    ConfigError,  // a cInfos entry was not a table ("Error config, please upgrade Vidlark.")
    HostError,    // the state could not be created
    Aborted,      // failed after the context's abort was asked for; nothing was shown
};

// The text shown for a cInfos entry that is not a table.
inline constexpr std::string_view kConfigErrorText = "Error config, please upgrade Vidlark.";

struct ListingPageRequest {
    std::span<const std::uint8_t> script;  // the site script, kept alive by the caller
    std::u16string agent;
    std::u16string categories;
    std::u16string orderBy;
    std::int32_t startIndex = 0;
    std::int32_t maxResults = 20;
    std::u16string argumentText;     // the listing's ext text, later the last cNewExt
    std::optional<bool> initialize;  // run Initalize first: true = adult content allowed
};

struct SearchPageRequest {
    std::span<const std::uint8_t> script;
    std::u16string agent;
    std::int32_t startIndex = 0;
    std::int32_t maxResults = 20;
    std::u16string argumentText;  // SearchArgumentText(text) first, later the last cNewExt
    bool initialize = false;      // run Initalize(0) first
};

struct VideoPage {
    OperationStatus status = OperationStatus::Ok;
    std::string error;
    std::int32_t total = 0;
    std::u16string newExt;
    std::vector<XVIDEOINFO> videos;  // Ok: all read; ConfigError: those before the bad entry
};

struct AddressRequest {
    std::span<const std::uint8_t> script;
    std::u16string agent;
    std::u16string url;  // the video's page (player address) or a loaded resource
};

struct AddressResult {
    OperationStatus status = OperationStatus::Ok;
    std::string error;
    std::u16string address;  // may be empty: the script found none
};

struct MediaDetailsAddresses {
    OperationStatus status = OperationStatus::Ok;
    std::string error;
    std::u16string flvUrl;
    std::u16string infoUrl;
    // Both globals were wide strings when read, also after a call text that failed.
    bool read = false;
};

struct DetailsRequest {
    std::span<const std::uint8_t> script;
    std::u16string agent;
    std::u16string mediaUrl;
    std::u16string infoUrl;
};

struct DetailsResult {
    OperationStatus status = OperationStatus::Ok;
    std::string error;
    XVIDEOINFO info;  // vurl, author, title, describe, duration, thumb, url
};

// GetVideoInfo for a listing page; errors of the call and the config error are shown.
VideoPage RunListingPage(const HostContext& context, const ListingPageRequest& request);
// GetVideoInfo for a search page; the same, without the `added` field.
VideoPage RunSearchPage(const HostContext& context, const SearchPageRequest& request);
// GetVideoUrl: the site's player movie for a video page; errors are shown.
AddressResult RunPlayerAddress(const HostContext& context, const AddressRequest& request);
// GetFlvUrl for a resource a movie loads; silent.
AddressResult RunMediaAddress(const HostContext& context, const AddressRequest& request);
// GetFlvUrl and GetInfoUrl in one call text; silent. The globals are read even when the call
// text fails, as its first call may have set them.
MediaDetailsAddresses RunMediaAndDetailsAddresses(const HostContext& context,
                                                  const AddressRequest& request);
// GetInfo; a site script that fails to load or run is shown and no call runs.
DetailsResult RunDetails(const HostContext& context, const DetailsRequest& request);

}  // namespace vidlark::script
