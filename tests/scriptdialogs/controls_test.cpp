// Each control type with its widget: values through the script methods, the user's actions
// raising the events of the type, setters raising none.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include <lua.hpp>

#include "dialog_fixture.h"
#include "script/dialogs/Controls.h"
#include "script/dialogs/DefinitionXml.h"
#include "script/dialogs/EditEx.h"
#include "script/dialogs/IpAddressCtrl.h"
#include "script/win/win_module.h"

namespace vidlark::test {
namespace {

using namespace script::dialogs;
using Events = std::vector<std::string>;

// A left click with no modifier keys at the middle of the widget's own rectangle, so it lands on
// the widget itself.
void Click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Setting the default before Show checks that it is carried to the widget. Hiding the control
// drops the default look, and showing it again restores it.
TEST_F(DialogTest, ButtonRaisesClickAndKeepsItsDefaultLookOnlyWhileShown) {
    auto* ctl = MakeAs<CWndButton>(u"Button", u"btnGo", QRect(20, 30, 90, 26));
    ctl->SetText(u"Go");
    ctl->SetDefaultButton(true);
    auto* button = Show<QPushButton>(ctl);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Go");
    EXPECT_EQ(button->geometry(), QRect(20, 30, 90, 26));
    EXPECT_TRUE(button->isDefault());
    EXPECT_EQ(button->font().family(), "Tahoma");
    EXPECT_EQ(button->font().pointSize(), 9);
    // The first control made in this dialog gets the manager's first id.
    EXPECT_EQ(ctl->ControlId(), ControlManager::kFirstControlId);

    Click(button);
    // Take returns the recorded "name:Event" entries and leaves the recorder empty, which the
    // later emptiness checks rely on.
    EXPECT_EQ(rec_.Take(), Events{"btnGo:Click"});

    ctl->SetText(u"Stop");
    EXPECT_EQ(button->text(), "Stop");
    EXPECT_EQ(ctl->GetText(), u"Stop");
    ctl->SetVisible(false);
    EXPECT_TRUE(button->isHidden());
    EXPECT_FALSE(button->isDefault());
    ctl->SetVisible(true);
    EXPECT_FALSE(button->isHidden());
    EXPECT_TRUE(button->isDefault());

    ctl->SetEnabled(false);
    EXPECT_FALSE(button->isEnabled());
    // A click on a disabled button does not become an event.
    Click(button);
    EXPECT_TRUE(rec_.events.empty());
}

// Each user click toggles the box and raises CheckedChanged; SetChecked changes the widget without
// an event.
TEST_F(DialogTest, CheckBoxRaisesCheckedChangedOnEveryClick) {
    auto* ctl = MakeAs<CWndCheckBox>(u"CheckBox", u"chk");
    ctl->SetText(u"Remember");
    auto* box = Show<QCheckBox>(ctl);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Remember");
    EXPECT_FALSE(box->isChecked());

    Click(box);
    EXPECT_EQ(rec_.Take(), Events{"chk:CheckedChanged"});
    EXPECT_TRUE(ctl->IsChecked());
    // A checked box clicked: the event again, and the state now off.
    Click(box);
    EXPECT_EQ(rec_.Take(), Events{"chk:CheckedChanged"});
    EXPECT_FALSE(ctl->IsChecked());
    EXPECT_FALSE(box->isChecked());

    ctl->SetChecked(true);
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(rec_.events.empty());
}

// Builds three radio buttons through the factory. A manages the group, with B and C as members,
// and each button records events and is shown.
class RadioGroupTest : public DialogTest {
protected:
    RadioGroupTest() {
        // Loader order: the group first, the script window's handler afterwards.
        for (auto* name : {u"A", u"B", u"C"}) {
            auto control = factory_.MakeControl(u"RadioButton");
            control->SetName(name);
            control->SetText(std::u16string(u"Choice ") + name);
            // Each button sits 30 pixels below the one before, since the y position grows with the
            // count of controls already held.
            control->SetLocation(10, 10 + 30 * static_cast<int>(controls_.size()));
            control->SetSize(100, 24);
            controls_.push_back(std::move(control));
        }
        a_ = dynamic_cast<CWndRadioButton*>(controls_[0].get());
        b_ = dynamic_cast<CWndRadioButton*>(controls_[1].get());
        c_ = dynamic_cast<CWndRadioButton*>(controls_[2].get());
        // Only A is given members; B and C are not linked to each other directly.
        a_->AddGroupMember(b_);
        a_->AddGroupMember(c_);
        for (auto* r : {a_, b_, c_}) {
            r->AddEventHandler(&rec_);
            Manager().ShowControl(r);
        }
    }
    // qobject_cast yields nullptr if the window is not a QRadioButton.
    QRadioButton* W(CWndRadioButton* r) { return qobject_cast<QRadioButton*>(r->Window()); }
    CWndRadioButton *a_, *b_, *c_;
};

// SetChecked enforces no exclusivity, so A and B can be checked together. The widgets are not
// auto-exclusive, so Qt unchecks nothing on its own.
TEST_F(RadioGroupTest, MemberClickUnchecksManagerAndOthersBeforeItsOwnHandler) {
    a_->SetChecked(true);
    b_->SetChecked(true);
    EXPECT_TRUE(rec_.events.empty());
    EXPECT_TRUE(W(a_)->isChecked() && W(b_)->isChecked());
    EXPECT_FALSE(W(a_)->autoExclusive());

    Click(W(c_));
    // Clicking member C unchecks A and B first, each raising its event, and C's own event comes
    // last.
    EXPECT_EQ(rec_.Take(), (Events{"A:CheckedChanged", "B:CheckedChanged", "C:CheckedChanged"}));
    EXPECT_FALSE(a_->IsChecked());
    EXPECT_FALSE(b_->IsChecked());
    EXPECT_TRUE(c_->IsChecked());
    EXPECT_FALSE(W(a_)->isChecked());
    EXPECT_FALSE(W(b_)->isChecked());
    EXPECT_TRUE(W(c_)->isChecked());

    // A checked button clicked stays checked and raises nothing.
    Click(W(c_));
    EXPECT_TRUE(rec_.events.empty());
    EXPECT_TRUE(W(c_)->isChecked());
    EXPECT_TRUE(c_->IsChecked());

    // The manager clicked: it checks itself, then unchecks its members.
    Click(W(a_));
    // B was already unchecked and raises nothing; only A, now checked, and C, now unchecked,
    // report.
    EXPECT_EQ(rec_.Take(), (Events{"A:CheckedChanged", "C:CheckedChanged"}));
    EXPECT_TRUE(W(a_)->isChecked());
    EXPECT_FALSE(W(c_)->isChecked());

    // SetChecked unchecks nobody.
    b_->SetChecked(true);
    EXPECT_TRUE(a_->IsChecked());
    EXPECT_TRUE(W(a_)->isChecked());
    EXPECT_TRUE(rec_.events.empty());
}

// Without AddGroupMember each button stands alone, so two clicks leave both checked.
TEST_F(DialogTest, RadioButtonsWithoutManagerDoNotUncheckEachOther) {
    auto* d = Make(u"RadioButton", u"D", QRect(10, 10, 100, 24));
    auto* e = Make(u"RadioButton", u"E", QRect(10, 40, 100, 24));
    d->SetText(u"Choice D");
    e->SetText(u"Choice E");
    auto* wd = Show<QRadioButton>(d);
    auto* we = Show<QRadioButton>(e);
    Click(wd);
    Click(we);
    EXPECT_EQ(rec_.Take(), (Events{"D:CheckedChanged", "E:CheckedChanged"}));
    EXPECT_TRUE(wd->isChecked() && we->isChecked());
    EXPECT_TRUE(d->IsChecked() && e->IsChecked());
}

// A label shows markup as literal text, and neither a group box nor a label raises events when
// clicked.
TEST_F(DialogTest, GroupBoxAndLabelShowTheirTextsAsPlainText) {
    auto* group = Make(u"GroupBox", u"grp", QRect(5, 5, 200, 150));
    auto* label = Make(u"Label", u"lbl", QRect(20, 30, 150, 20));
    group->SetText(u"Options");
    label->SetText(u"<b>5 < 6</b>");
    auto* box = Show<QGroupBox>(group);
    auto* text = Show<QLabel>(label);
    ASSERT_TRUE(box && text);
    EXPECT_EQ(box->title(), "Options");
    EXPECT_EQ(text->text(), "<b>5 < 6</b>");
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    // Clicks reach what the group box frames.
    EXPECT_TRUE(box->testAttribute(Qt::WA_TransparentForMouseEvents));
    Click(box);
    Click(text);
    EXPECT_TRUE(rec_.events.empty());
    // A click command routed straight to the label's id returns 0 from the manager.
    EXPECT_EQ(Manager().RouteCommand(label->ControlId(), BN_CLICKED, 0), 0);
}

// Only a change to another item raises SelectedChanged; every setter below stays silent.
TEST_F(DialogTest, ComboBoxRaisesSelectedChangedOnlyForAnotherItem) {
    auto* ctl = MakeAs<CWndComboBox>(u"ComboBox", u"cmb", QRect(10, 10, 150, 120));
    ctl->SetItems({u"a", u"b", u"c"});
    auto* combo = Show<QComboBox>(ctl);
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentIndex(), -1);
    // The height set is the open list's; the closed box keeps its own.
    EXPECT_EQ(combo->geometry().topLeft(), QPoint(10, 10));
    EXPECT_EQ(combo->width(), 150);
    EXPECT_LT(combo->height(), 120);

