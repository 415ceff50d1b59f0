#pragma once
// The text box's edit window: tells its parent when the Enter key is released (posted) and
// when it loses the focus.
#include <QLineEdit>

namespace vidlark::script::dialogs {

class CEditEx : public QLineEdit {
public:
    explicit CEditEx(QWidget* parent = nullptr);

protected:
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
};

}  // namespace vidlark::script::dialogs
