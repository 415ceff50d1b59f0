/*
 * Implements the script dialog controls. Each control keeps its state in its own fields, builds a
 * Qt widget in MakeWidget and writes that state to the widget through ApplyStyle, ApplyContent and
 * ApplyVisibility. CreateWnd and Apply write content with the widget's signals blocked, so the
 * control's own values do not come back as notifications. User actions reach the parent dialog
 * through NotifyParent as id and code, and the dialog routes them by id to OnControlNotify. That
 * method copies the widget's new state into the fields and dispatches a named script event.
 * Setters store the field and then call Apply, which does nothing until a window exists.
 */
#include "script/dialogs/Controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include "platform/codepage/text_convert.h"
#include "platform/qt_text.h"
#include "script/dialogs/ControlNotify.h"
#include "script/dialogs/DefinitionXml.h"
#include "script/dialogs/EditEx.h"
#include "script/dialogs/IpAddressCtrl.h"
#include "script/dialogs/WebBrowserModule.h"

namespace vidlark::script::dialogs {
namespace {

using ui::ToQString;
using K = win::ObjectKind;

std::u16string FromQString(const QString& s) {
    return s.toStdU16String();
}

// A radio button that does not check itself when clicked: the control decides.
class RadioWindow : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    // With nextCheckState empty, a click no longer toggles the check, but clicked is still
    // emitted. CWndRadioButton::OnControlNotify sets the check itself, with signals blocked.
    void nextCheckState() override {}
};

// The caption of the widgets that have one.
QString CaptionOf(QWidget* w) {
    // QAbstractButton is tested first, so push buttons, check boxes and radio buttons share one
    // branch; any other widget has an empty caption, and SetCaption leaves it unchanged.
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        return b->text();
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
        return g->title();
    }
    if (auto* l = qobject_cast<QLabel*>(w)) {
        return l->text();
    }
    return {};
}

void SetCaption(QWidget* w, const QString& text) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(text);
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        g->setTitle(text);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(text);
    }
}

}  // namespace

// ---- creating and applying ----

bool CWndWidgetControl::CreateWnd(QWidget* parent, int id) {
    // Without a script window object or a parent, no widget is made and the control stays
    // windowless.
    if (!WindowObj() || !parent) {
        return false;
    }
    QWidget* w = MakeWidget(parent);
    if (!w) {
        return false;  // no window: the control keeps its properties
    }
    if (!ShownAtCreation()) {
        w->hide();  // Apply shows it
    }
    if (!AttachWidget(w, id)) {
        return false;
    }
    {
        // Blocking signals here keeps calls such as setChecked or setCurrentIndex from emitting
        // signals that NotifyParent would turn into notifications about values the script itself
        // set.
        const QSignalBlocker block(w);
        ApplyStyle(w);
        ApplyContent(w);
    }
    if (ShownAtCreation()) {
        w->show();
    }
    return true;
}

// The order matters. Style and geometry come first, content is written with signals blocked, and
// visibility comes last, so a control that becomes visible is already placed and filled.
void CWndWidgetControl::Apply() {
    QWidget* w = Window();
    if (!w) {
        return;
    }
    ApplyStyle(w);
    ApplyMoveAndEnable(w);
    {
        const QSignalBlocker block(w);
        ApplyContent(w);
    }
    ApplyVisibility(w);
}

// ---- texts ----

void CWndTextControl::SetText(const std::u16string& text) {
    text_ = text;
    Apply();
}

void CWndTextControl::ApplyCaption(QWidget* w) {
    const QString text = ToQString(text_);
    // The widget is written only when the text differs, so an unchanged caption leaves it
    // untouched.
    if (CaptionOf(w) != text) {
        SetCaption(w, text);
    }
}

namespace {
// A button of the dialog whose clicks go to the dialog as BN_CLICKED.
template <typename Button>
Button* MakeButton(QWidget* parent) {
    auto* button = new Button(parent);
    button->setFocusPolicy(Qt::StrongFocus);
    // The button is the connection's context object, so the connection ends with the button.
    // NotifyParent sends BN_CLICKED synchronously because post defaults to false.
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [button] { NotifyParent(button, BN_CLICKED); });
    return button;
}
}  // namespace

// ---- Button ----

CWndButton::CWndButton() : CWndTextControl(u"Button", K::Button) {}

void CWndButton::SetDefaultButton(bool isDefault) {
    defaultButton_ = isDefault;
    Apply();
}

