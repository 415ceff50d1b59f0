/*
 * An adapter template that answers each IVideoList call by forwarding it to a CPLListCtrl held by
 * reference. Most calls pass straight through; where types differ it converts, turning
 * SetCellText's integer result into a bool and keeping item keys and thumbnail URLs in each row's
 * item data. The adapter does not own the control, so the control must outlive it.
 */
#pragma once
// The view's list operations on the program's video list control.
#include "browse/list/PLListCtrl.h"
#include "browse/videos/VideoPorts.h"

namespace vidlark::videos {

// `Base` is IVideoList or an interface that extends it with calls of a view's own.
template <class Base>
class VideoListOn : public Base {
public:
    explicit VideoListOn(CPLListCtrl& list) : list_(list) {}

    int ColumnCount() const override { return list_.GetColumnCount(); }
    int RowCount() const override { return list_.GetItemCount(); }
    int InsertRow(int position) override { return list_.InsertRow(position); }
    bool SetCellText(int row, int column, std::u16string_view text, bool hyperlink,
                     std::u16string_view address) override {
        // Any non-zero result from the control counts as success.
        return list_.SetCellText(row, column, text, hyperlink, address) != 0;
    }
    std::u16string GetCellText(int row, int column) const override {
        return list_.GetCellText(row, column);
    }
    int SetRating(int row, double rating) override { return list_.SetRating(row, rating); }
    void SetItemKey(int row, std::u16string_view key) override {
        // A row without item data, such as one that does not exist, leaves nothing written and
        // gives no error.
        if (auto* data = list_.GetItemData(row))
            data->itemKey = key;
    }
    std::u16string GetItemKey(int row) const override {
        // The same missing-data case reads back as an empty key.
        auto* data = list_.GetItemData(row);
        return data ? data->itemKey : std::u16string();
    }
    void SetThumbnailUrl(int row, std::u16string_view url) override {
        if (auto* data = list_.GetItemData(row))
            data->thumbnailUrl = url;
    }
    std::u16string GetThumbnailUrl(int row) const override { return list_.GetThumbnailUrl(row); }
    std::u16string GetItemUrl(int row) const override { return list_.GetItemUrl(row); }
    std::vector<int> SelectedRows() const override { return list_.GetSelectedRows(); }
    void DeleteAllItems() override { list_.DeleteAllItems(); }
    void StartThumbnailThread() override { list_.StartThumbnailThread(); }
    void SetStyle(int style, int detailAndThumbnail) override {
        list_.SetStyle(style, detailAndThumbnail);
    }
    int Style() const override { return list_.GetStyle(); }
    int DetailAndThumbnail() const override { return list_.GetDetailAndThumbnail(); }
    int SetThumbnailSize(int width, int height) override {
        return list_.SetThumbnailSize(width, height);
    }
    int ThumbnailWidth() const override { return list_.GetThumbnailWidth(); }
    int ThumbnailHeight() const override { return list_.GetThumbnailHeight(); }
    // Read from the control's public field, not through a getter.
    float ThumbnailAspect() const override { return list_.thumbnailAspect; }

protected:
    // Protected so that adapters built on an extended Base can call the control's own methods.
    CPLListCtrl& list_;
};

using VideoListOnCtrl = VideoListOn<IVideoList>;

}  // namespace vidlark::videos
