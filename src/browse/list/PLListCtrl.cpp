/*
 * Implements a scrolling list widget that shows its rows either as detail lines under a column
 * header (style 1) or as a grid of thumbnail cells (style 0), keeping each row's texts, selection
 * flag and owned PLItemData in rows_. Layout helpers turn the style, thumbnail size, spacing and
 * scroll position into rectangles, which hit testing, scrolling and redrawing all share. Pictures
 * arrive either from a worker thread, which posts each finished image back as a window message
 * indexed into thumbPara_.rows, or from stored blobs read on demand and kept in a
 * least-recently-used cap. Settings and column widths go through an IListSettingsStore, and an
 * HTML document is shown and made clickable while the list has no rows.
 */
#include "browse/list/PLListCtrl.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QUrl>
#include <algorithm>

#include "browse/list/ListRules.h"
#include "common/message_box.h"
#include "platform/settings/Settings.h"
#include "platform/msg/WindowMessage.h"

namespace vidlark {

using list::BottomEdge;
using list::FromEdges;
using list::RightEdge;

namespace {

// Store that lists created after SetDefaultSettingsStore use; null means the program's settings
// file.
IListSettingsStore* g_defaultStore = nullptr;

// The program's settings file, unless a store was set.
IListSettingsStore* DefaultStore() {
    if (g_defaultStore)
        return g_defaultStore;
    // A function-local static, built on first use and shared by every list that has no store of
    // its own.
    static ListSettingsStoreOf<Settings> programSettings(Settings::Instance());
    return &programSettings;
}

constexpr int kPlainFirstColumn = 32;  // column 0 without thumbnails
constexpr int kIconLabelGap = 22;      // icon rectangle height beyond the thumbnail

// Both helpers copy UTF-16 code units one for one; sizes count code units, not characters.
QString ToQ(std::u16string_view s) {
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}
std::u16string FromQ(const QString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()),
                          static_cast<std::size_t>(s.size()));
}

// Only addresses that list::IsWebAddress accepts are passed on, and a URL that fails strict
// parsing is not opened.
bool DefaultOpen(const std::u16string& address) {
    return list::IsWebAddress(address) &&
           QDesktopServices::openUrl(QUrl(ToQ(address), QUrl::StrictMode));
}

}  // namespace

// The store is captured here, so a later SetDefaultSettingsStore call does not affect a list that
// already exists.
CPLListCtrl::CPLListCtrl(QWidget* parent)
    : QAbstractScrollArea(parent),
      header_(new CPLHeaderCtrl(this)),
      store_(DefaultStore()),
      opener_(DefaultOpen) {
    listFont_ = QFont(QStringLiteral("Tohoma"));
    listFont_.setPixelSize(11);
    listFont_.setWeight(QFont::Normal);
    linkFont_ = listFont_;
    linkFont_.setUnderline(true);
    // linkHeight_ becomes the height of every hyperlink area registered by SetCellText;
    // rowFontHeight_ is the text-based lower bound for RowHeight.
    linkHeight_ = QFontMetrics(linkFont_).height();
    rowFontHeight_ = QFontMetrics(listFont_).height() + 4;
    setFont(listFont_);
    header_->setFont(listFont_);
    // Mouse tracking lets mouseMoveEvent switch to the hand cursor over links without any button
    // held down.
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    thumbPara_.ownerList = this;
    // Dragging a header divider changes the content width, so the scroll ranges are rebuilt.
    connect(header_, &CPLHeaderCtrl::itemResized, this, [this] { UpdateLayout(); });
    UpdateLayout();
}

CPLListCtrl::~CPLListCtrl() {
    // The ending object is held for the rest of the destructor, around the thread stop and both
    // saves.
    const msg::OwnerEnding ending("the video list");
    // The worker is stopped before anything else so that no handover can still point into rows_
    // while the list is torn down.
    StopThumbnailThread();
    SaveColumnWidths();
    SaveSettings();
}

// ---------------------------------------------------------------- settings

void CPLListCtrl::SetDefaultSettingsStore(IListSettingsStore* store) {
    g_defaultStore = store;
}

void CPLListCtrl::SetSettingsSection(std::u16string_view section) {
    // An empty section name falls back to "Settings", and the new section's values are loaded at
    // once.
    section_ = section.empty() ? std::u16string(u"Settings") : std::u16string(section);
    LoadSettings();
}

void CPLListCtrl::LoadSettings() {
    // Without a store the list falls back to default-constructed settings.
    settings_ = store_ ? LoadListSettings(*store_, section_) : PLListSettings{};
    UpdateLayout();
}

void CPLListCtrl::SaveSettings() {
    if (store_)
        SaveListSettings(*store_, section_, settings_);
}

void CPLListCtrl::SetGrid(bool on) {
    // The flags are stored as 0 or 1; they only affect painting, so a repaint is enough and the
    // layout is left alone.
    settings_.grid = on ? 1 : 0;
    viewport()->update();
}
void CPLListCtrl::SetThumbnailShadow(bool on) {
    settings_.shadow = on ? 1 : 0;
    viewport()->update();
}
void CPLListCtrl::SetThumbnailInnerBorder(bool on) {
    settings_.innerBorder = on ? 1 : 0;
    viewport()->update();
}
void CPLListCtrl::SetThumbnailOuterBorder(bool on) {
    settings_.outerBorder = on ? 1 : 0;
    viewport()->update();
}
void CPLListCtrl::SetThumbnailSpacing(int spacing) {
    // Negative spacing is clamped to 0 because it feeds ThumbPitchX and ThumbPitchY, which divide
    // positions in hit testing and column counts.
    settings_.spacing = std::max(0, spacing);
    UpdateLayout();
}

// The widths are read from the "Settings" section whatever section_ holds; name is remembered so
// SaveColumnWidths writes back to the same key.
void CPLListCtrl::RestoreColumnWidths(std::u16string_view name, std::u16string_view def) {
    widthsName_ = name;
    const std::u16string text =
        store_ ? store_->GetString(u"Settings", name, def) : std::u16string(def);
    const std::vector<int> widths = ParseColumnWidths(text);
    // Frozen columns keep their width, surplus entries in the text are ignored, and columns
    // without an entry are left unchanged.
    for (int c = 0; c < GetColumnCount() && c < static_cast<int>(widths.size()); ++c) {
        if (!header_->IsColumnFrozen(c))
            header_->SetItemWidth(c, widths[c]);
    }
    UpdateLayout();
}

