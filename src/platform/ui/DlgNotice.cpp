/*
 * Builds a Qt notice dialog with an information icon, an optional bold main instruction, a content
 * label, a row of standard buttons and an optional check box that can silence a named notice. The
 * constructor lays out the widgets and reads the notice's saved check state from Settings under
 * its name. The setters only store texts and button flags; DoModal applies them in order (main
 * instruction, buttons, close-box hint, content, width) and then runs the dialog. Each button ends
 * the dialog with its result code, and a click on the check box saves the new state at once for
 * later DoModalUnlessSilenced and IsSilenced calls.
 */
#include "platform/ui/DlgNotice.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/ui/open_url.h"
#include "platform/qt_text.h"
#include "platform/ui/task_text.h"
#include "platform/settings/Settings.h"

namespace vidlark::ui {

namespace {

// Every named notice keeps its check state as an integer in this one section, keyed by the
// notice's name.
constexpr std::u16string_view kSection = u"Settings";

// Looks texts up in the "CDlgNotice" context, which the QT_TRANSLATE_NOOP marks below also use, so
// their translations are found.
QString Tr(const char* text) {
    return QCoreApplication::translate("CDlgNotice", text);
}

// flag is the bit tested in the button mask, and result is what exec returns when that button is
// clicked.
struct ButtonDef {
    unsigned flag;
    int result;  // IDOK, IDYES, IDNO, IDRETRY, IDCANCEL, IDCLOSE
    const char* text;
};

// Left to right in the order the task dialog shows them.
constexpr ButtonDef kButtons[] = {
    {TDCBF_OK_BUTTON, 1, QT_TRANSLATE_NOOP("CDlgNotice", "OK")},
    {TDCBF_YES_BUTTON, 6, QT_TRANSLATE_NOOP("CDlgNotice", "&Yes")},
    {TDCBF_NO_BUTTON, 7, QT_TRANSLATE_NOOP("CDlgNotice", "&No")},
    {TDCBF_RETRY_BUTTON, 4, QT_TRANSLATE_NOOP("CDlgNotice", "&Retry")},
    {TDCBF_CANCEL_BUTTON, 2, QT_TRANSLATE_NOOP("CDlgNotice", "Cancel")},
    {TDCBF_CLOSE_BUTTON, 8, QT_TRANSLATE_NOOP("CDlgNotice", "&Close")},
};

}  // namespace

CDlgNotice::CDlgNotice(std::u16string_view name, QWidget* parent,
                       std::u16string_view verificationText, int defaultState, Settings* settings)
    : QDialog(parent),
      m_strName(name),
      m_strVerification(verificationText),
      m_settings(settings ? settings : &Settings::Instance()) {
    setWindowTitle(Tr(QT_TRANSLATE_NOOP("CDlgNotice", "Notify Information")));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    // The icon is sized by the style's message-box metric, so it matches the style's other message
    // boxes.
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this).pixmap(size, size));
    icon->setAlignment(Qt::AlignTop);

    m_mainInstruction = new QLabel(this);
    m_mainInstruction->setObjectName(QStringLiteral("mainInstruction"));
    // Plain text keeps any markup characters in the instruction from being interpreted.
    m_mainInstruction->setTextFormat(Qt::PlainText);
    m_mainInstruction->setWordWrap(true);
    QFont big = m_mainInstruction->font();
    big.setBold(true);
    // Example: a 10-point font becomes 12 points.
    big.setPointSizeF(big.pointSizeF() * 1.2);
    m_mainInstruction->setFont(big);
    // Stays hidden until DoModal knows whether there is an instruction to show.
    m_mainInstruction->hide();

    m_content = new QLabel(this);
    m_content->setObjectName(QStringLiteral("content"));
    m_content->setWordWrap(true);
    // linkActivated can only fire once OnDialogConstructed has made the content rich text with
    // link interaction.
    connect(m_content, &QLabel::linkActivated, this,
            [this](const QString& link) { OnHyperlinkClicked(link); });

    auto* texts = new QVBoxLayout;
    texts->addWidget(m_mainInstruction);
    texts->addWidget(m_content);
    texts->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(texts, 1);

    auto* foot = new QHBoxLayout;
    // The check box: the caller's text, or for a named notice the default one.
    QString checkText = ToQString(m_strVerification);
    // Only a named notice reads a saved state; an unnamed one keeps m_nCheck as initialized, and
    // its check box, if any, saves nothing.
    if (!m_strName.empty()) {
        if (checkText.isEmpty())
            checkText = Tr(QT_TRANSLATE_NOOP("CDlgNotice", "Don't notify me again."));
        m_nCheck = m_settings->GetInt(kSection, m_strName, defaultState);
    }
    // With neither a name nor caller text there is no check box, and HasVerificationCheckBox then
    // reports false.
    if (!checkText.isEmpty()) {
        m_check = new QCheckBox(checkText, this);
        m_check->setObjectName(QStringLiteral("verification"));
        m_check->setChecked(m_nCheck != 0);
        connect(m_check, &QCheckBox::clicked, this,
                [this](bool checked) { OnVerificationClicked(checked); });
        foot->addWidget(m_check);
    }
    foot->addStretch();
    // The row stays empty here and is filled by BuildButtons once the caller has set the buttons.
    m_buttonRow = new QHBoxLayout;
    foot->addLayout(m_buttonRow);

    auto* root = new QVBoxLayout(this);
    root->addLayout(top, 1);
    root->addLayout(foot);
}

