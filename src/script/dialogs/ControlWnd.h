#pragma once
// A script window's content: the page tree on the left, the control dialog with the shown
// page's controls on the right. It loads the definition, switches pages and calls the
// script's handlers for the window's and the controls' events.
#include <QPointer>
#include <QWidget>

#include <lua.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/dialogs/ControlDlg.h"
#include "script/dialogs/DefinitionParser.h"
#include "script/dialogs/DialogPage.h"
#include "script/dialogs/WindowProperties.h"
#include "script/dialogs/WndControl.h"

namespace vidlark::script::dialogs {

class CTreeWnd;

class CControlWnd : public QWidget, public IWndEventHandler {
public:
    static constexpr int kMinTreeSize = 50;

    // L: the script state whose handlers are called (null: none is ever called).
    CControlWnd(lua_State* L, QWidget* parent);
    ~CControlWnd() override;

    void SetShowTree(bool show) { showTree_ = show; }
    bool ShowTree() const { return showTree_; }

    // Loads the definition; `windowObject` becomes the window's script object and `setTitle`
    // gets the caption. False when nothing could be loaded (the window then stays empty).
    // "_Init" is not called here: see CallInit.
    bool LoadFromText(std::u16string_view text, win::WinObject* windowObject,
                      const std::function<void(const std::u16string&)>& setTitle);
    bool LoadFromFile(const std::filesystem::path& path, win::WinObject* windowObject,
                      const std::function<void(const std::u16string&)>& setTitle);

    // Shows the controls of the selected page (the first one without tree).
    void SwitchPage();
    // Places the tree and the control dialog in the client area.
    void Layout();

    // "On_<Window><suffix>", looked up in the globals without metamethods and called in
    // protected mode; absent handlers, other values and errors change nothing. A handler that
    // runs long lets the window system through now and then (see kPumpAfter), so that its
    // window can still be closed; an event that arrives meanwhile gets its handler called once
    // the running one has ended.
    void CallHandler(std::u16string_view suffix);
    void CallInit() { CallHandler(u"_Init"); }

    // Whether a handler of this window runs now.
    bool HandlerRunning() const { return running_ > 0; }
    // Ends the running handlers of this window with an error, as soon as their script runs on.
    void StopHandlers() { stopAsked_ = true; }

    // A handler that has run this long lets the window system through, then again each
    // kPumpEvery.
    static constexpr std::chrono::milliseconds kPumpAfter{100};
    static constexpr std::chrono::milliseconds kPumpEvery{50};

    void HandleEvent(WndEvent& e) override;

    const WindowProperties& Properties() const { return window_.properties; }
    const std::u16string& HandlerWindowName() const { return handlerName_; }
    const std::vector<std::unique_ptr<DialogPage>>& Pages() const { return window_.pages; }
    const std::vector<std::unique_ptr<CWndControl>>& Controls() const { return window_.controls; }
    CTreeWnd* TreeWnd() const { return tree_; }
    CControlDlg* ControlDlg() const { return controlDlg_.data(); }

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    bool Load(const std::function<bool(LoadContext&)>& parse);
    void RunHandler(const std::string& name);

    lua_State* L_;
    LoadedWindow window_;
    LoadContext context_;
    CTreeWnd* tree_;
    QPointer<CControlDlg> controlDlg_;
    std::u16string handlerName_;
    bool showTree_ = true;
    int running_ = 0;  // handlers of this window on the stack (one may raise another's event)
    bool stopAsked_ = false;
};

}  // namespace vidlark::script::dialogs
