#pragma once
// Start-up only looks for the media engine's library; its load (in the engine host kept ready,
// a process of its own) starts once the main window has painted, and a load that fails then
// ends the program as a missing engine does at start-up.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "app/flash_api.h"
#include "platform/msg/PostRelay.h"

namespace vidlark {

class EngineLoadWatch : public QObject {
public:
    // `failed` runs on this object's thread when the load fails.
    EngineLoadWatch(decltype(FlashApi::startEngineLoad) start, std::function<void()> failed);
    // An answer of the load that comes later goes nowhere.
    ~EngineLoadWatch() override;

    // Starts the load after `window`'s first paint, or after kLatestStartMs when the window
    // does not paint (it starts minimised, say).
    void StartAfterFirstPaint(QWidget& window);
    static constexpr int kLatestStartMs = 2000;

    bool started() const { return started_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Start();

    std::shared_ptr<msg::PostRelay> relay_;  // shared with the thread that reads the host
    decltype(FlashApi::startEngineLoad) start_;
    std::function<void()> failed_;
    QPointer<QWidget> window_;
    bool started_ = false;
};

}  // namespace vidlark
