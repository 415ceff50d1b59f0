#pragma once
// The video list of the four video views: thumbnail cells or detail rows, all drawn here.
// Each row carries a PLItemData that the view fills; the list's thumbnail thread fills the
// rows' thumbnails of the "Videos" and "Meta Search" views.
#include <QAbstractScrollArea>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QTextDocument>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "browse/list/ListSettings.h"
#include "browse/list/PLHeaderCtrl.h"
#include "browse/list/PLItemData.h"
#include "browse/list/ThumbnailThread.h"
#include "common/messages.h"

namespace vidlark {

inline constexpr unsigned LVM_REDRAWITEMS = 0x1015;
inline constexpr int ID_DELETE_COMMAND = 32802;

class CPLListCtrl : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CPLListCtrl(QWidget* parent = nullptr);
    ~CPLListCtrl() override;

    // --- settings ---
    // Where lists made from now on read and write their settings; none: the program's
    // settings file (Settings::Instance()).
    static void SetDefaultSettingsStore(IListSettingsStore* store);
    void SetSettingsStore(IListSettingsStore* store) { store_ = store; }
    // Sets the section (empty: "Settings") and loads the settings from it.
    void SetSettingsSection(std::u16string_view section);
    const std::u16string& SettingsSection() const { return section_; }
    void LoadSettings();
    void SaveSettings();
    const PLListSettings& DisplaySettings() const { return settings_; }
    void SetGrid(bool on);
    void SetThumbnailShadow(bool on);
    void SetThumbnailInnerBorder(bool on);
    void SetThumbnailOuterBorder(bool on);
    void SetThumbnailSpacing(int spacing);
    // Column widths kept under `name` of the section "Settings"; restored now, written when
    // the list is destroyed.
    void RestoreColumnWidths(std::u16string_view name, std::u16string_view def);
    void SaveColumnWidths();

    float thumbnailAspect = 0.75f;  // height per width, for the views' size commands

    // --- set-up and style ---
    void InitControl();
    int GetStyle() const { return settings_.style; }
    int GetDetailAndThumbnail() const { return settings_.detailAndThumbnail; }
    int GetThumbnailWidth() const { return settings_.thumbnailWidth; }
    int GetThumbnailHeight() const { return settings_.thumbnailHeight; }
    void SetStyle(int style, int detailAndThumbnail);
    int SetThumbnailSize(int width, int height);

    // --- columns ---
    CPLHeaderCtrl* GetHeaderCtrl() const { return header_; }
    int InsertColumn(int column, const QString& caption, Qt::Alignment align, int width);
    int GetColumnCount() const { return header_->GetItemCount(); }
    int GetColumnWidth(int column) const { return header_->ItemWidth(column); }
    void SetColumnWidth(int column, int width);
    void SetExtraCaption(const QString& caption);

    // --- rows ---
    int GetItemCount() const { return static_cast<int>(rows_.size()); }
    int InsertRow(int position);
    int SetCellText(int row, int column, std::u16string_view text, bool hyperlink = false,
                    std::u16string_view url = {});
    std::u16string GetCellText(int row, int column) const;
    int SetRating(int row, double rating);
    std::u16string GetItemUrl(int row) const;
    std::u16string GetThumbnailUrl(int row) const;
    int DeleteRow(int row);
    // Deletes the rows (indexes as they are now, in any order) in one pass, with one
    // itemChanged; returns how many went.
    int DeleteRows(std::vector<int> rows);
    int DeleteAllItems();
    // Puts the rows in the order of their item row ids in `order`, as a list filled again in
    // that order would be: nothing selected, no focus, at the top. False, and nothing changed,
    // unless `order` names each row exactly once.
    bool ReorderRows(const std::vector<std::int64_t>& order);
    PLItemData* GetItemData(int row) const;
    bool HasRows() const { return hasRows_; }

    // --- selection ---
    bool IsSelected(int row) const;
    void SetSelected(int row, bool selected);
    std::vector<int> GetSelectedRows() const;
    int GetSelectedCount() const { return selectedCount_; }
    // The first selected row after `row` (-1: from the start), or -1.
    int GetNextSelectedRow(int row) const;
    int GetFocusedRow() const { return focusRow_; }

    // --- geometry (viewport coordinates) ---
    QRect GetCellRect(int row, int column) const;
    // Thumbnail style: the icon and label rectangles of a cell; details: the row's bounds.
    QRect GetIconRect(int row) const;
    QRect GetLabelRect(int row) const;
    int HitTest(const QPoint& point) const;
    std::vector<QRect> GetHyperlinkAreas(int row) const;
    int GetTopIndex() const;
    int GetCountPerPage() const;
    void EnsureVisible(int row);
    int RowHeight() const;

    void SetRedraw(bool on);
    void RedrawItems(int first, int last);

    // --- empty list ---
    // Rich text shown below the header while the list has no rows; its links are live.
    // `images` are the pictures its <img> elements name, by their source.
    void SetMarkupText(const QString& html, const std::map<QString, QImage>& images = {});
    const QTextDocument* markupDocument() const { return markup_.get(); }
    bool HasMarkup() const { return markup_ != nullptr; }
    QString MarkupLinkAt(const QPoint& point) const;
    // The tip (a link's title) under `point`, shown when the mouse rests there.
    QString MarkupTipAt(const QPoint& point) const;

