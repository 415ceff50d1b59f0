/*
 * Opens a script window modally on the user-interface thread, whichever thread asks. A request
 * from that thread builds and runs the dialog at once; a request from another thread is queued to
 * the application object, and the caller waits until the dialog has closed, with any exception
 * carried back to it. OwnerOf picks the parent widget from the request.
 */
#include "script/dialogs/ScriptDialogService.h"

#include <QApplication>
#include <QThread>
#include <QWidget>

#include <exception>

#include "script/dialogs/DlgDummy.h"

namespace vidlark::script::dialogs {
namespace {

int RunOnThisThread(const win::OpenRequest& request) {
    CDlgDummy dlg(OwnerOf(request), request.source, request.fromFile, request.L, request.showTree);
    return dlg.DoModal();
}

}  // namespace

QWidget* OwnerOf(const win::OpenRequest& request) {
    if (!request.hasOwner) {
        return QApplication::activeWindow();  // the default owner
    }
    // An owner given as null means a window with no owner, unlike a request that gives no owner at
    // all.
    if (!request.owner) {
        return nullptr;
    }
    // A handle from a script is only compared, never followed: it must be one of our widgets.
    for (QWidget* w : QApplication::allWidgets()) {
        if (static_cast<void*>(w) == request.owner) {
            return w->window();
        }
    }
    return nullptr;
}

int OpenScriptDialog(const win::OpenRequest& request) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(app)) {
        return win::kDialogNotCreated;
    }
    // The direct path is needed because a blocking queued call to the thread that makes it would
    // wait on itself forever.
    if (QThread::currentThread() == app->thread()) {
        return RunOnThisThread(request);
    }
    int result = win::kDialogNotCreated;
    std::exception_ptr error;
    // The lambda captures `result`, `error` and `request` by reference; they outlive it because
    // BlockingQueuedConnection keeps this thread waiting until the lambda has run.
    QMetaObject::invokeMethod(
        app,
        [&] {
            try {
                result = RunOnThisThread(request);
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error) {
        std::rethrow_exception(error);
    }
    return result;
}

void InstallScriptDialogService() {
    win::SetOpenService(OpenScriptDialog);
}

void UninstallScriptDialogService() {
    win::SetOpenService(nullptr);
}

}  // namespace vidlark::script::dialogs
