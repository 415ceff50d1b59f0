#pragma once
// The native window a media engine draws into, with that engine. A Flash window makes its own;
// the windows that follow one another in one place (the player's, one per online video) are
// handed one screen instead, so that the engine with its threads and drawing context is made
// once for that place, not once per video. An owner that goes deletes its screen before the
// windows it lent it to. Create and use it on the UI thread only.
#include <QString>
#include <QWidget>
#include <memory>

namespace vidlark::flashkit {

class MediaEngine;

class VideoScreen : public QWidget {
    Q_OBJECT
public:
    // `home` holds the screen while no Flash window uses it.
    explicit VideoScreen(QWidget* home);
    ~VideoScreen() override;

    QWidget* home() const { return home_; }
    // Back under its home, hidden.
    void GoHome();

    // The engine; null before the first video.
    MediaEngine* engine() const { return engine_.get(); }
    // The engine that plays the next video: made at first use, and made anew when the last
    // one ended.
    MediaEngine& Engine();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // The engine's signals, whichever engine it is at the time.
    void started(const QString& path);
    void ended(const QString& path, bool reachedEnd);
    void fullScreenRequested(bool on);
    void contextMenuRequested();
    void clicked();

private:
    QWidget* home_;
    std::unique_ptr<MediaEngine> engine_;
};

}  // namespace vidlark::flashkit
