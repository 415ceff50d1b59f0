#pragma once
// The twelve control types of a script window.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/dialogs/WndControl.h"

namespace vidlark::script::dialogs {

// The types whose property is one caption text (Button, CheckBox, RadioButton, GroupBox, Label).
class CWndTextControl : public CWndControl {
public:
    void SetText(const std::u16string& text) override;
    std::u16string GetText() override { return text_; }

protected:
    using CWndControl::CWndControl;
    // Sets the widget's caption when it differs from the text.
    void ApplyCaption(QWidget* w);
    std::u16string text_;
};

class CWndButton : public CWndTextControl {
public:
    CWndButton();
    void SetDefaultButton(bool isDefault) override;
    bool DefaultButton() const { return defaultButton_; }
    bool CreateWnd(QWidget* parent, int id) override;
    void Apply() override;
    int OnControlNotify(int id, int code, LPARAM extra) override;

protected:
    void ApplyStyle(QWidget* w) override;
    void DropDefaultStyle(QWidget* w) override;

private:
    bool defaultButton_ = false;
};

class CWndCheckBox : public CWndTextControl {
public:
    CWndCheckBox();
    void SetChecked(bool checked) override;
    bool IsChecked() override { return checked_; }
    bool CreateWnd(QWidget* parent, int id) override;
    void Apply() override;
    int OnControlNotify(int id, int code, LPARAM extra) override;

private:
    bool checked_ = false;
};

class CWndRadioButton : public CWndTextControl {
public:
    CWndRadioButton();
    // The group logic when this button is a group's manager.
    void HandleEvent(WndEvent& e) override;
    void SetChecked(bool checked) override;
    bool IsChecked() override { return checked_; }
    bool CreateWnd(QWidget* parent, int id) override;
    void Apply() override;
    int OnControlNotify(int id, int code, LPARAM extra) override;
    // Unchecks every checked member not named `name`, each raising "CheckedChanged".
    void UncheckOtherMembers(const std::u16string& name);

private:
    void Uncheck();
    bool checked_ = false;
};

class CWndGroupBox : public CWndTextControl {
public:
    CWndGroupBox();
    bool CreateWnd(QWidget* parent, int id) override;
    void Apply() override;
    int OnControlNotify(int, int, LPARAM) override { return 0; }
};

class CWndLabel : public CWndTextControl {
public:
    CWndLabel();
    bool CreateWnd(QWidget* parent, int id) override;
    void Apply() override;
    int OnControlNotify(int, int, LPARAM) override { return 0; }
};

class CWndTextBox : public CWndControl {
public:
    CWndTextBox();
    void SetText(const std::u16string& text) override;
    // Takes the window's text first while the control has a window.
    std::u16string GetText() override;
    bool CreateWnd(QWidget* parent, int id) override;
    void Apply() override;
    int OnControlNotify(int id, int code, LPARAM extra) override;

private:
    void TakeWindowText();
    std::u16string text_;
};

class CWndWebBrowser : public CWndControl {
public:
    CWndWebBrowser();
    void SetUrl(const std::u16string& url) override;
    std::u16string GetUrl() override { return url_; }
    bool CreateWnd(QWidget* parent, int id) override;
    void Apply() override;
    int OnControlNotify(int id, int code, LPARAM extra) override;

protected:
    void ApplyVisibility(QWidget* w) override;

private:
    void Navigate(QWidget* w);
    std::u16string url_;
};

// ComboBox and ListBox: items and a selected index.
class CWndItemsControl : public CWndControl {
public:
    void AddItem(const std::u16string& text) override;
    void ClearItems() override;
    std::optional<std::u16string> GetItem(int index) override;
    int GetCount() override { return static_cast<int>(items_.size()); }
    void SetItem(int index, const std::u16string& text) override;
    int GetSelectedIndex() override { return selected_; }
    void SetSelectedIndex(int index) override;
    const std::vector<std::u16string>& Items() const { return items_; }

protected:
    using CWndControl::CWndControl;
    // Takes `current` from the window; raises "SelectedChanged" when it differs.
    int OnSelectionChange(int current);
    std::vector<std::u16string> items_;
    int selected_ = -1;
};

class CWndComboBox : public CWndItemsControl {
public:
    CWndComboBox();
    bool CreateWnd(QWidget* parent, int id) override;
    void Apply() override;
    int OnControlNotify(int id, int code, LPARAM extra) override;

protected:
    // The closed combo box keeps its own height; the height set is that of the open list.
    QRect TargetRect() const override;
};

class CWndListBox : public CWndItemsControl {
public:
    CWndListBox();
    bool CreateWnd(QWidget* parent, int id) override;
    void Apply() override;
    int OnControlNotify(int id, int code, LPARAM extra) override;
};

class CWndIpAddress : public CWndControl {
public:
    CWndIpAddress();
    // Parsed as the definition's IP attribute.
    void SetIpAddress(const std::u16string& dotted) override;
    std::u16string GetIpAddress() override;
    std::array<std::uint8_t, 4> Address() const { return address_; }
    bool CreateWnd(QWidget* parent, int id) override;
    void Apply() override;
    int OnControlNotify(int id, int code, LPARAM extra) override;

private:
    std::array<std::uint8_t, 4> address_{};
};

// SpinButton and TrackBar: a range and a value, stored without range checks.
class CWndRangeControl : public CWndControl {
public:
    void SetMinimum(int value) override;
    void SetMaximum(int value) override;
    void SetValue(int value) override;
    int GetMinimum() override { return minimum_; }
    int GetMaximum() override { return maximum_; }
    int GetValue() override { return value_; }

protected:
    CWndRangeControl(std::u16string typeName, win::ObjectKind kind, int value);
    int minimum_ = 0;
    int maximum_ = 100;
    int value_;
};

class CWndSpinButton : public CWndRangeControl {
public:
    CWndSpinButton();
    bool CreateWnd(QWidget* parent, int id) override;
    void Apply() override;
    int OnControlNotify(int id, int code, LPARAM extra) override;
};

class CWndTrackBar : public CWndRangeControl {
public:
    CWndTrackBar();
    void SetTickFrequency(int frequency) override;
    int TickFrequency() const { return tickFrequency_; }
    bool CreateWnd(QWidget* parent, int id) override;
    void Apply() override;
    int OnControlNotify(int id, int code, LPARAM extra) override;

private:
    int tickFrequency_ = 10;
};

// Reads an integer as _wtoi does: leading blanks, an optional sign, then decimal digits; no
// digits give 0; out-of-range values stop at the int limits.
int WideToInt(std::u16string_view text);

// The IP text rule of the definition: split at ".", empty pieces dropped, the first four
// pieces converted like _wtoi and cut to 8 bits, missing parts 0. False for an empty text
// (the address is then left as it was).
bool ParseIpText(std::u16string_view text, std::array<std::uint8_t, 4>& address);

}  // namespace vidlark::script::dialogs