void CPLListCtrl::SaveColumnWidths() {
    // Nothing is written unless RestoreColumnWidths has named a key first.
    if (!store_ || widthsName_.empty())
        return;
    std::vector<int> widths;
    for (int c = 0; c < GetColumnCount(); ++c)
        widths.push_back(header_->ItemWidth(c));
    store_->WriteString(u"Settings", widthsName_, FormatColumnWidths(widths));
}

// ---------------------------------------------------------------- set-up and style

void CPLListCtrl::InitControl() {
    // A font only for the row height: twice the list font's height, in points.
    QFont rowFont = listFont_;
    // Example: with the 11-pixel list font the row font is set to 22 points, and its line height
    // replaces the one set in the constructor.
    rowFont.setPointSize(2 * listFont_.pixelSize());
    rowFontHeight_ = QFontMetrics(rowFont).height();
    UpdateLayout();
}

void CPLListCtrl::SetStyle(int style, int detailAndThumbnail) {
    // The top row is remembered before the switch, since the same scroll value means a different
    // row in the other style; -1 when the list is empty.
    const int top = std::min(GetTopIndex(), GetItemCount() - 1);
    SetRedraw(false);
    // Any nonzero style is normalised to 1 (details).
    settings_.style = style == 0 ? 0 : 1;
    if (settings_.style == 1) {
        settings_.detailAndThumbnail = detailAndThumbnail ? 1 : 0;
        const bool frozen = header_->IsColumnFrozen(0);
        // Column 0 is unfrozen only long enough to set its width, and its earlier frozen state is
        // put back afterwards.
        header_->FreezeColumn(0, false);
        header_->SetItemWidth(
            0, settings_.detailAndThumbnail ? settings_.thumbnailWidth : kPlainFirstColumn);
        header_->FreezeColumn(0, frozen);
    }
    UpdateLayout();
    // Scrolling to 0 and then calling EnsureVisible brings the remembered row just into view in
    // the new layout.
    verticalScrollBar()->setValue(0);
    if (top >= 0)
        EnsureVisible(top);
    SetRedraw(true);
}

int CPLListCtrl::SetThumbnailSize(int width, int height) {
    // Non-positive sizes are rejected with 0 and nothing changes; any valid call returns 1, even
    // when the size is unchanged.
    if (width <= 0 || height <= 0)
        return 0;
    // The last row on the current page is remembered so it can be scrolled back into view after
    // the cell size changes.
    const int bottom = std::min(GetTopIndex() + GetCountPerPage(), GetItemCount() - 1);
    SetRedraw(false);
    if (width != settings_.thumbnailWidth || height != settings_.thumbnailHeight) {
        settings_.thumbnailWidth = width;
        settings_.thumbnailHeight = height;
        verticalScrollBar()->setValue(0);
        if (settings_.style == 1) {
            const bool frozen = header_->IsColumnFrozen(0);
            header_->FreezeColumn(0, false);
            header_->SetItemWidth(0, settings_.detailAndThumbnail ? width : kPlainFirstColumn);
            header_->FreezeColumn(0, frozen);
        }
        UpdateLayout();
        if (bottom >= 0)
            EnsureVisible(bottom);
    }
    SetRedraw(true);
    return 1;
}

// ---------------------------------------------------------------- columns

int CPLListCtrl::InsertColumn(int column, const QString& caption, Qt::Alignment align, int width) {
    // Positions out of range are clamped, so a too-large column appends; the returned value is the
    // position actually used.
    column = std::clamp(column, 0, GetColumnCount());
    header_->InsertItem(column, caption, width, align);
    for (Row& r : rows_) {
        // Rows whose text vector is too short to reach the column are left alone, because
        // SetCellText pads them when a cell is written.
        if (static_cast<int>(r.texts.size()) >= column)
            r.texts.insert(r.texts.begin() + column, QString());
    }
    UpdateLayout();
    return column;
}

void CPLListCtrl::SetColumnWidth(int column, int width) {
    header_->SetItemWidth(column, width);
    UpdateLayout();
}

void CPLListCtrl::SetExtraCaption(const QString& caption) {
    header_->SetExtraCaption(caption);
    UpdateLayout();
}

// ---------------------------------------------------------------- rows

int CPLListCtrl::InsertRow(int position) {
    // The row is inserted at the clamped position, and focus and anchor at or after it shift down
    // by one to stay on the same rows.
    position = std::clamp(position, 0, GetItemCount());
    Row row;
    row.data = std::make_unique<PLItemData>();
    row.data->rowIndex = position;
    // A row of stored thumbnails has no buffer until its picture is read: a long list would
    // hold megabytes of nothing.
    if (storedReader_)
        row.data->thumbnail.Free();
    rows_.insert(rows_.begin() + position, std::move(row));
    if (focusRow_ >= position)
        ++focusRow_;
    if (anchorRow_ >= position)
        ++anchorRow_;
    // The first row needs a full layout, because leaving the empty state also ends the markup
    // text's mouse handling; later rows only change the scroll range.
    if (!hasRows_) {
        hasRows_ = true;
        UpdateLayout();
    } else {
        UpdateRowRange();
    }
    return position;
}

// Out-of-range rows give nullptr, which most row methods below use as their range check.
PLItemData* CPLListCtrl::GetItemData(int row) const {
    return row >= 0 && row < GetItemCount() ? rows_[row].data.get() : nullptr;
}

int CPLListCtrl::SetCellText(int row, int column, std::u16string_view text, bool hyperlink,
                             std::u16string_view url) {
    if (row < 0 || row >= GetItemCount() || column < 0)
        return 0;
    const int n = GetColumnCount();
    PLItemData* data = GetItemData(row);
    if (hyperlink && data) {
        // A width of -1 marks the link as unmeasured; GetHyperlinkAreas replaces it with the
        // text's width in the link font.
        const int width = -1;  // measured when the link is first pointed at
        const int height = linkHeight_;
        int k = 0;
        // A column has at most one link: an existing entry is updated, and an empty url keeps the
        // address it had before.
        while (k < data->hyperlinkCount && data->hyperlinkColumns[k] != column)
            ++k;
        if (k < data->hyperlinkCount) {
            data->hyperlinkWidths[k] = width;
            data->hyperlinkHeights[k] = height;
            if (!url.empty())
                data->hyperlinkUrls[k] = url;
        } else if (data->hyperlinkCount < PLItemData::kMaxHyperlinks) {
            data->hyperlinkColumns[k] = column;
            data->hyperlinkWidths[k] = width;
            data->hyperlinkHeights[k] = height;
            data->hyperlinkUrls[k] = url;
            ++data->hyperlinkCount;
        }
    }
    // The column just past the last header column holds the row's extra text, which lives in
    // PLItemData rather than in texts.
    if (column == n) {
        if (!data)
            return 0;
        data->extraText = text;
    } else if (column < n) {
        Row& r = rows_[row];
        // The text vector grows to the full column count on the first write, so reads of the other
        // cells return empty strings.
        if (static_cast<int>(r.texts.size()) < n)
            r.texts.resize(n);
        r.texts[column] = ToQ(text);
    } else {
        return 0;
    }
    RedrawItems(row, row);
    return 1;
}

