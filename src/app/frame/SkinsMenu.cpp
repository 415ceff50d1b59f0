/*
 * Keeps the Skins menu entries in step with SkinManager. The constructor adopts or creates the
 * nine fixed entries 32775 .. 32783. RebuildSkinList puts fresh custom-skin entries right after
 * the placeholder in each menu that shows it, each time such a menu opens. UpdateChecks runs on
 * every manager change and moves the check mark to the current index. The destructor unhooks that
 * callback.
 */
#include "app/frame/SkinsMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "app/frame/MenuPlaces.h"
#include "app/frame/SkinManager.h"
#include "app/frame/frame_commands.h"

namespace vidlark::frame {
namespace {

// Captions of 32775 .. 32783.
constexpr const char* kCaptions[] = {
    QT_TRANSLATE_NOOP("CMainFrame", "&No Skin"),       QT_TRANSLATE_NOOP("CMainFrame", "&Blue"),
    QT_TRANSLATE_NOOP("CMainFrame", "&Aqua"),          QT_TRANSLATE_NOOP("CMainFrame", "&Classic"),
    QT_TRANSLATE_NOOP("CMainFrame", "S&ky"),           QT_TRANSLATE_NOOP("CMainFrame", "Blac&k"),
    QT_TRANSLATE_NOOP("CMainFrame", "&Silver"),        QT_TRANSLATE_NOOP("CMainFrame", "&Graphite"),
    QT_TRANSLATE_NOOP("CMainFrame", "[Custom Skins]"),
};

}  // namespace

SkinsMenu::SkinsMenu(SkinManager& skins, QMenuBar* bar, const std::function<QAction*(int)>& find,
                     std::function<void(int)> run)
    : skins_(skins), run_(std::move(run)) {
    QMenu* own = nullptr;
    // The nine ids match the nine captions. The submenu is made only for the first entry that find
    // does not supply, and the separator sets the placeholder apart from the built-in skins there.
    for (int id = ID_SKIN_FIRST; id <= ID_CUSTOM_SKINS; ++id) {
        QAction* a = find ? find(id) : nullptr;
        if (!a) {
            if (!own)
                own = SubMenu(ViewMenu(bar), "Skins", FrameText("S&kins"));
            if (id == ID_CUSTOM_SKINS)
                own->addSeparator();
            a = own->addAction(FrameText(kCaptions[id - ID_SKIN_FIRST]));
            a->setData(id);
            connect(a, &QAction::triggered, this, [this, id] { run_(id); });
        }
        a->setEnabled(true);
        a->setCheckable(id != ID_CUSTOM_SKINS);
        if (id == ID_CUSTOM_SKINS)
            a->setProperty(kNotACommand, true);
        entries_[id] = a;
    }
    // The menus are taken once, here: those holding the placeholder now rebuild the list whenever
    // they open.
    for (QMenu* m : menus())
        connect(m, &QMenu::aboutToShow, this, &SkinsMenu::RebuildSkinList);
    skins_.SetOnChanged([this] { UpdateChecks(); });
    UpdateChecks();
}

SkinsMenu::~SkinsMenu() {
    // Cleared so the manager never calls UpdateChecks on a menu that no longer exists.
    skins_.SetOnChanged({});
}

QAction* SkinsMenu::entry(int id) const {
    const auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : it->second;
}

QList<QMenu*> SkinsMenu::menus() const {
    return MenusOf(entry(ID_CUSTOM_SKINS));
}

void SkinsMenu::SetCustomizeMode(bool on) {
    customizing_ = on;
    RebuildSkinList();
}

void SkinsMenu::RebuildSkinList() {
    for (QAction* a : custom_)
        delete a;  // leaves every menu that shows it
    custom_.clear();
    QAction* placeholder = entry(ID_CUSTOM_SKINS);
    placeholder->setVisible(true);
    // While customising, the placeholder stays shown alone and no custom entries are made.
    if (customizing_)
        return;
    placeholder->setVisible(false);  // the custom skins stand in its place, when there are any
    const auto& skins = skins_.customSkins();
    for (std::size_t i = 0; i < skins.size(); ++i) {
        auto* a = new QAction(skins[i].name, this);
        a->setData(ID_CUSTOM_SKINS + static_cast<int>(i));
        a->setProperty(kNotACommand, true);
        a->setCheckable(true);
        const int index = kFirstCustomSkin + static_cast<int>(i);
        // Custom entries call SetSkin directly with index 8 + i, not run_. Their data still holds
        // the command id 32783 + i.
        connect(a, &QAction::triggered, this, [this, index] { skins_.SetSkin(index); });
        custom_.push_back(a);
    }
    for (QMenu* m : menus()) {
        const QList<QAction*> items = m->actions();
        const qsizetype at = items.indexOf(placeholder);
        // The entries go right after the placeholder. With the placeholder at position 9 of 10
        // items, 10 is not below 10, so before is null and they are appended at the end.
        QAction* before = at + 1 < items.size() ? items[at + 1] : nullptr;
        m->insertActions(before, QList<QAction*>(custom_.begin(), custom_.end()));
    }
    UpdateChecks();
}

void SkinsMenu::UpdateChecks() {
    const int current = skins_.currentSkin();
    for (const auto& [id, a] : entries_)
        if (id != ID_CUSTOM_SKINS)
            a->setChecked(id - ID_SKIN_FIRST == current);
    for (std::size_t i = 0; i < custom_.size(); ++i)
        custom_[i]->setChecked(kFirstCustomSkin + static_cast<int>(i) == current);
}

}  // namespace vidlark::frame
