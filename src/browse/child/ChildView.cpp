/*
 * Hosts the five fixed tabs in one QTabWidget and records each view in views_, so a view's tab
 * position follows from how many lower ids are already filled. SetView also stores the favorites
 * and downloaded views in fixArg_, where the completion thread reads them atomically. The thread
 * is started by StartThumbnailCompletion, woken by the WakingFavorites wrapper after each added
 * favorite, and stopped by StopThumbnailCompletion, which the destructor calls as well. event
 * forwards the two listing messages to the Videos view with a synchronous send and keeps its
 * result.
 */
#include "browse/child/ChildView.h"

#include <QCoreApplication>
#include <QTabWidget>
#include <QVBoxLayout>

#include "browse/videos/ThumbView.h"
#include "platform/msg/WindowMessage.h"
#include "platform/msg/WorkerThread.h"

using namespace vidlark;

namespace {

// Must match the context given to QT_TRANSLATE_NOOP below, or Caption finds no translations.
constexpr const char* kContext = "CChildView";
// In TabId order: kCaptions[id] is the untranslated caption of tab id, which AddTab also compares
// against.
constexpr std::array<const char*, CChildView::kTabCount> kCaptions = {
    QT_TRANSLATE_NOOP("CChildView", "Videos"),
    QT_TRANSLATE_NOOP("CChildView", "Meta Search"),
    QT_TRANSLATE_NOOP("CChildView", "Downloaded Videos"),
    QT_TRANSLATE_NOOP("CChildView", "My Favorites"),
    QT_TRANSLATE_NOOP("CChildView", "Downloading..."),
};

bool ValidTab(int id) {
    return id >= 0 && id < CChildView::kTabCount;
}

// Wakes the completion thread only when the inner AddFavorite returns nonzero, so a favorite that
// was not added does not wake it.
class WakingFavorites final : public videos::IFavorites {
public:
    WakingFavorites(videos::IFavorites& inner, FIXTHREADARG& completion)
        : inner_(inner), completion_(completion) {}
    int AddFavorite(const videos::VideoHandOff& video) override {
        const int added = inner_.AddFavorite(video);
        if (added != 0)
            completion_.Wake();
        return added;
    }

private:
    videos::IFavorites& inner_;
    FIXTHREADARG& completion_;
};

}  // namespace

CChildView::CChildView(CThumbView* videos, QWidget* parent)
    : QWidget(parent), tabs_(new QTabWidget(this)), thumbView_(videos) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs_);
    SetView(kVideosTab, thumbView_);
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { OnSelChange(index); });
}

// The thread function gets a raw pointer to fixArg_, so the thread is stopped here and does not
// outlive the member.
CChildView::~CChildView() {
    const msg::OwnerEnding ending("the child window");
    StopThumbnailCompletion();
}

QString CChildView::Caption(TabId id) {
    return ValidTab(id) ? QCoreApplication::translate(kContext, kCaptions[id]) : QString();
}

// Example: with only the Videos view (id 0) and the favorites view (id 3) placed, placing id 2
// counts one filled lower id, so it is inserted at index 1, in front of the favorites tab.
bool CChildView::SetView(TabId id, QWidget* view) {
    // A filled slot refuses a second view instead of swapping it; the caller keeps the view it
    // passed.
    if (!view || !ValidTab(id) || views_[id])
        return false;
    // Behind every placed view of a lower id; views placed by other captions stay last.
    int index = 0;
    for (int i = 0; i < id; ++i)
        index += views_[i] ? 1 : 0;
    views_[id] = view;
    view->setWindowTitle(Caption(id));
    tabs_->insertTab(index, view, Caption(id));
    // The atomic store lets an already running completion thread see the view as soon as it is
    // placed.
    if (id == kFavoritesTab)
        fixArg_.favoritesView.store(view);
    else if (id == kDownloadedTab)
        fixArg_.downloadedView.store(view);
    return true;
}

QWidget* CChildView::View(TabId id) const {
    return ValidTab(id) ? views_[id] : nullptr;
}

// A caption may match either the untranslated or the translated form of a fixed tab.
void CChildView::AddTab(QWidget* view, const QString& caption) {
    for (int id = 0; id < kTabCount; ++id) {
        if (caption == QLatin1String(kCaptions[id]) || caption == Caption(TabId(id))) {
            if (SetView(TabId(id), view))
                return;
            // The slot is taken, so the view is appended as an extra tab with the given caption.
            break;
        }
    }
    tabs_->addTab(view, caption);
}

void CChildView::OnSelChange(int index) {
    // The selected view takes the keyboard, so its commands and keys reach it.
    if (QWidget* view = tabs_->widget(index); view && isVisible())
        view->setFocus(Qt::OtherFocusReason);
}

bool CChildView::StartThumbnailCompletion(std::filesystem::path favoritesThumb,
                                          std::u16string userAgent) {
    // The stop flag is not reset here, so once StopThumbnailCompletion has run the completion
    // cannot be started again.
    if (fixThread_ || fixArg_.stop.load() != 0)
        return false;
    fixArg_.thumbDbPath = std::move(favoritesThumb);
    fixArg_.userAgent = std::move(userAgent);
    // Held in a shared_ptr so that StopThumbnailCompletion can keep its own copy alive during a
    // nested wait.
    auto thread = std::make_shared<msg::WorkerThread>(
        [arg = &fixArg_] { return FixThumbnailThreadProc(arg); });
    if (!thread->Resume())
        return false;
    fixThread_ = std::move(thread);
    return true;
}

videos::IFavorites* CChildView::CompletingFavorites(videos::IFavorites& inner) {
    if (!completingFavorites_)
        completingFavorites_ = std::make_unique<WakingFavorites>(inner, fixArg_);
    return completingFavorites_.get();
}

bool CChildView::ThumbnailCompletionRunning() const {
    return fixThread_ && fixThread_->Running();
}

void CChildView::StopThumbnailCompletion() {
    // Sets stop and abort and wakes a sleeping thread before the wait, so a thread waiting with
    // kFixThumbnailUntilWoken returns.
    fixArg_.RequestStop();
    // A wait nested in this one (pumping runs any handler) may reach the same thread.
    while (fixThread_) {
        // The copy keeps the thread object alive if a nested call resets fixThread_; it is reset
        // only when nothing replaced it.
        const auto previous = fixThread_;
        previous->WaitPumping();
        if (fixThread_ == previous)
            fixThread_.reset();
    }
}

bool CChildView::event(QEvent* e) {
    if (auto* m = msg::AsWindowMessage(e)) {
        // A newly opened listing brings the Videos tab to the front; WM_VIDEOS_READY is forwarded
        // without switching tabs.
        if (m->message() == WM_OPEN_LISTING || m->message() == WM_VIDEOS_READY) {
            if (m->message() == WM_OPEN_LISTING)
                tabs_->setCurrentWidget(thumbView_);
            m->result = msg::SendMessage(thumbView_, m->message(), m->wParam, m->lParam);
            return true;
        }
    }
    return QWidget::event(e);
}

bool RouteListingMessage(QEvent* e, CChildView* child) {
    auto* m = msg::AsWindowMessage(e);
    if (!m || !child || (m->message() != WM_OPEN_LISTING && m->message() != WM_VIDEOS_READY))
        return false;
    m->result = msg::SendMessage(child, m->message(), m->wParam, m->lParam);
    return true;
}
