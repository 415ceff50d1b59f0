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

#include <climits>

#include "platform/codepage/text_convert.h"
#include "platform/qt_text.h"
#include "script/dialogs/ControlNotify.h"
#include "script/dialogs/EditEx.h"
#include "script/dialogs/IpAddressCtrl.h"
#include "script/dialogs/WebBrowser2.h"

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
    void nextCheckState() override {}
};

// The caption of the widgets that have one.
QString CaptionOf(QWidget* w) {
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

// ---- texts ----

void CWndTextControl::SetText(const std::u16string& text) {
    text_ = text;
    Apply();
}

void CWndTextControl::ApplyCaption(QWidget* w) {
    const QString text = ToQString(text_);
    if (CaptionOf(w) != text) {
        SetCaption(w, text);
    }
}

// ---- Button ----

CWndButton::CWndButton() : CWndTextControl(u"Button", K::Button) {}

void CWndButton::SetDefaultButton(bool isDefault) {
    defaultButton_ = isDefault;
    Apply();
}

bool CWndButton::CreateWnd(QWidget* parent, int id) {
    if (!WindowObj() || !parent) {
        return false;
    }
    auto* button = new QPushButton(parent);
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(button, &QPushButton::clicked, button,
                     [button] { NotifyParent(button, BN_CLICKED); });
    if (!AttachWidget(button, id)) {
        return false;
    }
    const QSignalBlocker block(button);
    ApplyStyle(button);
    ApplyCaption(button);
    button->show();
    return true;
}

void CWndButton::ApplyStyle(QWidget* w) {
    static_cast<QPushButton*>(w)->setDefault(defaultButton_);
}

void CWndButton::DropDefaultStyle(QWidget* w) {
    static_cast<QPushButton*>(w)->setDefault(false);
}

void CWndButton::Apply() {
    ApplyCommon([this](QWidget* w) { ApplyCaption(w); });
}

int CWndButton::OnControlNotify(int id, int code, LPARAM) {
    if (!IsMine(id) || code != BN_CLICKED) {
        return 0;
    }
    DispatchEvent(u"Click");
    return 1;
}

// ---- CheckBox ----

CWndCheckBox::CWndCheckBox() : CWndTextControl(u"CheckBox", K::CheckBox) {}

void CWndCheckBox::SetChecked(bool checked) {
    checked_ = checked;
    Apply();
}

bool CWndCheckBox::CreateWnd(QWidget* parent, int id) {
    if (!WindowObj() || !parent) {
        return false;
    }
    auto* box = new QCheckBox(parent);
    box->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(box, &QCheckBox::clicked, box, [box] { NotifyParent(box, BN_CLICKED); });
    if (!AttachWidget(box, id)) {
        return false;
    }
    const QSignalBlocker block(box);
    ApplyCaption(box);
    box->setChecked(checked_);
    box->show();
    return true;
}

void CWndCheckBox::Apply() {
    ApplyCommon([this](QWidget* w) {
        ApplyCaption(w);
        static_cast<QCheckBox*>(w)->setChecked(checked_);
    });
}

int CWndCheckBox::OnControlNotify(int id, int code, LPARAM) {
    if (!IsMine(id) || code != BN_CLICKED) {
        return 0;
    }
    checked_ = static_cast<QCheckBox*>(Window())->isChecked();
    DispatchEvent(u"CheckedChanged");
    return 1;
}

// ---- RadioButton ----

CWndRadioButton::CWndRadioButton() : CWndTextControl(u"RadioButton", K::RadioBox) {}

void CWndRadioButton::SetChecked(bool checked) {
    checked_ = checked;
    Apply();
}

bool CWndRadioButton::CreateWnd(QWidget* parent, int id) {
    if (!WindowObj() || !parent) {
        return false;
    }
    auto* radio = new RadioWindow(parent);
    // Buttons of one dialog never uncheck each other by themselves: groups are the controls'.
    radio->setAutoExclusive(false);
    radio->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(radio, &QRadioButton::clicked, radio,
                     [radio] { NotifyParent(radio, BN_CLICKED); });
    if (!AttachWidget(radio, id)) {
        return false;
    }
    const QSignalBlocker block(radio);
    ApplyCaption(radio);
    radio->setChecked(checked_);
    radio->show();
    return true;
}

void CWndRadioButton::Apply() {
    ApplyCommon([this](QWidget* w) {
        ApplyCaption(w);
        static_cast<QRadioButton*>(w)->setChecked(checked_);
    });
}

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
        if (radio && radio->Name() != name && radio->checked_) {
            radio->Uncheck();
        }
    }
}

