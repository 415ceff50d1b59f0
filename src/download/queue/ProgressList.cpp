#include "download/queue/ProgressList.h"

#include <QHeaderView>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include <memory>

#include "platform/msg/WindowMessage.h"

namespace vidlark::download {

namespace {

// A row of the list owns its data.
class ProgressRow final : public QTreeWidgetItem {
public:
    ProgressRow(CProgressList* list, const QString& text)
        : data(std::make_unique<XPROGRESSITEM>(list)) {
        setText(0, text);
    }
    ~ProgressRow() override { delete data->progress; }
    std::unique_ptr<XPROGRESSITEM> data;
};

// Between a cut caption and the bar's ends.
constexpr int kCaptionMargin = 2;

QString PercentCaption(int percentage) {
    return QStringLiteral("%1%").arg(percentage);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

CTxtProgressCtrl::CTxtProgressCtrl(QWidget* parent) : QProgressBar(parent) {
    setTextVisible(false);  // the caption below replaces the style's own text
}

void CTxtProgressCtrl::SetCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void CTxtProgressCtrl::SetState(int value, const QString& caption) {
    caption_ = caption;
    // QProgressBar::setValue paints at once whenever the bar grows by a pixel; a pass over many
    // rows would paint each bar there and then. Marked instead, the bars share the next paint.
    setUpdatesEnabled(false);
    setValue(value);
    setUpdatesEnabled(true);
    update();
}

void CTxtProgressCtrl::paintEvent(QPaintEvent* e) {
    QProgressBar::paintEvent(e);
    QPainter p(this);
    p.setFont(font());  // the widget's own font, inherited from the list when it has none
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(p.font());
    if (metrics.horizontalAdvance(caption_) <= width()) {
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, caption_);
        return;
    }
    // Centred, a wider caption would lose both its ends; its start is what tells the most.
    const QRect room = rect().adjusted(kCaptionMargin, 0, -kCaptionMargin, 0);
    p.drawText(room,
               QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter) |
                   Qt::TextSingleLine,
               metrics.elidedText(caption_, Qt::ElideRight, room.width()));
}

// ---------------------------------------------------------------------------------------------

int XPROGRESSITEM::SetProgressPos(int percentage) {
    if (!hasBar.load())
        return -1;
    // Most blocks of a transfer leave the percentage as it was: those take no lock.
    if (lastPos.load() == percentage)
        return percentage;
    {
        std::lock_guard lock(m);
        lastPos.store(percentage);
        pending = true;
        pendingIsText = false;
        pendingPos = percentage;
    }
    Publish();
    return percentage;
}

int XPROGRESSITEM::SetProgressText(const std::u16string& text) {
    if (!hasBar.load())
        return -1;
    std::u16string copy(text);  // made and freed outside the lock
    {
        std::lock_guard lock(m);
        lastPos.store(0);
        pending = true;
        pendingIsText = true;
        pendingText.swap(copy);
    }
    Publish();
    return 0;
}

void XPROGRESSITEM::Publish() {
    list->SchedulePendingProgress();
}

// ---------------------------------------------------------------------------------------------

CProgressList::CProgressList(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);  // full-row selection
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    header()->setSectionsClickable(false);
    header()->setSortIndicatorShown(false);
}

CProgressList::~CProgressList() {
    // The rows delete their bars, which the viewport would otherwise have deleted before them.
    clear();
}

int CProgressList::InsertRow(int index, const QString& text) {
    if (index < 0 || index > topLevelItemCount())
        index = topLevelItemCount();
    insertTopLevelItem(index, new ProgressRow(this, text));
    return index;
}

XPROGRESSITEM* CProgressList::RowData(int row) const {
    if (row < 0 || row >= topLevelItemCount())
        return nullptr;
    auto* item = static_cast<ProgressRow*>(topLevelItem(row));
    return item->data.get();
}

