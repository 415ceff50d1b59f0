#pragma once
// The media engine (libmpv) of a Flash window, drawing into a native child widget. Created
// and used on the UI thread; its events arrive as signals on that thread.
#include <QObject>
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct mpv_handle;
class QWidget;

namespace vidlark::flashkit {

// The video outputs tried on X, best first; each of them draws into the window it is given.
inline constexpr char kEmbeddedVideoOutputs[] = "gpu,xv,x11";
// The one way the GPU output is tried on X. Left to choose, the engine also tries ways (Vulkan
// on a display among them) that close descriptor 0 when they fail, one they never opened.
inline constexpr char kEmbeddedGpuContext[] = "x11egl";

// The names of a comma-separated list of outputs.
std::vector<std::string_view> OutputNames(std::string_view outputs);
// The outputs an engine is asked for: `outputs`, with `working` (the one that drew before; empty
// when none did yet) moved first, so that later engines do not probe again.
std::string VideoOutputsFor(std::string_view outputs, std::string_view working);

class MediaEngine : public QObject {
    Q_OBJECT
public:
    // Options given to every engine made after the call, e.g. {"vo","null"} for headless runs.
    static void SetDefaultOptions(std::vector<std::pair<std::string, std::string>> options);
    // Those options; the download-complete sound's engine takes them too.
    static std::vector<std::pair<std::string, std::string>> DefaultOptions();

    explicit MediaEngine(QWidget* video, QObject* parent = nullptr);
    ~MediaEngine() override;

    bool ok() const { return mpv_ != nullptr; }
    // Made, and not ended since (by a quit of its own, whatever asked for it).
    bool alive() const { return mpv_ != nullptr && !shutDown_; }
    // Plays a file or address from its start; `sound` false plays it without audio. An
    // address is asked for with that user agent (empty: the engine's) and Cookie header.
    void Load(const QString& path, bool sound, const std::string& userAgent = {},
              const std::string& cookie = {});
    void SetPaused(bool paused);
    void Stop();
    bool idle() const { return idle_; }
    QString current() const { return current_; }
    // An engine property as text (empty when unknown), e.g. "aid" or "pause".
    QString Property(const char* name) const;
    void SetProperty(const char* name, const char* value);
    // Runs an engine command, e.g. {"cycle", "pause"}; false when the engine refused it.
    bool Command(std::initializer_list<const char*> args);
    // On: the right button on the engine's window asks for our menu (contextMenuRequested);
    // off: it does what the engine's own bindings say.
    void SetMenuOnRightButton(bool on);

signals:
    void started(const QString& path);
    void ended(const QString& path, bool reachedEnd);
    void fullScreenRequested(bool on);
    // The right mouse button went down on the engine's own window.
    void contextMenuRequested();
    // The left mouse button went down on the engine's own window (not on its controls).
    void clicked();
    // The engine ended; it plays nothing more.
    void shutDown();

private:
    void Drain();
    void RememberVideoOutput();
    void AskForWorkingOutputFirst();
    QString EntryPath(std::int64_t entry) const;
    mpv_handle* mpv_ = nullptr;
    // Asked for our outputs on X (not those of the caller's options).
    bool embedded_ = false;
    bool idle_ = true;
    bool shutDown_ = false;
    QString current_;
    // What each entry asked for plays, by the engine's entry id: an entry's end may arrive
    // after the next entry was asked for.
    std::map<std::int64_t, QString> entries_;
    std::int64_t loaded_ = 0;   // the entry of the last Load
    std::int64_t playing_ = 0;  // the entry that started last
};

}  // namespace vidlark::flashkit
