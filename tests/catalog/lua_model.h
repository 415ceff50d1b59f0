#pragma once
// Runs site scripts in stock Lua 5.1 with a small stand-in for the wide-string build, so
// that the catalog's scripts can be checked before the program's own script host exists.
// L"..." literals become values of a marked type whose concatenation, tostring and
// type() behave like wide strings, with their bytes kept as they are; wstring.char builds
// one from byte values. Nothing here is used by the program.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct lua_State;

namespace vidlark::test {

// The script with every L'...' / L"..." literal turned into a call of the stand-in.
std::string TranslateWideLiterals(std::string_view script);

class LuaModel {
public:
    LuaModel();
    ~LuaModel();
    LuaModel(const LuaModel&) = delete;
    LuaModel& operator=(const LuaModel&) = delete;

    // Loads and runs a chunk; the error message when it fails.
    std::optional<std::string> Run(std::string_view code, const char* name = "buffer");
    std::optional<std::string> RunScript(std::string_view script) {
        return Run(TranslateWideLiterals(script), "?");
    }

    // Globals as the program reads them; nullopt when not of the required kind.
    std::optional<double> Number(const char* global);
    std::optional<std::string> Wide(const char* global);
    bool IsTable(const char* global);
    // Fields of a table global, each required to be a wide string.
    std::optional<std::map<std::string, std::string>> WideFields(const char* global);

    // cInfos read the way the listing worker does: keys 0, 1, ... until a nil entry or
    // start + key > total. nullopt when an entry is not a table or a field is not wide.
    std::optional<std::vector<std::map<std::string, std::string>>> Videos(int start, int total);

private:
    std::optional<std::map<std::string, std::string>> FieldsAtTop();
    lua_State* L_;
};

// The Setting texts of the three kinds of operation.
std::string ListingSetting(std::string_view category, std::string_view order, int start, int count);
std::string SearchSetting(int start, int count);
std::string OtherSetting();

}  // namespace vidlark::test
