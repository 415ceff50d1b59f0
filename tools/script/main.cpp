// vidlark-script: runs one site-script operation with the program's script host and prints the
// results as JSON. Script errors go to stderr; the exit code is 0 only when the operation
// succeeded, 2 for a wrong command line, 130 when Ctrl+C stopped the script. A script that
// opens a window gets a widget application then; scripts that open none run without a display.
#include <signal.h>
#include <unistd.h>

#include <QApplication>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "catalog/catalog_builder.h"
#include "common/utf.h"
#include "script/host/call_texts.h"
#include "script/host/script_operations.h"
#include "script/host/script_state.h"
#include "script/json_writer.h"
#include "script/dialogs/ScriptDialogService.h"
#include "script/dialogs/WebEngineSetup.h"
#include "script/win/win_module.h"

namespace {

namespace fs = std::filesystem;
using namespace vidlark;
using namespace vidlark::script;
using tools::JsonObject;
using tools::JsonString;

constexpr const char* kUsage =
    "usage: vidlark-script SOURCE [OPTIONS] OPERATION ARGS...\n"
    "SOURCE:\n"
    "  --catalog FILE --site NAME|ROWID   the site's script from a site catalog\n"
    "  --script FILE                      a script file (.lua text or precompiled)\n"
    "OPERATIONS:\n"
    "  list ARGTEXT      a listing page; ARGTEXT is Lua argument text, e.g. \"'list','top',45\"\n"
    "                    [--start N] [--count N] [--category C] [--order O] [--init 0|1]\n"
    "  search TEXT       a search page for TEXT [--start N] [--count N] [--init]\n"
    "                    (--ext ARGTEXT instead of TEXT: a later page from cNewExt)\n"
    "  player URL        GetVideoUrl: the player movie of a video page\n"
    "  media URL         GetFlvUrl (silent); with --details also GetInfoUrl\n"
    "  details MEDIA INFO  GetInfo\n"
    "OPTIONS:\n"
    "  --agent TEXT        Setting.agent (default \"Vidlark\")\n"
    "  --program-dir DIR   the program folder whose \"modules\" folder require searches\n";

// The widget application, made on the first win.Open (the operations run on this thread).
class LazyApplication {
public:
    explicit LazyApplication(char* program) : argv_{program, nullptr} {}
    ~LazyApplication() { app_.reset(); }

    bool Ensure() {
        if (QApplication::instance()) {
            return true;
        }
        if (!HasDisplay()) {
            return false;
        }
        dialogs::PrepareWebEngine();
        app_ = std::make_unique<QApplication>(argc_, argv_);
        std::setlocale(LC_NUMERIC, "C");  // Qt has just set the user's locale
        return true;
    }

private:
    static bool HasDisplay() {
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
            const char* value = std::getenv(name);
            if (value && *value) {
                return true;
            }
        }
        return false;
    }

    int argc_ = 1;
    char* argv_[2];
    std::unique_ptr<QApplication> app_;
};

int Usage() {
    std::cerr << kUsage;
    return 2;
}

struct Args {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
    bool Has(const std::string& key) const { return options.contains(key); }
    std::string Get(const std::string& key, const std::string& def = {}) const {
        auto it = options.find(key);
        return it == options.end() ? def : it->second;
    }
};

bool Parse(int argc, char** argv, Args& args) {
    const std::vector<std::string> flags = {"--details", "--init"};
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--", 0) != 0) {
            args.positional.push_back(a);
            continue;
        }
        bool isFlag = std::find(flags.begin(), flags.end(), a) != flags.end();
        // --init takes a value for listings; alone it means "run Initalize".
        if (isFlag && (a != "--init" || i + 1 >= argc ||
                       (std::string(argv[i + 1]) != "0" && std::string(argv[i + 1]) != "1"))) {
            args.options[a] = "";
        } else if (i + 1 < argc) {
            args.options[a] = argv[++i];
        } else {
            return false;
        }
    }
    return !args.positional.empty();
}

fs::path DefaultProgramDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return fs::current_path();
    }
    // In a build tree the tool sits in tools-bin beside the program folder bin.
    fs::path sibling = exe.parent_path().parent_path() / "bin";
    return fs::is_directory(sibling) ? sibling : exe.parent_path();
}

