#pragma once
// The main frame's toolbar (id 114): the search box with the search history, the Search
// button and the Options button. The frame connects what they run.
#include <QToolBar>
#include <map>

class QComboBox;

class CMainToolBar : public QToolBar {
public:
    static constexpr int kSearchBoxWidth = 150;

    explicit CMainToolBar(QWidget* parent = nullptr);

    QComboBox* searchBox() const { return searchBox_; }
    // The toolbar's own command with that id (search box, Search, Options), or nullptr.
    QAction* command(int id) const;

private:
    QComboBox* searchBox_ = nullptr;
    std::map<int, QAction*> commands_;
};
