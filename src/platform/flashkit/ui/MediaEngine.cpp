#include "platform/flashkit/ui/MediaEngine.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <clocale>
#include <cstring>
#include <mutex>

#include "platform/mpv/EngineHost.h"

namespace vidlark::flashkit {
namespace {

std::mutex g_optionsMutex;
std::vector<std::pair<std::string, std::string>> g_options;
// The video output that drew the last video on X: probing again costs time and, on some
// systems, the failing outputs' clean-up.
std::string g_workingOutput;

// The mouse on the engine's window: a click gives the keyboard to the program's player, a
// double-click goes full screen, the right button pauses.
constexpr const char* kPlayerSection = "vidlark-player";
constexpr const char* kClickMessage = "vidlark-click";
// Over the program's own player the right button asks us for the menu instead.
constexpr const char* kMenuSection = "vidlark-menu";
constexpr const char* kMenuMessage = "vidlark-context-menu";

}  // namespace

std::vector<std::string_view> OutputNames(std::string_view outputs) {
    std::vector<std::string_view> names;
    while (!outputs.empty()) {
        const std::size_t comma = std::min(outputs.find(','), outputs.size());
        if (comma > 0)
            names.push_back(outputs.substr(0, comma));
        outputs.remove_prefix(std::min(comma + 1, outputs.size()));
    }
    return names;
}

std::string VideoOutputsFor(std::string_view outputs, std::string_view working) {
    const std::vector<std::string_view> names = OutputNames(outputs);
    std::string list;
    if (std::find(names.begin(), names.end(), working) != names.end())
        list = working;
    for (const std::string_view name : names) {
        if (name == working)
            continue;
        if (!list.empty())
            list += ',';
        list += name;
    }
    return list;
}

void MediaEngine::SetDefaultOptions(std::vector<std::pair<std::string, std::string>> options) {
    std::lock_guard lock(g_optionsMutex);
    g_options = std::move(options);
}

std::vector<std::pair<std::string, std::string>> MediaEngine::DefaultOptions() {
    std::lock_guard lock(g_optionsMutex);
    return g_options;
}

MediaEngine::MediaEngine(QWidget* video, QObject* parent) : QObject(parent) {
    // Qt sets the locale from the environment; the engine needs C numbers.
    std::setlocale(LC_NUMERIC, "C");
    mpv_ = mpvlib::mpv_create();
    if (!mpv_)
        return;
    const std::string wid = std::to_string(static_cast<std::uint64_t>(video->winId()));
    mpvlib::mpv_set_option_string(mpv_, "wid", wid.c_str());
    mpvlib::mpv_set_option_string(mpv_, "osc", "yes");
    // The engine's own key bindings are off: some end it (q), write files (s) or change its
    // settings. Keys on its window go on to ours, where the program's shortcuts and the
    // player's keys are.
    mpvlib::mpv_set_option_string(mpv_, "input-default-bindings", "no");
    mpvlib::mpv_set_option_string(mpv_, "input-vo-keyboard", "no");
    mpvlib::mpv_set_option_string(mpv_, "idle", "yes");
    // The output stays made from one video to the next: made anew for each, it brings a new
    // drawing context with its threads, and the allocator keeps what each of them used.
    // Between videos it shows black, not the engine's own logo.
    mpvlib::mpv_set_option_string(mpv_, "force-window", "yes");
    mpvlib::mpv_set_option_string(mpv_, "script-opts", "osc-idlescreen=no");
    mpvlib::mpv_set_option_string(mpv_, "terminal", "no");
    mpvlib::mpv_set_option_string(mpv_, "config", "no");
    mpvlib::mpv_set_option_string(mpv_, "ytdl", "no");
    // Left to itself the engine may end at an output that opens a window of its own where
    // the GPU output is refused (software rendering): only outputs that draw into `wid`.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        std::string working;
        {
            std::lock_guard lock(g_optionsMutex);
            working = g_workingOutput;
        }
        const std::string outputs = VideoOutputsFor(kEmbeddedVideoOutputs, working);
        mpvlib::mpv_set_option_string(mpv_, "vo", outputs.c_str());
        mpvlib::mpv_set_option_string(mpv_, "gpu-context", kEmbeddedGpuContext);
        embedded_ = true;
    }
    for (const auto& [name, value] : DefaultOptions()) {
        mpvlib::mpv_set_option_string(mpv_, name.c_str(), value.c_str());
        if (name == "vo")
            embedded_ = false;
    }
    if (mpvlib::mpv_initialize(mpv_) < 0) {
        mpvlib::mpv_terminate_destroy(mpv_);
        mpv_ = nullptr;
        return;
    }
    mpvlib::mpv_observe_property(mpv_, 1, "fullscreen", MPV_FORMAT_FLAG);
    // Without a binding of its own, "close window" would end the engine even so.
    const std::string mouse = std::string("MBTN_LEFT script-message ") + kClickMessage +
                              "\nMBTN_LEFT_DBL cycle fullscreen\nMBTN_RIGHT cycle pause\n"
                              "CLOSE_WIN ignore\n";
    Command({"define-section", kPlayerSection, mouse.c_str(), "force"});
    Command({"enable-section", kPlayerSection});
    const std::string menu = std::string("MBTN_RIGHT script-message ") + kMenuMessage;
    Command({"define-section", kMenuSection, menu.c_str(), "force"});
    // Called on an engine thread: only queue a drain on ours.
    mpvlib::mpv_set_wakeup_callback(
        mpv_,
        [](void* self) {
            QMetaObject::invokeMethod(static_cast<MediaEngine*>(self), &MediaEngine::Drain,
                                      Qt::QueuedConnection);
        },
        this);
}