std::u16string CPLListCtrl::GetCellText(int row, int column) const {
    if (row < 0 || row >= GetItemCount() || column < 0)
        return {};
    // Reading mirrors writing: column n gives the extra text, and cells never written give an
    // empty string.
    if (column == GetColumnCount()) {
        const PLItemData* data = GetItemData(row);
        return data ? data->extraText : std::u16string();
    }
    const Row& r = rows_[row];
    return column < static_cast<int>(r.texts.size()) ? FromQ(r.texts[column]) : std::u16string();
}

int CPLListCtrl::SetRating(int row, double rating) {
    PLItemData* data = GetItemData(row);
    if (!data)
        return 0;
    // The raw value is converted by list::RatingFromValue before it is stored.
    data->rating = list::RatingFromValue(rating);
    RedrawItems(row, row);
    return 1;
}

std::u16string CPLListCtrl::GetItemUrl(int row) const {
    const PLItemData* data = GetItemData(row);
    if (!data)
        return {};
    // Only a link registered on column 1 counts as the row's URL; links in other columns are
    // ignored here.
    for (int k = 0; k < data->hyperlinkCount; ++k) {
        if (data->hyperlinkColumns[k] == 1)
            return data->hyperlinkUrls[k];
    }
    return {};
}

std::u16string CPLListCtrl::GetThumbnailUrl(int row) const {
    const PLItemData* data = GetItemData(row);
    return data ? data->thumbnailUrl : std::u16string();
}

int CPLListCtrl::DeleteRow(int row) {
    if (row < 0 || row >= GetItemCount() || !rows_[row].data)
        return 0;
    PLItemData* data = rows_[row].data.get();
    // The row is also removed from the decoded cache and from the no-stored set, because both hold
    // raw pointers that die with the row.
    ForgetDecoded(data);
    noStored_.erase(data);
    selectedCount_ -= rows_[row].selected ? 1 : 0;
    // The thumbnail thread may still hand a thumbnail over for this row: drop it.
    std::replace(thumbPara_.rows.begin(), thumbPara_.rows.end(), data,
                 static_cast<PLItemData*>(nullptr));
    rows_.erase(rows_.begin() + row);
    // A deleted focus row passes to the row that took its place, or to the new last row; on an
    // emptied list it becomes -1.
    if (focusRow_ == row)
        focusRow_ = std::min(row, GetItemCount() - 1);
    else if (focusRow_ > row)
        --focusRow_;
    // A deleted anchor is cleared to -1; an anchor below the deletion moves up by one.
    if (anchorRow_ >= row)
        anchorRow_ = anchorRow_ == row ? -1 : anchorRow_ - 1;
    hasRows_ = GetItemCount() > 0;
    UpdateLayout();
    // itemChanged carries the deleted row's former index.
    emit itemChanged(row);
    return 1;
}

int CPLListCtrl::DeleteRows(std::vector<int> rows) {
    // Sorted and duplicate-free indices are needed both for the single-pass compaction below and
    // for the lower_bound counts.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::erase_if(rows,
                  [this](int row) { return row < 0 || row >= GetItemCount() || !rows_[row].data; });
    if (rows.empty())
        return 0;
    std::unordered_set<const PLItemData*> gone;
    for (int row : rows) {
        PLItemData* data = rows_[row].data.get();
        gone.insert(data);
        ForgetDecoded(data);
        noStored_.erase(data);
        selectedCount_ -= rows_[row].selected ? 1 : 0;
    }
    // The thumbnail thread may still hand a thumbnail over for these rows: drop it.
    for (PLItemData*& data : thumbPara_.rows) {
        if (data && gone.count(data))
            data = nullptr;
    }
    // One pass compacts the survivors to the front in their existing order, so the cost is linear
    // instead of one erase per row.
    std::size_t next = 0;
    auto kept = rows_.begin();
    // rows_ is not resized until after the loop, so GetItemCount still gives the original count
    // while the indices are walked.
    for (int i = 0; i < GetItemCount(); ++i) {
        if (next < rows.size() && rows[next] == i) {
            ++next;
            continue;
        }
        if (kept != rows_.begin() + i)
            *kept = std::move(rows_[i]);
        ++kept;
    }
    rows_.erase(kept, rows_.end());
    // The focus and anchor move as if the rows went one by one: a deleted focus passes to the
    // row that took its place, a deleted anchor is gone.
    const auto below = [&rows](int row) {
        // below(r) is how many deleted indices lie under r. Example: deleting {1,3} with focus 4
        // gives 4-2 = 2; with focus 3, which is deleted, it gives 3-1 = 2, the row that used to be
        // 4.
        return static_cast<int>(std::lower_bound(rows.begin(), rows.end(), row) - rows.begin());
    };
    if (focusRow_ >= 0)
        focusRow_ = std::min(focusRow_ - below(focusRow_), GetItemCount() - 1);
    if (anchorRow_ >= 0) {
        anchorRow_ = std::binary_search(rows.begin(), rows.end(), anchorRow_)
                         ? -1
                         : anchorRow_ - below(anchorRow_);
    }
    hasRows_ = GetItemCount() > 0;
    UpdateLayout();
    // One itemChanged is emitted for the whole batch, carrying the lowest deleted index; the
    // return value is how many rows were actually removed.
    emit itemChanged(rows.front());
    return static_cast<int>(rows.size());
}

int CPLListCtrl::DeleteAllItems() {
    StopThumbnailThread();
    SetRedraw(false);
    rows_.clear();
    decoded_.clear();
    decodedAt_.clear();
    noStored_.clear();
    selectedCount_ = 0;
    focusRow_ = anchorRow_ = -1;
    hasRows_ = false;
    verticalScrollBar()->setValue(0);
    UpdateLayout();
    SetRedraw(true);
    return 1;
}

