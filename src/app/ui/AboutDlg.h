#pragma once
// The about box: the product picture, the version line and the maker's notice.
#include <QDialog>

#include <optional>

class QLabel;

namespace vidlark::ui {

// ProductName and ProductVersion of the program.
struct ProductVersionInfo {
    QString productName;
    QString productVersion;
};

// The values compiled into this build.
ProductVersionInfo BuiltProductVersion();

class CAboutDlg : public QDialog {
public:
    // Without `version` the version line stays empty and the caption "About Vidlark".
    explicit CAboutDlg(QWidget* parent = nullptr,
                       std::optional<ProductVersionInfo> version = BuiltProductVersion());

    QString VersionLine() const;
    QString NoticeLine() const;

private:
    QLabel* version_;
    QLabel* notice_;
};

// Command "About": shows the box modally.
void ShowAboutBox(QWidget* parent);

}  // namespace vidlark::ui
