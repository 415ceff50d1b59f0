#pragma once
// Turns a script window's definition into its properties, its pages and its control objects,
// and creates the window's table and script objects in the script state.
#include <lua.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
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

// The radio buttons of one Name and those that name it as RadioManager, in definition order.
struct RadioGroupLinks {
    std::vector<CWndControl*> managers;
    // Each with the number of managers defined before it: the groups it joins.
    std::vector<std::pair<CWndControl*, size_t>> members;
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
    // What the load tolerated or left out, and why, in words for the definition's author
    // (AddDefinitionNote keeps it short).
    std::vector<std::string> notes;
    // Registry reference of the window's table while the load fills it (LUA_NOREF otherwise):
    // reached without its name, which may be long.
    int tableRef = LUA_NOREF;
    // The radio groups by Name, linked once every control is loaded, and how many memberships
    // they hold in all.
    std::unordered_map<std::u16string, RadioGroupLinks> radioGroups;
    size_t radioLinks = 0;
};

// A window's radio buttons hold at most this many group memberships; a button that would pass
// it joins no group. Each membership costs memory, and a few thousand buttons of one name
// would otherwise make millions for every thousand more.
inline constexpr size_t kMaxRadioLinks = 10'000'000;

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

// Notes that `control` joins the group of every radio button named `radioManager` loaded
// before it, and that it is a radio button of its Name.
void LinkRadioManager(CWndControl& control, const std::u16string& radioManager,
                      LoadContext& context);

// Makes every noted member a member of its groups, each list in one step of its final size.
void LinkRadioGroups(LoadContext& context);

}  // namespace vidlark::script::dialogs
