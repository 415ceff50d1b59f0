#pragma once
// The Skins menu: the built-in skins with a check mark on the current one, and the custom skins,
// listed anew after the placeholder "[Custom Skins]" each time its menu opens.
#include <QObject>

#include <functional>
#include <map>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;

namespace vidlark::frame {

class SkinManager;

class SkinsMenu : public QObject {
public:
    // Takes the frame's entries 32775 .. 32783 that `find` knows (they run through the frame's
    // command routing); the missing ones are made in View > Skins and run `run` with their id.
    SkinsMenu(SkinManager& skins, QMenuBar* bar, const std::function<QAction*(int)>& find,
              std::function<void(int)> run);
    ~SkinsMenu() override;

    // 32775 .. 32783.
    QAction* entry(int id) const;
    // The menus that show the placeholder.
    QList<QMenu*> menus() const;
    // The custom skins' entries as the menu shows them now.
    const std::vector<QAction*>& customEntries() const { return custom_; }

    // While the command bars are customised the menu shows the placeholder alone.
    void SetCustomizeMode(bool on);
    void RebuildSkinList();

private:
    void UpdateChecks();

    SkinManager& skins_;
    std::function<void(int)> run_;
    std::map<int, QAction*> entries_;
    std::vector<QAction*> custom_;
    bool customizing_ = false;
};

}  // namespace vidlark::frame