QWidget* CWndButton::MakeWidget(QWidget* parent) {
    auto* button = MakeButton<QPushButton>(parent);
    // With autoDefault off, a button becomes the dialog's default only through SetDefaultButton,
    // which ApplyStyle turns into setDefault.
    button->setAutoDefault(false);
    return button;
}

void CWndButton::ApplyStyle(QWidget* w) {
    static_cast<QPushButton*>(w)->setDefault(defaultButton_);
}

// Clears the widget's default state without touching defaultButton_, so the next ApplyStyle
// restores it.
void CWndButton::DropDefaultStyle(QWidget* w) {
    static_cast<QPushButton*>(w)->setDefault(false);
}

void CWndButton::ApplyContent(QWidget* w) {
    ApplyCaption(w);
}

int CWndButton::OnControlNotify(int id, int code, LPARAM) {
    // Returns 1 when the notification was this control's click and 0 otherwise, so the dialog can
    // tell whether anyone handled it.
    if (!IsMine(id) || code != BN_CLICKED) {
        return 0;
    }
    DispatchEvent(u"Click");
    return 1;
}

// ---- CheckBox ----

void CWndCheckControl::SetChecked(bool checked) {
    checked_ = checked;
    Apply();
}

void CWndCheckControl::ApplyContent(QWidget* w) {
    ApplyCaption(w);
    static_cast<QAbstractButton*>(w)->setChecked(checked_);
}

CWndCheckBox::CWndCheckBox() : CWndCheckControl(u"CheckBox", K::CheckBox) {}

QWidget* CWndCheckBox::MakeWidget(QWidget* parent) {
    return MakeButton<QCheckBox>(parent);
}

int CWndCheckBox::OnControlNotify(int id, int code, LPARAM) {
    if (!IsMine(id) || code != BN_CLICKED) {
        return 0;
    }
    // A check box toggles itself, so the new state is read back from the widget rather than
    // flipped in checked_.
    checked_ = static_cast<QCheckBox*>(Window())->isChecked();
    DispatchEvent(u"CheckedChanged");
    return 1;
}

// ---- RadioButton ----

CWndRadioButton::CWndRadioButton() : CWndCheckControl(u"RadioButton", K::RadioBox) {}

QWidget* CWndRadioButton::MakeWidget(QWidget* parent) {
    auto* radio = MakeButton<RadioWindow>(parent);
    // Buttons of one dialog never uncheck each other by themselves: groups are the controls'.
    radio->setAutoExclusive(false);
    return radio;
}

// RadioWindow does not toggle on a click, so the widget is checked here with its signals blocked.
// A click on a button that is already checked only asserts the check again and raises no event.
// Otherwise CheckedChanged goes out first, and then each other checked member is unchecked and
// raises its own CheckedChanged.
int CWndRadioButton::OnControlNotify(int id, int code, LPARAM) {
    if (!IsMine(id) || code != BN_CLICKED) {
        return 0;
    }
    {
        auto* radio = static_cast<QRadioButton*>(Window());
        const QSignalBlocker block(radio);
        radio->setChecked(true);
    }
    if (checked_) {
        return 1;
    }
    checked_ = true;
    DispatchEvent(u"CheckedChanged");
    UncheckOtherMembers(Name());
    return 1;
}

void CWndRadioButton::HandleEvent(WndEvent& e) {
    // Only events from other radio buttons count, and only when the source is now checked. Events
    // from other types, or from unchecked buttons, are ignored.
    if (!e.source || e.source->TypeName() != u"RadioButton" || !e.source->IsChecked()) {
        return;
    }
    if (checked_) {
        Uncheck();
    }
    UncheckOtherMembers(e.source->Name());
}

void CWndRadioButton::UncheckOtherMembers(const std::u16string& name) {
    // A handler may change the group while it runs; walk a copy.
    const std::vector<CWndControl*> members = members_;
    for (CWndControl* member : members) {
        auto* radio = dynamic_cast<CWndRadioButton*>(member);
        // The member named `name` keeps its check. Members that are already unchecked are skipped,
        // so they raise no further event.
        if (radio && radio->Name() != name && radio->checked_) {
            radio->Uncheck();
        }
    }
}

void CWndRadioButton::Uncheck() {
    // Apply runs before the event, so a handler of CheckedChanged already sees the widget
    // unchecked. The setChecked(false) inside ApplyContent is blocked and so does not notify.
    checked_ = false;
    Apply();
    DispatchEvent(u"CheckedChanged");
}

// ---- GroupBox, Label ----