void CWndRadioButton::Uncheck() {
    checked_ = false;
    Apply();
    DispatchEvent(u"CheckedChanged");
}

// ---- GroupBox, Label ----

CWndGroupBox::CWndGroupBox() : CWndTextControl(u"GroupBox", K::GroupBox) {}

bool CWndGroupBox::CreateWnd(QWidget* parent, int id) {
    if (!WindowObj() || !parent) {
        return false;
    }
    auto* box = new QGroupBox(parent);
    // A group box lies over the controls it frames: it lets their clicks through.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setFocusPolicy(Qt::NoFocus);
    if (!AttachWidget(box, id)) {
        return false;
    }
    ApplyCaption(box);
    box->show();
    return true;
}

void CWndGroupBox::Apply() {
    ApplyCommon([this](QWidget* w) { ApplyCaption(w); });
}

CWndLabel::CWndLabel() : CWndTextControl(u"Label", K::Label) {}

bool CWndLabel::CreateWnd(QWidget* parent, int id) {
    if (!WindowObj() || !parent) {
        return false;
    }
    auto* label = new QLabel(parent);
    // Script texts are shown as they stand, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    if (!AttachWidget(label, id)) {
        return false;
    }
    ApplyCaption(label);
    label->show();
    return true;
}

void CWndLabel::Apply() {
    ApplyCommon([this](QWidget* w) { ApplyCaption(w); });
}

// ---- TextBox ----

CWndTextBox::CWndTextBox() : CWndControl(u"TextBox", K::TextBox) {}

void CWndTextBox::SetText(const std::u16string& text) {
    text_ = text;
    Apply();
}

std::u16string CWndTextBox::GetText() {
    TakeWindowText();
    return text_;
}

void CWndTextBox::TakeWindowText() {
    if (auto* edit = static_cast<CEditEx*>(Window())) {
        text_ = FromQString(edit->text());
    }
}

bool CWndTextBox::CreateWnd(QWidget* parent, int id) {
    if (!WindowObj() || !parent) {
        return false;
    }
    auto* edit = new CEditEx(parent);
    if (!AttachWidget(edit, id)) {
        return false;
    }
    const QSignalBlocker block(edit);
    edit->setReadOnly(ReadOnly());
    edit->setText(ToQString(text_));
    edit->show();
    return true;
}

void CWndTextBox::Apply() {
    ApplyCommon([this](QWidget* w) {
        auto* edit = static_cast<CEditEx*>(w);
        edit->setReadOnly(ReadOnly());
        edit->setText(ToQString(text_));
    });
}

int CWndTextBox::OnControlNotify(int id, int code, LPARAM) {
    if (!IsMine(id)) {
        return 0;
    }
    if (code == EN_KILLFOCUS) {
        TakeWindowText();
        DispatchEvent(u"LostFocus");
        return 1;
    }
    if (code == EN_ENTER_RELEASED) {
        TakeWindowText();
        DispatchEvent(u"EnterKeyPress");
        return 1;
    }
    return 0;
}

// ---- WebBrowser ----

CWndWebBrowser::CWndWebBrowser() : CWndControl(u"WebBrowser", K::WebBrowser) {}

void CWndWebBrowser::SetUrl(const std::u16string& url) {
    url_ = url;
    Apply();
}

bool CWndWebBrowser::CreateWnd(QWidget* parent, int id) {
    if (!WindowObj() || !parent) {
        return false;
    }
    auto* browser = new CWebBrowser2(parent);
    browser->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(browser, &QWebEngineView::loadFinished, browser,
                     [browser] { NotifyParent(browser, CN_EVENT, DISPID_NAVIGATECOMPLETE2); });
    if (!AttachWidget(browser, id)) {
        return false;
    }
    Navigate(browser);
    browser->show();
    return true;
}

void CWndWebBrowser::Navigate(QWidget* w) {
    auto* browser = static_cast<CWebBrowser2*>(w);
    if (url_.empty()) {
        browser->GoHome();
    } else {
        browser->Navigate(url_);
    }
}

void CWndWebBrowser::Apply() {
    ApplyCommon([this](QWidget* w) { Navigate(w); });
}

void CWndWebBrowser::ApplyVisibility(QWidget* w) {
    if (Visible()) {
        CWndControl::ApplyVisibility(w);
        return;
    }
    // Hiding the view would throw its page's rendering away; it goes off the dialog instead.
    if (!w->isHidden()) {
        w->setGeometry(-100, -100, 10, 10);
    }
}