std::vector<std::uint8_t> LoadScript(const Args& args) {
    if (args.Has("--script")) {
        std::ifstream in(args.Get("--script"), std::ios::binary);
        if (!in) {
            throw std::runtime_error("cannot read " + args.Get("--script"));
        }
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    if (args.Has("--catalog") && args.Has("--site")) {
        return catalog::ExtractScript(args.Get("--catalog"), args.Get("--site"));
    }
    throw std::invalid_argument("no script: give --script, or --catalog and --site");
}

// A command line that names a wrong value: the text says which option and which value.
class OptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The option's value as a 32-bit integer, the whole text and nothing else.
std::int32_t IntOption(const Args& args, const std::string& key, std::int32_t def) {
    if (!args.Has(key)) {
        return def;
    }
    const std::string text = args.Get(key);
    std::int64_t value = 0;
    const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(begin, end, value);
    if (error == std::errc() && at == end && value >= std::numeric_limits<std::int32_t>::min() &&
        value <= std::numeric_limits<std::int32_t>::max()) {
        return static_cast<std::int32_t>(value);
    }
    const bool number =
        error == std::errc::result_out_of_range || (error == std::errc() && at == end);
    throw OptionError(
        key + " " + text +
        (number ? ": out of range (-2147483648 to 2147483647)" : ": not a whole number"));
}

std::string VideoJson(const XVIDEOINFO& v, bool withIndex) {
    JsonObject o;
    if (withIndex) {
        o.Add("index", v.index);
    }
    o.Add("url", v.url).Add("author", v.author).Add("title", v.title);
    o.Add("describe", v.describe).Add("duration", v.duration).Add("thumb", v.thumb);
    if (withIndex) {
        o.Add("added", v.added).Add("views", v.views).Add("rating", v.rating);
    }
    o.Add("vurl", v.vurl);
    return o.str();
}

std::string PageJson(const VideoPage& page) {
    std::string list = "[";
    for (const XVIDEOINFO& v : page.videos) {
        list += (list.size() > 1 ? "," : "") + VideoJson(v, true);
    }
    list += "]";
    return JsonObject()
        .Add("total", page.total)
        .Add("newExt", page.newExt)
        .AddRaw("videos", list)
        .str();
}

// Set by Ctrl+C (and a plain kill): the running script ends, wherever it is.
std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void OnInterrupt(int) {
    gInterrupted.store(true);
}

// The first Ctrl+C stops the script; a second one ends the tool at once.
void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

constexpr int kInterruptedExit = 130;  // as a shell reports a command that Ctrl+C ended

// Prints the JSON of a successful operation; otherwise the error (unless the host showed it).
template <typename Result>
int Finish(const Result& result, const std::string& json, bool& shown) {
    if (result.status == OperationStatus::Ok) {
        std::cout << json << "\n";
        return 0;
    }
    if (result.status == OperationStatus::Aborted && gInterrupted.load()) {
        std::cerr << "vidlark-script: interrupted: " << result.error << "\n";
        return kInterruptedExit;
    }
    if (!shown) {
        std::cerr << result.error << "\n";
    }
    return 1;
}

int Run(const Args& args) {
    const std::string op = args.positional[0];
    const std::vector<std::string> rest(args.positional.begin() + 1, args.positional.end());
    const std::vector<std::uint8_t> bytes = LoadScript(args);
    bool shown = false;
    HostContext context;
    context.programDir =
        args.Has("--program-dir") ? fs::path(args.Get("--program-dir")) : DefaultProgramDir();
    // Before the first state, as the program does at start.
    InitScriptEnvironment(context.programDir);
    context.reportError = [&shown](std::string_view message) {
        shown = true;
        std::cerr << message << "\n";
    };
    context.abort = [] { return gInterrupted.load(); };
    // The program keeps a site script's own failure to itself (the call that follows fails
    // instead); here it is what one wants to see first.
    context.siteScriptFailed = [](std::string_view message) {
        if (!gInterrupted.load()) {
            std::cerr << "vidlark-script: the site script failed: " << message << "\n";
        }
    };
    const std::u16string agent = U16(args.Get("--agent", "Vidlark"));

    if (op == "list" && rest.size() == 1) {
        ListingPageRequest r;
        r.script = bytes;
        r.agent = agent;
        r.categories = U16(args.Get("--category"));
        r.orderBy = U16(args.Get("--order"));
        r.startIndex = IntOption(args, "--start", 0);
        r.maxResults = IntOption(args, "--count", 20);
        r.argumentText = U16(rest[0]);
        if (args.Has("--init")) {
            r.initialize = args.Get("--init") == "1";
        }
        VideoPage page = RunListingPage(context, r);
        return Finish(page, PageJson(page), shown);
    }
    if (op == "search" && (rest.size() == 1 || (rest.empty() && args.Has("--ext")))) {
        SearchPageRequest r;
        r.script = bytes;
        r.agent = agent;
        r.startIndex = IntOption(args, "--start", 0);
        r.maxResults = IntOption(args, "--count", 20);
        r.argumentText = rest.empty() ? U16(args.Get("--ext")) : SearchArgumentText(U16(rest[0]));
        r.initialize = args.Has("--init");
        VideoPage page = RunSearchPage(context, r);
        return Finish(page, PageJson(page), shown);
    }
    if ((op == "player" || op == "media") && rest.size() == 1) {
        AddressRequest r{bytes, agent, U16(rest[0])};
        if (op == "player") {
            AddressResult a = RunPlayerAddress(context, r);
            return Finish(a, JsonObject().Add("address", a.address).str(), shown);
        }
        if (args.Has("--details")) {
            MediaDetailsAddresses a = RunMediaAndDetailsAddresses(context, r);
            return Finish(a, JsonObject().Add("flvUrl", a.flvUrl).Add("infoUrl", a.infoUrl).str(),
                          shown);
        }
        AddressResult a = RunMediaAddress(context, r);
        return Finish(a, JsonObject().Add("address", a.address).str(), shown);
    }
    if (op == "details" && rest.size() == 2) {
        DetailsResult d = RunDetails(context, {bytes, agent, U16(rest[0]), U16(rest[1])});
        return Finish(d, VideoJson(d.info, false), shown);
    }
    return Usage();
}

}  // namespace

int main(int argc, char** argv) {
    // The user's locale as in the program, so that CP_ACP is its charset; numbers stay C for Lua.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    Args args;
    if (!Parse(argc, argv, args)) {
        return Usage();
    }
    LazyApplication app(argv[0]);
    win::SetOpenService([&app](const win::OpenRequest& request) {
        if (!app.Ensure()) {
            std::cerr << "win.Open: no display to show the window on\n";
            return win::kDialogNotCreated;
        }
        return dialogs::OpenScriptDialog(request);
    });
    CatchInterrupts();
    int result = 1;
    try {
        result = Run(args);
    } catch (const OptionError& e) {
        std::cerr << "vidlark-script: " << e.what() << "\n";
        result = Usage();
    } catch (const std::invalid_argument& e) {
        std::cerr << e.what() << "\n";
        result = Usage();
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
    }
    win::SetOpenService(nullptr);
    return result;
}
