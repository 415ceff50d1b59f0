#pragma once
// The program's confirmation and information dialog: title "Notify Information", the
// information icon, a content text, common buttons and an optional check box. A named notice
// keeps its check box in the integer setting "Settings"\<name>, written on every click.
#include <QDialog>

#include <string>
#include <string_view>

class QCheckBox;
class QHBoxLayout;
class QLabel;

namespace vidlark {
class Settings;
}

namespace vidlark::ui {

// Common buttons; the values are those of the task dialog flags.
inline constexpr unsigned TDCBF_OK_BUTTON = 0x01;
inline constexpr unsigned TDCBF_YES_BUTTON = 0x02;
inline constexpr unsigned TDCBF_NO_BUTTON = 0x04;
inline constexpr unsigned TDCBF_CANCEL_BUTTON = 0x08;
inline constexpr unsigned TDCBF_RETRY_BUTTON = 0x10;
inline constexpr unsigned TDCBF_CLOSE_BUTTON = 0x20;

class CDlgNotice : public QDialog {
public:
    // `settings`: where the named setting lives (nullptr: the program's settings file).
    CDlgNotice(std::u16string_view name, QWidget* parent, std::u16string_view verificationText,
               int defaultState, Settings* settings = nullptr);
    ~CDlgNotice() override;

    // True when the user has silenced the notice `name` ("Settings"\<name> is not 0).
    static bool IsSilenced(std::u16string_view name, Settings* settings = nullptr);

    void SetContent(std::u16string_view text);
    void SetCommonButtons(unsigned buttons);
    void SetMainInstruction(std::u16string_view text);
    void EnableHyperlinks(bool enable) { m_bHyperlinks = enable; }
    void SetWidth(int pixels) { m_nWidth = pixels; }

    // Shows the dialog; returns the button that closed it (IDOK 1, IDYES 6, IDNO 7 ...).
    int DoModal();
    // For a named notice that the user has silenced: `silentAnswer` without showing anything.
    int DoModalUnlessSilenced(int silentAnswer);

    int GetCheckState() const { return m_nCheck; }
    bool HasVerificationCheckBox() const;
    QString VerificationText() const;

protected:
    // Called once the dialog's window is built: applies the content text.
    virtual void OnDialogConstructed();
    // Opens `address` with the desktop, then with the program registered for ".htm".
    virtual void OnHyperlinkClicked(const QString& address);
    virtual void OnVerificationClicked(bool checked);

    void reject() override;

private:
    void BuildButtons();

    int m_nCheck = 0;
    std::u16string m_strContent;
    std::u16string m_strName;
    std::u16string m_strVerification;

    Settings* m_settings;
    unsigned m_buttons = TDCBF_OK_BUTTON;
    bool m_bHyperlinks = false;
    int m_nWidth = 0;
    std::u16string m_strMainInstruction;

    QLabel* m_mainInstruction;
    QLabel* m_content;
    QCheckBox* m_check = nullptr;
    QHBoxLayout* m_buttonRow;
};

}  // namespace vidlark::ui
