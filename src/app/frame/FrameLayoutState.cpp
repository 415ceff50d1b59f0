/*
 * Stores and restores the main frame's bar visibility and its dock layout as two separate binary
 * values in one settings section. SaveBarsAndLayout writes a small stream (magic, count, then a
 * name and a shown flag per bar) beside QMainWindow::saveState. RestoreBarsAndLayout reads the two
 * back independently: the layout first, then a name-to-visibility map that it applies to the bars
 * present now. Bars are matched by object name, and the status bar uses a fixed name, so only
 * toolbars with a non-empty object name take part.
 */
#include "app/frame/FrameLayoutState.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QMainWindow>
#include <QStatusBar>
#include <QToolBar>

#include "platform/settings/Settings.h"

namespace vidlark::frame {

namespace {
constexpr std::u16string_view kSection = u"Settings";
// Passed to both saveState and restoreState; restoreState rejects a state saved under another
// version number, so changing it discards stored layouts.
constexpr int kLayoutVersion = 1;
// Checked first on restore, so a value in any other format is ignored rather than misread as bar
// entries.
constexpr quint32 kBarsMagic = 0x564C4231;  // "VLB1"
// The status bar is stored under this name because it is matched by its type, not by its object
// name.
const QString kStatusBarName = QStringLiteral("StatusBar");

std::vector<std::uint8_t> Bytes(const QByteArray& data) {
    return {data.begin(), data.end()};
}

// An absent value reads as an empty array, which both restore paths treat as nothing to apply.
QByteArray Read(const Settings& settings, std::u16string_view name) {
    const auto value = settings.GetBinary(kSection, name);
    if (!value)
        return {};
    return QByteArray(reinterpret_cast<const char*>(value->data()),
                      static_cast<qsizetype>(value->size()));
}

// The frame's own toolbars (not those inside its views) and its status bar.
QList<QWidget*> Bars(const QMainWindow& frame) {
    QList<QWidget*> bars;
    // Toolbars without an object name are left out, because the name is their key in the stored
    // stream.
    for (QToolBar* bar : frame.findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        if (!bar->objectName().isEmpty())
            bars << bar;
    if (QStatusBar* status = frame.findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly))
        bars << status;
    return bars;
}

QString NameOf(const QWidget* bar) {
    return qobject_cast<const QStatusBar*>(bar) ? kStatusBarName : bar->objectName();
}
}  // namespace

bool IsBarShown(const QWidget* bar) {
    return !(bar->isHidden() && bar->testAttribute(Qt::WA_WState_ExplicitShowHide));
}

void SaveBarsAndLayout(const QMainWindow& frame, Settings& settings) {
    QByteArray bars;
    {
        QDataStream out(&bars, QIODevice::WriteOnly);
        const QList<QWidget*> list = Bars(frame);
        // The count goes before the entries so the reader knows how many name and flag pairs
        // follow; it is written as qint32 to match the read.
        out << kBarsMagic << static_cast<qint32>(list.size());
        for (const QWidget* bar : list)
            out << NameOf(bar) << IsBarShown(bar);
    }
    // The bars and the layout are separate values, so either one can restore when the other is
    // missing or unreadable.
    settings.WriteBinary(kSection, kCommandBarsValue, Bytes(bars));
    settings.WriteBinary(kSection, kLayoutValue, Bytes(frame.saveState(kLayoutVersion)));
}

bool RestoreBarsAndLayout(QMainWindow& frame, const Settings& settings) {
    const QByteArray layout = Read(settings, kLayoutValue);
    // restoreState is only tried on a non-empty value; its result becomes the return value when
    // the bar part fails.
    const bool layoutApplied = !layout.isEmpty() && frame.restoreState(layout, kLayoutVersion);

    const QByteArray bars = Read(settings, kCommandBarsValue);
    // A missing value gives an empty stream, so the first read fails and the bar part is skipped.
    QDataStream in(bars);
    quint32 magic = 0;
    qint32 count = 0;
    in >> magic >> count;
    // A negative count is rejected; a count larger than the stored entries stops at the first
    // failed read below.
    if (in.status() != QDataStream::Ok || magic != kBarsMagic || count < 0)
        return layoutApplied;
    // A name that appears twice keeps its last flag.
    std::map<QString, bool> shown;
    for (qint32 i = 0; i < count; ++i) {
        QString name;
        bool visible = true;
        in >> name >> visible;
        if (in.status() != QDataStream::Ok)
            return layoutApplied;  // a cut value applies nothing of it
        shown[name] = visible;
    }
    // Bars that exist now but are absent from the stored list keep their built visibility, and
    // stored names with no matching bar are ignored.
    for (QWidget* bar : Bars(frame)) {
        const auto it = shown.find(NameOf(bar));
        if (it != shown.end())
            bar->setVisible(it->second);
    }
    // True once the bar part parsed, even if the layout part did not apply.
    return true;
}

}  // namespace vidlark::frame
