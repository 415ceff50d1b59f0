#pragma once
// The real application with its main frame, for the frame's tray, notices and close question:
// rows in the downloaded catalog, a download that is still running, mouse clicks on popups.
#include <QMouseEvent>
#include <QPointer>

#include <filesystem>
#include <optional>
#include <string>

#include "app/app_fixture.h"
#include "app/frame/CompletionSound.h"
#include "app/frame/DownloadNotices.h"
#include "app/frame/DownloadPopup.h"
#include "download/queue/FormDownloading.h"
#include "platform/flashkit/ui/MediaEngine.h"
#include "support/temp_dir.h"

namespace vidlark::test {

class AppShellFrameTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Sounds play to their end at once and to no device.
        flashkit::MediaEngine::SetDefaultOptions(
            {{"vo", "null"}, {"ao", "null"}, {"ao-null-untimed", "yes"}, {"untimed", "yes"}});
        std::filesystem::copy_file(BinDir() / "download-complete.wav",
                                   program / "download-complete.wav",
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // A finished video in the downloaded catalog; its row id. A missing text is stored as NULL.
    static std::int64_t AddDownloaded(CKestoClientApp& app, std::optional<std::u16string> name,
                                      std::optional<std::u16string> path) {
        CppSQDove3Statement insert = app.m_downloadedDb.compileStatement(
            u"insert into t_item (iname,fid,path) values (?,1,?)");
        name ? insert.bind(1, *name) : insert.bindNull(1);
        path ? insert.bind(2, *path) : insert.bindNull(2);
        insert.execDML();
        return app.m_downloadedDb.lastRowId();
    }

    // What the download queue sends when a video has been recorded.
    static LRESULT Completed(CKestoClientApp& app, std::int64_t rowId) {
        return msg::SendMessage(app.mainFrame(), WM_DOWNLOAD_COMPLETED, static_cast<WPARAM>(rowId),
                                0);
    }

    // A video waiting in the queue, never started: the queue's clock is stopped.
    static void QueueOneVideo(CKestoClientApp& app) {
        download::CFormDownloading* queue = app.mainFrame()->downloading();
        ASSERT_NE(queue, nullptr);
        ASSERT_EQ(queue->AddToQueue(u"Waiting video", u"http://127.0.0.1:9/watch?v=1",
                                    u"http://127.0.0.1:9/player.swf", u"Site", u"", u"", u"", u"",
                                    nullptr, 0),
                  1);
        queue->StopTimer();
        ASSERT_EQ(queue->IsDownloadActive(), 1);
    }

    // A left-button click at `at`, in the popup's own coordinates.
    static void Click(QWidget* w, QPoint at) {
        const QPointF local(at);
        const QPointF global(w->mapToGlobal(at));
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(w, &release);
    }

    // Drags the popup by the point `grab` (its own coordinates) so that it moves by `by`.
    static void Drag(QWidget* w, QPoint grab, QPoint by) {
        const QPointF local(grab);
        const QPointF global(w->mapToGlobal(grab));
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        const QPointF to = global + QPointF(by);
        QMouseEvent move(QEvent::MouseMove, local + QPointF(by), to, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(w, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, local + QPointF(by), to, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &release);
    }
};

}  // namespace vidlark::test
