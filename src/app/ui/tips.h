#pragma once
// The tip of the day: tips from "tips.txt" in the program folder, one per line (empty lines
// and lines starting with ';' are skipped), shown one at a time in turn across runs.
// The place reached is kept in section "Tip", "TipIndex". Start-up never shows tips, so the
// dialog offers no choice to show them at start.
#include <QDialog>
#include <QStringList>

#include <filesystem>

class QLabel;

namespace vidlark {
class Settings;
}

namespace vidlark::ui {

inline constexpr const char* kTipsFileName = "tips.txt";

// The tips of `file` (UTF-8, or UTF-16/UTF-8 with a byte order mark); empty when unreadable.
QStringList ReadTipsFile(const std::filesystem::path& file);

// Which tip is shown and what is remembered; no window needed.
class TipCycle {
public:
    TipCycle(QStringList tips, Settings& settings);

    bool Empty() const { return tips_.isEmpty(); }
    // The tip shown now.
    QString Current() const;
    // Remembers that the current tip was seen: the next run starts with the one after it.
    void MarkSeen() const;
    // Moves to the following tip (after the last, the first) and marks it seen.
    QString Next();

private:
    QStringList tips_;
    Settings& settings_;
    int index_ = 0;
};

class CXTTipOfTheDay : public QDialog {
public:
    // Opening shows the remembered tip and makes the next opening show the one after it.
    CXTTipOfTheDay(const std::filesystem::path& tipsFile, QWidget* parent = nullptr,
                   Settings* settings = nullptr);

    QString TipText() const;
    void ShowNextTip();

private:
    Settings& settings_;
    TipCycle cycle_;
    QLabel* tip_;
};

// Shows the tip of the day modally with "tips.txt" of `programDir`; without `settings`, the
// program's own.
void ShowTipOfTheDay(const std::filesystem::path& programDir, QWidget* parent,
                     Settings* settings = nullptr);

}  // namespace vidlark::ui