bool CPLListCtrl::ReorderRows(const std::vector<std::int64_t>& order) {
    // order must name each row's itemRowId exactly once; every check runs before anything is
    // changed, so a rejected order leaves the list as it was.
    if (order.size() != rows_.size())
        return false;
    std::unordered_map<std::int64_t, int> at;
    at.reserve(rows_.size());
    for (int i = 0; i < GetItemCount(); ++i) {
        // Rows without data or with repeated ids make the list impossible to reorder by id.
        if (!rows_[i].data || !at.emplace(rows_[i].data->itemRowId, i).second)
            return false;
    }
    std::vector<int> from;
    from.reserve(order.size());
    for (std::int64_t id : order) {
        const auto it = at.find(id);
        if (it == at.end() || it->second < 0)
            return false;
        from.push_back(it->second);
        it->second = -1;  // named twice: not a reordering
    }
    // The worker is stopped first, which also empties its handover table before the rows move.
    StopThumbnailThread();
    std::vector<Row> sorted;
    sorted.reserve(rows_.size());
    for (int i : from) {
        sorted.push_back(std::move(rows_[i]));
        // Selection, focus and anchor are cleared, and rowIndex is renumbered to match each row's
        // new position.
        sorted.back().selected = false;
        sorted.back().data->rowIndex = static_cast<std::int32_t>(sorted.size() - 1);
    }
    rows_ = std::move(sorted);
    selectedCount_ = 0;
    focusRow_ = anchorRow_ = -1;
    verticalScrollBar()->setValue(0);
    UpdateLayout();
    return true;
}

// ---------------------------------------------------------------- selection

bool CPLListCtrl::IsSelected(int row) const {
    return row >= 0 && row < GetItemCount() && rows_[row].selected;
}

void CPLListCtrl::SetSelected(int row, bool selected) {
    if (row < 0 || row >= GetItemCount() || rows_[row].selected == selected)
        return;
    rows_[row].selected = selected;
    // selectedCount_ is kept in step with the flags, and GetSelectedRows and GetNextSelectedRow
    // rely on it.
    selectedCount_ += selected ? 1 : -1;
    RedrawItems(row, row);
    emit itemChanged(row);
}

std::vector<int> CPLListCtrl::GetSelectedRows() const {
    std::vector<int> out;
    out.reserve(static_cast<std::size_t>(selectedCount_));
    // The scan stops once selectedCount_ rows are found, so a selection near the top ends early.
    for (int i = 0; i < GetItemCount() && static_cast<int>(out.size()) < selectedCount_; ++i) {
        if (rows_[i].selected)
            out.push_back(i);
    }
    return out;
}

int CPLListCtrl::GetNextSelectedRow(int row) const {
    // With nothing selected the search ends at once; a negative row starts from row 0.
    if (selectedCount_ == 0)
        return -1;
    for (int i = std::max(0, row + 1); i < GetItemCount(); ++i) {
        if (rows_[i].selected)
            return i;
    }
    return -1;
}

// Sets every row's flag to want(i) and emits at most one itemChanged for the whole change, or none
// when no flag changed.
template <class Want>
void CPLListCtrl::SelectWhere(Want&& want, int row) {
    bool changed = false;
    for (int i = 0; i < GetItemCount(); ++i) {
        const bool selected = want(i);
        if (rows_[i].selected != selected) {
            rows_[i].selected = selected;
            selectedCount_ += selected ? 1 : -1;
            changed = true;
        }
    }
    if (!changed)
        return;
    if (!redrawOff_)
        viewport()->update();
    emit itemChanged(row);
}

void CPLListCtrl::Select(int row, Qt::KeyboardModifiers mods) {
    if (row < 0 || row >= GetItemCount())
        return;
    // Shift selects the range between the anchor and row without moving the anchor; with no
    // anchor, Shift alone acts like a plain click.
    if (mods & Qt::ShiftModifier && anchorRow_ >= 0) {
        const int lo = std::min(anchorRow_, row);
        const int hi = std::max(anchorRow_, row);
        SelectWhere([lo, hi](int i) { return i >= lo && i <= hi; }, row);
    } else if (mods & Qt::ControlModifier) {
        // Ctrl toggles just this row and makes it the new anchor, leaving the other rows as they
        // were.
        SetSelected(row, !IsSelected(row));
        anchorRow_ = row;
    } else {
        SelectWhere([row](int i) { return i == row; }, row);
        anchorRow_ = row;
    }
    // The focus follows the row in every case.
    focusRow_ = row;
}

void CPLListCtrl::MoveFocus(int row, Qt::KeyboardModifiers mods) {
    if (GetItemCount() == 0)
        return;
    row = std::clamp(row, 0, GetItemCount() - 1);
    // Only Shift is passed on, so arrow keys with Ctrl pressed move a single selection rather than
    // toggling rows.
    Select(row, mods & Qt::ShiftModifier);
    EnsureVisible(row);
}

// ---------------------------------------------------------------- geometry

int CPLListCtrl::RowHeight() const {
    // In details without thumbnails the image is taken as 16 pixels high; the row is as tall as
    // the larger of that and the text height.
    const int image = settings_.detailAndThumbnail ? settings_.thumbnailHeight : 16;
    return std::max(rowFontHeight_, image);
}

// The cell height beyond the thumbnail: the icon's margins and a two-line label.
int CPLListCtrl::CaptionHeight() const {
    // Example: with a 13-pixel font line this gives 22 + 26 + 4 = 52 pixels.
    return kIconLabelGap + 2 * QFontMetrics(listFont_).height() + 4;
}

int CPLListCtrl::ThumbPitchX() const {
    return settings_.thumbnailWidth + settings_.spacing;
}

int CPLListCtrl::ThumbPitchY() const {
    return CaptionHeight() + settings_.thumbnailHeight + settings_.spacing;
}

int CPLListCtrl::ThumbColumns() const {
    // Example: a 500-pixel viewport with 160-pixel thumbnails and spacing 8 gives 500 / 168 = 2
    // columns; there is always at least one.
    return std::max(1, viewport()->width() / std::max(1, ThumbPitchX()));
}

