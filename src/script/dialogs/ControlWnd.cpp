#include "script/dialogs/ControlWnd.h"

#include <QApplication>
#include <QEventLoop>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <string>

#include "common/message_box.h"
#include "platform/codepage/text_convert.h"
#include "platform/msg/WindowMessage.h"
#include "script/dialogs/ControlDlg.h"
#include "script/dialogs/ControlNotify.h"
#include "script/dialogs/DefinitionFile.h"
#include "script/dialogs/LuaProtected.h"
#include "script/dialogs/TreeWnd.h"
#include "script/guard/abort_hook.h"

namespace vidlark::script::dialogs {

CControlWnd::CControlWnd(lua_State* L, QWidget* parent)
    : QWidget(parent), L_(L), tree_(new CTreeWnd(this)), controlDlg_(new CControlDlg(this)) {
    context_.L = L;
    setFocusPolicy(Qt::ClickFocus);  // passes it on, never a stop of its own for Tab
}

CControlWnd::~CControlWnd() {
    // The control dialog goes first and takes the controls' windows with it.
    delete controlDlg_.data();
    delete tree_;
    tree_ = nullptr;
    ClearWindowTable(L_, window_.properties.name);
    DisarmScriptObjects(context_);
    window_.pages.clear();
    window_.controls.clear();
}

bool CControlWnd::Load(const std::function<bool(LoadContext&)>& parse) {
    const bool loaded = parse(context_);
    for (const auto& page : window_.pages) {
        tree_->AddPage(page.get());
    }
    tree_->SetNotifyWindow(this);
    tree_->setVisible(showTree_);
    for (const auto& control : window_.controls) {
        control->AddEventHandler(this);
    }
    SwitchPage();
    Layout();
    if (L_) {
        handlerName_ = context_.windowName;
    }
    return loaded;
}

bool CControlWnd::LoadFromText(std::u16string_view text, win::WinObject* windowObject,
                               const std::function<void(const std::u16string&)>& setTitle) {
    return Load([&](LoadContext& context) {
        const ElementLoaders loaders;
        return ParseWindow(text, loaders, window_, context, windowObject, setTitle);
    });
}

bool CControlWnd::LoadFromFile(const std::filesystem::path& path, win::WinObject* windowObject,
                               const std::function<void(const std::u16string&)>& setTitle) {
    return Load([&](LoadContext& context) {
        const std::optional<std::u16string> text = ReadDefinitionFile(path);
        if (!text) {
            return false;
        }
        const ElementLoaders loaders;
        return ParseWindow(*text, loaders, window_, context, windowObject, setTitle);
    });
}

void CControlWnd::SwitchPage() {
    if (!controlDlg_) {
        return;
    }
    const QPointer<QWidget> focus = QApplication::focusWidget();
    controlDlg_->Manager().HideAllControls();
    QTreeWidgetItem* item = showTree_ ? tree_->SelectedItem() : tree_->FirstRootItem();
    if (item) {
        if (DialogPage* page = tree_->PageOfItem(item)) {
            controlDlg_->Manager().ShowControls(page->controls);
        }
    }
    if (focus && QApplication::focusWidget() != focus.data()) {
        focus->setFocus();
    }
}

void CControlWnd::Layout() {
    const int w = width();
    const int h = height();
    int x = 0;
    if (showTree_) {
        const int treeWidth = kMinTreeSize + w / 4;
        tree_->setGeometry(0, 0, treeWidth, std::max(h, kMinTreeSize));
        x = treeWidth;
    }
    if (controlDlg_) {
        controlDlg_->setGeometry(x, 0, std::max(w - x, 0), h);
    }
}

namespace {

// Handlers whose hook lets the window system through on this thread, now.
thread_local int tLettingThrough = 0;

void LetTheWindowSystemThrough() {
    if (!QCoreApplication::instance()) {
        return;
    }
    ++tLettingThrough;
    try {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    } catch (...) {
        // Nothing may leave the hook.
    }
    --tLettingThrough;
}

}  // namespace

void CControlWnd::CallHandler(std::u16string_view suffix) {
    if (!L_ || handlerName_.empty()) {
        return;
    }
    try {
        if (tLettingThrough > 0) {
            // The state is busy with the handler whose hook let this event in; this handler
            // runs after it, as the event would have waited in the queue.
            QMetaObject::invokeMethod(
                this, [this, later = std::u16string(suffix)] { CallHandler(later); },
                Qt::QueuedConnection);
            return;
        }
        std::u16string name = u"On_" + handlerName_;
        name += suffix;
        RunHandler(WideToUtf8String(name));
    } catch (...) {
        // Nothing may leave an event handler of the window.
    }
}

void CControlWnd::RunHandler(const std::string& utf8) {
    struct Running {
        explicit Running(CControlWnd& w) : wnd(w) {
            if (wnd.running_++ == 0) {
                wnd.stopAsked_ = false;
            }
        }
        ~Running() { --wnd.running_; }
        CControlWnd& wnd;
    } running(*this);
    // Only the UI thread runs a window's handlers, and nothing else runs there while one
    // loops: its hook lets the window system through, so that the window can still be closed,
    // which stops the handler.
    auto next = std::chrono::steady_clock::now() + kPumpAfter;
    lua::AbortHook::Scope scope(L_, [this, next]() mutable {
        const auto now = std::chrono::steady_clock::now();
        if (now >= next) {
            LetTheWindowSystemThrough();
            next = std::chrono::steady_clock::now() + kPumpEvery;
        }
        return stopAsked_;
    });
    auto body = [&utf8](lua_State* S) {
        lua_pushlstring(S, utf8.data(), utf8.size());
        lua_rawget(S, LUA_GLOBALSINDEX);
        if (lua_isfunction(S, -1)) {
            lua_call(S, 0, 0);
        }
    };
    RunProtected(L_, body);  // the handler's error is dropped: the window goes on
}

void CControlWnd::HandleEvent(WndEvent& e) {
    if (!e.source) {
        return;
    }
    try {
        std::u16string suffix = u"_" + e.source->Name();
        suffix += u"_";
        suffix += e.name;
        CallHandler(suffix);
    } catch (...) {
    }
}

bool CControlWnd::event(QEvent* e) {
    if (auto* m = msg::AsWindowMessage(e)) {
        switch (m->message()) {
            case WM_SCRIPT_PAGE_CHANGED:
                SwitchPage();
                return true;
            case WM_COMMAND:
                if (CommandId(m->wParam) == IDOK) {
                    CallHandler(u"_OK_Click");
                    return true;
                }
                if (CommandId(m->wParam) == IDCANCEL) {
                    CallHandler(u"_Cancel_Click");
                    return true;
                }
                break;
        }
    }
    return QWidget::event(e);
}

void CControlWnd::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    Layout();
}

void CControlWnd::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    if (!controlDlg_) {
        return;
    }
    // The focus goes on to the control dialog: its first control that takes the focus, or the
    // dialog itself, which then still turns Enter and Escape into OK and Cancel.
    QWidget* target = controlDlg_.data();
    int steps = 0;
    for (QWidget* w = controlDlg_->nextInFocusChain();
         w && w != controlDlg_.data() && steps < 10000; w = w->nextInFocusChain(), ++steps) {
        if (controlDlg_->isAncestorOf(w) && w->isVisible() && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus)) {
            target = w;
            break;
        }
    }
    target->setFocus(Qt::OtherFocusReason);
}

void CControlWnd::mousePressEvent(QMouseEvent* e) {
    QWidget::mousePressEvent(e);
    setFocus();
}

}  // namespace vidlark::script::dialogs