CDlgNotice::~CDlgNotice() = default;

// Reads with a default of 0, so a notice that was never saved, or an unnamed one, is not silenced
// whatever defaultState a dialog would pass.
bool CDlgNotice::IsSilenced(std::u16string_view name, Settings* settings) {
    if (name.empty())
        return false;
    Settings& s = settings ? *settings : Settings::Instance();
    return s.GetInt(kSection, name, 0) != 0;
}

void CDlgNotice::SetContent(std::u16string_view text) {
    m_strContent = text;
}

void CDlgNotice::SetCommonButtons(unsigned buttons) {
    m_buttons = buttons;
}

void CDlgNotice::SetMainInstruction(std::u16string_view text) {
    m_strMainInstruction = text;
}

bool CDlgNotice::HasVerificationCheckBox() const {
    return m_check != nullptr;
}

QString CDlgNotice::VerificationText() const {
    return m_check ? m_check->text() : QString();
}

void CDlgNotice::BuildButtons() {
    // The old buttons are deleted first, so a second DoModal does not add a second set.
    while (QLayoutItem* item = m_buttonRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // A dialog whose caller cleared every button still needs a way out.
    const unsigned buttons = m_buttons ? m_buttons : TDCBF_OK_BUTTON;
    bool first = true;
    // Walking kButtons rather than the mask fixes the left-to-right order, and the first button
    // present becomes the default for Enter. Example: Yes|No gives &Yes (default, result 6) and
    // then &No (7).
    for (const ButtonDef& def : kButtons) {
        if (!(buttons & def.flag))
            continue;
        auto* b = new QPushButton(Tr(def.text), this);
        b->setObjectName(QStringLiteral("button%1").arg(def.result));
        // With autoDefault off, moving the focus does not change which button Enter presses.
        b->setAutoDefault(false);
        b->setDefault(first);
        first = false;
        const int result = def.result;
        // done ends exec with the button's result code.
        connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
        m_buttonRow->addWidget(b);
    }
}

void CDlgNotice::OnDialogConstructed() {
    const QString content = ToQString(m_strContent);
    // With hyperlinks on, the content goes through TaskTextToHtml and its links become clickable;
    // otherwise it is shown as plain text, so any markup appears literally.
    if (m_bHyperlinks) {
        m_content->setTextFormat(Qt::RichText);
        m_content->setText(TaskTextToHtml(content));
        m_content->setTextInteractionFlags(Qt::TextBrowserInteraction);
    } else {
        m_content->setTextFormat(Qt::PlainText);
        m_content->setText(content);
    }
}

void CDlgNotice::OnHyperlinkClicked(const QString& address) {
    // Failure is not reported: the user can still copy the address from elsewhere.
    OpenAddress(address.toStdU16String(), u".htm");
}

// The state is saved at each click rather than on close, so it persists however the dialog is
// ended.
void CDlgNotice::OnVerificationClicked(bool checked) {
    m_nCheck = checked ? 1 : 0;
    if (!m_strName.empty())
        m_settings->WriteInt(kSection, m_strName, m_nCheck);
}

void CDlgNotice::reject() {
    // Escape and the close box answer like the button they stand for; a question without
    // Cancel must be answered with one of its buttons.
    const unsigned buttons = m_buttons ? m_buttons : TDCBF_OK_BUTTON;
    // 2 and 8 are the results of the Cancel and Close entries in kButtons. A mask such as Yes|No
    // or OK|Retry matches no branch, so Escape and the close box leave the dialog open.
    if (buttons & TDCBF_CANCEL_BUTTON)
        done(2);
    else if (buttons & TDCBF_CLOSE_BUTTON)
        done(8);
    else if (buttons == TDCBF_OK_BUTTON)
        done(1);
}

int CDlgNotice::DoModal() {
    m_mainInstruction->setText(ToQString(m_strMainInstruction));
    m_mainInstruction->setVisible(!m_strMainInstruction.empty());
    BuildButtons();
    // Without a button that closing stands for, the window offers no close box either.
    const unsigned buttons = m_buttons ? m_buttons : TDCBF_OK_BUTTON;
    // The hint follows the same cases as reject: exactly the masks that reject can answer keep a
    // close box.
    setWindowFlag(
        Qt::WindowCloseButtonHint,
        (buttons & (TDCBF_CANCEL_BUTTON | TDCBF_CLOSE_BUTTON)) || buttons == TDCBF_OK_BUTTON);
    OnDialogConstructed();
    // A width of 0 or less leaves the size to the layout.
    if (m_nWidth > 0)
        setFixedWidth(m_nWidth);
    return exec();
}

int CDlgNotice::DoModalUnlessSilenced(int silentAnswer) {
    // A named notice whose box is checked, whether by the saved state or by an earlier click,
    // returns silentAnswer without showing anything.
    if (!m_strName.empty() && m_nCheck != 0)
        return silentAnswer;
    return DoModal();
}

}  // namespace vidlark::ui