MediaEngine::~MediaEngine() {
    if (!mpv_)
        return;
    mpvlib::mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
    mpvlib::mpv_terminate_destroy(mpv_);
}

void MediaEngine::Load(const QString& path, bool sound, const std::string& userAgent,
                       const std::string& cookie) {
    if (!mpv_)
        return;
    mpvlib::mpv_set_property_string(mpv_, "aid", sound ? "auto" : "no");
    if (!userAgent.empty())
        mpvlib::mpv_set_property_string(mpv_, "user-agent", userAgent.c_str());
    // A node list, so that no separator inside the value splits it.
    std::string field = "Cookie: " + cookie;
    char* fieldText = field.data();
    mpv_node item{};
    item.format = MPV_FORMAT_STRING;
    item.u.string = fieldText;
    mpv_node_list list{};
    list.num = cookie.empty() ? 0 : 1;
    list.values = &item;
    mpv_node fields{};
    fields.format = MPV_FORMAT_NODE_ARRAY;
    fields.u.list = &list;
    mpvlib::mpv_set_property(mpv_, "http-header-fields", MPV_FORMAT_NODE, &fields);
    AskForWorkingOutputFirst();
    mpvlib::mpv_set_property_string(mpv_, "pause", "no");
    const QByteArray file = path.toUtf8();
    const char* load[] = {"loadfile", file.constData(), "replace", nullptr};
    mpv_node result{};
    if (mpvlib::mpv_command_ret(mpv_, load, &result) >= 0 && result.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < result.u.list->num; ++i) {
            if (std::strcmp(result.u.list->keys[i], "playlist_entry_id") == 0 &&
                result.u.list->values[i].format == MPV_FORMAT_INT64)
                loaded_ = result.u.list->values[i].u.int64;
        }
        entries_[loaded_] = path;
    }
    mpvlib::mpv_free_node_contents(&result);
    current_ = path;
    idle_ = false;
}

void MediaEngine::SetPaused(bool paused) {
    if (mpv_)
        mpvlib::mpv_set_property_string(mpv_, "pause", paused ? "yes" : "no");
}

void MediaEngine::Stop() {
    Command({"stop"});
}

QString MediaEngine::Property(const char* name) const {
    if (!mpv_)
        return {};
    char* value = mpvlib::mpv_get_property_string(mpv_, name);
    const QString text = value ? QString::fromUtf8(value) : QString();
    mpvlib::mpv_free(value);
    return text;
}