// What a new row changes: the vertical range and the page.
void CPLListCtrl::UpdateRowRange() {
    if (redrawOff_) {
        rangeDirty_ = true;  // laid out once when redrawing is back on
        return;
    }
    const int step = settings_.style == 1 ? RowHeight() : ThumbPitchY();
    const int perRow = settings_.style == 1 ? 1 : ThumbColumns();
    // Rounds up to whole grid lines: 10 items in 4 columns take (10 + 3) / 4 = 3 lines.
    const int contentHeight = (GetItemCount() + perRow - 1) / perRow * step;
    verticalScrollBar()->setRange(0, std::max(0, contentHeight - viewport()->height()));
    if (!redrawOff_)
        viewport()->update();
}

void CPLListCtrl::UpdateLayout() {
    // A full layout covers any range deferred by UpdateRowRange while drawing was off.
    rangeDirty_ = false;
    const bool details = settings_.style == 1;
    header_->setVisible(details);
    const int headerHeight = details ? header_->sizeHint().height() : 0;
    setViewportMargins(0, headerHeight, 0, 0);
    const QRect vp = viewport()->geometry();
    // The header sits in the top viewport margin, directly above the viewport.
    header_->setGeometry(vp.x(), vp.y() - headerHeight, vp.width(), headerHeight);

    int contentHeight = 0;
    int contentWidth = 0;
    int step = 1;
    if (details) {
        step = RowHeight();
        contentHeight = GetItemCount() * step;
        contentWidth = header_->TotalWidth();
    } else {
        step = ThumbPitchY();
        const int perRow = ThumbColumns();
        contentHeight = (GetItemCount() + perRow - 1) / perRow * step;
    }
    QScrollBar* v = verticalScrollBar();
    v->setSingleStep(std::max(1, step));
    v->setPageStep(std::max(1, vp.height()));
    v->setRange(0, std::max(0, contentHeight - vp.height()));
    QScrollBar* h = horizontalScrollBar();
    h->setPageStep(std::max(1, vp.width()));
    h->setRange(0, std::max(0, contentWidth - vp.width()));
    // The header follows the horizontal scroll so its columns line up with the cells.
    header_->SetOffset(details ? h->value() : 0);
    if (!redrawOff_)
        viewport()->update();
}

std::vector<QRect> CPLListCtrl::SubItemBounds(int row) const {
    std::vector<QRect> bounds;
    const int n = GetColumnCount();
    bounds.reserve(n);
    // Bounds are in viewport coordinates: the vertical scroll is subtracted here, and the column
    // lefts come from the header.
    const int top = row * RowHeight() - verticalScrollBar()->value();
    for (int c = 0; c < n; ++c)
        bounds.emplace_back(header_->ColumnLeft(c), top, header_->ItemWidth(c), RowHeight());
    return bounds;
}

QRect CPLListCtrl::GetIconRect(int row) const {
    if (row < 0 || row >= GetItemCount())
        return {};
    if (settings_.style == 1) {
        // In details the icon rectangle is the whole row across all columns, shifted by the
        // horizontal scroll.
        return QRect(-horizontalScrollBar()->value(),
                     row * RowHeight() - verticalScrollBar()->value(), header_->TotalWidth(),
                     RowHeight());
    }
    const int perRow = ThumbColumns();
    const int x = (row % perRow) * ThumbPitchX();
    const int y = (row / perRow) * ThumbPitchY() - verticalScrollBar()->value();
    // Right edge moved left by the spacing, as the drawing wants it.
    return FromEdges(x, y, x + settings_.thumbnailWidth,
                     y + settings_.thumbnailHeight + kIconLabelGap);
}

QRect CPLListCtrl::GetLabelRect(int row) const {
    const QRect icon = GetIconRect(row);
    if (icon.isNull() || settings_.style == 1)
        return icon;
    // The label is a strip of two text lines plus 4 pixels directly under the icon rectangle; in
    // details the label rectangle is the icon rectangle itself.
    const int labelHeight = 2 * QFontMetrics(listFont_).height() + 4;
    return FromEdges(icon.x(), BottomEdge(icon), RightEdge(icon), BottomEdge(icon) + labelHeight);
}

QRect CPLListCtrl::GetCellRect(int row, int column) const {
    const int n = GetColumnCount();
    if (row < 0 || row >= GetItemCount() || column < 0 || column > n)
        return {};
    // In thumbnail style only column 0 has a rectangle, the thumbnail cell; other columns give an
    // empty one.
    if (settings_.style == 0)
        return column == 0 ? GetIconRect(row) : QRect();
    return list::CellRect(SubItemBounds(row), column, header_->height() / 2);
}

int CPLListCtrl::HitTest(const QPoint& point) const {
    if (GetItemCount() == 0)
        return -1;
    if (settings_.style == 1) {
        // Points left or right of the columns miss every row.
        if (point.x() >= RightEdge(GetIconRect(0)) || point.x() < GetIconRect(0).x())
            return -1;
        const int y = point.y() + verticalScrollBar()->value();
        const int row = y >= 0 ? y / RowHeight() : -1;
        return row < GetItemCount() ? row : -1;
    }
    const int perRow = ThumbColumns();
    if (point.x() < 0 || point.x() >= perRow * ThumbPitchX())
        return -1;
    const int y = point.y() + verticalScrollBar()->value();
    if (y < 0)
        return -1;
    // The point is mapped to a grid slot, and then checked against the cell's icon and label so
    // clicks in the spacing between cells miss.
    const int row = (y / ThumbPitchY()) * perRow + point.x() / ThumbPitchX();
    if (row >= GetItemCount())
        return -1;
    const QRect cell = GetIconRect(row).united(GetLabelRect(row));
    return cell.contains(point) ? row : -1;
}

std::vector<QRect> CPLListCtrl::GetHyperlinkAreas(int row) const {
    std::vector<QRect> areas;
    PLItemData* data = GetItemData(row);
    // Links are only active in details style; thumbnail cells give no areas.
    if (!data || settings_.style == 0)
        return areas;
    for (int k = 0; k < data->hyperlinkCount; ++k) {
        const QRect cell = GetCellRect(row, data->hyperlinkColumns[k]);
        // Unmeasured widths are filled in here and cached in the row data, so each link text is
        // measured once.
        if (data->hyperlinkWidths[k] < 0) {
            data->hyperlinkWidths[k] = QFontMetrics(linkFont_).horizontalAdvance(
                ToQ(GetCellText(row, data->hyperlinkColumns[k])));
        }
        areas.push_back(
            list::HyperlinkArea(cell, data->hyperlinkWidths[k], data->hyperlinkHeights[k]));
    }
    return areas;
}

