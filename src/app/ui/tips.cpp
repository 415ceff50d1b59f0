/*
 * Loads tips from a text file and shows them one at a time in a dialog, remembering the place
 * across runs. TipCycle holds the tips and an index: it reads the start index from the "Tip"
 * section and writes back the index of the tip to show next time. CXTTipOfTheDay shows the current
 * tip at construction and steps the cycle when Next is clicked.
 */
#include "app/ui/tips.h"

#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringDecoder>
#include <QVBoxLayout>

#include "platform/settings/Settings.h"

namespace vidlark::ui {

namespace {

constexpr std::u16string_view kSection = u"Tip";
constexpr std::u16string_view kIndex = u"TipIndex";

QString Tr(const char* text) {
    return QCoreApplication::translate("CXTTipOfTheDay", text);
}

}  // namespace

QStringList ReadTipsFile(const std::filesystem::path& file) {
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = f.readAll();
    // encodingForData goes by a byte-order mark; a file without one is read as UTF-8.
    const auto encoding = QStringConverter::encodingForData(data);
    QStringDecoder decode(encoding.value_or(QStringConverter::Utf8),
                          QStringDecoder::Flag::Stateless);
    const QString text = decode(data);
    QStringList tips;
    // Splitting on '\n' leaves the '\r' of Windows line ends, which trimmed() removes.
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.startsWith(QChar(0xFEFF)))
            line = line.mid(1).trimmed();
        // Blank lines and lines starting with ';' are not tips.
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        tips << line.toString();
    }
    return tips;
}

TipCycle::TipCycle(QStringList tips, Settings& settings)
    : tips_(std::move(tips)), settings_(settings) {
    if (tips_.isEmpty())
        return;
    // The stored value is the tip to show next. With 5 tips, 3 shows tip 3, while 7 or -1 starts
    // at 0.
    const int stored = settings_.GetInt(kSection, kIndex, 0);
    // A stored place beyond a shorter tips file starts over.
    index_ = stored >= 0 && stored < tips_.size() ? stored : 0;
}

QString TipCycle::Current() const {
    return tips_.isEmpty() ? QString() : tips_[index_];
}

QString TipCycle::Next() {
    if (tips_.isEmpty())
        return {};
    // Wraps to the first tip: with 3 tips, index 2 moves to 0 and 1 is stored.
    index_ = (index_ + 1) % static_cast<int>(tips_.size());
    MarkSeen();
    return Current();
}

void TipCycle::MarkSeen() const {
    if (tips_.isEmpty())
        return;
    // Stores the following index, so the next dialog opens one tip further; showing tip 4 of 5
    // writes 0.
    settings_.WriteInt(kSection, kIndex, (index_ + 1) % static_cast<int>(tips_.size()));
}

CXTTipOfTheDay::CXTTipOfTheDay(const std::filesystem::path& tipsFile, QWidget* parent,
                               Settings* settings)
    : QDialog(parent),
      settings_(settings ? *settings : Settings::Instance()),
      cycle_(ReadTipsFile(tipsFile), settings_) {
    setWindowTitle(Tr(QT_TRANSLATE_NOOP("CXTTipOfTheDay", "Tip of the Day")));

    auto* heading = new QLabel(Tr(QT_TRANSLATE_NOOP("CXTTipOfTheDay", "Did you know...")), this);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    heading->setFont(bold);

    tip_ = new QLabel(this);
    tip_->setObjectName(QStringLiteral("tip"));
    tip_->setTextFormat(Qt::PlainText);
    tip_->setWordWrap(true);
    tip_->setMinimumSize(360, 120);
    tip_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Without tips, a message replaces the tip, Next is disabled and nothing is written.
    if (cycle_.Empty()) {
        tip_->setText(Tr(QT_TRANSLATE_NOOP("CXTTipOfTheDay", "The tips file could not be read.")));
    } else {
        tip_->setText(cycle_.Current());
        // Marking at once advances the next opening even when the dialog is closed without
        // pressing Next.
        cycle_.MarkSeen();
    }

    auto* next = new QPushButton(Tr(QT_TRANSLATE_NOOP("CXTTipOfTheDay", "&Next Tip")), this);
    next->setObjectName(QStringLiteral("next"));
    next->setEnabled(!cycle_.Empty());
    connect(next, &QPushButton::clicked, this, [this] { ShowNextTip(); });
    auto* close = new QPushButton(Tr(QT_TRANSLATE_NOOP("CXTTipOfTheDay", "&Close")), this);
    close->setObjectName(QStringLiteral("close"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(next);
    buttons->addWidget(close);
    auto* root = new QVBoxLayout(this);
    root->addWidget(heading);
    root->addWidget(tip_, 1);
    root->addLayout(buttons);
}

QString CXTTipOfTheDay::TipText() const {
    return tip_->text();
}

void CXTTipOfTheDay::ShowNextTip() {
    if (!cycle_.Empty())
        tip_->setText(cycle_.Next());
}

void ShowTipOfTheDay(const std::filesystem::path& programDir, QWidget* parent, Settings* settings) {
    // Runs modally on the stack, with the tips file taken from programDir.
    CXTTipOfTheDay dlg(programDir / kTipsFileName, parent, settings);
    dlg.exec();
}

}  // namespace vidlark::ui
