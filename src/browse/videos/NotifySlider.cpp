#include "browse/videos/NotifySlider.h"

#include "browse/list/PLListCtrl.h"
#include "platform/msg/WindowMessage.h"

CNotifySlider::CNotifySlider(int id, Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent), id_(id) {
    // Without tracking the value changes only when a drag ends, or at once for a key or a
    // page click; the owner sets positions with signals blocked.
    setTracking(false);
    connect(this, &QSlider::valueChanged, this, &CNotifySlider::Notify);
}

void CNotifySlider::Notify() {
    if (notify_)
        vidlark::msg::SendMessage(notify_, vidlark::WM_COMMAND, static_cast<vidlark::WPARAM>(id_),
                                  0);
}