    // Opens a hyperlink cell's address; tests record instead. True when it opened.
    using UrlOpener = std::function<bool(const std::u16string&)>;
    void SetUrlOpener(UrlOpener opener) { opener_ = std::move(opener); }

    // --- thumbnails ---
    // The application's user agent and thumbnail cache path (empty: no cache).
    void SetThumbnailSource(std::u16string userAgent, std::filesystem::path cachePath);
    void StartThumbnailThread();
    void StopThumbnailThread();
    bool IsThumbnailThreadRunning() const;
    // The list is closing: the thumbnail thread is told to stop, and none starts from then on
    // (a page shown meanwhile stays without thumbnails). Never waits.
    void RefuseThumbnails();
    // RefuseThumbnails, then waits for the thread (pumping); runs while the windows stand.
    void CloseThumbnails();

    // --- thumbnails kept in a thumbnail database ---
    // Reads the compact blobs of thumbnail rows by row id, in their order (empty: none).
    using StoredThumbnailReader =
        std::function<std::vector<std::vector<std::uint8_t>>(const std::vector<std::int32_t>&)>;
    // Rows with a thumbnail row id get their thumbnails from `reader` as they are drawn (and a
    // few rows ahead); only the ones drawn last stay decoded, at most StoredThumbnailLimit().
    void SetStoredThumbnails(StoredThumbnailReader reader, std::int32_t targetSize,
                             std::int32_t quality);
    // Reads and decodes the row's stored thumbnail now (it was just stored) and redraws the
    // row; true when a bitmap came out.
    bool LoadStoredThumbnail(int row);
    // Decodes `blob` as the row's stored thumbnail and redraws the row; true when a bitmap
    // came out.
    bool SetStoredThumbnail(int row, const std::vector<std::uint8_t>& blob);
    std::size_t StoredThumbnailLimit() const;

signals:
    void itemChanged(int row);
    void keyDown(int key);
    void itemDoubleClicked(int row);
    void markupLinkClicked(const QString& href);

protected:
    bool event(QEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    struct Row {
        std::vector<QString> texts;
        std::unique_ptr<PLItemData> data;
        bool selected = false;
    };
    struct Colors {
        QColor text;
        QColor back;
        QColor grid;
    };

    Colors ItemColors(int row) const;
    void PaintEmpty(QPainter& p);
    void PaintDetails(QPainter& p, const QRect& clip);
    void PaintThumbnails(QPainter& p, const QRect& clip);
    void LoadStoredThumbnails(int first, int last);
    bool DecodeStored(PLItemData* data, const std::vector<std::uint8_t>& blob);
    void TouchDecoded(PLItemData* data);
    void ForgetDecoded(PLItemData* data);
    void TrimDecoded(std::size_t keep);
    bool ShowsThumbnails() const;
    // Sets every row's selection by `want`; one redraw and one itemChanged(`row`) if any changed.
    template <class Want>
    void SelectWhere(Want&& want, int row);
    void DrawThumbnailCell(QPainter& p, int row);
    void DrawDetailCells(QPainter& p, int row);
    void DrawFrame(QPainter& p, const QRect& frame, const ThumbImage* thumb, bool inner,
                   bool shadow) const;
    void DrawBadge(QPainter& p, const PLItemData* data, int x, int y) const;
    void DrawCellText(QPainter& p, int row, int column, QColor text, const QColor& back,
                      const QRect& rect, bool wrap) const;
    std::vector<QRect> SubItemBounds(int row) const;
    int ThumbColumns() const;
    int ThumbPitchX() const;
    int ThumbPitchY() const;
    int CaptionHeight() const;
    void UpdateLayout();
    void UpdateRowRange();
    void Select(int row, Qt::KeyboardModifiers mods);
    void MoveFocus(int row, Qt::KeyboardModifiers mods);
    bool OpenHyperlink(int row, const QPoint& point);
    void OnThumbnailReady(WPARAM index, LPARAM image);

    CPLHeaderCtrl* header_;
    QFont listFont_;
    QFont linkFont_;
    int linkHeight_ = 0;
    int rowFontHeight_ = 0;
    PLListSettings settings_;
    std::u16string section_ = u"Settings";
    IListSettingsStore* store_ = nullptr;
    std::u16string widthsName_;
    std::vector<Row> rows_;
    int selectedCount_ = 0;
    bool hasRows_ = false;
    int focusRow_ = -1;
    int anchorRow_ = -1;
    int redrawOff_ = 0;
    bool rangeDirty_ = false;  // rows came while redrawing was off
    std::unique_ptr<QTextDocument> markup_;
    UrlOpener opener_;

    std::u16string userAgent_;
    std::filesystem::path cachePath_;
    XTHUMBTHREADPARA thumbPara_;
    // Shared: a stop nested in another stop's wait must not free the thread under it.
    std::shared_ptr<msg::WorkerThread> thumbThread_;
    bool thumbsClosed_ = false;

    StoredThumbnailReader storedReader_;
    std::int32_t storedTargetSize_ = 90;
    std::int32_t storedQuality_ = 70;
    // Rows whose stored thumbnail is decoded, the one drawn last first.
    std::list<PLItemData*> decoded_;
    std::unordered_map<const PLItemData*, std::list<PLItemData*>::iterator> decodedAt_;
    // Rows whose stored thumbnail was read and gave no bitmap.
    std::unordered_set<const PLItemData*> noStored_;
};

}  // namespace vidlark
