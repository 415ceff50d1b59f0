#pragma once
// The `win` script module: message boxes, script-defined windows and the method tables of their
// objects. What needs a screen goes through services that the application installs; without
// them a message box is written to stderr and answers IDOK, and a window cannot be created.
#include <lua.hpp>

#include <functional>
#include <string>
#include <string_view>

namespace vidlark::script::win {

constexpr int kIdOk = 1;
constexpr int kDialogNotCreated = -1;

// owner: a window handle or nullptr; type: the message-box style bits. Returns the button code.
using MessageBoxService = std::function<int(void* owner, std::u16string_view text,
                                            std::u16string_view caption, unsigned type)>;

struct OpenRequest {
    lua_State* L = nullptr;  // the calling script's state: handlers and objects live there
    bool hasOwner = false;   // false: the default owner applies
    void* owner = nullptr;   // with hasOwner: the handle, null for "no owner"
    std::u16string source;   // a file name or the XML text
    bool fromFile = false;
    bool showTree = true;
};
// Runs the window modally and returns the code it ended with.
using OpenService = std::function<int(const OpenRequest&)>;

// Install at start-up, before scripts run; an empty function restores the default.
void SetMessageBoxService(MessageBoxService service);
void SetOpenService(OpenService service);

// A source names a file when it is shorter than 260 units and ends in ".xml" (any case).
bool IsDefinitionFile(std::u16string_view source);

}  // namespace vidlark::script::win

// Opens `win` and the thirteen method tables (Meta...), all as globals.
extern "C" int luaopen_win(lua_State* L);
