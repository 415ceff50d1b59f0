#pragma once
// A toolbar slider that tells its notify window only when a drag or a key movement has ended,
// as WM_COMMAND with the slider's id.
#include <QSlider>

class CNotifySlider : public QSlider {
public:
    CNotifySlider(int id, Qt::Orientation orientation, QWidget* parent = nullptr);
    int id() const { return id_; }
    void SetNotifyWindow(QObject* window) { notify_ = window; }

private:
    void Notify();

    int id_;
    QObject* notify_ = nullptr;
};
