#pragma once
// A property sheet whose pages are chosen in a tree, and whose OK first asks every page
// whether its values are acceptable.
#include <QDialog>
#include <QString>

#include <map>
#include <vector>

#include "app/options/option_values.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace vidlark::options {

class CValidsPropertyPage : public QWidget, public IValidsPage {
public:
    explicit CValidsPropertyPage(const QString& caption, QWidget* parent = nullptr);

    const QString& caption() const { return caption_; }
    // Reads the page's values and sets its controls; the sheet calls it once as it opens.
    virtual void OnInitDialog() {}
    int Validate() override { return 0; }
    void OnOK() override {}

    // The control of a dialog id, or nullptr.
    QWidget* Control(int id) const;
    // Names `widget` as control `id` (several ids may name one widget).
    void Bind(int id, QWidget* widget);

protected:
    // The layout below the caption bar that holds the page's controls.
    QWidget* body() const { return body_; }

private:
    QString caption_;
    QWidget* body_ = nullptr;
    std::map<int, QWidget*> controls_;
};

// Builds the tree of the sheet's pages: "General", "Downloading", then "Appearance" with the
// five window pages under it; with any other number of pages it builds none.
class CCategoriesTreeNavigator {
public:
    static bool CreateTree(QTreeWidget& tree, const std::vector<CValidsPropertyPage*>& pages);
};

class CValidsPropertySheet : public QDialog {
public:
    explicit CValidsPropertySheet(const QString& caption, QWidget* parent = nullptr);
    ~CValidsPropertySheet() override;

    // Takes the page; pages keep the order they are added in.
    void AddPage(CValidsPropertyPage* page);
    int GetPageCount() const { return static_cast<int>(pages_.size()); }
    CValidsPropertyPage* GetPage(int index) const;
    int GetActiveIndex() const;
    void SetActivePage(int index);
    // Builds the tree, lets every page read its values, shows the start page and runs the
    // sheet modally: IDOK (1) or IDCANCEL (2).
    int DoModal(int startPage = 0);

    QTreeWidget* navigator() const { return tree_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

    // The OK button: every page's check in index order, then every page's OK.
    void OnOK();

private:
    std::vector<CValidsPropertyPage*> pages_;
    QTreeWidget* tree_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::map<QTreeWidgetItem*, int> itemPages_;
};

}  // namespace vidlark::options