    combo->setFocus();
    // Down on the focused closed box moves from no selection (-1) to item 0, which counts as a
    // change.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(rec_.Take(), Events{"cmb:SelectedChanged"});
    EXPECT_EQ(ctl->GetSelectedIndex(), 0);

    // The user picks the item that is already selected, from the open list.
    combo->showPopup();
    QTest::keyClick(combo->view(), Qt::Key_Return);
    EXPECT_FALSE(combo->view()->isVisible());
    EXPECT_TRUE(rec_.events.empty());
    // ... and another one.
    combo->showPopup();
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Return);
    EXPECT_EQ(rec_.Take(), Events{"cmb:SelectedChanged"});
    EXPECT_EQ(ctl->GetSelectedIndex(), 1);

    ctl->SetSelectedIndex(3);  // not below the count: ignored
    EXPECT_EQ(ctl->GetSelectedIndex(), 1);
    ctl->SetSelectedIndex(2);
    EXPECT_EQ(combo->currentIndex(), 2);
    // -1 clears the selection in both the control and the widget, while -2 is ignored and leaves
    // -1 in place.
    ctl->SetSelectedIndex(-1);
    EXPECT_EQ(ctl->GetSelectedIndex(), -1);
    EXPECT_EQ(combo->currentIndex(), -1);
    ctl->SetSelectedIndex(-2);
    EXPECT_EQ(ctl->GetSelectedIndex(), -1);
    EXPECT_TRUE(rec_.events.empty());

