#pragma once
// A list control set up the way the video views set theirs up, inside a parent that
// records the commands the list sends, with a settings file of its own.
#include <QImage>
#include <QMouseEvent>
#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "browse/list/PLListCtrl.h"
#include "platform/msg/WindowMessage.h"
#include "platform/settings/Settings.h"
#include "support/temp_dir.h"

namespace vidlark::test {

class CommandRecorder : public QWidget {
public:
    bool event(QEvent* e) override;
    std::vector<WPARAM> commands;
};

struct VideoRecord {
    std::u16string title, url, duration, added, author, views, description;
    double rating;
    std::u16string vurl, thumb;
};

std::vector<VideoRecord> SampleVideos();

class ListHarness {
public:
    // A "Videos"-like list, shown offscreen at 900 x 700.
    explicit ListHarness(std::u16string_view section = u"Videos", Settings* settings = nullptr);
    ~ListHarness();

    void Fill(const std::vector<VideoRecord>& videos);
    QImage Grab();
    void Mouse(QEvent::Type type, const QPoint& at, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers mods = Qt::NoModifier);
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier);
    Qt::CursorShape Cursor() const;

    TempDir dir;
    std::unique_ptr<Settings> ownSettings;
    std::unique_ptr<ListSettingsStoreOf<Settings>> store;
    std::unique_ptr<CommandRecorder> parent;
    CPLListCtrl* list;  // owned by parent
};

}  // namespace vidlark::test
