#include "browse/search/SearchWorker.h"

#include <span>

#include "common/messages.h"
#include "platform/msg/WindowMessage.h"

namespace vidlark::search {

void SearchThreadProc(SEARCHARG& request, script::HostContext context) {
    script::SearchPageRequest page;
    const std::size_t length = std::min(
        request.script.size(), static_cast<std::size_t>(std::max(request.scriptLength, 0)));
    page.script = std::span<const std::uint8_t>(request.script.data(), length);
    page.agent = request.agent;
    page.startIndex = request.start;
    page.maxResults = request.count;
    page.argumentText = request.argument;
    page.initialize = request.initialize != 0;
    context.mainWnd = request.mainWnd;
    // The operation shows the script's error box and the config-error message itself.
    request.answer = script::RunSearchPage(context, page);
    request.finished.store(1);
}

ThreadSearchRunner::~ThreadSearchRunner() {
    // The view has waited already (SearchViewLogic::Shutdown).
    if (worker_)
        worker_->JoinAtOwnerEnd("the meta search");
}

bool ThreadSearchRunner::Start(std::shared_ptr<SEARCHARG> request) {
    QObject* view = view_.data();
    script::HostContext context = context_;
    // A view that goes stops its request; the script then stops waiting for the network.
    context.abort = [request] { return request->stop.load() != 0; };
    // A page that never comes ends the search as a failed one.
    context.cpuBudget = script::WorkerCpuBudget();
    auto worker = std::make_shared<msg::WorkerThread>([request, view, context] {
        SearchThreadProc(*request, context);
        if (request->stop.load())
            return 0;
        msg::PostMessage(view, WM_SEARCH_CLOSE_WAIT);
        msg::PostMessage(view, WM_SEARCH_RESULTS_READY, static_cast<WPARAM>(request->serial));
        return 0;
    });
    if (!worker->Resume())
        return false;
    worker_ = std::move(worker);
    return true;
}

void ThreadSearchRunner::Wait() {
    // A handler run while pumping may start and wait for another worker.
    while (worker_) {
        const auto previous = worker_;
        previous->WaitPumping();
        if (worker_ == previous)
            worker_.reset();
    }
}

bool ThreadSearchRunner::Running() const {
    return worker_ && worker_->ExitCode() == msg::WorkerThread::kStillActive;
}

}  // namespace vidlark::search
