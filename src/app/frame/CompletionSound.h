#pragma once
// The download-complete sound: a sound file played through the media engine with audio only.
// Playing returns at once; the engine plays on threads of its own, one sound after the other,
// so a download that completes never holds up the windows for the sound's length. The media
// engine's default options (flashkit::MediaEngine::SetDefaultOptions) apply to it too.
#include <QObject>

#include <filesystem>

struct mpv_handle;

namespace vidlark::frame {

class CompletionSound : public QObject {
public:
    explicit CompletionSound(QObject* parent = nullptr);
    ~CompletionSound() override;

    // Queues `file` (a local file only, never an address) and returns. False when there is no
    // engine to play it.
    bool Play(const std::filesystem::path& file);

    // Sounds asked for, sounds played to their end, sounds that could not be played.
    int requested() const { return requested_; }
    int played() const { return played_; }
    int failed() const { return failed_; }

private:
    bool EnsureEngine();
    void Drain();

    mpv_handle* mpv_ = nullptr;
    bool engineFailed_ = false;
    int requested_ = 0;
    int played_ = 0;
    int failed_ = 0;
};

}  // namespace vidlark::frame
