#pragma once
// Turns a script window's definition into its properties, its pages and its control objects,
// and creates the window's table and script objects in the script state.
#include <lua.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/dialogs/ControlFactory.h"
#include "script/dialogs/DialogPage.h"
#include "script/dialogs/WindowProperties.h"
#include "script/dialogs/WndControl.h"
#include "script/win/win_object.h"

namespace vidlark::script::dialogs {

struct XmlElement;

// What a load fills in.
struct LoadedWindow {
    WindowProperties properties;
    std::vector<std::unique_ptr<DialogPage>> pages;      // the top-level pages
    std::vector<std::unique_ptr<CWndControl>> controls;  // every control, in definition order
};

// The state of one load: where the script objects go and the names read so far. Each load has
// its own, so a window opened from a handler of another loads independently of it.
struct LoadContext {
    lua_State* L = nullptr;  // null: no table and no script objects are made
    std::u16string windowName;
    std::u16string pageName;
    // Registry reference of the list of script objects made (LUA_NOREF until the first), so
    // that the window can disarm them when it ends: a script may keep one past that.
    int objectsRef = LUA_NOREF;
    // What the load tolerated or left out, and why, in words for the definition's author.
    std::vector<std::string> notes;
};

// Clears the object pointer of every script object the load made and drops the list: their
// methods then fail as on any non-object instead of reaching a control that is gone.
void DisarmScriptObjects(LoadContext& context);

// Sets the window's global (its name, UTF-8) to nil.
void ClearWindowTable(lua_State* L, const std::u16string& windowName);

// Creates the script object of `object` in the window's table under `name` ("Window" when the
// name is the window's own). Nothing without a state, an object or a window table.
void RegisterScriptObject(LoadContext& context, win::ObjectKind kind, win::WinObject* object,
                          const std::u16string& name);

// Loaders for the twelve control elements, with the factory that makes their objects.
class ElementLoaders {
public:
    // The new control, its RadioManager attribute (empty for other types) beside it.
    struct Loaded {
        std::unique_ptr<CWndControl> control;
        std::u16string radioManager;
    };
    using Loader = std::function<Loaded(const XmlElement&, LoadContext&)>;

    ElementLoaders();
    ElementLoaders(const ElementLoaders&) = delete;  // the loaders point at this factory
    ElementLoaders& operator=(const ElementLoaders&) = delete;
    // Null for a tag that names no control type.
    const Loader* Find(std::u16string_view tag) const;

private:
    ControlFactory factory_;
    std::map<std::u16string, Loader, std::less<>> loaders_;
};

// Reads `text` into `window`. The window object is registered under "Window" and `setTitle`
// gets the caption. False when the text holds no readable Window element or its Name is empty;
// the window then has no pages and no controls. What was tolerated or left out is written to
// standard error, for the script's author (the user is told nothing).
bool ParseWindow(std::u16string_view text, const ElementLoaders& loaders, LoadedWindow& window,
                 LoadContext& context, win::WinObject* windowObject,
                 const std::function<void(const std::u16string&)>& setTitle);

// Makes `control` a member of every earlier radio button named `radioManager`.
void LinkRadioManager(CWndControl& control, const std::u16string& radioManager,
                      const std::vector<std::unique_ptr<CWndControl>>& earlier);

}  // namespace vidlark::script::dialogs
