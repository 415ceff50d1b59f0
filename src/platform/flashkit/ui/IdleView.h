#pragma once
// The idle movie: the product's name as a slowly breathing title.
#include <QTimer>
#include <QWidget>

namespace vidlark::flashkit {

class IdleView : public QWidget {
public:
    explicit IdleView(QWidget* parent = nullptr);
    QString title() const { return title_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString title_;
    QTimer timer_;
    int phase_ = 0;
};

}  // namespace vidlark::flashkit
