/*
 * Plays completion sounds through an engine handle made on first use and kept until destruction.
 * Play counts each request, makes and initialises the handle if needed, and queues the file by its
 * absolute path. The engine's wakeup callback posts Drain to this object's thread, where
 * end-of-file events are counted as played or failed. A failed set-up is remembered, so later
 * calls fail at once without trying again.
 */
#include "app/frame/CompletionSound.h"

#include <clocale>

#include "platform/flashkit/ui/MediaEngine.h"
#include "platform/mpv/EngineHost.h"

namespace vidlark::frame {

CompletionSound::CompletionSound(QObject* parent) : QObject(parent) {}

CompletionSound::~CompletionSound() {
    if (!mpv_)
        return;
    // The callback is cleared first, so it posts no Drain for an object being destroyed.
    mpvlib::mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
    mpvlib::mpv_terminate_destroy(mpv_);
}

bool CompletionSound::EnsureEngine() {
    if (mpv_)
        return true;
    // A failure is final; set-up is never tried again.
    if (engineFailed_)
        return false;
    // Qt sets the locale from the environment; the engine needs C numbers.
    std::setlocale(LC_NUMERIC, "C");
    mpv_ = mpvlib::mpv_create();
    if (!mpv_) {
        engineFailed_ = true;
        return false;
    }
    // The sound-only options below are set afterwards, so they win over any default with the same
    // name.
    for (const auto& [name, value] : flashkit::MediaEngine::DefaultOptions())
        mpvlib::mpv_set_option_string(mpv_, name.c_str(), value.c_str());
    // Sound only, whatever the defaults say: no window, no video track, nothing of the user's
    // media player set-up.
    for (const auto& [name, value] : {std::pair{"vo", "null"},
                                      {"vid", "no"},
                                      {"audio-display", "no"},
                                      {"idle", "yes"},
                                      {"terminal", "no"},
                                      {"config", "no"},
                                      {"ytdl", "no"},
                                      {"load-scripts", "no"},
                                      {"osc", "no"},
                                      {"input-default-bindings", "no"}}) {
        mpvlib::mpv_set_option_string(mpv_, name, value);
    }
    // On failure the handle is destroyed and mpv_ is left null.
    if (mpvlib::mpv_initialize(mpv_) < 0) {
        mpvlib::mpv_terminate_destroy(mpv_);
        mpv_ = nullptr;
        engineFailed_ = true;
        return false;
    }
    // Called on an engine thread: only queue a drain on ours.
    mpvlib::mpv_set_wakeup_callback(
        mpv_,
        [](void* self) {
            auto* sound = static_cast<CompletionSound*>(self);
            QMetaObject::invokeMethod(
                sound, [sound] { sound->Drain(); }, Qt::QueuedConnection);
        },
        this);
    return true;
}

bool CompletionSound::Play(const std::filesystem::path& file) {
    ++requested_;
    if (!EnsureEngine()) {
        ++failed_;
        return false;
    }
    // An absolute path is never taken for an address or a protocol of the engine.
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    // An empty path fails as well.
    if (ec || file.empty()) {
        ++failed_;
        return false;
    }
    const std::string path = absolute.string();
    // append-play queues the file after the sound that is playing.
    const char* command[] = {"loadfile", path.c_str(), "append-play", nullptr};
    if (mpvlib::mpv_command(mpv_, command) < 0) {
        ++failed_;
        return false;
    }
    return true;
}

void CompletionSound::Drain() {
    while (mpv_) {
        // A timeout of 0 never blocks: the loop takes what is queued and stops at MPV_EVENT_NONE.
        mpv_event* event = mpvlib::mpv_wait_event(mpv_, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        if (event->event_id != MPV_EVENT_END_FILE)
            continue;
        const auto* end = static_cast<mpv_event_end_file*>(event->data);
        // Only an end at EOF counts as played; any other reason counts as failed.
        if (end->reason == MPV_END_FILE_REASON_EOF)
            ++played_;
        else
            ++failed_;
    }
}

}  // namespace vidlark::frame