    // Out-of-range reads give nullopt, and SetItem at index 5 of three items changes nothing.
    EXPECT_EQ(ctl->GetItem(0), u"a");
    EXPECT_EQ(ctl->GetItem(3), std::nullopt);
    EXPECT_EQ(ctl->GetItem(-1), std::nullopt);
    ctl->SetItem(1, u"B");
    ctl->SetItem(5, u"x");
    EXPECT_EQ(combo->itemText(1), "B");
    EXPECT_EQ(ctl->GetCount(), 3);
    ctl->SetSelectedIndex(1);
    // Clearing the items also resets the selection to -1, with no event.
    ctl->ClearItems();
    EXPECT_EQ(combo->count(), 0);
    EXPECT_EQ(ctl->GetSelectedIndex(), -1);
    EXPECT_TRUE(rec_.events.empty());
}

// Clicking the selected row again raises nothing. SetSelectedIndex follows the combo box rules: 3
// of 3 is ignored, -1 clears the widget's selection, and 2 selects exactly that row.
TEST_F(DialogTest, ListBoxRaisesSelectedChangedOnlyForAnotherRow) {
    auto* ctl = MakeAs<CWndListBox>(u"ListBox", u"lst", QRect(10, 10, 150, 120));
    ctl->SetItems({u"one", u"two", u"three"});
    auto* list = Show<QListWidget>(ctl);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3);
    // Rows are clicked at the middle of their item rectangle, measured in the viewport that
    // receives the mouse.
    auto clickRow = [list](int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    };
    clickRow(1);
    EXPECT_EQ(rec_.Take(), Events{"lst:SelectedChanged"});
    EXPECT_EQ(ctl->GetSelectedIndex(), 1);
    clickRow(1);
    EXPECT_TRUE(rec_.events.empty());

    ctl->SetSelectedIndex(3);
    EXPECT_EQ(ctl->GetSelectedIndex(), 1);
    ctl->SetSelectedIndex(-1);
    EXPECT_EQ(ctl->GetSelectedIndex(), -1);
    EXPECT_TRUE(list->selectedItems().isEmpty());
    ctl->SetSelectedIndex(2);
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->row(list->selectedItems().front()), 2);
    EXPECT_TRUE(rec_.events.empty());

    clickRow(0);
    EXPECT_EQ(rec_.Take(), Events{"lst:SelectedChanged"});
    EXPECT_EQ(ctl->GetSelectedIndex(), 0);
}

