#pragma once
// The search worker: runs the site script's GetVideoInfo for one request and announces the
// answer to the view, and the runner that gives each request its own waited-for thread.
#include <QPointer>
#include <memory>

#include "browse/search/SearchViewLogic.h"
#include "platform/msg/WorkerThread.h"
#include "script/host/script_operations.h"

namespace vidlark::search {

// Fills the request's answer; never throws. `context` gives the program folder and the error
// box; its mainWnd is taken from the request.
void SearchThreadProc(SEARCHARG& request, script::HostContext context);

// One msg::WorkerThread per request; the answer is announced to `view` by WM_SEARCH_CLOSE_WAIT
// and WM_SEARCH_RESULTS_READY (wParam: the request's serial) unless the request was stopped.
class ThreadSearchRunner final : public ISearchRunner {
public:
    ThreadSearchRunner(QObject* view, script::HostContext context)
        : view_(view), context_(std::move(context)) {}
    ~ThreadSearchRunner() override;

    bool Start(std::shared_ptr<SEARCHARG> request) override;
    void Wait() override;
    bool Running() const override;

private:
    QPointer<QObject> view_;
    script::HostContext context_;
    std::shared_ptr<msg::WorkerThread> worker_;
};

}  // namespace vidlark::search
