#include "script/dialogs/WebEngineSetup.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <unistd.h>

// Qt's own setter of the context QOpenGLContext::globalShareContext() answers; its web engine
// calls it the same way when it is set up after the application.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace vidlark::script::dialogs {
namespace {

QOpenGLContext* g_shareContext = nullptr;

void DeleteShareContext() {
    if (QOpenGLContext::globalShareContext() == g_shareContext)
        qt_gl_set_global_share_context(nullptr);
    delete g_shareContext;
    g_shareContext = nullptr;
}

}  // namespace

void PrepareWebEngine() {
    // The engine's sandbox refuses to start for root; only then it runs without.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
}

void ShareGraphicsContextsForWebEngine() {
    // One already (a process that linked the engine has it made with the application).
    if (QOpenGLContext::globalShareContext() || !qobject_cast<QGuiApplication*>(qApp))
        return;
    g_shareContext = new QOpenGLContext;
    g_shareContext->setFormat(QSurfaceFormat::defaultFormat());
    g_shareContext->create();
    // Before the application's platform goes.
    qAddPostRoutine(DeleteShareContext);
    // The windows' own contexts share with it whenever it is set; the attribute that has it
    // made with the application can no longer be set (Qt warns), nor is it needed.
    qt_gl_set_global_share_context(g_shareContext);
}

}  // namespace vidlark::script::dialogs
