#pragma once
// The optional language file "Language.xml" in Qt's translation XML format (.ts), read here
// into a translator that the application installs for all of its texts; and the layout
// direction, which the program keeps left to right whatever the language says.
#include <QHash>
#include <QString>
#include <QTranslator>

#include <filesystem>
#include <memory>

class QWidget;

namespace vidlark::ui {

inline constexpr const char* kLanguageFileName = "Language.xml";

class TsTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;

    // Reads a .ts document; false (and nothing kept) when it is not well-formed .ts.
    bool LoadTs(const QString& file);
    bool LoadTsData(const QByteArray& data);

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override;
    bool isEmpty() const override { return texts_.isEmpty(); }
    QString Language() const { return language_; }
    qsizetype size() const { return texts_.size(); }

private:
    QHash<QString, QStringList> texts_;  // context, source, comment -> forms
    QString language_;
};

// Loads "Language.xml" from `programDir` and installs it for the application's texts.
// 1 when it was installed, 0 when there is no file or it could not be read. Then the layout
// is made left to right (SetLeftToRightLayout without a main window).
int LoadLanguageFile(const std::filesystem::path& programDir);

// The installed language translator, or nullptr.
TsTranslator* InstalledLanguage();
// Removes and frees the installed language (shut-down, tests).
void UnloadLanguageFile();

// Sets (rtl) or removes right-to-left layout on `window` and, recursively, its children.
void SetWindowLayoutRTL(QWidget* window, bool rtl);

// Removes right-to-left layout from `mainWindow` (when there is one) and every top-level
// window it owns, and keeps the application itself left to right.
void SetLeftToRightLayout(QWidget* mainWindow);

}  // namespace vidlark::ui