// A part of 300 is stored as 44 (300 − 256). In "1..2" the empty part is dropped and the missing
// parts become 0, and an empty text leaves the address as it was.
TEST_F(DialogTest, IpAddressParsesAndReportsUserChanges) {
    auto* ctl = MakeAs<CWndIpAddress>(u"IpAddress", u"ip", QRect(10, 10, 200, 24));
    EXPECT_EQ(ctl->GetIpAddress(), u"0.0.0.0");
    ctl->SetIpAddress(u"10.0.0.300");
    EXPECT_EQ(ctl->GetIpAddress(), u"10.0.0.44");
    ctl->SetIpAddress(u"1..2");
    EXPECT_EQ(ctl->GetIpAddress(), u"1.2.0.0");
    ctl->SetIpAddress(u"");
    EXPECT_EQ(ctl->GetIpAddress(), u"1.2.0.0");

    // Shown after the setters, so the parts already hold the stored address.
    auto* ip = Show<CIPAddressCtrl>(ctl);
    ASSERT_NE(ip, nullptr);
    EXPECT_EQ(ip->Field(0)->text(), "1");
    EXPECT_EQ(ip->Field(1)->text(), "2");
    EXPECT_EQ(ip->Field(3)->text(), "0");

    // Typing 192 over the first part: "1" changes nothing, "19" and "192" do.
    ip->Field(0)->setFocus();
    ip->Field(0)->selectAll();
    QTest::keyClicks(ip->Field(0), "192");
    EXPECT_EQ(rec_.Take(), (Events{"ip:TextChanged", "ip:TextChanged"}));
    EXPECT_EQ(ctl->GetIpAddress(), u"192.2.0.0");
    // A part above 255 cannot be typed.
    ip->Field(3)->setFocus();
    ip->Field(3)->selectAll();
    QTest::keyClicks(ip->Field(3), "300");
    // "3" and "30" each change the part; the final "0" would make 300, so it is refused and 30
    // remains.
    EXPECT_EQ(rec_.Take(), (Events{"ip:TextChanged", "ip:TextChanged"}));
    EXPECT_EQ(ctl->GetIpAddress(), u"192.2.0.30");

    // "." moves on to the next part.
    ip->Field(0)->setFocus();
    ip->Field(0)->selectAll();
    QTest::keyClicks(ip->Field(0), "10.");
    ASSERT_EQ(QApplication::focusWidget(), ip->Field(1));
    QTest::keyClicks(ip->Field(1), "20");
    EXPECT_EQ(ctl->GetIpAddress(), u"10.20.0.30");
    // Discards the events of the typing above so the setter check starts empty.
    rec_.Take();

    // SetIpAddress updates the shown parts without raising TextChanged.
    ctl->SetIpAddress(u"8.8.4.4");
    EXPECT_EQ(ip->Field(2)->text(), "4");
    EXPECT_TRUE(rec_.events.empty());
}

