// Lending windows page by page: the pool, the ids, names, and the page tree.
#include <QCheckBox>
#include <QPushButton>
#include <QTreeWidget>

#include "dialog_fixture.h"
#include "script/dialogs/Controls.h"
#include "script/dialogs/EditEx.h"
#include "script/dialogs/TreeWnd.h"

namespace vidlark::test {
namespace {

using namespace script::dialogs;

// Two windows serve three controls. Page one makes w1 and w2 with ids 10000 and 10001. Hiding
// returns them to the pool in the order w1, w2 and sets the controls' ids to 0. Page two takes w1
// with id 10000. Hiding again puts w1 behind w2, so page one now gets w2 for t1, with id 10001,
// and w1 for t2. The ids the test expects follow the windows, not the controls, and NextControlId
// stays at 10002.
TEST_F(DialogTest, SwitchingPagesReusesPooledWindowsInPoolOrder) {
    auto* t1 = Make(u"TextBox", u"t1", QRect(10, 10, 100, 24));
    auto* t2 = Make(u"TextBox", u"t2", QRect(10, 40, 100, 24));
    auto* t3 = Make(u"TextBox", u"t3", QRect(10, 70, 100, 24));
    t1->SetText(u"one");
    t2->SetText(u"two");
    t3->SetText(u"three");
    const std::vector<CWndControl*> page1{t1, t2}, page2{t3};

    Manager().ShowControls(page1);
    QWidget* w1 = t1->Window();
    QWidget* w2 = t2->Window();
    ASSERT_TRUE(w1 && w2 && w1 != w2);
    // The user edits the second box and moves on, as a click on the page tree does.
    w2->setFocus();
    QTest::keyClicks(w2, " more");
    // Typing into w2 records nothing. Moving focus to w1 records exactly one event, t2's
    // LostFocus.
    w1->setFocus();
    EXPECT_EQ(rec_.Take(), std::vector<std::string>{"t2:LostFocus"});
    EXPECT_EQ(Manager().WindowsCreated(), 2);
    EXPECT_EQ(t1->ControlId(), 10000);
    EXPECT_EQ(t2->ControlId(), 10001);
    EXPECT_EQ(Manager().NextControlId(), 10002);

    // Hiding reads the typed text back into t2 before its window goes to the pool, so t2 reports
    // "two more" although the script set only "two".
    Manager().HideAllControls();
    EXPECT_EQ(t2->GetText(), u"two more");
    EXPECT_EQ(t1->Window(), nullptr);
    EXPECT_EQ(t1->ControlId(), 0);
    EXPECT_TRUE(w1->isHidden() && w2->isHidden());
    ASSERT_EQ(Manager().Pool().Size(), 2u);
    // With every control hidden, id 10000 maps to no control, so a late EN_KILLFOCUS for it is
    // dropped and the call returns 0.
    EXPECT_EQ(Manager().RouteCommand(10000, EN_KILLFOCUS, 0), 0);

    // The reused w1 takes t3's text and rectangle, which is (10, 70, 100, 24) and not w1's old
    // place at y 10.
    Manager().ShowControls(page2);
    EXPECT_EQ(t3->Window(), w1);
    EXPECT_EQ(t3->ControlId(), 10000);
    EXPECT_EQ(static_cast<CEditEx*>(w1)->text(), "three");
    EXPECT_EQ(w1->geometry(), QRect(10, 70, 100, 24));
    EXPECT_FALSE(w1->isHidden());

    Manager().HideAllControls();
    Manager().ShowControls(page1);
    // The pool returns w2 first now (w1 went back after it).
    EXPECT_EQ(t1->Window(), w2);
    EXPECT_EQ(t2->Window(), w1);
    EXPECT_EQ(static_cast<CEditEx*>(w2)->text(), "one");
    // The text edited on the first showing comes back from the control into whichever window t2
    // now holds.
    EXPECT_EQ(static_cast<CEditEx*>(w1)->text(), "two more");
    EXPECT_EQ(t1->ControlId(), 10001);
    EXPECT_EQ(Manager().WindowsCreated(), 2);
    // Both pooled windows were taken again, so no new window was made and the pool is empty.
    EXPECT_EQ(Manager().Pool().Size(), 0u);
    EXPECT_EQ(Manager().ControlOfId(10001), t1);
}

// A control with an empty name gets no window. Of two controls with the same name, only the first
// one shown gets a window, so one window is made for three controls.
TEST_F(DialogTest, NamelessControlsAndRepeatedNamesAreNotShown) {
    auto* nameless = Make(u"Button", u"");
    auto* first = Make(u"CheckBox", u"same", QRect(10, 10, 100, 24));
    auto* second = Make(u"CheckBox", u"same", QRect(10, 40, 100, 24));
    Manager().ShowControls({nameless, first, second});
    EXPECT_EQ(nameless->Window(), nullptr);
    EXPECT_NE(first->Window(), nullptr);
    EXPECT_EQ(second->Window(), nullptr);
    EXPECT_EQ(Manager().ShownControls(), std::vector<CWndControl*>{first});
    EXPECT_EQ(Manager().ShownControl(u"same"), first);
    EXPECT_EQ(Manager().WindowsCreated(), 1);

    // The second one's properties wait for a page on which its name is free.
    second->SetText(u"later");
    // Once the page is hidden the name "same" is free. The stored text of the second control is
    // then applied to its new window.
    Manager().HideAllControls();
    Manager().ShowControl(second);
    EXPECT_EQ(static_cast<QCheckBox*>(second->Window())->text(), "later");
}

// The expected order puts b's window ahead of a's in the dialog's child list, that is, below it.
// The window shown last lies lowest.
TEST_F(DialogTest, WindowsGoToTheBottomInShowOrderAndButtonsLoseTheDefaultLook) {
    auto* a = MakeAs<CWndButton>(u"Button", u"a");
    auto* b = Make(u"Label", u"b");
    a->SetDefaultButton(true);
    Manager().ShowControls({a, b});
    auto* button = static_cast<QPushButton*>(a->Window());
    const QObjectList children = dlg_->children();
    EXPECT_LT(children.indexOf(b->Window()), children.indexOf(button));
    EXPECT_TRUE(button->isDefault());
    // Hiding takes away the default look from the pooled button. The control still keeps its
    // DefaultButton property for its next showing.
    Manager().HideAllControls();
    EXPECT_FALSE(button->isDefault());
    EXPECT_TRUE(button->isHidden());
    EXPECT_TRUE(a->DefaultButton());
}

// The edit window is made before the check box, yet on page two the check box is shown first. Tab
// from the check box must still reach the edit, so tab order follows show order rather than
// creation order.
TEST_F(DialogTest, TabFollowsTheOrderInWhichAPageShowsItsControls) {
    auto* t1 = Make(u"TextBox", u"t1");
    auto* c1 = Make(u"CheckBox", u"c1");
    auto* c2 = Make(u"CheckBox", u"c2");
    auto* t2 = Make(u"TextBox", u"t2");
    Manager().ShowControls({t1, c1});  // the text box's window is made first
    QWidget* edit = t1->Window();
    QWidget* box = c1->Window();
    Manager().HideAllControls();
    Manager().ShowControls({c2, t2});
    ASSERT_EQ(c2->Window(), box);
    ASSERT_EQ(t2->Window(), edit);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), edit);
}

