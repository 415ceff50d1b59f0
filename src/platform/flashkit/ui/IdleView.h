#pragma once
// A title that breathes slowly: the idle movie shows the product's name, a movie that waits
// for its video shows "loading...".
#include <QTimer>
#include <QWidget>

namespace vidlark::flashkit {

class IdleView : public QWidget {
public:
    IdleView(const QString& title, QWidget* parent);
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
