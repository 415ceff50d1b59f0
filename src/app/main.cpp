#include <QApplication>

#include <clocale>

#include "app/InstanceChecker.h"
#include "app/KestoClientApp.h"
#include "app/qt_message_box.h"
#include "script/dialogs/WebEngineSetup.h"

int main(int argc, char** argv) {
    // Script windows may hold a browser view: its engine is set up before the application.
    vidlark::script::dialogs::PrepareWebEngine();
    QApplication qapp(argc, argv);
    // The media engine needs C number formatting; Qt has just set the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    vidlark::QtMessageBoxService boxes;
    vidlark::SetMessageBoxService(&boxes);

    int result = 0;
    {
        auto env = vidlark::AppEnvironment::Real();
        // Listens for later starts as long as this instance runs.
        vidlark::CInstanceChecker checker(QStringLiteral("Vidlark"),
                                          vidlark::PrivateRuntimeFolder(),
                                          vidlark::InstanceAnswerLimitMs());
        vidlark::InstanceStartupHooks hooks(checker, *env.hooks);
        env.hooks = &hooks;
        CKestoClientApp app(std::move(env));
        const int runResult = app.InitInstance() ? QApplication::exec() : 0;
        result = app.ExitInstance(runResult);
    }
    vidlark::SetMessageBoxService(nullptr);
    return result;
}
