/*
 * Keeps a listing's page count as the total divided by the page size, rounded up, and keeps the
 * current page inside that count. Each move returns whether the page changed, so callers request a
 * page only when it did.
 */
#include "browse/videos/PageState.h"

namespace vidlark::videos {

// A zero total is never skipped, so an empty answer always recomputes the page count.
void PageState::Update(int total) {
    if (total == total_ && total != 0)
        return;
    total_ = total;
    Recompute();
}

// Example: a total of 50 at 24 per page gives 2 + 1 = 3 pages, and a current page of 5 is pulled
// back to 2. With no total or no page size, pages stay 0 and the current page is left alone.
void PageState::Recompute() {
    pages_ = 0;
    if (total_ > 0 && perPage_ > 0)
        pages_ = total_ / perPage_ + (total_ % perPage_ > 0 ? 1 : 0);
    if (pages_ >= 1 && current_ >= pages_)
        current_ = pages_ - 1;
}

void PageState::Clear() {
    current_ = 0;
    total_ = 0;
    pages_ = 0;
}

bool PageState::First() {
    if (current_ <= 0)
        return false;
    current_ = 0;
    return true;
}

bool PageState::Previous() {
    if (current_ <= 0)
        return false;
    --current_;
    return true;
}

// With 0 pages the limit is -1, so Next fails even from page 0.
bool PageState::Next() {
    if (current_ >= pages_ - 1)
        return false;
    ++current_;
    return true;
}

bool PageState::Last() {
    if (current_ >= pages_ - 1)
        return false;
    current_ = pages_ - 1;
    return true;
}

// Slider positions are 1-based: position 3 asks for page 2.
bool PageState::ToSliderPosition(int position) {
    // The last valid page is pages_ - 1: a position past the slider's range must not ask for a
    // page beyond the listing.
    const int page = position - 1;
    if (page < 0 || page >= pages_ || page == current_)
        return false;
    current_ = page;
    return true;
}

}  // namespace vidlark::videos
