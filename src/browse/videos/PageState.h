#pragma once
// Paging of one listing: its total as last reported, the page count that follows from it and
// the current page, kept inside the listing.

namespace vidlark::videos {

class PageState {
public:
    int currentPage() const { return current_; }
    int total() const { return total_; }
    int pageCount() const { return pages_; }
    int perPage() const { return perPage_; }

    // A new total from an answer; nothing when it is the remembered one and not 0.
    void Update(int total);
    // The page count again for the remembered total (a new page size).
    void Recompute();
    void SetPerPage(int perPage) { perPage_ = perPage; }
    void SetCurrentPage(int page) { current_ = page; }
    void Clear();  // no listing: page, total and pages 0

    // Page moves; each is true when the current page changed.
    bool First();
    bool Previous();
    bool Next();
    bool Last();
    // The page slider's position (1-based); positions outside the listing are ignored.
    bool ToSliderPosition(int position);

    bool CanGoBack() const { return pages_ >= 1 && current_ >= 1; }
    bool CanGoForward() const { return pages_ >= 1 && current_ < pages_ - 1; }
    bool SliderEnabled() const { return pages_ > 1; }
    int SliderMin() const { return pages_ < 1 ? 0 : 1; }
    int SliderMax() const { return pages_ < 1 ? 0 : pages_; }
    int SliderPosition() const { return pages_ < 1 ? 0 : current_ + 1; }
    int StartIndex() const { return current_ * perPage_; }

private:
    int current_ = 0;
    int total_ = 0;
    int pages_ = 0;
    int perPage_ = 24;
};

}  // namespace vidlark::videos
