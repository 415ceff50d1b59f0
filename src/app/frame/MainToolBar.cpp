/*
 * Builds the main toolbar: an editable search box with the history popup, a Search button and an
 * Options button. Each of them is filed in commands_ by its id, so the frame can find them through
 * command() and connect what they run. The toolbar itself connects no handlers.
 */
#include "app/frame/MainToolBar.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QIcon>
#include <QStyle>

#include "app/frame/frame_commands.h"
#include "browse/search/SearchHistory.h"
#include "browse/search/SearchView.h"

namespace {
QString Tr(const char* text) {
    return QCoreApplication::translate("CMainFrame", text);
}
}  // namespace

CMainToolBar::CMainToolBar(QWidget* parent) : QToolBar(parent) {
    using namespace vidlark;
    setObjectName(QString::number(frame::kMainToolBarId));  // its name in the saved layout
    setWindowTitle(Tr("Toolbar"));
    // A band of fixed place and size: no gripper, not floated.
    setMovable(false);
    setFloatable(false);

    searchBox_ = new QComboBox(this);
    searchBox_->setObjectName(QStringLiteral("searchBox"));
    // Editable, so the frame can read typed text and react to returnPressed on its line edit.
    searchBox_->setEditable(true);
    searchBox_->setInsertPolicy(QComboBox::NoInsert);  // the frame's SetSearchText keeps the list
    search::OfferHistoryAsPopup(*searchBox_);
    searchBox_->setFixedWidth(kSearchBoxWidth);
    searchBox_->setToolTip(Tr("Search videos"));
    // addWidget returns the action that stands for the box in the bar; that action is filed under
    // ID_SEARCH_BOX.
    QAction* box = addWidget(searchBox_);
    box->setText(Tr("Search Box"));  // its name where the bar's items are listed
    commands_[search::ID_SEARCH_BOX] = box;

    QAction* search =
        addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), Tr("Search"));
    // The id in the action's data matches its key in commands_.
    search->setData(search::ID_SEARCH);
    commands_[search::ID_SEARCH] = search;

    QAction* options =
        addAction(QIcon::fromTheme(QStringLiteral("preferences-system"),
                                   style()->standardIcon(QStyle::SP_FileDialogDetailedView)),
                  Tr("Options"));
    options->setData(frame::ID_OPTIONS);
    options->setToolTip(Tr("Meta Search Options"));
    commands_[frame::ID_OPTIONS] = options;
}

// Unknown ids give nullptr, so callers must check before connecting.
QAction* CMainToolBar::command(int id) const {
    const auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : it->second;
}