int CWndWebBrowser::OnControlNotify(int id, int code, LPARAM extra) {
    if (!IsMine(id) || code != CN_EVENT || extra != DISPID_NAVIGATECOMPLETE2) {
        return 0;
    }
    url_ = static_cast<CWebBrowser2*>(Window())->LocationURL();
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
    if (index < -1 || index >= GetCount()) {
        return;
    }
    selected_ = index;
    Apply();
}

int CWndItemsControl::OnSelectionChange(int current) {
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
        r.setHeight(w->sizeHint().height());
    }
    return r;
}

namespace {
void FillCombo(QComboBox* combo, const std::vector<std::u16string>& items, int selected) {
    combo->clear();
    for (const auto& item : items) {
        combo->addItem(ToQString(item));
    }
    combo->setCurrentIndex(selected);
}

void FillList(QListWidget* list, const std::vector<std::u16string>& items, int selected) {
    list->clear();
    for (const auto& item : items) {
        list->addItem(ToQString(item));
    }
    list->setCurrentRow(selected);
    if (selected < 0) {
        list->clearSelection();
    }
}

int SelectedRow(const QListWidget* list) {
    const auto rows = list->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}
}  // namespace

bool CWndComboBox::CreateWnd(QWidget* parent, int id) {
    if (!WindowObj() || !parent) {
        return false;
    }
    auto* combo = new QComboBox(parent);
    combo->setEditable(false);
    combo->setFocusPolicy(Qt::StrongFocus);
    // Only what the user chooses is a selection change.
    QObject::connect(combo, &QComboBox::activated, combo,
                     [combo] { NotifyParent(combo, CBN_SELCHANGE); });
    if (!AttachWidget(combo, id)) {
        return false;
    }
    combo->setGeometry(TargetRect());
    const QSignalBlocker block(combo);
    FillCombo(combo, items_, selected_);
    combo->show();
    return true;
}

void CWndComboBox::Apply() {
    ApplyCommon([this](QWidget* w) { FillCombo(static_cast<QComboBox*>(w), items_, selected_); });
}

int CWndComboBox::OnControlNotify(int id, int code, LPARAM) {
    if (!IsMine(id) || code != CBN_SELCHANGE) {
        return 0;
    }
    return OnSelectionChange(static_cast<QComboBox*>(Window())->currentIndex());
}

CWndListBox::CWndListBox() : CWndItemsControl(u"ListBox", K::ListBox) {}

bool CWndListBox::CreateWnd(QWidget* parent, int id) {
    if (!WindowObj() || !parent) {
        return false;
    }
    auto* list = new QListWidget(parent);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(list, &QListWidget::itemSelectionChanged, list,
                     [list] { NotifyParent(list, LBN_SELCHANGE); });
    if (!AttachWidget(list, id)) {
        return false;
    }
    const QSignalBlocker block(list);
    const QSignalBlocker blockSelection(list->selectionModel());
    FillList(list, items_, selected_);
    list->show();
    return true;
}

void CWndListBox::Apply() {
    QWidget* w = Window();
    if (!w) {
        return;
    }
    const QSignalBlocker blockSelection(static_cast<QListWidget*>(w)->selectionModel());
    ApplyCommon([this](QWidget* w) { FillList(static_cast<QListWidget*>(w), items_, selected_); });
}

int CWndListBox::OnControlNotify(int id, int code, LPARAM) {
    if (!IsMine(id) || code != LBN_SELCHANGE) {
        return 0;
    }
    return OnSelectionChange(SelectedRow(static_cast<QListWidget*>(Window())));
}

// ---- IpAddress ----

CWndIpAddress::CWndIpAddress() : CWndControl(u"IpAddress", K::IpAddress) {}