TEST_F(DialogTest, NotificationsFollowTheIdToTheControlThatHoldsTheWindow) {
    auto* a = Make(u"Button", u"a");
    auto* b = Make(u"Button", u"b");
    Manager().ShowControl(a);
    QWidget* w = a->Window();
    Manager().HideAllControls();
    Manager().ShowControl(b);
    ASSERT_EQ(b->Window(), w);
    // The pooled window now belongs to b, so its click is recorded as b's. An id that no control
    // holds, here 4242, routes to nothing and returns 0.
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    EXPECT_EQ(rec_.Take(), std::vector<std::string>{"b:Click"});
    EXPECT_EQ(Manager().RouteCommand(4242, BN_CLICKED, 0), 0);
}

TEST_F(DialogTest, AControlDestroyedWhileShownGivesItsWindowBack) {
    auto* a = Make(u"TextBox", u"a");
    Manager().ShowControl(a);
    // A QPointer becomes null if the window is deleted. The checks below therefore show that the
    // window was pooled and not destroyed.
    QPointer<QWidget> w = a->Window();
    const int id = a->ControlId();
    // Destroying the shown control clears it from the shown list and from the id map. Its window
    // goes back to the pool, hidden.
    controls_.clear();
    EXPECT_TRUE(Manager().ShownControls().empty());
    EXPECT_EQ(Manager().ControlOfId(id), nullptr);
    EXPECT_EQ(Manager().Pool().Size(), 1u);
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->isHidden());
    auto* b = Make(u"TextBox", u"b");
    Manager().ShowControl(b);
    EXPECT_EQ(b->Window(), w.data());
}

