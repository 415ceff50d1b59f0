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

// Creating and applying, the same for every type: the type makes its widget and sets its
// content; creation sets the content as Apply does.
class CWndWidgetControl : public CWndControl {
public:
    bool CreateWnd(QWidget* parent, int id) final;
    void Apply() final;

protected:
    using CWndControl::CWndControl;
    // A new widget of the type, its notifications connected to the parent.
    virtual QWidget* MakeWidget(QWidget* parent) = 0;
    // The type's content; runs with the widget's signals blocked.
    virtual void ApplyContent(QWidget* w) = 0;
    virtual bool ShownAtCreation() const { return true; }
};

// The types whose property is one caption text (Button, CheckBox, RadioButton, GroupBox, Label).
class CWndTextControl : public CWndWidgetControl {
public:
    void SetText(const std::u16string& text) override;
    std::u16string GetText() override { return text_; }

protected:
    using CWndWidgetControl::CWndWidgetControl;
    // Sets the widget's caption when it differs from the text.
    void ApplyCaption(QWidget* w);
    std::u16string text_;
};

class CWndButton : public CWndTextControl {
public:
    CWndButton();
    void SetDefaultButton(bool isDefault) override;
    bool DefaultButton() const { return defaultButton_; }
    QWidget* MakeWidget(QWidget* parent) override;
    void ApplyContent(QWidget* w) override;
    int OnControlNotify(int id, int code, LPARAM extra) override;

protected:
    void ApplyStyle(QWidget* w) override;
    void DropDefaultStyle(QWidget* w) override;

private:
    bool defaultButton_ = false;
};

// CheckBox and RadioButton: a caption and a check state.
class CWndCheckControl : public CWndTextControl {
public:
    void SetChecked(bool checked) override;
    bool IsChecked() override { return checked_; }
    void ApplyContent(QWidget* w) override;

protected:
    using CWndTextControl::CWndTextControl;
    bool checked_ = false;
};

class CWndCheckBox : public CWndCheckControl {
public:
    CWndCheckBox();
    QWidget* MakeWidget(QWidget* parent) override;
    int OnControlNotify(int id, int code, LPARAM extra) override;
};

class CWndRadioButton : public CWndCheckControl {
public:
    CWndRadioButton();
    // The group logic when this button is a group's manager.
    void HandleEvent(WndEvent& e) override;
    QWidget* MakeWidget(QWidget* parent) override;
    int OnControlNotify(int id, int code, LPARAM extra) override;
    // Unchecks every checked member not named `name`, each raising "CheckedChanged".
    void UncheckOtherMembers(const std::u16string& name);

private:
    void Uncheck();
};

class CWndGroupBox : public CWndTextControl {
public:
    CWndGroupBox();
    QWidget* MakeWidget(QWidget* parent) override;
    void ApplyContent(QWidget* w) override;
    int OnControlNotify(int, int, LPARAM) override { return 0; }
};

class CWndLabel : public CWndTextControl {
public:
    CWndLabel();
    QWidget* MakeWidget(QWidget* parent) override;
    void ApplyContent(QWidget* w) override;
    int OnControlNotify(int, int, LPARAM) override { return 0; }
};

class CWndTextBox : public CWndWidgetControl {
public:
    CWndTextBox();
    void SetText(const std::u16string& text) override;
    // Takes the window's text first while the control has a window.
    std::u16string GetText() override;
    QWidget* MakeWidget(QWidget* parent) override;
    void ApplyContent(QWidget* w) override;
    int OnControlNotify(int id, int code, LPARAM extra) override;

private:
    void TakeWindowText();
    std::u16string text_;
};

class CWndWebBrowser : public CWndWidgetControl {
public:
    CWndWebBrowser();
    void SetUrl(const std::u16string& url) override;
    std::u16string GetUrl() override { return url_; }
    QWidget* MakeWidget(QWidget* parent) override;
    void ApplyContent(QWidget* w) override;
    int OnControlNotify(int id, int code, LPARAM extra) override;

protected:
    void ApplyVisibility(QWidget* w) override;

private:
    std::u16string url_;
};

// ComboBox and ListBox: items and a selected index.
class CWndItemsControl : public CWndWidgetControl {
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
    using CWndWidgetControl::CWndWidgetControl;
    // Takes `current` from the window; raises "SelectedChanged" when it differs.
    int OnSelectionChange(int current);
    std::vector<std::u16string> items_;
    int selected_ = -1;
};

class CWndComboBox : public CWndItemsControl {
public:
    CWndComboBox();
    QWidget* MakeWidget(QWidget* parent) override;
    void ApplyContent(QWidget* w) override;
    int OnControlNotify(int id, int code, LPARAM extra) override;

protected:
    // The closed combo box keeps its own height; the height set is that of the open list.
    QRect TargetRect() const override;
};

class CWndListBox : public CWndItemsControl {
public:
    CWndListBox();
    QWidget* MakeWidget(QWidget* parent) override;
    void ApplyContent(QWidget* w) override;
    int OnControlNotify(int id, int code, LPARAM extra) override;
};

class CWndIpAddress : public CWndWidgetControl {
public:
    CWndIpAddress();
    // Parsed as the definition's IP attribute.
    void SetIpAddress(const std::u16string& dotted) override;
    std::u16string GetIpAddress() override;
    std::array<std::uint8_t, 4> Address() const { return address_; }
    QWidget* MakeWidget(QWidget* parent) override;
    void ApplyContent(QWidget* w) override;
    int OnControlNotify(int id, int code, LPARAM extra) override;

private:
    std::array<std::uint8_t, 4> address_{};
};

// SpinButton and TrackBar: a range and a value, stored without range checks.
class CWndRangeControl : public CWndWidgetControl {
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
    QWidget* MakeWidget(QWidget* parent) override;
    void ApplyContent(QWidget* w) override;
    bool ShownAtCreation() const override { return false; }
    int OnControlNotify(int id, int code, LPARAM extra) override;
};

class CWndTrackBar : public CWndRangeControl {
public:
    CWndTrackBar();
    void SetTickFrequency(int frequency) override;
    int TickFrequency() const { return tickFrequency_; }
    QWidget* MakeWidget(QWidget* parent) override;
    void ApplyContent(QWidget* w) override;
    int OnControlNotify(int id, int code, LPARAM extra) override;

private:
    int tickFrequency_ = 10;
};

}  // namespace vidlark::script::dialogs
