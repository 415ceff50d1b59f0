#include "script/dialogs/DlgDummy.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include <algorithm>
#include <filesystem>

#include "common/message_box.h"
#include "platform/msg/WindowMessage.h"
#include "platform/qt_text.h"
#include "script/dialogs/ControlWnd.h"
#include "script/guard/abort_hook.h"
#include "script/iox/native.h"

namespace vidlark::script::dialogs {
namespace {

// A definition's size within what the screen can show: a hostile size must not make the
// window system allocate a surface of gigabytes, and an empty one would never be mapped (a
// modal window nobody can see or close). Such sizes take the default.
int ClientExtent(const std::optional<int>& value, int fallback, int limit) {
    const int extent = value && *value > 0 ? *value : fallback;
    return std::clamp(extent, 1, std::max(limit, 1));
}

}  // namespace

CDlgDummy::CDlgDummy(QWidget* owner, std::u16string source, bool fromFile, lua_State* L,
                     bool showTree)
    : QDialog(owner), source_(std::move(source)), fromFile_(fromFile), L_(L), showTree_(showTree) {}

CDlgDummy::~CDlgDummy() {
    // The window's content goes while this object is still whole: its end clears the script
    // objects that point here.
    delete controlWnd_.data();
}

void CDlgDummy::InitDialog() {
    auto* wnd = new CControlWnd(L_, this);
    controlWnd_ = wnd;
    wnd->setObjectName(QStringLiteral("CControlWnd"));
    wnd->SetShowTree(showTree_);
    wnd->setGeometry(rect());
    wnd->show();
    const auto setTitle = [this](const std::u16string& caption) {
        setWindowTitle(ui::ToQString(caption));
    };
    if (fromFile_) {
        // As every script path: "\" separates too.
        wnd->LoadFromFile(std::filesystem::path(iox::NativePath(source_)), this, setTitle);
    } else {
        wnd->LoadFromText(source_, this, setTitle);
    }
    const WindowProperties& p = wnd->Properties();
    const QScreen* screen =
        parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const QSize limit =
        screen ? screen->availableGeometry().size() : QSize(kDefaultWidth, kDefaultHeight);
    resize(ClientExtent(p.sizeWidth, kDefaultWidth, limit.width()),
           ClientExtent(p.sizeHeight, kDefaultHeight, limit.height()));
}

int CDlgDummy::DoModal() {
    InitDialog();
    // The script waits in win.Open while the window is open: an abort of its operation (the
    // program's end, a stop) ends the window, and the hook then ends the script.
    if (const lua::AbortHook* hook = L_ ? lua::AbortHook::Of(L_) : nullptr) {
        abortPoll_.setInterval(kAbortPollMs);
        connect(&abortPoll_, &QTimer::timeout, this, [this, hook] {
            if (hook->OperationAborted()) {
                abortPoll_.stop();
                done(IDCANCEL);
            }
        });
        abortPoll_.start();
    }
    // "_Init" runs once the modal loop runs, so that a Close from it ends the loop.
    QMetaObject::invokeMethod(
        this,
        [this] {
            loopRunning_ = true;
            if (controlWnd_) {
                controlWnd_->CallInit();
            }
        },
        Qt::QueuedConnection);
    return exec();
}

void CDlgDummy::Close(int code) {
    if (loopRunning_) {
        done(code);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, code] { done(code); }, Qt::QueuedConnection);
}

void CDlgDummy::closeEvent(QCloseEvent* e) {
    if (controlWnd_ && controlWnd_->HandlerRunning()) {
        // A handler that has not returned (the window system got through its hook): it is
        // stopped, and the window ends as closed without "_Close", which would wait for it.
        controlWnd_->StopHandlers();
        e->accept();
        done(IDCANCEL);
        return;
    }
    if (controlWnd_) {
        controlWnd_->CallHandler(u"_Close");
    }
    e->accept();
    done(IDCANCEL);
}

void CDlgDummy::keyPressEvent(QKeyEvent* e) {
    // Enter and Escape that no control took are the window's OK and Cancel commands; they never
    // end the dialog by themselves.
    if (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier) {
        const int key = e->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (controlWnd_) {
                msg::SendMessage(controlWnd_.data(), WM_COMMAND,
                                 key == Qt::Key_Escape ? IDCANCEL : IDOK, 0);
            }
            e->accept();
            return;
        }
    }
    QDialog::keyPressEvent(e);
}

void CDlgDummy::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    if (controlWnd_) {
        controlWnd_->setGeometry(rect());
    }
}

}  // namespace vidlark::script::dialogs
