#pragma once
// An IP address editor: four fields of 0 to 255. A change the user makes is told to the
// parent as EN_CHANGE; setting the address from code tells nothing.
#include <QWidget>

#include <array>
#include <cstdint>

class QLineEdit;

namespace vidlark::script::dialogs {

class CIPAddressCtrl : public QWidget {
public:
    explicit CIPAddressCtrl(QWidget* parent = nullptr);

    void SetAddress(const std::array<std::uint8_t, 4>& address);
    // An empty field reads as 0.
    std::array<std::uint8_t, 4> GetAddress() const;
    QLineEdit* Field(int i) const { return fields_.at(static_cast<std::size_t>(i)); }

protected:
    // "." in a field moves on to the next one.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    std::array<QLineEdit*, 4> fields_{};
};

}  // namespace vidlark::script::dialogs
