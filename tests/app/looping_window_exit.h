#pragma once
// The program's end asked for while a script window's handler never returns (the fixture
// site's "loopingwindow" listing), from within the handler's loop, which lets the window
// system through.
#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "app/app_listing.h"
#include "script/dialogs/ControlWnd.h"
#include "script/dialogs/DlgDummy.h"

namespace vidlark::test {

// Runs the program's event loop as main() does and opens the listing `id`; once its window's
// handler loops (`loops` has grown), runs `exit(window)` as the user asks for the end. When the
// event loop has returned, ends the program as main() does. How long the end took from the
// ask, or nothing when the main window did not go (a held exit closes the window by hand and
// quits, so that it fails the test instead of hanging it). `app` is gone.
inline std::optional<std::chrono::steady_clock::duration> ExitWhileAScriptWindowLoops(
    std::unique_ptr<CKestoClientApp>& app, int id, const std::function<std::size_t()>& loops,
    const std::function<void(QWidget& window)>& exit) {
    using Clock = std::chrono::steady_clock;
    CMainFrame* frame = app->mainFrame();
    const std::size_t before = loops();
    std::optional<Clock::time_point> asked;
    QTimer asker;
    QObject::connect(&asker, &QTimer::timeout, [&] {
        auto* window = dynamic_cast<script::dialogs::CDlgDummy*>(QApplication::activeModalWidget());
        if (!window || loops() <= before || !window->ControlWnd() ||
            !window->ControlWnd()->HandlerRunning())
            return;
        if (!asked) {
            asked = Clock::now();
            exit(*window);
        } else if (Clock::now() - *asked > std::chrono::seconds(20)) {
            window->close();
            QCoreApplication::quit();
        }
    });
    asker.start(20);
    QTimer::singleShot(0, [&] {
        if (!DoubleClickListing(*app, id))
            QCoreApplication::quit();
    });
    QApplication::exec();
    asker.stop();
    const bool gone = asked && !frame->isVisible();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    app->ExitInstance();
    app.reset();
    if (!gone)
        return std::nullopt;
    return Clock::now() - *asked;
}

}  // namespace vidlark::test
