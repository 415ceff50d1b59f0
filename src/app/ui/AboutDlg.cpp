/*
 * Builds a modal about box. The window icon, or the style's information icon when the application
 * has none, sits on the left; the version line and the notice are stacked beside it; an OK button
 * at the foot accepts the dialog. The constructor fills every label once, VersionLine and
 * NoticeLine read the labels back, and ShowAboutBox runs the dialog on the stack until it closes.
 */
#include "app/ui/AboutDlg.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "common/version.h"

namespace vidlark::ui {

namespace {
// Looks texts up in the "CAboutDlg" context, the same context the QT_TRANSLATE_NOOP markers
// register, so an installed language file can replace them.
QString Tr(const char* text) {
    return QCoreApplication::translate("CAboutDlg", text);
}
}  // namespace

ProductVersionInfo BuiltProductVersion() {
    return {QStringLiteral(VIDLARK_PRODUCT_NAME), QStringLiteral(VIDLARK_PRODUCT_VERSION)};
}

CAboutDlg::CAboutDlg(QWidget* parent, std::optional<ProductVersionInfo> version) : QDialog(parent) {
    setWindowTitle(Tr(QT_TRANSLATE_NOOP("CAboutDlg", "About Vidlark")));

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("picture"));
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this);
    picture->setPixmap(icon.pixmap(48, 48));
    picture->setAlignment(Qt::AlignTop);

    version_ = new QLabel(this);
    version_->setObjectName(QStringLiteral("version"));
    // Plain text keeps a product name or version that contains markup-like characters from being
    // rendered as rich text.
    version_->setTextFormat(Qt::PlainText);
    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("notice"));
    notice_->setTextFormat(Qt::PlainText);
    notice_->setText(
        Tr(QT_TRANSLATE_NOOP("CAboutDlg", "Copyright (C) Quorvane. All rights reserved.")));

    // With a version, the caption replaces the translated title. For example, name "Vidlark" and
    // version "2.1" give the caption "Vidlark Dove" and the version line "Vidlark Dove V2.1".
    if (version) {
        const QString caption = version->productName + QStringLiteral(" Dove");
        setWindowTitle(caption);
        version_->setText(caption + QStringLiteral(" V") + version->productVersion);
    }

    auto* ok = new QPushButton(Tr(QT_TRANSLATE_NOOP("CAboutDlg", "OK")), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->addWidget(version_);
    texts->addWidget(notice_);
    texts->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    auto* foot = new QHBoxLayout;
    foot->addStretch();
    foot->addWidget(ok);
    auto* root = new QVBoxLayout(this);
    root->addLayout(top, 1);
    root->addLayout(foot);
}

QString CAboutDlg::VersionLine() const {
    return version_->text();
}

QString CAboutDlg::NoticeLine() const {
    return notice_->text();
}

void ShowAboutBox(QWidget* parent) {
    CAboutDlg dlg(parent);
    dlg.exec();
}

}  // namespace vidlark::ui
