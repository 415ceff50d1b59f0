/*
 * Shows a script window's pages as a one-column tree inset by kMargin, and paints that margin in
 * the button colour. AddPage inserts a page and its subpages recursively, maps each item to its
 * page, and keeps the first top-level item selected. A change of current item that lands on a
 * mapped page posts a page-changed message to the notify window, if one is still alive.
 */
#include "script/dialogs/TreeWnd.h"

#include <QHeaderView>
#include <QPainter>
#include <QTreeWidget>

#include "platform/msg/WindowMessage.h"
#include "platform/qt_text.h"

namespace vidlark::script::dialogs {

CTreeWnd::CTreeWnd(QWidget* parent) : QWidget(parent), tree_(new QTreeWidget(this)) {
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(true);
    tree_->setColumnCount(1);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setFrameShape(QFrame::StyledPanel);
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { OnSelectionChanged(); });
    tree_->setGeometry(rect().adjusted(kMargin, kMargin, -kMargin, -kMargin));
}

CTreeWnd::~CTreeWnd() = default;

void CTreeWnd::AddPage(DialogPage* page) {
    if (!page) {
        return;
    }
    // Updates are held while the items go in, so the tree repaints once at the end.
    tree_->setUpdatesEnabled(false);
    InsertPageItem(nullptr, page);
    // This happens only when the first root item is not already current, so adding a second page
    // leaves the selection on the first one.
    if (first_ && tree_->currentItem() != first_) {
        tree_->setCurrentItem(first_);
        selected_ = first_;
        tree_->scrollToItem(first_);
    }
    tree_->setUpdatesEnabled(true);
    update();
}

void CTreeWnd::InsertPageItem(QTreeWidgetItem* parent, DialogPage* page) {
    auto* item = new QTreeWidgetItem(QStringList{ui::ToQString(page->name)});
    if (parent) {
        parent->addChild(item);
    } else {
        tree_->addTopLevelItem(item);
        // first_ is set once, so it stays the first root ever added.
        if (!first_) {
            first_ = item;
        }
    }
    // Root and child items alike go into the map, so PageOfItem finds subpages too.
    pages_[item] = page;
    for (const auto& child : page->pages) {
        InsertPageItem(item, child.get());
    }
}

DialogPage* CTreeWnd::PageOfItem(QTreeWidgetItem* item) const {
    auto it = pages_.find(item);
    return it == pages_.end() ? nullptr : it->second;
}

void CTreeWnd::OnSelectionChanged() {
    QTreeWidgetItem* caret = tree_->currentItem();
    // Repeated signals for the same item post nothing.
    if (caret == selected_) {
        return;
    }
    selected_ = caret;
    // A null caret, as when the tree has no current item, is not in the map and posts nothing.
    if (PageOfItem(caret) && notify_) {
        msg::PostMessage(notify_.data(), WM_SCRIPT_PAGE_CHANGED, 0, 0);
    }
}

void CTreeWnd::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    tree_->setGeometry(rect().adjusted(kMargin, kMargin, -kMargin, -kMargin));
}

void CTreeWnd::paintEvent(QPaintEvent*) {
    if (kMargin <= 0) {
        return;
    }
    QPainter painter(this);
    const QColor face = palette().color(QPalette::Button);
    const QRect all = rect();
    // There are four strips: top and bottom at full width, and the sides between them, so no pixel
    // is filled twice. For 200 by 100 the sides are 80 high.
    painter.fillRect(QRect(0, 0, all.width(), kMargin), face);
    painter.fillRect(QRect(0, all.height() - kMargin, all.width(), kMargin), face);
    painter.fillRect(QRect(0, kMargin, kMargin, all.height() - 2 * kMargin), face);
    painter.fillRect(QRect(all.width() - kMargin, kMargin, kMargin, all.height() - 2 * kMargin),
                     face);
}

}  // namespace vidlark::script::dialogs
