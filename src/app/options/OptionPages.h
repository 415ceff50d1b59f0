#pragma once
// The eight pages of the options sheet and the sheet that holds them.
#include <QSpinBox>

#include <filesystem>
#include <optional>
#include <string>

#include "app/options/OptionsSheet.h"
#include "app/options/option_values.h"

class CppSQDove3DB;
class QCheckBox;
class QComboBox;
class QLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace vidlark {
class IMessageBoxService;
class Settings;
}  // namespace vidlark

namespace vidlark::options {

// What the pages read from and write to.
struct OptionsContext {
    Settings* settings = nullptr;
    IMessageBoxService* messages = nullptr;
    CppSQDove3DB* siteCatalog = nullptr;  // the application's connection (UI thread)
    std::filesystem::path programFolder;  // where the default sound file ships
    std::optional<std::filesystem::path> tempFolder;
};

// Check boxes bound to settings (see CheckSetting), read and written together.
class BoundChecks {
public:
    // A box for `s` on `page` (laid out in `layout` unless hidden).
    void Add(CValidsPropertyPage& page, QLayout* layout, const char* context,
             const CheckSetting& s);
    void Read(const Settings& settings) const;
    void Write(Settings& settings) const;

private:
    std::vector<std::pair<QCheckBox*, const CheckSetting*>> boxes_;
};

// An edit with an up-down control. The edit takes any number, as a plain edit would; the
// arrows stay within `range`, which OK checks.
class CUpDownEdit : public QSpinBox {
public:
    CUpDownEdit(Range range, QWidget* parent);
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;

private:
    Range range_;
};

class COptionGeneral : public CValidsPropertyPage {
public:
    COptionGeneral(const OptionsContext& ctx, QWidget* parent = nullptr);
    void OnInitDialog() override;
    int Validate() override;
    void OnOK() override;

private:
    OptionsContext ctx_;
    BoundChecks checks_;
    QLineEdit* folder_ = nullptr;
};

class COptionDownloading : public CValidsPropertyPage {
public:
    COptionDownloading(const OptionsContext& ctx, QWidget* parent = nullptr);
    void OnInitDialog() override;
    int Validate() override;
    void OnOK() override;

    int maxConnections() const { return maxConnections_; }
    const std::u16string& downloadFolder() const { return downloadFolder_; }

private:
    OptionsContext ctx_;
    QComboBox* agent_ = nullptr;
    CUpDownEdit* connections_ = nullptr;
    QLineEdit* folder_ = nullptr;
    QCheckBox* playSound_ = nullptr;
    QLineEdit* sound_ = nullptr;
    int maxConnections_ = 5;
    std::u16string downloadFolder_;
};

// "Appearance": the notices and confirmations.
class COptionView : public CValidsPropertyPage {
public:
    COptionView(const OptionsContext& ctx, QWidget* parent = nullptr);
    void OnInitDialog() override;
    void OnOK() override;

private:
    OptionsContext ctx_;
    BoundChecks checks_;
};

// What tells the window pages apart.
struct WindowPageSpec {
    const char* context;  // the page's class, the context of its texts
    const char* caption;
    const char* toolbarLabel;
    std::u16string_view toolbarKey;
    std::u16string_view pagebarKey;  // empty: no page bar and no number per page
    std::u16string_view perPageKey;
    bool writesToolbar;  // the page writes its toolbar location itself on OK
};

// A page of one window's bars.
class COptionWindowPage : public CValidsPropertyPage {
public:
    COptionWindowPage(const OptionsContext& ctx, const WindowPageSpec& spec,
                      QWidget* parent = nullptr);
    void OnInitDialog() override;
    int Validate() override;
    void OnOK() override;

    BarValues values() const { return values_; }

protected:
    const OptionsContext& context() const { return ctx_; }

private:
    OptionsContext ctx_;
    WindowPageSpec spec_;
    QWidget* controls_ = nullptr;
    QRadioButton* top_ = nullptr;
    QRadioButton* bottom_ = nullptr;
    QRadioButton* left_ = nullptr;
    QRadioButton* right_ = nullptr;
    CUpDownEdit* perPage_ = nullptr;
    BarValues values_;
};

class COptionView1 : public COptionWindowPage {  // "Videos"
public:
    explicit COptionView1(const OptionsContext& ctx, QWidget* parent = nullptr);
};
class COptionView2 : public COptionWindowPage {  // "Downloaded Videos"
public:
    explicit COptionView2(const OptionsContext& ctx, QWidget* parent = nullptr);
};
class COptionView3 : public COptionWindowPage {  // "My Favorites"
public:
    explicit COptionView3(const OptionsContext& ctx, QWidget* parent = nullptr);
};
class COptionView4 : public COptionWindowPage {  // the "Downloading" window
public:
    explicit COptionView4(const OptionsContext& ctx, QWidget* parent = nullptr);
};

// "Meta Search": its bars and the sites that a search asks, in their order.
class COptionView5 : public COptionWindowPage {
public:
    explicit COptionView5(const OptionsContext& ctx, QWidget* parent = nullptr);
    void OnInitDialog() override;
    void OnOK() override;

    const std::vector<SearchSite>& sites() const { return sites_; }
    void OnMoveUp();
    void OnMoveDown();

private:
    void Move(int delta);
    void FillList(int selection);
    void UpdateButtons();

    QListWidget* list_ = nullptr;
    QPushButton* up_ = nullptr;
    QPushButton* down_ = nullptr;
    std::vector<SearchSite> sites_;
    bool changed_ = false;  // set once the list was read: OK then always writes it
};

// The options sheet with its eight pages in index order.
class COptionsSheet : public CValidsPropertySheet {
public:
    COptionsSheet(const OptionsContext& ctx, QWidget* parent);
    // The values that the views hold, as the pages had them at OK.
    ViewValues Values() const;

private:
    COptionDownloading* downloading_ = nullptr;
    COptionView1* videos_ = nullptr;
    COptionView5* search_ = nullptr;
    COptionView2* downloaded_ = nullptr;
    COptionView3* favorites_ = nullptr;
    COptionView4* downloadingView_ = nullptr;
};

}  // namespace vidlark::options
