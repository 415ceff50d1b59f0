#include "script/dialogs/IpAddressCtrl.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

#include "script/dialogs/ControlNotify.h"

namespace vidlark::script::dialogs {

CIPAddressCtrl::CIPAddressCtrl(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (i > 0) {
            layout->addWidget(new QLabel(QStringLiteral("."), this));
        }
        auto* field = new QLineEdit(this);
        field->setValidator(new QIntValidator(0, 255, field));
        field->setMaxLength(3);
        field->setAlignment(Qt::AlignCenter);
        field->setText(QStringLiteral("0"));
        connect(field, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            // A complete part moves on to the next field.
            if (text.size() == 3 && i + 1 < fields_.size()) {
                fields_[i + 1]->setFocus(Qt::TabFocusReason);
                fields_[i + 1]->selectAll();
            }
            NotifyParent(this, EN_CHANGE);
        });
        layout->addWidget(field, 1);
        fields_[i] = field;
    }
    setFocusProxy(fields_[0]);
}

void CIPAddressCtrl::SetAddress(const std::array<std::uint8_t, 4>& address) {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const QString text = QString::number(address[i]);
        if (fields_[i]->text() != text) {
            const QSignalBlocker block(fields_[i]);
            fields_[i]->setText(text);
        }
    }
}

std::array<std::uint8_t, 4> CIPAddressCtrl::GetAddress() const {
    std::array<std::uint8_t, 4> address{};
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        address[i] = static_cast<std::uint8_t>(std::clamp(fields_[i]->text().toInt(), 0, 255));
    }
    return address;
}

}  // namespace vidlark::script::dialogs
