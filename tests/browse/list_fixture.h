#pragma once
// A list control set up the way the video views set theirs up, inside a parent that
// records the commands the list sends, with a settings store in memory.
#include <QImage>
#include <QMouseEvent>
#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "browse/list/PLListCtrl.h"
#include "platform/msg/WindowMessage.h"

namespace vidlark::test {

// Same calls as the program's settings file, kept in memory.
class MemorySettings {
public:
    int GetInt(std::u16string_view section, std::u16string_view name, int def) const;
    bool WriteInt(std::u16string_view section, std::u16string_view name, int value);
    std::u16string GetString(std::u16string_view section, std::u16string_view name,
                             std::u16string_view def) const;
    bool WriteString(std::u16string_view section, std::u16string_view name,
                     std::u16string_view value);
    bool Has(std::u16string_view section, std::u16string_view name) const;

private:
    std::map<std::u16string, std::u16string> values_;
};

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
    explicit ListHarness(std::u16string_view section = u"Videos",
                         MemorySettings* settings = nullptr);
    ~ListHarness();

    void Fill(const std::vector<VideoRecord>& videos);
    QImage Grab();
    void Mouse(QEvent::Type type, const QPoint& at, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers mods = Qt::NoModifier);
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier);
    Qt::CursorShape Cursor() const;

    MemorySettings ownSettings;
    std::unique_ptr<ListSettingsStoreOf<MemorySettings>> store;
    std::unique_ptr<CommandRecorder> parent;
    CPLListCtrl* list;  // owned by parent
};

}  // namespace vidlark::test
