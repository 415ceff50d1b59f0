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
#include <optional>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "catalog/catalog_builder.h"
#include "common/utf.h"
#include "script/host/call_texts.h"
#include "script/iox/native.h"
#include "script/host/script_operations.h"
#include "script/host/script_state.h"
#include "script/json_writer.h"
#include "script/dialogs/DefinitionFile.h"
#include "script/dialogs/ScriptDialogService.h"
#include "script/dialogs/WebEngineSetup.h"
#include "script/win/win_module.h"
#include "script/wide/chunk_loader.h"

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

// A command line that names a wrong value: the text says which option and which value.
class OptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Args {
    std::string op;
    std::vector<std::string> rest;  // the operation's own arguments
    std::map<std::string, std::string> options;
    bool Has(const std::string& key) const { return options.contains(key); }
    std::string Get(const std::string& key, const std::string& def = {}) const {
        auto it = options.find(key);
        return it == options.end() ? def : it->second;
    }
};

bool TakesValue(const std::string& option) {
    static const char* const kValued[] = {"--catalog", "--site",       "--script", "--start",
                                          "--count",   "--category",   "--order",  "--ext",
                                          "--agent",   "--program-dir"};
    return std::find(std::begin(kValued), std::end(kValued), option) != std::end(kValued);
}

// Options may stand anywhere. --init takes 0 or 1 for a listing and nothing for a search, so
// what follows it is read once the operation is known: a search for "0" stays a search for "0".
Args Parse(int argc, char** argv) {
    Args args;
    std::vector<std::string> words;  // the arguments that are no option nor an option's value
    int initAt = -1;                 // the index in `words` of the word right after --init
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (!a.starts_with("--")) {
            words.push_back(a);
            continue;
        }
        if (a == "--details") {
            args.options[a] = "";
        } else if (a == "--init") {
            args.options[a] = "";
            initAt = static_cast<int>(words.size());
        } else if (!TakesValue(a)) {
            throw OptionError("unknown option " + a);
        } else if (i + 1 >= argc || std::string_view(argv[i + 1]).starts_with("--")) {
            throw OptionError(a + ": no value given");
        } else {
            args.options[a] = argv[++i];
        }
    }
    // A 0 or 1 right after --init is its value, and never the operation.
    const auto afterInit = [&](std::size_t k) {
        return static_cast<int>(k) == initAt && (words[k] == "0" || words[k] == "1");
    };
    std::size_t opAt = 0;
    while (opAt < words.size() && afterInit(opAt)) {
        ++opAt;
    }
    if (opAt == words.size()) {
        throw OptionError("no operation given");
    }
    args.op = words[opAt];
    for (std::size_t k = 0; k < words.size(); ++k) {
        if (k == opAt) {
            continue;
        }
        if (args.op == "list" && static_cast<int>(k) == initAt) {
            args.options["--init"] = words[k];
        } else {
            args.rest.push_back(words[k]);
        }
    }
    if (args.op == "list" && args.Has("--init") && args.Get("--init") != "0" &&
        args.Get("--init") != "1") {
        throw OptionError(args.Get("--init").empty()
                              ? "--init: 0 or 1 expected for a listing"
                              : "--init " + args.Get("--init") + ": 0 or 1 expected for a listing");
    }
    return args;
}

// The operation's arguments are what it takes, or the text says what is wrong.
void CheckOperands(const Args& args) {
    static const std::map<std::string, std::vector<std::string>> kOperands = {
        {"list", {"ARGTEXT"}},
        {"search", {"TEXT"}},
        {"player", {"URL"}},
        {"media", {"URL"}},
        {"details", {"MEDIA", "INFO"}}};
    const auto it = kOperands.find(args.op);
    if (it == kOperands.end()) {
        throw OptionError("unknown operation " + args.op);
    }
    std::size_t needed = it->second.size();
    if (args.op == "search" && args.Has("--ext")) {
        needed = std::min<std::size_t>(args.rest.size(), 1);  // TEXT or --ext
    }
    if (args.rest.size() > needed) {
        throw OptionError(args.op + ": unexpected argument " + args.rest[needed]);
    }
    if (args.rest.size() < needed) {
        throw OptionError(args.op + ": " + it->second[args.rest.size()] + " missing");
    }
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

// The site script's bytes and how messages name it.
struct Source {
    std::vector<std::uint8_t> bytes;
    std::string name;
};

Source LoadScript(const Args& args) {
    if (args.Has("--script")) {
        const std::string file = args.Get("--script");
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            throw std::runtime_error(file + ": cannot be read");
        }
        return {{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}, file};
    }
    if (args.Has("--catalog") && args.Has("--site")) {
        return {catalog::ExtractScript(args.Get("--catalog"), args.Get("--site")),
                args.Get("--catalog") + " (" + args.Get("--site") + ")"};
    }
    throw OptionError("no script: give --script, or --catalog and --site");
}

// The site script's syntax error, if it has one. The program goes on to a call that then finds
// no function; here the file and line of the fault are the whole story.
std::optional<std::string> SyntaxError(const Source& source, const std::string& chunkName) {
    const std::unique_ptr<lua_State, decltype(&lua_close)> L(luaL_newstate(), &lua_close);
    if (!L) {
        return std::nullopt;  // the operation reports the state it cannot make
    }
    const int status =
        lua::LoadWideAwareBuffer(L.get(), reinterpret_cast<const char*>(source.bytes.data()),
                                 source.bytes.size(), chunkName.c_str());
    if (status == 0) {
        return std::nullopt;
    }
    return ErrorText(L.get(), -1);
}