int CPLListCtrl::GetTopIndex() const {
    if (GetItemCount() == 0)
        return 0;
    // Example, thumbnail style: a scroll value of 300 with a 150-pixel pitch and 4 columns gives
    // top row 2 * 4 = 8.
    const int v = verticalScrollBar()->value();
    if (settings_.style == 1)
        return std::min(v / std::max(1, RowHeight()), GetItemCount() - 1);
    return std::min(v / std::max(1, ThumbPitchY()) * ThumbColumns(), GetItemCount() - 1);
}

int CPLListCtrl::GetCountPerPage() const {
    if (settings_.style == 1)
        return std::max(1, viewport()->height() / std::max(1, RowHeight()));
    // Only fully visible grid lines are counted, and at least one line is always reported.
    return std::max(1, viewport()->height() / std::max(1, ThumbPitchY())) * ThumbColumns();
}

void CPLListCtrl::EnsureVisible(int row) {
    if (row < 0 || row >= GetItemCount())
        return;
    const QRect r =
        settings_.style == 1 ? GetIconRect(row) : GetIconRect(row).united(GetLabelRect(row));
    QScrollBar* v = verticalScrollBar();
    // Scrolls by the smallest amount: up until the row's top is at 0, or down until its bottom
    // meets the viewport's bottom; a visible row does not scroll.
    if (r.top() < 0)
        v->setValue(v->value() + r.top());
    else if (BottomEdge(r) > viewport()->height())
        v->setValue(v->value() + BottomEdge(r) - viewport()->height());
}

void CPLListCtrl::SetRedraw(bool on) {
    // While redrawOff_ is set, RedrawItems and the row-range updates are skipped; turning drawing
    // back on applies any pending layout and repaints everything.
    redrawOff_ = on ? 0 : 1;
    viewport()->setUpdatesEnabled(on);
    if (on && rangeDirty_)
        UpdateLayout();
    if (on)
        viewport()->update();
}

void CPLListCtrl::RedrawItems(int first, int last) {
    if (redrawOff_ || !viewport()->isVisible())
        return;  // nothing to redraw (a hidden list being filled)
    for (int row = std::max(0, first); row <= last && row < GetItemCount(); ++row) {
        const QRect r =
            settings_.style == 1 ? GetIconRect(row) : GetIconRect(row).united(GetLabelRect(row));
        // Details rows span the whole width (the extra text may run past the columns).
        viewport()->update(settings_.style == 1 ? QRect(0, r.y(), viewport()->width(), r.height())
                                                : r);
    }
}

// ---------------------------------------------------------------- empty list

void CPLListCtrl::SetMarkupText(const QString& html, const std::map<QString, QImage>& images) {
    // An empty string removes the document; otherwise the images are registered by name before the
    // HTML is parsed, so its image references can resolve them.
    if (html.isEmpty()) {
        markup_.reset();
    } else {
        markup_ = std::make_unique<QTextDocument>();
        markup_->setDefaultFont(listFont_);
        for (const auto& [name, image] : images)
            markup_->addResource(QTextDocument::ImageResource, QUrl(name), image);
        markup_->setHtml(html);
    }
    viewport()->update();
}

QString CPLListCtrl::MarkupLinkAt(const QPoint& point) const {
    // Markup reacts only while the list has no rows.
    if (!markup_ || hasRows_)
        return {};
    // The document is laid out to the viewport width before each query, so positions match what is
    // shown.
    markup_->setTextWidth(viewport()->width());
    return markup_->documentLayout()->anchorAt(point);
}

QString CPLListCtrl::MarkupTipAt(const QPoint& point) const {
    if (!markup_ || hasRows_)
        return {};
    markup_->setTextWidth(viewport()->width());
    return markup_->documentLayout()->formatAt(point).toCharFormat().toolTip();
}

// ---------------------------------------------------------------- thumbnails

void CPLListCtrl::SetThumbnailSource(std::u16string userAgent, std::filesystem::path cachePath) {
    userAgent_ = std::move(userAgent);
    cachePath_ = std::move(cachePath);
}

bool CPLListCtrl::IsThumbnailThreadRunning() const {
    return thumbThread_ && thumbThread_->Running();
}

void CPLListCtrl::StopThumbnailThread() {
    // The wait pumps messages, which may show another page and start a new thread: stop
    // until none is left, so the caller can free the rows.
    while (thumbThread_) {
        // A local copy keeps the thread object alive while WaitPumping runs, even if thumbThread_
        // is replaced meanwhile.
        const std::shared_ptr<msg::WorkerThread> thread = thumbThread_;
        if (thread->Running()) {
            thumbPara_.stop.store(1);
            thread->WaitPumping();
        }
        // Only the thread that was waited for is dropped; a thread started during the wait is
        // caught by the next loop.
        if (thumbThread_ == thread)
            thumbThread_.reset();
    }
    // Nothing is handed over any more: no pointer may outlive the rows.
    thumbPara_.rows.clear();
    thumbPara_.urls.clear();
}

void CPLListCtrl::RefuseThumbnails() {
    // Refusing is permanent: StartThumbnailThread does nothing once it has been called.
    thumbsClosed_ = true;
    thumbPara_.stop.store(1);
}

void CPLListCtrl::CloseThumbnails() {
    RefuseThumbnails();
    StopThumbnailThread();
}

void CPLListCtrl::StartThumbnailThread() {
    StopThumbnailThread();
    if (thumbsClosed_)
        return;
    // The worker receives a snapshot of the row pointers and URLs; its handover index refers to
    // this snapshot, not to the current row positions.
    thumbPara_.ownerList = this;
    thumbPara_.stop.store(0);
    thumbPara_.rows.clear();
    thumbPara_.urls.clear();
    thumbPara_.userAgent = userAgent_;
    thumbPara_.cachePath = cachePath_;
    for (Row& r : rows_) {
        if (r.data) {
            thumbPara_.rows.push_back(r.data.get());
            thumbPara_.urls.push_back(r.data->thumbnailUrl);
        }
    }
    auto thread = std::make_unique<msg::WorkerThread>(
        [para = &thumbPara_] { return ThumbnailThreadProc(para); });
    // If the thread cannot start, the user is told and thumbThread_ stays empty.
    if (!thread->Resume()) {
        AfxMessageBox(
            QCoreApplication::translate("CPLListCtrl", "Can not create thread.").toStdU16String());
        return;
    }
    thumbThread_ = std::move(thread);
}