// Up on the focused spin box moves 5 to 6 and raises Click, while the setters raise nothing.
TEST_F(DialogTest, SpinButtonArrowRaisesClickWithTheNewValue) {
    auto* ctl = Make(u"SpinButton", u"spin", QRect(10, 10, 60, 24));
    ctl->SetMinimum(0);
    ctl->SetMaximum(10);
    ctl->SetValue(5);
    auto* spin = Show<QSpinBox>(ctl);
    ASSERT_NE(spin, nullptr);
    EXPECT_FALSE(spin->isHidden());
    EXPECT_EQ(spin->value(), 5);
    EXPECT_EQ(spin->maximum(), 10);

    spin->setFocus();
    QTest::keyClick(spin, Qt::Key_Up);
    EXPECT_EQ(rec_.Take(), Events{"spin:Click"});
    EXPECT_EQ(ctl->GetValue(), 6);

    // The window takes the low 16 bits; the stored values stay as set.
    ctl->SetMaximum(65536 + 20);
    ctl->SetValue(65536 + 3);
    // 65556 and 65539 reach the widget as 20 and 3, their values less 65536.
    EXPECT_EQ(spin->maximum(), 20);
    EXPECT_EQ(spin->value(), 3);
    EXPECT_EQ(ctl->GetMaximum(), 65556);
    EXPECT_EQ(ctl->GetValue(), 65539);
    EXPECT_TRUE(rec_.events.empty());
}

// Defaults are 0 to 100 at 50, with ticks every 10. A frequency of 0 removes the ticks, and a
// positive one sets their interval.
TEST_F(DialogTest, TrackBarRaisesPosChangedAndShowsTicksOnlyWithAFrequency) {
    auto* ctl = MakeAs<CWndTrackBar>(u"TrackBar", u"trk", QRect(10, 10, 200, 30));
    EXPECT_EQ(ctl->GetMinimum(), 0);
    EXPECT_EQ(ctl->GetMaximum(), 100);
    EXPECT_EQ(ctl->GetValue(), 50);
    auto* slider = Show<QSlider>(ctl);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->value(), 50);
    EXPECT_EQ(slider->tickInterval(), 10);
    EXPECT_NE(slider->tickPosition(), QSlider::NoTicks);
    ctl->SetTickFrequency(0);
    EXPECT_EQ(slider->tickPosition(), QSlider::NoTicks);
    ctl->SetTickFrequency(25);
    EXPECT_EQ(slider->tickInterval(), 25);
    EXPECT_NE(slider->tickPosition(), QSlider::NoTicks);

    slider->setFocus();
    // Right moves the value by one and raises PosChanged; SetValue afterwards raises nothing.
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(rec_.Take(), Events{"trk:PosChanged"});
    EXPECT_EQ(ctl->GetValue(), 51);

    ctl->SetValue(20);
    EXPECT_EQ(slider->value(), 20);
    EXPECT_TRUE(rec_.events.empty());
}