void CWndIpAddress::SetIpAddress(const std::u16string& dotted) {
    if (ParseIpText(dotted, address_)) {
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

bool CWndIpAddress::CreateWnd(QWidget* parent, int id) {
    if (!WindowObj() || !parent) {
        return false;
    }
    auto* ip = new CIPAddressCtrl(parent);
    if (!AttachWidget(ip, id)) {
        return false;
    }
    ip->SetAddress(address_);
    ip->show();
    return true;
}

void CWndIpAddress::Apply() {
    ApplyCommon([this](QWidget* w) { static_cast<CIPAddressCtrl*>(w)->SetAddress(address_); });
}

int CWndIpAddress::OnControlNotify(int id, int code, LPARAM) {
    if (!IsMine(id) || code != EN_CHANGE) {
        return 0;
    }
    const auto current = static_cast<CIPAddressCtrl*>(Window())->GetAddress();
    if (current == address_) {
        return 0;
    }
    address_ = current;
    DispatchEvent(u"TextChanged");
    return 1;
}

// ---- SpinButton, TrackBar ----

CWndRangeControl::CWndRangeControl(std::u16string typeName, win::ObjectKind kind, int value)
    : CWndControl(std::move(typeName), kind), value_(value) {}

void CWndRangeControl::SetMinimum(int value) {
    minimum_ = value;
    Apply();
}

void CWndRangeControl::SetMaximum(int value) {
    maximum_ = value;
    Apply();
}

void CWndRangeControl::SetValue(int value) {
    value_ = value;
    Apply();
}

CWndSpinButton::CWndSpinButton() : CWndRangeControl(u"SpinButton", K::SpinButton, 0) {}

namespace {
// The up-down window takes 16-bit values.
int Low16(int v) {
    return static_cast<short>(v & 0xFFFF);
}

void SetSpin(QSpinBox* spin, int minimum, int maximum, int value) {
    spin->setRange(Low16(minimum), Low16(maximum));
    spin->setValue(Low16(value));
}

void SetTrack(QSlider* slider, int minimum, int maximum, int frequency, int value) {
    slider->setRange(minimum, maximum);
    slider->setTickInterval(frequency > 0 ? frequency : 0);
    slider->setTickPosition(frequency > 0 ? QSlider::TicksBelow : QSlider::NoTicks);
    slider->setValue(value);
}
}  // namespace

bool CWndSpinButton::CreateWnd(QWidget* parent, int id) {
    if (!WindowObj() || !parent) {
        return false;
    }
    auto* spin = new QSpinBox(parent);
    spin->setKeyboardTracking(false);
    spin->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(spin, &QSpinBox::valueChanged, spin,
                     [spin] { NotifyParent(spin, UDN_DELTAPOS); });
    spin->hide();  // Apply shows it
    if (!AttachWidget(spin, id)) {
        return false;
    }
    const QSignalBlocker block(spin);
    SetSpin(spin, minimum_, maximum_, value_);
    return true;
}

void CWndSpinButton::Apply() {
    ApplyCommon(
        [this](QWidget* w) { SetSpin(static_cast<QSpinBox*>(w), minimum_, maximum_, value_); });
}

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

bool CWndTrackBar::CreateWnd(QWidget* parent, int id) {
    if (!WindowObj() || !parent) {
        return false;
    }
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(slider, &QSlider::valueChanged, slider,
                     [slider] { NotifyParent(slider, NM_TRACKBAR_POS); });
    if (!AttachWidget(slider, id)) {
        return false;
    }
    const QSignalBlocker block(slider);
    SetTrack(slider, minimum_, maximum_, tickFrequency_, value_);
    slider->show();
    return true;
}

void CWndTrackBar::Apply() {
    ApplyCommon([this](QWidget* w) {
        SetTrack(static_cast<QSlider*>(w), minimum_, maximum_, tickFrequency_, value_);
    });
}

int CWndTrackBar::OnControlNotify(int id, int, LPARAM) {
    if (!IsMine(id)) {
        return 0;
    }
    const int position = static_cast<QSlider*>(Window())->value();
    if (position != value_) {
        value_ = position;
        DispatchEvent(u"PosChanged");
    }
    return 1;
}

// ---- texts of the definition ----

int WideToInt(std::u16string_view text) {
    std::size_t i = 0;
    auto blank = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    while (i < text.size() && blank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        if (value > static_cast<long long>(INT_MAX) + 1) {
            value = static_cast<long long>(INT_MAX) + 1;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > INT_MAX) {
        return INT_MAX;
    }
    return static_cast<int>(value);
}

bool ParseIpText(std::u16string_view text, std::array<std::uint8_t, 4>& address) {
    if (text.empty()) {
        return false;
    }
    std::vector<std::u16string> parts;
    SplitString(text, u".", parts);
    for (std::size_t i = 0; i < address.size(); ++i) {
        address[i] = i < parts.size() ? static_cast<std::uint8_t>(WideToInt(parts[i]) & 0xFF) : 0;
    }
    return true;
}

}  // namespace vidlark::script::dialogs
