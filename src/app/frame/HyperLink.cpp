/*
 * Builds the home-page link: a flat tool button with the application icon and a translated
 * caption, underlined and drawn in the palette's link colour, which opens its stored address when
 * clicked.
 */
#include "app/frame/HyperLink.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>

#include "platform/ui/open_url.h"

CHyperLink::CHyperLink(std::u16string address, QWidget* parent)
    : QToolButton(parent), address_(std::move(address)) {
    setObjectName(QStringLiteral("hyperLink"));
    setIcon(QGuiApplication::windowIcon());
    setText(QCoreApplication::translate("CMainFrame", "Vidlark Home Page"));
    // The tooltip shows the full address, which the caption does not.
    setToolTip(QString::fromStdU16String(address_));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(kMinimumSize);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    QPalette p = palette();
    // ButtonText takes the Link colour so the caption reads as a link.
    p.setColor(QPalette::ButtonText, p.color(QPalette::Link));
    setPalette(p);
    connect(this, &QToolButton::clicked, this,
            [this] { vidlark::ui::OpenAddress(address_, u".htm"); });
}