// The option's value as a whole number from 0 to the largest 32-bit one, the whole text and
// nothing else: a start or a count below 0 means nothing to a site script.
std::int32_t CountOption(const Args& args, const std::string& key, std::int32_t def) {
    if (!args.Has(key)) {
        return def;
    }
    const std::string text = args.Get(key);
    std::int64_t value = 0;
    const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(begin, end, value);
    if (error == std::errc() && at == end && value >= 0 &&
        value <= std::numeric_limits<std::int32_t>::max()) {
        return static_cast<std::int32_t>(value);
    }
    const bool number =
        error == std::errc::result_out_of_range || (error == std::errc() && at == end);
    throw OptionError(key + " " + text +
                      (number ? ": out of range (0 to 2147483647)" : ": not a whole number"));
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
    // A stop is a stop, even when the script got to return (the stop closed its window).
    if (gInterrupted.load()) {
        std::cerr << "vidlark-script: interrupted"
                  << (result.error.empty() ? std::string() : ": " + result.error) << "\n";
        return kInterruptedExit;
    }
    if (result.status == OperationStatus::Ok) {
        std::cout << json << "\n";
        return 0;
    }
    if (!shown) {
        std::cerr << "vidlark-script: " << result.error << "\n";
    }
    return 1;
}

int Run(const Args& args) {
    CheckOperands(args);
    const std::string& op = args.op;
    const std::vector<std::string>& rest = args.rest;
    const std::int32_t start = CountOption(args, "--start", 0);
    const std::int32_t count = CountOption(args, "--count", 20);
    const Source source = LoadScript(args);
    const std::vector<std::uint8_t>& bytes = source.bytes;
    HostContext context;
    // Lua shows "@name" as the name itself, shortened at the front when long.
    context.scriptChunkName = "@" + source.name;
    context.callChunkName = "@" + source.name + " (call)";
    if (const auto error = SyntaxError(source, context.scriptChunkName)) {
        std::cerr << "vidlark-script: " << *error << "\n";
        return 1;
    }
    bool shown = false;
    context.programDir =
        args.Has("--program-dir") ? fs::path(args.Get("--program-dir")) : DefaultProgramDir();
    // Before the first state, as the program does at start.
    InitScriptEnvironment(context.programDir);
    context.reportError = [&shown](std::string_view message) {
        shown = true;
        std::cerr << "vidlark-script: " << message << "\n";
    };
    context.abort = [] { return gInterrupted.load(); };
    context.logStops = false;  // Finish says it once
    // The program keeps a site script's own failure to itself (the call that follows fails
    // instead); here it is what one wants to see first.
    context.siteScriptFailed = [](std::string_view message) {
        if (!gInterrupted.load()) {
            std::cerr << "vidlark-script: the site script failed: " << message << "\n";
        }
    };
    const std::u16string agent = U16(args.Get("--agent", "Vidlark"));

    if (op == "list") {
        ListingPageRequest r;
        r.script = bytes;
        r.agent = agent;
        r.categories = U16(args.Get("--category"));
        r.orderBy = U16(args.Get("--order"));
        r.startIndex = start;
        r.maxResults = count;
        r.argumentText = U16(rest[0]);
        if (args.Has("--init")) {
            r.initialize = args.Get("--init") == "1";
        }
        VideoPage page = RunListingPage(context, r);
        return Finish(page, PageJson(page), shown);
    }
    if (op == "search") {
        SearchPageRequest r;
        r.script = bytes;
        r.agent = agent;
        r.startIndex = start;
        r.maxResults = count;
        r.argumentText = rest.empty() ? U16(args.Get("--ext")) : SearchArgumentText(U16(rest[0]));
        r.initialize = args.Has("--init");
        VideoPage page = RunSearchPage(context, r);
        return Finish(page, PageJson(page), shown);
    }
    if (op == "player" || op == "media") {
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
    DetailsResult d = RunDetails(context, {bytes, agent, U16(rest[0]), U16(rest[1])});
    return Finish(d, VideoJson(d.info, false), shown);
}

// The program shows an empty window for a definition file it cannot read; here the user is
// told which file was looked for where.
void CheckDefinitionFile(const win::OpenRequest& request) {
    if (!request.fromFile) {
        return;
    }
    const fs::path path(iox::NativePath(request.source));
    if (dialogs::ReadDefinitionFile(path)) {
        return;
    }
    std::error_code ec;
    const bool exists = fs::exists(path, ec);
    std::string where;
    if (path.is_relative()) {
        where = " in the current folder " + fs::current_path(ec).string();
    }
    std::cerr << "vidlark-script: dialog file " << path.string()
              << (exists ? " cannot be read as a window definition" : " not found" + where)
              << "; the window is empty\n";
}

}  // namespace

int main(int argc, char** argv) {
    // The user's locale as in the program, so that CP_ACP is its charset; numbers stay C for Lua.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    Args args;
    try {
        args = Parse(argc, argv);
    } catch (const OptionError& e) {
        std::cerr << "vidlark-script: " << e.what() << "\n";
        return Usage();
    }
    LazyApplication app(argv[0]);
    win::SetOpenService([&app](const win::OpenRequest& request) {
        if (!app.Ensure()) {
            std::cerr << "vidlark-script: win.Open: no display to show the window on\n";
            return win::kDialogNotCreated;
        }
        CheckDefinitionFile(request);
        return dialogs::OpenScriptDialog(request);
    });
    CatchInterrupts();
    int result = 1;
    try {
        result = Run(args);
    } catch (const OptionError& e) {
        std::cerr << "vidlark-script: " << e.what() << "\n";
        result = Usage();
    } catch (const std::exception& e) {
        std::cerr << "vidlark-script: " << e.what() << "\n";
    }
    win::SetOpenService(nullptr);
    return result;
}