CWndGroupBox::CWndGroupBox() : CWndTextControl(u"GroupBox", K::GroupBox) {}

QWidget* CWndGroupBox::MakeWidget(QWidget* parent) {
    auto* box = new QGroupBox(parent);
    // A group box lies over the controls it frames: it lets their clicks through.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    // NoFocus keeps Tab from stopping on the frame.
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

void CWndGroupBox::ApplyContent(QWidget* w) {
    ApplyCaption(w);
}

CWndLabel::CWndLabel() : CWndTextControl(u"Label", K::Label) {}

QWidget* CWndLabel::MakeWidget(QWidget* parent) {
    auto* label = new QLabel(parent);
    // Script texts are shown as they stand, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

void CWndLabel::ApplyContent(QWidget* w) {
    ApplyCaption(w);
}

// ---- TextBox ----

CWndTextBox::CWndTextBox() : CWndWidgetControl(u"TextBox", K::TextBox) {}

void CWndTextBox::SetText(const std::u16string& text) {
    text_ = text;
    Apply();
}

std::u16string CWndTextBox::GetText() {
    // The widget's text is read first, so edits made since the last notification are returned as
    // well.
    TakeWindowText();
    return text_;
}

void CWndTextBox::TakeWindowText() {
    // A static_cast of a null Window() stays null, so without a window text_ is kept as it was
    // last set or taken.
    if (auto* edit = static_cast<CEditEx*>(Window())) {
        text_ = FromQString(edit->text());
    }
}

QWidget* CWndTextBox::MakeWidget(QWidget* parent) {
    return new CEditEx(parent);
}

void CWndTextBox::ApplyContent(QWidget* w) {
    auto* edit = static_cast<CEditEx*>(w);
    edit->setReadOnly(ReadOnly());
    edit->setText(ToQString(text_));
}

int CWndTextBox::OnControlNotify(int id, int code, LPARAM) {
    // Only focus loss and a released Enter key copy the text back. Typing alone raises no event
    // and leaves text_ unchanged.
    if (!IsMine(id) || (code != EN_KILLFOCUS && code != EN_ENTER_RELEASED)) {
        return 0;
    }
    TakeWindowText();
    DispatchEvent(code == EN_KILLFOCUS ? u"LostFocus" : u"EnterKeyPress");
    return 1;
}

// ---- WebBrowser ----

CWndWebBrowser::CWndWebBrowser() : CWndWidgetControl(u"WebBrowser", K::WebBrowser) {}

void CWndWebBrowser::SetUrl(const std::u16string& url) {
    url_ = url;
    Apply();
}

QWidget* CWndWebBrowser::MakeWidget(QWidget* parent) {
    // Without its module the browser has no window.
    const WebBrowserApi* api = WebBrowserModule();
    if (!api) {
        return nullptr;
    }
    // The callback given to create becomes a CN_EVENT notification with DISPID_NAVIGATECOMPLETE2
    // in lParam, which OnControlNotify requires.
    QWidget* browser = api->create(
        parent, [](QWidget* b) { NotifyParent(b, CN_EVENT, DISPID_NAVIGATECOMPLETE2); });
    browser->setFocusPolicy(Qt::StrongFocus);
    return browser;
}

// Every Apply navigates again (home for an empty address).
void CWndWebBrowser::ApplyContent(QWidget* w) {
    // The window exists, so the module that made it is loaded.
    const WebBrowserApi* api = WebBrowserModule();
    if (url_.empty()) {
        api->goHome(w);
    } else {
        api->navigate(w, url_);
    }
}

void CWndWebBrowser::ApplyVisibility(QWidget* w) {
    if (Visible()) {
        CWndControl::ApplyVisibility(w);
        return;
    }
    // Hiding the view would throw its page's rendering away; it goes off the dialog instead.
    if (!w->isHidden()) {
        // The view is moved to a 10x10 rectangle at -100,-100, wholly outside the dialog.
        // ApplyMoveAndEnable runs before this in Apply, so a later Apply on a visible control puts
        // the view back at its rectangle.
        w->setGeometry(-100, -100, 10, 10);
    }
}

int CWndWebBrowser::OnControlNotify(int id, int code, LPARAM extra) {
    if (!IsMine(id) || code != CN_EVENT || extra != DISPID_NAVIGATECOMPLETE2) {
        return 0;
    }
    // The address is read from the view, so url_ also follows navigation that the page did on its
    // own.
    url_ = WebBrowserModule()->locationUrl(Window());
    DispatchEvent(u"NavigateCompleted");
    return 0;
}

// ---- ComboBox, ListBox ----

void CWndItemsControl::AddItem(const std::u16string& text) {
    items_.push_back(text);
    Apply();
}

void CWndItemsControl::ClearItems() {
    items_.clear();
    // Clearing resets the selection to -1, so no index can point past the empty list.
    selected_ = -1;
    Apply();
}

std::optional<std::u16string> CWndItemsControl::GetItem(int index) {
    if (index < 0 || index >= GetCount()) {
        return std::nullopt;
    }
    return items_[static_cast<std::size_t>(index)];
}

void CWndItemsControl::SetItem(int index, const std::u16string& text) {
    if (index < 0 || index >= GetCount()) {
        return;
    }
    items_[static_cast<std::size_t>(index)] = text;
    Apply();
}

void CWndItemsControl::SetSelectedIndex(int index) {
    // -1 is accepted and means no selection. With three items, -1 to 2 are stored and applied; 3
    // or -2 are ignored without an Apply.
    if (index < -1 || index >= GetCount()) {
        return;
    }
    selected_ = index;
    Apply();
}

int CWndItemsControl::OnSelectionChange(int current) {
    // SelectedChanged is raised only when the index actually differs. The notification is still
    // reported as handled (1) when the index is the same.
    if (current != selected_) {
        selected_ = current;
        DispatchEvent(u"SelectedChanged");
    }
    return 1;
}

CWndComboBox::CWndComboBox() : CWndItemsControl(u"ComboBox", K::ComboBox) {}

QRect CWndComboBox::TargetRect() const {
    QRect r = Rect();
    if (QWidget* w = Window()) {
        // A combo box keeps its natural height from the size hint, whatever height the definition
        // gave. Without a window the rectangle is returned as it is.
        r.setHeight(w->sizeHint().height());
    }
    return r;
}

QWidget* CWndComboBox::MakeWidget(QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(false);
    combo->setFocusPolicy(Qt::StrongFocus);
    // Only what the user chooses is a selection change.
    QObject::connect(combo, &QComboBox::activated, combo,
                     [combo] { NotifyParent(combo, CBN_SELCHANGE); });
    return combo;
}

void CWndComboBox::ApplyContent(QWidget* w) {
    auto* combo = static_cast<QComboBox*>(w);
    // Every Apply rebuilds the whole item list. setCurrentIndex(-1) then shows no selection.
    combo->clear();
    for (const auto& item : items_) {
        combo->addItem(ToQString(item));
    }
    combo->setCurrentIndex(selected_);
}

int CWndComboBox::OnControlNotify(int id, int code, LPARAM) {
    if (!IsMine(id) || code != CBN_SELCHANGE) {
        return 0;
    }
    return OnSelectionChange(static_cast<QComboBox*>(Window())->currentIndex());
}

CWndListBox::CWndListBox() : CWndItemsControl(u"ListBox", K::ListBox) {}

QWidget* CWndListBox::MakeWidget(QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(list, &QListWidget::itemSelectionChanged, list,
                     [list] { NotifyParent(list, LBN_SELCHANGE); });
    return list;
}

void CWndListBox::ApplyContent(QWidget* w) {
    auto* list = static_cast<QListWidget*>(w);
    // The selection model is silenced too while the rows are rebuilt and the current row is set.
    const QSignalBlocker blockSelection(list->selectionModel());
    list->clear();
    for (const auto& item : items_) {
        list->addItem(ToQString(item));
    }
    list->setCurrentRow(selected_);
    // When the index is -1, the selection is cleared explicitly as well as the current row.
    if (selected_ < 0) {
        list->clearSelection();
    }
}

int CWndListBox::OnControlNotify(int id, int code, LPARAM) {
    if (!IsMine(id) || code != LBN_SELCHANGE) {
        return 0;
    }
    // No selected row maps to -1, the same value ClearItems and SetSelectedIndex(-1) use.
    const auto rows = static_cast<QListWidget*>(Window())->selectionModel()->selectedRows();
    return OnSelectionChange(rows.isEmpty() ? -1 : rows.front().row());
}

// ---- IpAddress ----

CWndIpAddress::CWndIpAddress() : CWndWidgetControl(u"IpAddress", K::IpAddress) {}

void CWndIpAddress::SetIpAddress(const std::u16string& dotted) {
    // Text that ParseIpText rejects leaves the address and the widget unchanged.
    if (auto parts = ParseIpText(dotted)) {
        address_ = *parts;
        Apply();
    }
}

std::u16string CWndIpAddress::GetIpAddress() {
    std::u16string text;
    for (std::size_t i = 0; i < address_.size(); ++i) {
        if (i > 0) {
            text += u'.';
        }
        for (char c : std::to_string(address_[i])) {
            text += static_cast<char16_t>(c);
        }
    }
    return text;
}

QWidget* CWndIpAddress::MakeWidget(QWidget* parent) {
    return new CIPAddressCtrl(parent);
}

void CWndIpAddress::ApplyContent(QWidget* w) {
    static_cast<CIPAddressCtrl*>(w)->SetAddress(address_);
}

int CWndIpAddress::OnControlNotify(int id, int code, LPARAM) {
    if (!IsMine(id) || code != EN_CHANGE) {
        return 0;
    }
    const auto current = static_cast<CIPAddressCtrl*>(Window())->GetAddress();
    // An EN_CHANGE that leaves the address as stored raises no TextChanged.
    if (current == address_) {
        return 0;
    }
    address_ = current;
    DispatchEvent(u"TextChanged");
    return 1;
}

// ---- SpinButton, TrackBar ----

CWndRangeControl::CWndRangeControl(std::u16string typeName, win::ObjectKind kind, int value)
    : CWndWidgetControl(std::move(typeName), kind), value_(value) {}

void CWndRangeControl::SetMinimum(int value) {
    minimum_ = value;
    Apply();
}

void CWndRangeControl::SetMaximum(int value) {
    maximum_ = value;
    Apply();
}

// No clamping happens here: value_ keeps what the script set, while QSpinBox and QSlider keep
// their own values within their ranges.
void CWndRangeControl::SetValue(int value) {
    value_ = value;
    Apply();
}

CWndSpinButton::CWndSpinButton() : CWndRangeControl(u"SpinButton", K::SpinButton, 0) {}

QWidget* CWndSpinButton::MakeWidget(QWidget* parent) {
    auto* spin = new QSpinBox(parent);
    // With keyboard tracking off, typed digits emit valueChanged only when editing finishes; arrow
    // steps still emit it each time.
    spin->setKeyboardTracking(false);
    spin->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(spin, &QSpinBox::valueChanged, spin,
                     [spin] { NotifyParent(spin, UDN_DELTAPOS); });
    return spin;
}

void CWndSpinButton::ApplyContent(QWidget* w) {
    // The up-down window takes 16-bit values.
    auto low16 = [](int v) { return static_cast<int>(static_cast<short>(v & 0xFFFF)); };
    auto* spin = static_cast<QSpinBox*>(w);
    spin->setRange(low16(minimum_), low16(maximum_));
    spin->setValue(low16(value_));
}

// The code is not checked: every notification carrying this id reads the value back and raises
// Click, even when the value is unchanged.
int CWndSpinButton::OnControlNotify(int id, int, LPARAM) {
    if (!IsMine(id)) {
        return 0;
    }
    value_ = static_cast<QSpinBox*>(Window())->value();
    DispatchEvent(u"Click");
    return 1;
}

CWndTrackBar::CWndTrackBar() : CWndRangeControl(u"TrackBar", K::TrackBar, 50) {}

void CWndTrackBar::SetTickFrequency(int frequency) {
    tickFrequency_ = frequency;
    Apply();
}

QWidget* CWndTrackBar::MakeWidget(QWidget* parent) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(slider, &QSlider::valueChanged, slider,
                     [slider] { NotifyParent(slider, NM_TRACKBAR_POS); });
    return slider;
}

void CWndTrackBar::ApplyContent(QWidget* w) {
    auto* slider = static_cast<QSlider*>(w);
    slider->setRange(minimum_, maximum_);
    // A frequency of 0 or less draws no ticks; the interval is then 0.
    slider->setTickInterval(tickFrequency_ > 0 ? tickFrequency_ : 0);
    slider->setTickPosition(tickFrequency_ > 0 ? QSlider::TicksBelow : QSlider::NoTicks);
    slider->setValue(value_);
}

int CWndTrackBar::OnControlNotify(int id, int, LPARAM) {
    if (!IsMine(id)) {
        return 0;
    }
    const int position = static_cast<QSlider*>(Window())->value();
    // Unlike SpinButton, PosChanged is raised only when the slider's position differs from value_.
    if (position != value_) {
        value_ = position;
        DispatchEvent(u"PosChanged");
    }
    return 1;
}

}  // namespace vidlark::script::dialogs
