#pragma once
// The main window's client area: the tabs of the main views. It passes the explorer side's two
// messages on to the "Videos" view, showing that tab for a newly opened listing.
#include <QWidget>

class QTabWidget;
class CThumbView;

class CChildView : public QWidget {
public:
    // Takes the Videos view as its first tab.
    explicit CChildView(CThumbView* videos, QWidget* parent = nullptr);

    CThumbView* thumbView() const { return thumbView_; }
    // Adds a view as the next tab; the child view owns it from then on.
    void AddTab(QWidget* view, const QString& caption);
    QTabWidget* tabs() const { return tabs_; }

protected:
    bool event(QEvent* e) override;

private:
    QTabWidget* tabs_;
    CThumbView* thumbView_;
};

// For the main frame's event handler: sends WM_OPEN_LISTING and WM_VIDEOS_READY on to the
// child window unchanged and keeps its result. False for every other event.
bool RouteListingMessage(QEvent* e, CChildView* child);