void CPLListCtrl::OnThumbnailReady(WPARAM index, LPARAM image) {
    // Handovers that arrive after the table was cleared by StopThumbnailThread fall outside it and
    // are ignored.
    if (index >= thumbPara_.rows.size() || image == 0)
        return;
    PLItemData* data = thumbPara_.rows[index];
    if (!data)
        return;  // the row was deleted meanwhile
    // The image is swapped into the row rather than copied; the lParam is read as a ThumbImage
    // pointer.
    data->thumbnail.Swap(*reinterpret_cast<ThumbImage*>(image));
    // Rows deleted or inserted since the start have moved this one.
    const auto it = std::find_if(rows_.begin(), rows_.end(),
                                 [data](const Row& r) { return r.data.get() == data; });
    // If the row is not found, row equals the row count and RedrawItems draws nothing.
    const int row = static_cast<int>(it - rows_.begin());
    RedrawItems(row, row);
}

// ---------------------------------------------------------------- stored thumbnails

namespace {
constexpr int kStoredAhead = 8;           // rows read beyond the drawn ones
constexpr std::size_t kMinDecoded = 120;  // a page of small cells on a large screen
}  // namespace

void CPLListCtrl::SetStoredThumbnails(StoredThumbnailReader reader, std::int32_t targetSize,
                                      std::int32_t quality) {
    storedReader_ = std::move(reader);
    storedTargetSize_ = targetSize;
    storedQuality_ = quality;
}

std::size_t CPLListCtrl::StoredThumbnailLimit() const {
    // Example: with a 20-row page the cap is max(120, 2 * 28) = 120 decoded pictures; with a
    // 60-row page it is 136.
    return std::max(kMinDecoded, 2 * static_cast<std::size_t>(GetCountPerPage() + kStoredAhead));
}

bool CPLListCtrl::ShowsThumbnails() const {
    // Thumbnail style always shows pictures; details shows them only with detailAndThumbnail set.
    return settings_.style == 0 || settings_.detailAndThumbnail != 0;
}

// decoded_ keeps the most recently used picture at the front, and decodedAt_ maps each row to its
// list position for constant-time moves and removals.
void CPLListCtrl::TouchDecoded(PLItemData* data) {
    const auto it = decodedAt_.find(data);
    if (it != decodedAt_.end()) {
        decoded_.splice(decoded_.begin(), decoded_, it->second);
    } else {
        decoded_.push_front(data);
        decodedAt_.emplace(data, decoded_.begin());
    }
}

void CPLListCtrl::ForgetDecoded(PLItemData* data) {
    const auto it = decodedAt_.find(data);
    if (it == decodedAt_.end())
        return;
    decoded_.erase(it->second);
    decodedAt_.erase(it);
}

void CPLListCtrl::TrimDecoded(std::size_t keep) {
    // Pictures are freed from the back, the least recently used end, until at most keep remain.
    while (decoded_.size() > keep) {
        PLItemData* data = decoded_.back();
        decodedAt_.erase(data);
        decoded_.pop_back();
        data->thumbnail.Free();  // read again when it is drawn again
    }
}

bool CPLListCtrl::DecodeStored(PLItemData* data, const std::vector<std::uint8_t>& blob) {
    // Target size and quality are set before the blob is loaded; an empty blob loads nothing and
    // counts as a failure.
    data->thumbnail.Free();
    data->thumbnail.targetSize = storedTargetSize_;
    data->thumbnail.quality = storedQuality_;
    if (!blob.empty())
        data->thumbnail.LoadFromCache(static_cast<std::int32_t>(blob.size()), blob.data());
    if (!data->thumbnail.Bitmap()) {
        data->thumbnail.Free();
        ForgetDecoded(data);
        // A row whose blob gives no bitmap goes into noStored_, so later page loads skip it
        // instead of asking the reader again.
        noStored_.insert(data);
        return false;
    }
    noStored_.erase(data);
    TouchDecoded(data);
    return true;
}

void CPLListCtrl::LoadStoredThumbnails(int first, int last) {
    if (!storedReader_ || !ShowsThumbnails() || GetItemCount() == 0)
        return;
    first = std::max(0, first);
    // kStoredAhead rows past the visible ones are read too, and the range is clipped to the list.
    last = std::min(GetItemCount() - 1, last + kStoredAhead);
    std::vector<PLItemData*> wanted;
    std::vector<std::int32_t> ids;
    for (int row = first; row <= last; ++row) {
        PLItemData* data = rows_[row].data.get();
        // Rows without a stored id, or known to have no usable picture, are skipped.
        if (!data || data->thumbnailRowId < 0 || noStored_.count(data))
            continue;
        if (data->thumbnail.Bitmap()) {
            // Rows that already have a bitmap are only moved to the front when the cache tracks
            // them; others are left out of the cache and are never trimmed by it.
            if (decodedAt_.count(data))
                TouchDecoded(data);
            continue;
        }
        wanted.push_back(data);
        ids.push_back(data->thumbnailRowId);
    }
    if (!ids.empty()) {
        // All missing pictures are read in one reader call; a reply with fewer blobs than ids
        // treats the missing ones as empty, which marks those rows as having none.
        const std::vector<std::vector<std::uint8_t>> blobs = storedReader_(ids);
        for (std::size_t i = 0; i < wanted.size(); ++i)
            DecodeStored(wanted[i], i < blobs.size() ? blobs[i] : std::vector<std::uint8_t>());
    }
    TrimDecoded(StoredThumbnailLimit());
}

bool CPLListCtrl::LoadStoredThumbnail(int row) {
    if (!storedReader_ || !GetItemData(row) || GetItemData(row)->thumbnailRowId < 0)
        return false;
    // Reads a single row's picture by its stored id, whether or not it is on screen; an empty
    // reply decodes as no picture.
    const auto blobs = storedReader_({GetItemData(row)->thumbnailRowId});
    return SetStoredThumbnail(row, blobs.empty() ? std::vector<std::uint8_t>() : blobs.front());
}

bool CPLListCtrl::SetStoredThumbnail(int row, const std::vector<std::uint8_t>& blob) {
    if (!GetItemData(row))
        return false;
    const bool decoded = DecodeStored(GetItemData(row), blob);
    // Trimming happens after the decode, so the new picture is at the front and is not the one
    // dropped.
    TrimDecoded(StoredThumbnailLimit());
    RedrawItems(row, row);
    return decoded;
}

// ---------------------------------------------------------------- events