// Typed text is readable at once, without Enter or a loss of focus.
TEST_F(DialogTest, TextBoxTakesTypedTextOnEnterAndFocusLossAndSetTextReplacesIt) {
    auto* ctl = Make(u"TextBox", u"txt", QRect(10, 10, 200, 24));
    auto* other = Make(u"CheckBox", u"other", QRect(10, 50, 100, 24));
    ctl->SetText(u"hello");
    auto* edit = Show<CEditEx>(ctl);
    Show<QCheckBox>(other);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "hello");
    EXPECT_FALSE(edit->isReadOnly());

    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "typed");
    EXPECT_EQ(ctl->GetText(), u"typed");
    ctl->SetText(u"new");
    EXPECT_EQ(edit->text(), "new");
    EXPECT_EQ(ctl->GetText(), u"new");

    // Enter: the dialog's OK goes up at once, the text box's event when the key is released.
    QTest::keyClick(edit, Qt::Key_Return);
    // WaitForEvents gives the text box's delayed event time to arrive, while command 1 has already
    // reached the host.
    EXPECT_TRUE(WaitForEvents(1));
    EXPECT_EQ(rec_.Take(), Events{"txt:EnterKeyPress"});
    EXPECT_EQ(host_.commands, std::vector<int>{1});

    QTest::keyClicks(edit, "!");
    // Moving focus to the other control raises LostFocus, and the typed "!" is kept.
    other->Window()->setFocus();
    EXPECT_EQ(rec_.Take(), Events{"txt:LostFocus"});
    EXPECT_EQ(ctl->GetText(), u"new!");

    ctl->SetReadOnly(true);
    EXPECT_TRUE(edit->isReadOnly());
}

// With a non-button focused, Enter and Escape send commands 1 and 2 to the host. The dialog stays
// visible, and no control event is raised.
TEST_F(DialogTest, EnterAndEscapeSendOkAndCancelUpAndTheDialogStaysOpen) {
    auto* chk = Make(u"CheckBox", u"chk", QRect(10, 10, 100, 24));
    auto* btn = Make(u"Button", u"btn", QRect(10, 50, 100, 24));
    Show<QCheckBox>(chk)->setFocus();
    QTest::keyClick(chk->Window(), Qt::Key_Return);
    QTest::keyClick(chk->Window(), Qt::Key_Escape);
    EXPECT_EQ(host_.commands, (std::vector<int>{1, 2}));
    EXPECT_TRUE(dlg_->isVisible());
    EXPECT_TRUE(rec_.events.empty());
    // A focused push button takes Enter as its click.
    Show<QPushButton>(btn)->setFocus();
    QTest::keyClick(btn->Window(), Qt::Key_Return);
    EXPECT_EQ(rec_.Take(), Events{"btn:Click"});
    // The button's Enter raises its Click instead, and no further command reaches the host.
    EXPECT_EQ(host_.commands.size(), 2u);
}