int CProgressList::AttachProgress(int row) {
    XPROGRESSITEM* data = RowData(row);
    if (!data)
        return 0;
    data->progressColumn = kProgressColumn;
    auto* bar = new CTxtProgressCtrl(viewport());
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->hide();  // placed on its cell by the next paint
    data->progress = bar;
    data->lastPos.store(0);
    data->hasBar.store(true);
    viewport()->update();
    return 1;
}

int CProgressList::SetRowRecord(int row, XDOWNLOADINGPARA* entry) {
    XPROGRESSITEM* data = RowData(row);
    if (!data)
        return 0;
    data->entry = entry;
    return 1;
}

void CProgressList::SetCellText(int row, int column, const QString& text) {
    if (QTreeWidgetItem* item = topLevelItem(row))
        item->setText(column, text);
}

QString CProgressList::CellText(int row, int column) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->text(column) : QString();
}

int CProgressList::SetProgressPos(XPROGRESSITEM* data, int percentage) {
    return data ? data->SetProgressPos(percentage) : -1;
}

int CProgressList::SetProgressText(XPROGRESSITEM* data, const std::u16string& text) {
    return data ? data->SetProgressText(text) : -1;
}

void CProgressList::DeleteAllRows() {
    setUpdatesEnabled(false);
    for (int row = 0; row < topLevelItemCount(); ++row) {
        XPROGRESSITEM* data = RowData(row);
        data->hasBar.store(false);
        delete data->progress;
        data->progress = nullptr;
        data->entry = nullptr;
    }
    clear();  // deletes the rows and their data
    setUpdatesEnabled(true);
}

void CProgressList::SchedulePendingProgress() {
    if (!updateQueued_.exchange(true))
        msg::PostMessage(this, WM_PROGRESS_CHANGED);
}

void CProgressList::ApplyPendingProgress() {
    // Cleared first: a worker that reports while the rows are read below queues a new pass.
    updateQueued_.store(false);
    for (int row = 0; row < topLevelItemCount(); ++row) {
        XPROGRESSITEM* data = RowData(row);
        bool isText = false;
        int pos = 0;
        std::u16string text;
        {
            // A worker reports every block; waiting for its lock could hold the window up for
            // as long as the worker keeps taking it. A busy row is left for the next pass, which
            // the worker queues when it publishes on leaving the lock.
            std::unique_lock lock(data->m, std::try_to_lock);
            if (!lock.owns_lock() || !data->pending)
                continue;
            data->pending = false;
            isText = data->pendingIsText;
            pos = data->pendingPos;
            text.swap(data->pendingText);
        }
        if (!data->progress)
            continue;
        if (isText)
            data->progress->SetState(0, QString::fromStdU16String(text));
        else
            data->progress->SetState(pos, PercentCaption(pos));
    }
}

void CProgressList::PlaceBars() {
    const QRect view = viewport()->rect();
    for (int row = 0; row < topLevelItemCount(); ++row) {
        XPROGRESSITEM* data = RowData(row);
        if (!data->progress || data->progressColumn < 0)
            continue;
        const QRect cell = visualRect(indexFromItem(topLevelItem(row), data->progressColumn));
        if (!cell.isValid() || !cell.intersects(view)) {
            data->progress->hide();
            continue;
        }
        if (data->progress->geometry() != cell)
            data->progress->setGeometry(cell);
        data->progress->show();
    }
}

bool CProgressList::viewportEvent(QEvent* e) {
    // Every paint places the bars anew, so scrolling and column resizing move them along.
    if (e->type() == QEvent::Paint)
        PlaceBars();
    return QTreeWidget::viewportEvent(e);
}

bool CProgressList::event(QEvent* e) {
    if (auto* m = msg::AsWindowMessage(e); m && m->message() == WM_PROGRESS_CHANGED) {
        ApplyPendingProgress();
        return true;
    }
    return QTreeWidget::event(e);
}

}  // namespace vidlark::download