bool CPLListCtrl::event(QEvent* e) {
    if (msg::WindowMessage* m = msg::AsWindowMessage(e)) {
        // Thumbnail handovers from the worker come in as window messages and are handled on this
        // widget's thread.
        if (m->message() == WM_THUMBNAIL_HANDOVER) {
            OnThumbnailReady(m->wParam, m->lParam);
            return true;
        }
        if (m->message() == LVM_REDRAWITEMS) {
            RedrawItems(static_cast<int>(m->wParam), static_cast<int>(m->lParam));
            // A redraw request reports 1 as its result.
            m->result = 1;
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

bool CPLListCtrl::viewportEvent(QEvent* e) {
    // While the list is empty, its markup text sees the mouse first.
    if (!hasRows_ && markup_) {
        if (e->type() == QEvent::MouseMove) {
            const auto* me = static_cast<QMouseEvent*>(e);
            viewport()->setCursor(MarkupLinkAt(me->position().toPoint()).isEmpty()
                                      ? Qt::ArrowCursor
                                      : Qt::PointingHandCursor);
            return true;
        }
        if (e->type() == QEvent::ToolTip) {
            const auto* he = static_cast<QHelpEvent*>(e);
            const QString tip = MarkupTipAt(he->pos());
            if (tip.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(he->globalPos(), tip, viewport());
            return true;
        }
        if (e->type() == QEvent::MouseButtonPress) {
            const auto* me = static_cast<QMouseEvent*>(e);
            const QString href = MarkupLinkAt(me->position().toPoint());
            if (me->button() == Qt::LeftButton && !href.isEmpty()) {
                emit markupLinkClicked(href);
                return true;
            }
        }
    }
    return QAbstractScrollArea::viewportEvent(e);
}

void CPLListCtrl::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    UpdateLayout();
}

void CPLListCtrl::scrollContentsBy(int, int) {
    // The delta arguments are ignored: the header is realigned to the scroll value and the whole
    // viewport is repainted.
    header_->SetOffset(settings_.style == 1 ? horizontalScrollBar()->value() : 0);
    viewport()->update();
}

void CPLListCtrl::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    // The whole viewport is repainted when focus is gained or lost.
    viewport()->update();
}

void CPLListCtrl::focusOutEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusOutEvent(e);
    viewport()->update();
}

bool CPLListCtrl::OpenHyperlink(int row, const QPoint& point) {
    const PLItemData* data = GetItemData(row);
    if (!data)
        return false;
    const std::vector<QRect> areas = GetHyperlinkAreas(row);
    // areas has one entry per registered link, so index k matches the link's column and URL.
    for (int k = 0; k < data->hyperlinkCount; ++k) {
        if (!areas[k].contains(point))
            continue;
        std::u16string address = data->hyperlinkUrls[k];
        // A link without its own URL opens the cell text instead; a link with neither is passed
        // over.
        if (address.empty())
            address = GetCellText(row, data->hyperlinkColumns[k]);
        if (address.empty())
            continue;
        // The click counts as handled even when no opener is set or opening fails.
        if (opener_)
            opener_(address);
        return true;
    }
    return false;
}

void CPLListCtrl::mousePressEvent(QMouseEvent* e) {
    setFocus(Qt::MouseFocusReason);
    const QPoint pos = e->position().toPoint();
    const int row = HitTest(pos);
    // Links are tried first only for left clicks in details style.
    if (e->button() == Qt::LeftButton && row >= 0 && settings_.style == 1 &&
        OpenHyperlink(row, pos)) {
        return;  // the click is consumed: no selection change
    }
    if (row >= 0) {
        // Another button on a row that is already selected keeps the current selection instead of
        // replacing it.
        if (e->button() == Qt::LeftButton || !IsSelected(row))
            Select(row, e->modifiers());
    } else if (!(e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) {
        // A click on empty space without Ctrl or Shift clears the selection and emits
        // itemChanged(-1).
        SelectWhere([](int) { return false; }, -1);
    }
}

void CPLListCtrl::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const int row = HitTest(pos);
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (row >= 0) {
        // The hand cursor shows whenever any link area of the row under the mouse contains the
        // point.
        for (const QRect& area : GetHyperlinkAreas(row)) {
            if (area.contains(pos))
                shape = Qt::PointingHandCursor;
        }
    }
    viewport()->setCursor(shape);
}

void CPLListCtrl::mouseDoubleClickEvent(QMouseEvent* e) {
    // A double click on empty space emits -1.
    emit itemDoubleClicked(HitTest(e->position().toPoint()));
}

void CPLListCtrl::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    if (key == Qt::Key_Delete) {
        // Delete is passed to the parent as ID_DELETE_COMMAND and is not reported through keyDown.
        if (parentWidget())
            msg::SendMessage(parentWidget(), WM_COMMAND, ID_DELETE_COMMAND, 0);
        return;
    }
    // Space and the digits 0 to 5 are swallowed here: they neither emit keyDown nor reach the base
    // class.
    if (key == Qt::Key_Space || (key >= Qt::Key_0 && key <= Qt::Key_5))
        return;
    emit keyDown(key);
    const bool details = settings_.style == 1;
    // In the grid, Up and Down move by one grid line of ThumbColumns rows; in details they move by
    // one row.
    const int perRow = details ? 1 : ThumbColumns();
    const auto mods = e->modifiers();
    const int current = focusRow_;
    switch (key) {
        case Qt::Key_Up:
            // With no focus, Up starts at row 0 and Down at row perRow - 1; MoveFocus clamps
            // anything past either end.
            MoveFocus(current < 0 ? 0 : current - perRow, mods);
            break;
        case Qt::Key_Down:
            MoveFocus(current + perRow, mods);
            break;
        case Qt::Key_Left:
            // Left and Right only move in the grid; in details they do nothing.
            if (!details)
                MoveFocus(current - 1, mods);
            break;
        case Qt::Key_Right:
            if (!details)
                MoveFocus(current + 1, mods);
            break;
        case Qt::Key_Home:
            MoveFocus(0, mods);
            break;
        case Qt::Key_End:
            MoveFocus(GetItemCount() - 1, mods);
            break;
        case Qt::Key_PageUp:
            // Page keys jump by GetCountPerPage, a whole number of visible lines times the column
            // count.
            MoveFocus(current - GetCountPerPage(), mods);
            break;
        case Qt::Key_PageDown:
            MoveFocus(current + GetCountPerPage(), mods);
            break;
        default:
            QAbstractScrollArea::keyPressEvent(e);
    }
}

}  // namespace vidlark
