/*
 * Builds the options dialog. Each page is a widget with a bold caption bar, a body, and a map from
 * dialog control ids to widgets. The sheet stacks the pages in a QStackedWidget beside a
 * navigation tree whose items carry their page's index in Qt::UserRole. Choosing a tree item
 * switches the stack to that index, so the order of AddPage calls must match the PageIndex
 * numbering the tree uses. DoModal builds the tree, calls each page's OnInitDialog and runs the
 * dialog. OK hands the pages to RunOk and closes only when every page accepts; otherwise it shows
 * the rejecting page and focuses the control that page named.
 */
#include "app/options/OptionsSheet.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/message_box.h"

namespace vidlark::options {

namespace {
// Translates in the sheet's own context, so the button texts marked under "CValidsPropertySheet"
// find their entries.
QString Tr(const char* text) {
    return QCoreApplication::translate("CValidsPropertySheet", text);
}
}  // namespace

CValidsPropertyPage::CValidsPropertyPage(const QString& caption, QWidget* parent)
    : QWidget(parent), caption_(caption) {
    // Zero margins let the caption bar run edge to edge, and the body added below gets all extra
    // height through stretch factor 1.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The caption bar above the controls, as wide as the page.
    auto* bar = new QLabel(caption, this);
    bar->setObjectName(QStringLiteral("caption"));
    QFont bold = bar->font();
    bold.setBold(true);
    bar->setFont(bold);
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Mid);
    bar->setContentsMargins(6, 4, 6, 4);
    // Registered as control 1010, so Control(1010) returns the caption bar like any other bound
    // control.
    Bind(1010, bar);
    layout->addWidget(bar);
    body_ = new QWidget(this);
    layout->addWidget(body_, 1);
}

// Uses find rather than operator[], so an unbound id gives nullptr without adding an empty entry
// to the map.
QWidget* CValidsPropertyPage::Control(int id) const {
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

// Binding an id again replaces its widget. The object name is set from the id only when the widget
// has none, so a widget bound under several ids keeps the first id it got, or its own name.
void CValidsPropertyPage::Bind(int id, QWidget* widget) {
    controls_[id] = widget;
    if (widget->objectName().isEmpty())
        widget->setObjectName(QString::number(id));
}

bool CCategoriesTreeNavigator::CreateTree(QTreeWidget& tree,
                                          const std::vector<CValidsPropertyPage*>& pages) {
    // Cleared first so that a failed build leaves an empty tree, which DoModal then hides.
    tree.clear();
    if (pages.size() != kPageCount)
        return false;
    // Each item stores its page index in Qt::UserRole, and the sheet's currentItemChanged handler
    // uses that value directly as the stack index.
    auto root = [&tree](const char* text, int page) {
        auto* item = new QTreeWidgetItem(
            &tree, {QCoreApplication::translate("CCategoriesTreeNavigator", text)});
        item->setData(0, Qt::UserRole, page);
        return item;
    };
    // QT_TRANSLATE_NOOP only marks the text for extraction; the translate call inside root does
    // the runtime translation.
    root(QT_TRANSLATE_NOOP("CCategoriesTreeNavigator", "General"), kGeneralPage);
    root(QT_TRANSLATE_NOOP("CCategoriesTreeNavigator", "Downloading"), kDownloadingPage);
    QTreeWidgetItem* appearance =
        root(QT_TRANSLATE_NOOP("CCategoriesTreeNavigator", "Appearance"), kAppearancePage);
    // The five window pages hang under Appearance and are labelled by their own captions. For
    // example, the kSearchPage item shows pages[4]->caption() and switches the stack to index 4.
    for (const int page :
         {kVideosPage, kSearchPage, kDownloadedPage, kFavoritesPage, kDownloadingViewPage}) {
        auto* item = new QTreeWidgetItem(appearance, {pages[page]->caption()});
        item->setData(0, Qt::UserRole, page);
    }
    appearance->setExpanded(true);
    return true;
}

CValidsPropertySheet::CValidsPropertySheet(const QString& caption, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("CValidsPropertySheet"));
    setWindowTitle(caption);
    setSizeGripEnabled(true);  // the sheet is resizable; the pages' layouts follow

    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("navigator"));
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(true);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setMinimumWidth(150);
    stack_ = new QStackedWidget(this);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(tree_);
    splitter->addWidget(stack_);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);

    ok_ = new QPushButton(Tr(QT_TRANSLATE_NOOP("CValidsPropertySheet", "OK")), this);
    ok_->setObjectName(QStringLiteral("ok"));
    ok_->setDefault(true);
    cancel_ = new QPushButton(Tr(QT_TRANSLATE_NOOP("CValidsPropertySheet", "Cancel")), this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);

    connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Only a non-null item switches pages; when the tree is cleared it reports a null current
    // item, and the stack stays where it was.
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            stack_->setCurrentIndex(item->data(0, Qt::UserRole).toInt());
    });
    resize(640, 460);
}

CValidsPropertySheet::~CValidsPropertySheet() = default;

void CValidsPropertySheet::AddPage(CValidsPropertyPage* page) {
    pages_.push_back(page);
    stack_->addWidget(page);
}

CValidsPropertyPage* CValidsPropertySheet::GetPage(int index) const {
    // Guards both ends, so negative or too-large indexes give nullptr instead of reading outside
    // pages_.
    if (index < 0 || index >= GetPageCount())
        return nullptr;
    return pages_[static_cast<std::size_t>(index)];
}

int CValidsPropertySheet::GetActiveIndex() const {
    return stack_->currentIndex();
}

void CValidsPropertySheet::SetActivePage(int index) {
    if (!GetPage(index))
        return;
    stack_->setCurrentIndex(index);
    // Walks every item, children included, to select the one holding this index. setCurrentItem
    // fires currentItemChanged, which sets the same stack index again. When no tree was built
    // nothing matches, and only the stack changes.
    for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toInt() == index) {
            tree_->setCurrentItem(*it);
            break;
        }
    }
}

int CValidsPropertySheet::DoModal(int startPage) {
    // The tree is visible only when CreateTree built it, which needs exactly kPageCount pages.
    tree_->setVisible(CCategoriesTreeNavigator::CreateTree(*tree_, pages_));
    for (CValidsPropertyPage* page : pages_)
        page->OnInitDialog();
    // An out-of-range start page falls back to page 0. With no pages, SetActivePage ignores even
    // that.
    SetActivePage(GetPage(startPage) ? startPage : 0);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CValidsPropertySheet::OnOK() {
    // RunOk takes the base interface, so the page pointers are copied into a vector of
    // IValidsPage*.
    const OkOutcome outcome = RunOk(std::vector<IValidsPage*>(pages_.begin(), pages_.end()));
    if (!outcome.accepted) {
        SetActivePage(outcome.page);
        // The page has already told the user why it rejected. A control id the page never bound
        // gives nullptr and is skipped rather than focused.
        if (QWidget* control = GetPage(outcome.page)->Control(outcome.control))
            control->setFocus(Qt::OtherFocusReason);
        return;  // the sheet stays open
    }
    accept();
}

}  // namespace vidlark::options
