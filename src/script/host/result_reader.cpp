/*
 * Reads what a site script left in globals after the generated calls. These are cNewExt, cTotal
 * and the cInfos list for a VideoPage, or cVideoInfo for a DetailsResult. The table reads run
 * inside lua_cpcall through a guarded reader, so a Lua error or C++ exception during them becomes
 * an error text rather than a jump out of the host. A Job, passed as light userdata, carries the
 * output records in and the first failure out. RunReader turns that failure into text, and the
 * public functions set status and error from it.
 */
#include "script/host/result_reader.h"

#include <cstdint>

#include "script/guard/lua_guard.h"
#include "script/host/script_state.h"
#include "script/wide/wstring.h"

namespace vidlark::script {
namespace {

// Ties a Lua field name to the XVIDEOINFO string member it fills, through a pointer to member.
struct Field {
    const char* name;
    std::u16string XVIDEOINFO::*member;
};

// ReadFields skips "added" when withAdded is false.
constexpr Field kListFields[] = {
    {"url", &XVIDEOINFO::url},           {"author", &XVIDEOINFO::author},
    {"title", &XVIDEOINFO::title},       {"describe", &XVIDEOINFO::describe},
    {"duration", &XVIDEOINFO::duration}, {"thumb", &XVIDEOINFO::thumb},
    {"added", &XVIDEOINFO::added},       {"views", &XVIDEOINFO::views},
    {"rating", &XVIDEOINFO::rating},     {"vurl", &XVIDEOINFO::vurl},
};

constexpr Field kDetailFields[] = {
    {"vurl", &XVIDEOINFO::vurl},         {"author", &XVIDEOINFO::author},
    {"title", &XVIDEOINFO::title},       {"describe", &XVIDEOINFO::describe},
    {"duration", &XVIDEOINFO::duration}, {"thumb", &XVIDEOINFO::thumb},
    {"url", &XVIDEOINFO::url},
};

// Shared by the protected readers. No C++ object with a destructor lives in their frames
// while a Lua call can raise.
struct Job {
    VideoPage* page = nullptr;
    DetailsResult* details = nullptr;
    std::int32_t startIndex = 0;
    bool withAdded = true;
    // Set at the first failure; the readers return right after, so it names one field.
    const char* missing = nullptr;  // the global or field that could not be read
    // Set when an element of cInfos is not a table.
    bool configError = false;
};

// Reads the fields of the table on top of the stack into `video`; false names the bad field.
bool ReadFields(lua_State* L, const Field* begin, const Field* end, bool withAdded,
                XVIDEOINFO& video, Job& job) {
    for (const Field* f = begin; f != end; ++f) {
        if (!withAdded && f->member == &XVIDEOINFO::added) {
            continue;
        }
        lua_getfield(L, -1, f->name);
        // Only wide strings are accepted; a byte string or nil fails the whole read.
        if (!lua::IsWString(L, -1)) {
            job.missing = f->name;
            return false;
        }
        std::u16string_view text = lua::ToWString(L, -1);
        (video.*(f->member)).assign(text.data(), text.size());
        lua_pop(L, 1);
    }
    return true;
}

int ReadEntries(lua_State* L) {
    // lua_cpcall passes the Job as the only argument, a light userdata.
    Job& job = *static_cast<Job*>(lua_touserdata(L, 1));
    VideoPage& page = *job.page;
    lua_pushstring(L, "cInfos");
    // A raw get, so no metamethod of the globals table runs.
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (!lua_istable(L, -1)) {
        job.missing = "cInfos";
        return 0;
    }
    const int list = lua_gettop(L);
    // Keys start at 0: key k is the video at index startIndex + k.
    for (int key = 0;; ++key) {
        // This stops after index total. For example, startIndex 10 and total 12 read keys 0 to 2
        // at most, since key 3 gives 13 > 12. The 64-bit sum cannot overflow.
        if (static_cast<std::int64_t>(job.startIndex) + key > page.total) {
            break;
        }
        lua_rawgeti(L, list, key);
        // A nil entry ends the list early.
        if (lua_isnil(L, -1)) {
            break;
        }
        if (!lua_istable(L, -1)) {
            job.configError = true;
            return 0;
        }
        // The record is added before its fields are read, so a bad field leaves a partly filled
        // record; ReadVideoPage's fail then clears the list.
        XVIDEOINFO& video = page.videos.emplace_back();
        video.index = job.startIndex + key;
        if (!ReadFields(L, std::begin(kListFields), std::end(kListFields), job.withAdded, video,
                        job)) {
            return 0;
        }
        // Pops the entry so `list` keeps its index and the stack does not grow per entry.
        lua_pop(L, 1);
    }
    return 0;
}

int ReadDetailFields(lua_State* L) {
    Job& job = *static_cast<Job*>(lua_touserdata(L, 1));
    lua_pushstring(L, "cVideoInfo");
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (!lua_istable(L, -1)) {
        job.missing = "cVideoInfo";
        return 0;
    }
    // The bool is not needed: job.missing already carries the failure.
    ReadFields(L, std::begin(kDetailFields), std::end(kDetailFields), true, job.details->info, job);
    return 0;
}

// Runs a reader (behind the guard: it fills C++ records); returns the error text, empty when
// all was read.
std::string RunReader(lua_State* L, lua_CFunction reader, Job& job) {
    // An error here, including the guard's "not enough memory" and the abort hook's stop, leaves
    // its message on top.
    if (lua_cpcall(L, reader, &job) != 0) {
        std::string error = "reading the results failed: " + ErrorText(L, -1);
        lua_pop(L, 1);
        return error;
    }
    if (job.missing) {
        // For example, "the result title is not of the required type".
        return std::string("the result ") + job.missing + " is not of the required type";
    }
    return {};
}

}  // namespace

void ReadVideoPage(lua_State* L, std::int32_t startIndex, bool withAdded, VideoPage& page) {
    // A failed page never keeps videos.
    auto fail = [&](OperationStatus status, std::string error) {
        page.status = status;
        page.error = std::move(error);
        page.videos.clear();
    };
    lua_pushstring(L, "cNewExt");
    lua_rawget(L, LUA_GLOBALSINDEX);
    bool haveExt = lua::IsWString(L, -1);
    // newExt is stored even when cTotal then turns out bad.
    if (haveExt) {
        page.newExt = lua::ToWString(L, -1);
    }
    lua_pop(L, 1);
    if (!haveExt) {
        return fail(OperationStatus::BadResult, "the result cNewExt is not a wide string");
    }
    lua_pushstring(L, "cTotal");
    lua_rawget(L, LUA_GLOBALSINDEX);
    bool haveTotal = lua_type(L, -1) == LUA_TNUMBER;
    if (haveTotal) {
        // The number is converted with ToInt32.
        page.total = ToInt32(lua_tonumber(L, -1));
    }
    lua_pop(L, 1);
    if (!haveTotal) {
        return fail(OperationStatus::BadResult, "the result cTotal is not a number");
    }
    // An empty total, or a start past it, returns with no entries read and status and error left
    // as they were.
    if (page.total <= 0 || page.total < startIndex) {
        return;
    }
    Job job;
    job.page = &page;
    job.startIndex = startIndex;
    job.withAdded = withAdded;
    std::string error = RunReader(L, lua::Guarded<ReadEntries>, job);
    // Checked first: the reader returns normally after a config error, and its entries are kept.
    if (job.configError) {
        // The entries before the bad one stay: a listing keeps them in its cache.
        page.status = OperationStatus::ConfigError;
        page.error = std::string(kConfigErrorText);
        return;
    }
    // Covers both a failed protected call and a missing global or field.
    if (!error.empty()) {
        return fail(OperationStatus::BadResult, error);
    }
}

void ReadDetails(lua_State* L, DetailsResult& result) {
    Job job;
    job.details = &result;
    std::string error = RunReader(L, lua::Guarded<ReadDetailFields>, job);
    if (!error.empty()) {
        result.status = OperationStatus::BadResult;
        result.error = error;
        // A failed read leaves no partial details.
        result.info = {};
    }
}

}  // namespace vidlark::script
