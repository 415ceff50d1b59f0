/*
 * Reads a script window's definition: the XML text is parsed, the root must be a Window with a
 * Name, and its properties fill the LoadedWindow. With a Lua state, a global table named after the
 * window is created, and the window object and then each control are registered in it as script
 * objects. Pages are walked recursively, and each control element goes to the loader for its tag,
 * which makes the control and reads its common attributes, then its own attributes in table order.
 * Radio group links are collected while loading and applied once all pages are read. ParseWindow
 * then drops the table reference and writes the collected notes to standard error, but keeps the
 * object list for DisarmScriptObjects.
 */
#include "script/dialogs/DefinitionParser.h"

#include <cstdio>
#include <string>
#include <utility>

#include "platform/codepage/text_convert.h"
#include "script/dialogs/DefinitionXml.h"
#include "script/dialogs/LuaProtected.h"

namespace vidlark::script::dialogs {
namespace {

// The type-specific attributes, each read by its own rule.
enum class Attr {
    Text,
    DefaultButton,
    Checked,
    RadioManager,
    Items,
    SelectedIndex,
    Ip,
    Minimum,
    Maximum,
    TickFrequency,
    Value,
    Url,
};

struct ControlType {
    std::u16string_view tag;
    std::vector<Attr> attributes;  // in reading order
};

// Built once, on first call. Attribute order matters: Items comes before SelectedIndex so the
// index is checked against the new item count, and Minimum and Maximum come before Value.
const std::vector<ControlType>& ControlTypes() {
    using A = Attr;
    static const std::vector<ControlType> types = {
        {u"Button", {A::Text, A::DefaultButton}},
        {u"CheckBox", {A::Text, A::Checked}},
        {u"ComboBox", {A::Items, A::SelectedIndex}},
        {u"GroupBox", {A::Text}},
        {u"IpAddress", {A::Ip}},
        {u"Label", {A::Text}},
        {u"ListBox", {A::Items, A::SelectedIndex}},
        {u"RadioButton", {A::Text, A::Checked, A::RadioManager}},
        {u"SpinButton", {A::Minimum, A::Maximum, A::Value}},
        {u"TextBox", {A::Text}},
        {u"TrackBar", {A::Minimum, A::Maximum, A::TickFrequency, A::Value}},
        {u"WebBrowser", {A::Url}},
    };
    return types;
}

// An absent or empty integer or boolean attribute keeps the default; a text is always read.
template <typename Set>
void IfInt(const XmlElement& e, std::u16string_view key, Set&& set) {
    if (const auto* v = e.NonEmptyAttribute(key)) {
        set(Wtoi(*v));
    }
}

template <typename Set>
void IfBool(const XmlElement& e, std::u16string_view key, Set&& set) {
    if (const auto* v = e.NonEmptyAttribute(key)) {
        set(IsTrueText(*v));
    }
}

// Unlike IfInt and IfBool, an absent attribute gives an empty text that is still set, so a control
// without Text gets an empty caption.
std::u16string TextOf(const XmlElement& e, std::u16string_view key) {
    const std::u16string* v = e.Attribute(key);
    return v ? *v : std::u16string();
}

void ReadCommonAttributes(const XmlElement& e, CWndControl& c) {
    // Set first because the loader later registers the script object under c.Name().
    c.SetName(TextOf(e, u"Name"));
    IfBool(e, u"Visible", [&](bool v) { c.SetVisible(v); });
    IfBool(e, u"Enabled", [&](bool v) { c.SetEnabled(v); });
    IfBool(e, u"ReadOnly", [&](bool v) { c.SetReadOnly(v); });
    const auto* x = e.NonEmptyAttribute(u"LocationX");
    const auto* y = e.NonEmptyAttribute(u"LocationY");
    // A location needs both coordinates; one alone is ignored, and the same holds for the size
    // below.
    if (x && y) {
        c.SetLocation(Wtoi(*x), Wtoi(*y));
    }
    const auto* w = e.NonEmptyAttribute(u"SizeWidth");
    const auto* h = e.NonEmptyAttribute(u"SizeHeight");
    if (w && h) {
        c.SetSize(Wtoi(*w), Wtoi(*h));
    }
}

// Reads one type-specific attribute; a RadioManager value goes to `radioManager`.
void ReadAttribute(const XmlElement& e, Attr attr, CWndControl& c, std::u16string& radioManager) {
    switch (attr) {
        case Attr::Text:
            c.SetText(TextOf(e, u"Text"));
            break;
        case Attr::DefaultButton:
            IfBool(e, u"DefaultButton", [&](bool v) { c.SetDefaultButton(v); });
            break;
        case Attr::Checked:
            IfBool(e, u"Checked", [&](bool v) { c.SetChecked(v); });
            break;
        case Attr::RadioManager:
            // Only stored here; ParseControls links it after the loader returns.
            radioManager = TextOf(e, u"RadioManager");
            break;
        case Attr::Items:
            // An empty Items attribute leaves the control's items as they were, rather than
            // clearing them.
            if (const auto* v = e.NonEmptyAttribute(u"Items")) {
                c.SetItems(SplitItems(*v));
            }
            break;
        case Attr::SelectedIndex:
            IfInt(e, u"SelectedIndex", [&](int index) {
                // -1 is accepted, and so is any index below the item count. For example, with
                // three items SelectedIndex 3 is dropped and the earlier selection stays.
                if (index >= -1 && index < c.GetCount()) {
                    c.SetSelectedIndex(index);
                }
            });
            break;
        case Attr::Ip:
            if (const auto* v = e.NonEmptyAttribute(u"IP")) {
                // The parsed parts are formatted again, so SetIpAddress gets the text FormatIp
                // produces rather than the attribute as written.
                if (auto parts = ParseIpText(*v)) {
                    c.SetIpAddress(FormatIp(*parts));
                }
            }
            break;
        case Attr::Minimum:
            // Stored without range checks, so a Minimum above Maximum is kept as given.
            IfInt(e, u"Minimum", [&](int v) { c.SetMinimum(v); });
            break;
        case Attr::Maximum:
            IfInt(e, u"Maximum", [&](int v) { c.SetMaximum(v); });
            break;
        case Attr::TickFrequency:
            IfInt(e, u"TickFrequency", [&](int v) { c.SetTickFrequency(v); });
            break;
        case Attr::Value:
            IfInt(e, u"Value", [&](int v) { c.SetValue(v); });
            break;
        case Attr::Url:
            c.SetUrl(TextOf(e, u"Url"));
            break;
    }
}

void ParseControls(const XmlElement& page, DialogPage& target, const ElementLoaders& loaders,
                   LoadedWindow& window, LoadContext& context) {
    // Only the first Controls child of the page is read.
    const XmlElement* controls = page.FirstChild(u"Controls");
    if (!controls) {
        return;
    }
    for (const auto& element : controls->children) {
        const ElementLoaders::Loader* loader = loaders.Find(element->name);
        if (!loader) {
            AddDefinitionNote(context.notes, "the element <" + QuotedName(element->name) +
                                                 "> in page " + QuotedName(target.name) +
                                                 " is no control and is skipped");
            continue;
        }
        ElementLoaders::Loaded loaded = (*loader)(*element, context);
        // A control the factory could not make is skipped without a note.
        if (!loaded.control) {
            continue;
        }
        // Linked while the pointer is still owned by `loaded`; moving the unique_ptr afterwards
        // leaves the control's address unchanged.
        LinkRadioManager(*loaded.control, loaded.radioManager, context);
        // The page holds a non-owning pointer; window.controls owns the control.
        target.controls.push_back(loaded.control.get());
        window.controls.push_back(std::move(loaded.control));
    }
}

// Declared ahead because ParsePage and ParsePages call each other.
void ParsePages(const XmlElement& parentElement, DialogPage* parent, const ElementLoaders& loaders,
                LoadedWindow& window, LoadContext& context);

// Reads one Page element; false for a page without a Name, which ends its list.
bool ParsePage(const XmlElement& element, DialogPage* parent, const ElementLoaders& loaders,
               LoadedWindow& window, LoadContext& context) {
    context.pageName = TextOf(element, u"Name");
    if (context.pageName.empty()) {
        return false;
    }
    auto page = std::make_unique<DialogPage>();
    page->name = context.pageName;
    DialogPage* raw = page.get();
    (parent ? parent->pages : window.pages).push_back(std::move(page));
    // Sub-pages are read before this page's controls, so their controls come first in
    // window.controls.
    ParsePages(element, raw, loaders, window, context);
    ParseControls(element, *raw, loaders, window, context);
    return true;
}

// The depth of this recursion is bounded by the depth limit of the XML reader.
void ParsePages(const XmlElement& parentElement, DialogPage* parent, const ElementLoaders& loaders,
                LoadedWindow& window, LoadContext& context) {
    // Only the first Pages child is read, and children not named Page are passed over without a
    // note.
    const XmlElement* pages = parentElement.FirstChild(u"Pages");
    if (!pages) {
        return;
    }
    for (const auto& child : pages->children) {
        if (child->name != u"Page") {
            continue;
        }
        // Pages already added before the nameless one stay loaded.
        if (!ParsePage(*child, parent, loaders, window, context)) {
            AddDefinitionNote(
                context.notes,
                "a Page without a Name ends its list: it and the pages after it are skipped");
            return;
        }
    }
}

void ReadWindowProperties(const XmlElement& e, WindowProperties& p) {
    p.caption = TextOf(e, u"Caption");
    // Each key maps to its optional field; an absent or empty attribute leaves that field unset or
    // unchanged.
    const std::pair<std::u16string_view, std::optional<int>*> integers[] = {
        {u"SizeWidth", &p.sizeWidth}, {u"SizeHeight", &p.sizeHeight}, {u"LocationX", &p.locationX},
        {u"LocationY", &p.locationY}, {u"FontSize", &p.fontSize},
    };
    for (const auto& [key, target] : integers) {
        std::optional<int>* out = target;  // clang 14 cannot capture a structured binding
        IfInt(e, key, [out](int v) { *out = v; });
    }
    p.font = TextOf(e, u"Font");
    p.winStyle = TextOf(e, u"WinStyle");
    const std::pair<std::u16string_view, std::optional<bool>*> booleans[] = {
        {u"Visible", &p.visible},       {u"Enabled", &p.enabled}, {u"LayoutRTL", &p.layoutRTL},
        {u"RTLReading", &p.rtlReading}, {u"Topmost", &p.topmost}, {u"Center", &p.center},
        {u"TitleBar", &p.titleBar},     {u"AppWin", &p.appWin},
    };
    for (const auto& [key, target] : booleans) {
        std::optional<bool>* out = target;
        IfBool(e, key, [out](bool v) { *out = v; });
    }
}

// A new empty table in the global named after the window, replacing what it held; the load
// keeps a reference to it.
void CreateWindowTable(LoadContext& context) {
    const std::string name = WideToUtf8String(context.windowName);
    int& tableRef = context.tableRef;
    // Stack: name, new table, a copy of it. luaL_ref pops the copy into the registry, and rawset
    // pops name and table into the global, replacing any value it held.
    auto body = [&name, &tableRef](lua_State* S) {
        lua_pushlstring(S, name.data(), name.size());
        lua_newtable(S);
        lua_pushvalue(S, -1);
        tableRef = luaL_ref(S, LUA_REGISTRYINDEX);
        lua_rawset(S, LUA_GLOBALSINDEX);
    };
    RunProtected(context.L, body);
}

void ReleaseWindowTable(LoadContext& context) {
    // Nothing happens when no table was made.
    if (!context.L || context.tableRef == LUA_NOREF) {
        return;
    }
    const int ref = context.tableRef;
    auto body = [ref](lua_State* S) { luaL_unref(S, LUA_REGISTRYINDEX, ref); };
    RunProtected(context.L, body);
    // Reset so that later RegisterScriptObject calls register nothing.
    context.tableRef = LUA_NOREF;
}

}  // namespace

void RegisterScriptObject(LoadContext& context, win::ObjectKind kind, win::WinObject* object,
                          const std::u16string& name) {
    if (!context.L || !object || context.tableRef == LUA_NOREF) {
        return;
    }
    // Any object whose name equals the window's name goes under "Window", so a control sharing the
    // window's name replaces the window's entry.
    const std::string key = name == context.windowName ? "Window" : WideToUtf8String(name);
    const int tableRef = context.tableRef;
    int& objectsRef = context.objectsRef;
    auto body = [&](lua_State* S) {
        lua_rawgeti(S, LUA_REGISTRYINDEX, tableRef);
        if (!lua_istable(S, -1)) {
            return;
        }
        // The object list is made lazily, on the first registration.
        if (objectsRef == LUA_NOREF) {
            lua_newtable(S);
            objectsRef = luaL_ref(S, LUA_REGISTRYINDEX);
        }
        // Stack after the pushes: window table, list, key, object, object. rawseti appends one
        // copy at list length + 1, and rawset stores the other in the window table under the key.
        // A repeated key replaces the table entry, but the list keeps both objects, so both are
        // disarmed later.
        lua_rawgeti(S, LUA_REGISTRYINDEX, objectsRef);
        lua_pushlstring(S, key.data(), key.size());
        win::PushWinObject(S, kind, object);
        lua_pushvalue(S, -1);
        lua_rawseti(S, -4, static_cast<int>(lua_objlen(S, -4)) + 1);
        lua_rawset(S, -4);
    };
    RunProtected(context.L, body);
}

void DisarmScriptObjects(LoadContext& context) {
    if (!context.L || context.objectsRef == LUA_NOREF) {
        return;
    }
    const int ref = context.objectsRef;
    auto body = [ref](lua_State* S) {
        lua_rawgeti(S, LUA_REGISTRYINDEX, ref);
        const int n = static_cast<int>(lua_objlen(S, -1));
        for (int i = 1; i <= n; ++i) {
            lua_rawgeti(S, -1, i);
            // Only full userdata of pointer size is treated as holding an object pointer, and that
            // pointer is cleared.
            if (lua_type(S, -1) == LUA_TUSERDATA && lua_objlen(S, -1) == sizeof(void*)) {
                *static_cast<void**>(lua_touserdata(S, -1)) = nullptr;
            }
            lua_pop(S, 1);
        }
        luaL_unref(S, LUA_REGISTRYINDEX, ref);
    };
    RunProtected(context.L, body);
    // Reset so that a second call does nothing.
    context.objectsRef = LUA_NOREF;
}

void ClearWindowTable(lua_State* L, const std::u16string& windowName) {
    if (!L || windowName.empty()) {
        return;
    }
    const std::string name = WideToUtf8String(windowName);
    auto body = [&name](lua_State* S) {
        lua_pushlstring(S, name.data(), name.size());
        lua_pushnil(S);
        lua_rawset(S, LUA_GLOBALSINDEX);
    };
    RunProtected(L, body);
}

void LinkRadioManager(CWndControl& control, const std::u16string& radioManager,
                      LoadContext& context) {
    // Any other type is ignored here, whatever radioManager holds.
    if (control.TypeName() != u"RadioButton") {
        return;
    }
    if (!radioManager.empty()) {
        const auto group = context.radioGroups.find(radioManager);
        // The number of managers with that Name loaded so far; managers defined after this button
        // do not take it.
        const size_t links = group == context.radioGroups.end() ? 0 : group->second.managers.size();
        // Written as a subtraction so the sum cannot overflow; radioLinks only grows when the
        // links fit. For example, with radioLinks 9,999,998 and 3 links, 3 > 2, so the button is
        // refused.
        if (links > kMaxRadioLinks - context.radioLinks) {
            AddDefinitionNote(context.notes,
                              "the radio button " + QuotedName(control.Name()) +
                                  " joins no group: the window's radio groups are too large");
        } else if (links > 0) {
            context.radioLinks += links;
            group->second.members.emplace_back(&control, links);
        }
    }
    // Added as a manager only after its own membership, so a button naming its own Name does not
    // join itself.
    if (!control.Name().empty()) {
        context.radioGroups[control.Name()].managers.push_back(&control);
    }
}

void LinkRadioGroups(LoadContext& context) {
    // Members are in definition order and each counts the managers before it, so these counts
    // never decrease. With managers M0 and M1 and members A (1) and B (2): M0 reserves 2, then M1
    // skips A and reserves 1.
    for (auto& [name, group] : context.radioGroups) {
        // Manager k takes the members defined after it: those with more than k managers
        // before them, a tail of the list.
        size_t first = 0;
        for (size_t k = 0; k < group.managers.size(); ++k) {
            while (first < group.members.size() && group.members[first].second <= k) {
                ++first;
            }
            group.managers[k]->ReserveGroupMembers(group.members.size() - first);
        }
        for (const auto& [member, before] : group.members) {
            // Each member joins the first `before` managers, the ones defined ahead of it.
            CWndControl::JoinGroups(*member, std::span(group.managers.data(), before));
        }
    }
    // Cleared so that a second call links nothing again.
    context.radioGroups.clear();
    context.radioLinks = 0;
}

ElementLoaders::ElementLoaders() {
    for (const ControlType& type : ControlTypes()) {
        const std::u16string tag(type.tag);
        const std::vector<Attr>* attributes = &type.attributes;
        // The lambda captures `this` to reach factory_, which is why copying is deleted.
        // `attributes` points into the static table, so it stays valid.
        loaders_.emplace(tag, [this, tag, attributes](const XmlElement& e, LoadContext& context) {
            Loaded loaded;
            // A null control gives an empty Loaded, which ParseControls skips.
            loaded.control = factory_.MakeControl(tag);
            if (!loaded.control) {
                return loaded;
            }
            CWndControl& c = *loaded.control;
            ReadCommonAttributes(e, c);
            for (Attr attr : *attributes) {
                ReadAttribute(e, attr, c, loaded.radioManager);
            }
            RegisterScriptObject(context, c.Kind(), &c, c.Name());
            return loaded;
        });
    }
}

const ElementLoaders::Loader* ElementLoaders::Find(std::u16string_view tag) const {
    auto it = loaders_.find(tag);
    return it == loaders_.end() ? nullptr : &it->second;
}

namespace {

bool ReadWindow(std::u16string_view text, const ElementLoaders& loaders, LoadedWindow& window,
                LoadContext& context, win::WinObject* windowObject,
                const std::function<void(const std::u16string&)>& setTitle) {
    std::unique_ptr<XmlElement> root = ReadXmlDocument(text, &context.notes);
    if (!root) {
        return false;
    }
    if (root->name != u"Window") {
        AddDefinitionNote(context.notes,
                          "the root element is <" + QuotedName(root->name) + ">, not <Window>");
        return false;
    }
    context.windowName = TextOf(*root, u"Name");
    if (context.windowName.empty()) {
        AddDefinitionNote(context.notes, "the element <Window> has no Name");
        return false;
    }
    window.properties.name = context.windowName;
    ReadWindowProperties(*root, window.properties);
    // Without a state no table is made, and RegisterScriptObject then registers nothing.
    if (context.L) {
        CreateWindowTable(context);
    }
    RegisterScriptObject(context, win::ObjectKind::Window, windowObject, context.windowName);
    if (setTitle) {
        // The title is set before any page or control is read.
        setTitle(window.properties.caption);
    }
    ParsePages(*root, nullptr, loaders, window, context);
    // Runs only after every page is read, so each manager's member count is final.
    LinkRadioGroups(context);
    return true;
}

}  // namespace

bool ParseWindow(std::u16string_view text, const ElementLoaders& loaders, LoadedWindow& window,
                 LoadContext& context, win::WinObject* windowObject,
                 const std::function<void(const std::u16string&)>& setTitle) {
    const bool loaded = ReadWindow(text, loaders, window, context, windowObject, setTitle);
    // Runs whether or not the read succeeded. The global table stays, and so does the object list
    // for DisarmScriptObjects.
    ReleaseWindowTable(context);
    // Needed when ReadWindow failed before LinkRadioGroups cleared the groups.
    context.radioGroups.clear();
    if (!loaded) {
        context.notes.emplace_back("nothing is loaded");
    }
    std::string report;
    for (const std::string& note : context.notes) {
        report += "script window definition: " + note + "\n";
    }
    // All notes go out in one write, each line prefixed.
    std::fwrite(report.data(), 1, report.size(), stderr);
    // Cleared so a later load reports only its own notes.
    context.notes.clear();
    return loaded;
}

}  // namespace vidlark::script::dialogs
