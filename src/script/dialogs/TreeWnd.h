#pragma once
// The page tree of a script window: a tree control inside a margin. A selection of another
// page by the user posts WM_SCRIPT_PAGE_CHANGED to the notify window.
#include <QPointer>
#include <QWidget>

#include <map>

#include "script/dialogs/DialogPage.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace vidlark::script::dialogs {

class CTreeWnd : public QWidget {
public:
    static constexpr int kMargin = 10;
    static constexpr int kTreeId = 10000;

    explicit CTreeWnd(QWidget* parent = nullptr);
    ~CTreeWnd() override;

    // Inserts a top-level page with its subpages; the first item becomes the selected one.
    void AddPage(DialogPage* page);
    DialogPage* PageOfItem(QTreeWidgetItem* item) const;
    QTreeWidgetItem* SelectedItem() const { return selected_; }
    QTreeWidgetItem* FirstRootItem() const { return first_; }
    QTreeWidget* Tree() const { return tree_; }
    void SetNotifyWindow(QObject* window) { notify_ = window; }
    QObject* NotifyWindow() const { return notify_.data(); }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void InsertPageItem(QTreeWidgetItem* parent, DialogPage* page);
    void OnSelectionChanged();

    QTreeWidget* tree_;
    QTreeWidgetItem* selected_ = nullptr;
    QTreeWidgetItem* first_ = nullptr;
    std::map<QTreeWidgetItem*, DialogPage*> pages_;
    QPointer<QObject> notify_;
};

}  // namespace vidlark::script::dialogs
