#pragma once
// The download queue's list: a report list whose rows may carry a progress bar over their
// "Persent" cell. Workers report a row's progress from their own thread through the row's
// IProgressSink; the latest value is kept in the row and the UI thread applies it once per
// burst, so a transfer of many blocks never waits for the UI thread and never floods it.
#include <QProgressBar>
#include <QTreeWidget>
#include <atomic>
#include <mutex>
#include <string>

#include "download/ProgressSink.h"

namespace vidlark::download {

struct XDOWNLOADINGPARA;
class CProgressList;

// A progress bar that writes its caption over itself: centred when it fits, else its start,
// cut at the end.
class CTxtProgressCtrl : public QProgressBar {
public:
    explicit CTxtProgressCtrl(QWidget* parent = nullptr);
    void SetCaption(const QString& caption);
    // The position and caption together, painted with the next paint of the list.
    void SetState(int value, const QString& caption);
    const QString& Caption() const { return caption_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString caption_;
};

// The data of one row; owned by the list.
struct XPROGRESSITEM final : IProgressSink {
    explicit XPROGRESSITEM(CProgressList* owner) : list(owner) {}

    int progressColumn = -1;
    CTxtProgressCtrl* progress = nullptr;  // a child of the list, deleted with the row
    XDOWNLOADINGPARA* entry = nullptr;     // set by the queue, not owned

    // Any thread.
    int SetProgressPos(int percentage) override;
    int SetProgressText(const std::u16string& text) override;

private:
    friend class CProgressList;
    void Publish();

    CProgressList* const list;
    std::atomic<bool> hasBar{false};
    std::atomic<int> lastPos{-1};  // the position last asked for, so repeats change nothing
    std::mutex m;  // guards the pending fields below, between a worker and the UI thread
    bool pending = false;
    bool pendingIsText = false;
    int pendingPos = 0;
    std::u16string pendingText;
};

class CProgressList : public QTreeWidget {
public:
    static constexpr int kProgressColumn = 2;

    explicit CProgressList(QWidget* parent = nullptr);
    ~CProgressList() override;

    int InsertRow(int index, const QString& text);
    int AttachProgress(int row);
    int SetRowRecord(int row, XDOWNLOADINGPARA* entry);
    // The row's data, or nullptr for a row out of range.
    XPROGRESSITEM* RowData(int row) const;
    int RowCount() const { return topLevelItemCount(); }
    void SetCellText(int row, int column, const QString& text);
    QString CellText(int row, int column) const;
    void DeleteAllRows();

    // The row-data setters, for callers that hold the row data (any thread).
    static int SetProgressPos(XPROGRESSITEM* data, int percentage);
    static int SetProgressText(XPROGRESSITEM* data, const std::u16string& text);

    // Puts what workers reported since the last call onto the bars (UI thread).
    void ApplyPendingProgress();

protected:
    bool event(QEvent* e) override;
    bool viewportEvent(QEvent* e) override;

private:
    void PlaceBars();
    friend struct XPROGRESSITEM;
    void SchedulePendingProgress();

    std::atomic<bool> updateQueued_{false};
};

}  // namespace vidlark::download