// The methods as a script calls them, on shown controls.
TEST_F(DialogTest, ScriptMethodsReachTheWindowsWithoutEvents) {
    auto* chk = Make(u"CheckBox", u"chk");
    auto* cmb = Make(u"ComboBox", u"cmb", QRect(10, 40, 100, 24));
    auto* ip = Make(u"IpAddress", u"ip", QRect(10, 70, 200, 24));
    auto* txt = Make(u"TextBox", u"txt", QRect(10, 100, 200, 24));
    auto* box = Show<QCheckBox>(chk);
    auto* combo = Show<QComboBox>(cmb);
    Show<CIPAddressCtrl>(ip);
    auto* edit = Show<CEditEx>(txt);

    // A separate Lua state, with the win module opened through luaopen_win before any object is
    // pushed, reaches the same shown controls.
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushcfunction(L, luaopen_win);
    lua_call(L, 0, 0);
    // Each control is pushed with its own Kind, so the script calls the methods of its type.
    const std::pair<const char*, CWndControl*> objects[] = {
        {"chk", chk}, {"cmb", cmb}, {"ip", ip}, {"txt", txt}};
    for (const auto& [name, control] : objects) {
        script::win::PushWinObject(L, control->Kind(), control);
        lua_setglobal(L, name);
    }
    const char* code = R"(
        chk:SetChecked(true)
        cmb:AddItem('a'); cmb:AddItem('b')
        cmb:SetSelectedIndex(1)
        ip:SetIpAddress('10.0.0.300')
        txt:SetText('from script')
        out = table.concat({tostring(chk:IsChecked()), cmb:GetItem(0), tostring(cmb:GetItem(2)),
                            cmb:GetCount(), cmb:GetSelectedIndex(), ip:GetIpAddress(),
                            txt:GetText()}, '|')
    )";
    ASSERT_EQ(luaL_dostring(L, code), 0) << lua_tostring(L, -1);
    lua_getglobal(L, "out");
    EXPECT_STREQ(lua_tostring(L, -1), "true|a|nil|2|1|10.0.0.44|from script");
    // A number passed to SetText is still an error in this state.
    EXPECT_NE(luaL_dostring(L, "txt:SetText(5)"), 0);
    // The state is closed before the widget checks; the widgets keep what the script set.
    lua_close(L);

    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(edit->text(), "from script");
    // None of the method calls raised an event.
    EXPECT_TRUE(rec_.events.empty());
}

// Leading whitespace and a sign are read, and reading stops at the first non-digit. Text without
// digits gives 0, and values beyond the int range stop at INT_MAX or INT_MIN.
TEST(ControlTexts, WideToIntReadsLikeTheCRuntime) {
    const std::pair<std::u16string, int> cases[] = {
        {u"42", 42},   {u"  -7x", -7},
        {u"+3", 3},    {u"abc", 0},
        {u"", 0},      {u"99999999999", 2147483647},
        {u"\t12", 12}, {u"-99999999999", -2147483647 - 1},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(Wtoi(text), value) << QString::fromStdU16String(text).toStdString();
    }
}

// Names are matched exactly, case included: "button" is unknown, "Window" is not a control type,
// and "RadioButton" maps to the RadioBox kind. A fresh control has no widget, and a freshly made
// window does not exist yet.
TEST(ControlTexts, FactoryKnowsTheTwelveTypesExactly) {
    ControlFactory factory;
    const std::pair<std::u16string, script::win::ObjectKind> types[] = {
        {u"Button", script::win::ObjectKind::Button},
        {u"CheckBox", script::win::ObjectKind::CheckBox},
        {u"ComboBox", script::win::ObjectKind::ComboBox},
        {u"GroupBox", script::win::ObjectKind::GroupBox},
        {u"IpAddress", script::win::ObjectKind::IpAddress},
        {u"Label", script::win::ObjectKind::Label},
        {u"ListBox", script::win::ObjectKind::ListBox},
        {u"RadioButton", script::win::ObjectKind::RadioBox},
        {u"SpinButton", script::win::ObjectKind::SpinButton},
        {u"TextBox", script::win::ObjectKind::TextBox},
        {u"TrackBar", script::win::ObjectKind::TrackBar},
        {u"WebBrowser", script::win::ObjectKind::WebBrowser},
    };
    for (const auto& [name, kind] : types) {
        auto control = factory.MakeControl(name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->TypeName(), name);
        EXPECT_EQ(control->Kind(), kind);
        EXPECT_EQ(control->Window(), nullptr);
        EXPECT_EQ(factory.MakeWindow(name)->Exists(), false);
    }
    EXPECT_EQ(factory.MakeControl(u"button"), nullptr);
    EXPECT_EQ(factory.MakeControl(u"Window"), nullptr);
    // MakeWindow also returns nullptr for the name "Control".
    EXPECT_EQ(factory.MakeWindow(u"Control"), nullptr);
}

}  // namespace
}  // namespace vidlark::test