// After DetachOwner, making a window fails. The control keeps no window and id 0, but id 10000 was
// still used up, so the next id is 10001.
TEST_F(DialogTest, AWindowThatCannotBeCreatedLeavesTheControlWithoutOne) {
    auto* txt = Make(u"TextBox", u"t");
    Manager().DetachOwner();
    Manager().ShowControl(txt);
    EXPECT_EQ(txt->Window(), nullptr);
    EXPECT_EQ(txt->ControlId(), 0);
    EXPECT_EQ(Manager().WindowsCreated(), 0);
    EXPECT_EQ(Manager().NextControlId(), 10001);
    txt->SetText(u"stored");
    EXPECT_EQ(txt->GetText(), u"stored");
    // The failed attempt still leaves one entry in the pool, and that entry has no live window.
    Manager().HideAllControls();
    EXPECT_EQ(Manager().Pool().Size(), 1u);
    EXPECT_FALSE(Manager().Pool().At(0)->Exists());
}

// Text and visibility set before any window exists are applied when the window is made, so it
// shows "kept" and starts hidden.
TEST_F(DialogTest, ControlsKeepTheirPropertiesWithoutAWindow) {
    auto* txt = Make(u"TextBox", u"t");
    txt->SetText(u"kept");
    txt->SetVisible(false);
    EXPECT_EQ(txt->GetText(), u"kept");
    Manager().ShowControl(txt);
    ASSERT_NE(txt->Window(), nullptr);
    EXPECT_TRUE(txt->Window()->isHidden());
    EXPECT_EQ(static_cast<CEditEx*>(txt->Window())->text(), "kept");
}

// The tree has two root pages, General and Advanced; Advanced holds one child, Proxy.
class TreeTest : public testing::Test {
protected:
    TreeTest() {
        for (const char16_t* name : {u"General", u"Advanced"}) {
            auto page = std::make_unique<DialogPage>();
            page->name = name;
            pages_.push_back(std::move(page));
        }
        auto sub = std::make_unique<DialogPage>();
        sub->name = u"Proxy";
        pages_[1]->pages.push_back(std::move(sub));
        tree_.resize(200, 300);
        tree_.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&tree_));
    }
    // Runs pending events so that posted page-change messages reach notify_, then returns their
    // count and resets it to 0.
    int Posted() {
        QCoreApplication::processEvents();
        return std::exchange(notify_.count, 0);
    }
    // Counts WM_SCRIPT_PAGE_CHANGED messages and consumes them. Any other event goes to QObject.
    struct Notify : QObject {
        int count = 0;
        bool event(QEvent* e) override {
            if (auto* m = msg::AsWindowMessage(e); m && m->message() == WM_SCRIPT_PAGE_CHANGED) {
                ++count;
                return true;
            }
            return QObject::event(e);
        }
    } notify_;
    QApplication& app_ = DialogApp();
    std::vector<std::unique_ptr<DialogPage>> pages_;
    // Declared after app_, so the tree widget is built once the application exists.
    CTreeWnd tree_;
};

// Adding pages selects the first root. A selection change is posted only once a notify window is
// set, and only when another item is chosen.
TEST_F(TreeTest, PagesEnterTheTreeAndOnlyAnotherSelectionIsTold) {
    for (auto& page : pages_) {
        tree_.AddPage(page.get());
    }
    QTreeWidget* tree = tree_.Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* general = tree->topLevelItem(0);
    QTreeWidgetItem* advanced = tree->topLevelItem(1);
    ASSERT_EQ(advanced->childCount(), 1);
    EXPECT_EQ(advanced->child(0)->text(0), "Proxy");
    EXPECT_EQ(tree_.FirstRootItem(), general);
    EXPECT_EQ(tree_.SelectedItem(), general);
    EXPECT_EQ(tree->currentItem(), general);
    EXPECT_EQ(tree_.PageOfItem(advanced->child(0)), pages_[1]->pages[0].get());
    EXPECT_EQ(tree_.PageOfItem(nullptr), nullptr);
    // The tree sits inside a 200 by 300 widget with a 10-pixel margin on each side: 200 − 2 × 10 =
    // 180 and 300 − 2 × 10 = 280.
    EXPECT_EQ(tree->geometry(), QRect(10, 10, 180, 280));

    // No notify window yet: a selection is only remembered.
    tree->setCurrentItem(advanced);
    EXPECT_EQ(Posted(), 0);
    EXPECT_EQ(tree_.SelectedItem(), advanced);

    tree_.SetNotifyWindow(&notify_);
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Up);
    EXPECT_EQ(tree_.SelectedItem(), general);
    EXPECT_EQ(Posted(), 1);
    // Clicking the page that is shown does nothing.
    const QRect shown = tree->visualItemRect(general);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, shown.center());
    EXPECT_EQ(Posted(), 0);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualItemRect(advanced).center());
    EXPECT_EQ(Posted(), 1);
    EXPECT_EQ(tree_.SelectedItem(), advanced);
}

}  // namespace
}  // namespace vidlark::test
