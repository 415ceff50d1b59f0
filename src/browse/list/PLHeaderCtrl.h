#pragma once
// The list's header: column captions in two rows. Column 0 spans both rows, columns 1..n-1
// take the upper row and the extra caption (the text shown below the detail columns) the
// lower row under columns 1..n-1.
#include <QFont>
#include <QString>
#include <QWidget>
#include <vector>

namespace vidlark {

class CPLHeaderCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CPLHeaderCtrl(QWidget* parent = nullptr);

    int GetItemCount() const { return static_cast<int>(items_.size()); }
    void InsertItem(int index, const QString& caption, int width, Qt::Alignment align);
    void DeleteItem(int index);
    QString ItemCaption(int index) const;
    Qt::Alignment ItemAlignment(int index) const;
    int ItemWidth(int index) const;
    void SetItemWidth(int index, int width);
    void FreezeColumn(int index, bool frozen = true);
    bool IsColumnFrozen(int index) const;

    void SetExtraCaption(const QString& caption);
    const QString& ExtraCaption() const { return extra_; }

    // Item rectangles in the two-row layout; item n (the item count) is the extra caption.
    // Null for an index outside 0..n.
    QRect GetItemRect(int index) const;
    // Left edge of a column and its width, in header (= list viewport) coordinates.
    int ColumnLeft(int index) const;
    int TotalWidth() const;

    void SetFontBold(bool bold) { bold_ = bold; }
    QFont GetFont() const;

    // Sort mark on one column (-1: none).
    void SetSortMark(int column, bool ascending);
    int SortColumn() const { return sortColumn_; }

    void SetOffset(int offset);
    int Offset() const { return offset_; }
    // One caption row; the header is two rows high with an extra caption.
    int RowHeight() const;
    QSize sizeHint() const override;

signals:
    // A click on item `column`; the extra caption's item is the column count.
    void itemClicked(int column);
    void itemResized(int column, int width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Item {
        QString caption;
        int width;
        Qt::Alignment align;
        bool frozen = false;
    };
    int DividerAt(int x) const;             // column whose right edge is under x, or -1
    int ItemAt(const QPoint& point) const;  // item under the point (n: the extra), or -1
    QRect PlainRect(int index) const;

    std::vector<Item> items_;
    QString extra_;
    bool bold_ = false;
    int sortColumn_ = -1;
    bool sortAscending_ = true;
    int offset_ = 0;
    int dragColumn_ = -1;
    int dragStartX_ = 0;
    int dragStartWidth_ = 0;
    int pressColumn_ = -1;
};

}  // namespace vidlark