void MediaEngine::SetProperty(const char* name, const char* value) {
    if (mpv_)
        mpvlib::mpv_set_property_string(mpv_, name, value);
}

bool MediaEngine::Command(std::initializer_list<const char*> args) {
    if (!mpv_)
        return false;
    std::vector<const char*> cmd(args);
    cmd.push_back(nullptr);
    return mpvlib::mpv_command(mpv_, cmd.data()) >= 0;
}

void MediaEngine::SetMenuOnRightButton(bool on) {
    Command({on ? "enable-section" : "disable-section", kMenuSection});
}

void MediaEngine::RememberVideoOutput() {
    if (!embedded_)
        return;
    const std::string output = Property("current-vo").toStdString();
    // Only one of ours: an output a caller's options chose says nothing about this system.
    const std::vector<std::string_view> ours = OutputNames(kEmbeddedVideoOutputs);
    if (std::find(ours.begin(), ours.end(), output) == ours.end())
        return;
    std::lock_guard lock(g_optionsMutex);
    g_workingOutput = output;
}

void MediaEngine::AskForWorkingOutputFirst() {
    if (!embedded_)
        return;
    std::string working;
    {
        std::lock_guard lock(g_optionsMutex);
        working = g_workingOutput;
    }
    // The engine makes its output anew after a stop: it too starts with the one that worked.
    // Changing the list makes the output anew at once, so only when it differs.
    const std::string outputs = VideoOutputsFor(kEmbeddedVideoOutputs, working);
    if (Property("vo").toStdString() != outputs)
        mpvlib::mpv_set_property_string(mpv_, "vo", outputs.c_str());
}

QString MediaEngine::EntryPath(std::int64_t entry) const {
    const auto it = entries_.find(entry);
    // An engine of another kind (a stand-in) may give no entries: its last load then.
    return it == entries_.end() ? current_ : it->second;
}

void MediaEngine::Drain() {
    // A receiver of a signal may destroy this engine.
    const QPointer<MediaEngine> self(this);
    while (self && mpv_ && !shutDown_) {
        mpv_event* event = mpvlib::mpv_wait_event(mpv_, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        switch (event->event_id) {
            case MPV_EVENT_START_FILE: {
                playing_ = static_cast<mpv_event_start_file*>(event->data)->playlist_entry_id;
                // Entries replaced before they started never will.
                entries_.erase(entries_.begin(), entries_.lower_bound(playing_));
                break;
            }
            case MPV_EVENT_FILE_LOADED:
                emit started(EntryPath(playing_));
                break;
            case MPV_EVENT_SHUTDOWN:
                shutDown_ = true;
                idle_ = true;
                emit shutDown();
                break;
            case MPV_EVENT_VIDEO_RECONFIG:
                RememberVideoOutput();
                break;
            case MPV_EVENT_END_FILE: {
                const auto* end = static_cast<mpv_event_end_file*>(event->data);
                if (end->reason == MPV_END_FILE_REASON_REDIRECT)
                    break;
                const QString path = EntryPath(end->playlist_entry_id);
                entries_.erase(end->playlist_entry_id);
                // What ends may be what played before the last Load.
                if (end->playlist_entry_id == loaded_)
                    idle_ = true;
                emit ended(path, end->reason == MPV_END_FILE_REASON_EOF);
                break;
            }
            case MPV_EVENT_CLIENT_MESSAGE: {
                const auto* message = static_cast<mpv_event_client_message*>(event->data);
                if (message->num_args < 1)
                    break;
                if (std::strcmp(message->args[0], kMenuMessage) == 0)
                    emit contextMenuRequested();
                else if (std::strcmp(message->args[0], kClickMessage) == 0)
                    emit clicked();
                break;
            }
            case MPV_EVENT_PROPERTY_CHANGE: {
                const auto* prop = static_cast<mpv_event_property*>(event->data);
                if (prop->format == MPV_FORMAT_FLAG) {
                    emit fullScreenRequested(*static_cast<int*>(prop->data) != 0);
                }
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace vidlark::flashkit
