#include <QApplication>

#include <fcntl.h>
#include <unistd.h>

#include <clocale>

#include "app/InstanceChecker.h"
#include "app/KestoClientApp.h"
#include "app/platform_choice.h"
#include "app/qt_message_box.h"
#include "app/startup_timing.h"
#include "script/dialogs/WebEngineSetup.h"

namespace {

// The program reads nothing from standard input. Descriptor 0 stays taken by /dev/null, so
// that a library closing it by mistake cannot hand 0 on to a connection opened later.
void KeepStandardInputOnDevNull() {
    const int null = ::open("/dev/null", O_RDONLY);
    if (null < 0)
        return;
    if (null != 0) {
        ::dup2(null, 0);
        ::close(null);
    }
}

}  // namespace

int main(int argc, char** argv) {
    KeepStandardInputOnDevNull();
    vidlark::timing::Mark("main");
    // Before the application object: it picks the platform when it is made.
    vidlark::ChooseQpaPlatform();
    // Script windows may hold a browser view: its engine is set up before the application.
    vidlark::script::dialogs::PrepareWebEngine();
    QApplication qapp(argc, argv);
    // The media engine needs C number formatting; Qt has just set the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    vidlark::timing::WatchWindows();
    vidlark::QtMessageBoxService boxes;
    vidlark::SetMessageBoxService(&boxes);

    int result = 0;
    {
        auto env = vidlark::AppEnvironment::Real();
        // Listens for later starts as long as this instance runs.
        vidlark::CInstanceChecker checker(QString::fromLatin1(vidlark::kInstanceName),
                                          vidlark::InstanceFolder(),
                                          vidlark::InstanceAnswerLimitMs());
        vidlark::InstanceStartupHooks hooks(checker, *env.hooks);
        env.hooks = &hooks;
        CKestoClientApp app(std::move(env));
        const bool started = app.InitInstance();
        vidlark::timing::Mark(started ? "started" : "not-started");
        const int runResult = started ? QApplication::exec() : 0;
        result = app.ExitInstance(runResult);
    }
    vidlark::SetMessageBoxService(nullptr);
    vidlark::timing::Mark("exit");
    return result;
}
