/*
 * Dotted address editor made of four digit fields joined by dot labels. Each field takes at most
 * three ASCII digits worth 255 or less; a third digit or a typed '.' moves to the next field, and
 * every edit by the user sends EN_CHANGE to the parent. SetAddress and GetAddress convert between
 * the fields and a four-byte array without causing change notices.
 */
#include "script/dialogs/IpAddressCtrl.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QValidator>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

#include "script/dialogs/ControlNotify.h"

namespace vidlark::script::dialogs {
namespace {

// One part of an address: empty or up to three digits of at most 255; nothing else can be
// typed (an integer validator would let 300 through as unfinished input).
class OctetValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        if (input.isEmpty()) {
            return Intermediate;
        }
        if (input.size() > 3) {
            return Invalid;
        }
        for (QChar c : input) {
            // isDigit also accepts non-ASCII digits; the bound on the code keeps only '0' to '9'.
            if (!c.isDigit() || c.unicode() > u'9') {
                return Invalid;
            }
        }
        // Example: "300" is Invalid rather than Intermediate, so it can never be typed.
        return input.toInt() <= 255 ? Acceptable : Invalid;
    }
};

}  // namespace

CIPAddressCtrl::CIPAddressCtrl(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (i > 0) {
            layout->addWidget(new QLabel(QStringLiteral("."), this));
        }
        auto* field = new QLineEdit(this);
        field->setValidator(new OctetValidator(field));
        field->setMaxLength(3);
        field->setAlignment(Qt::AlignCenter);
        field->setText(QStringLiteral("0"));
        // textEdited fires for typing only, not for setText, so a field filled by code sends no
        // EN_CHANGE.
        connect(field, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            // A complete part moves on to the next field.
            if (text.size() == 3 && i + 1 < fields_.size()) {
                fields_[i + 1]->setFocus(Qt::TabFocusReason);
                fields_[i + 1]->selectAll();
            }
            NotifyParent(this, EN_CHANGE);
        });
        field->installEventFilter(this);
        layout->addWidget(field, 1);
        fields_[i] = field;
    }
    setFocusProxy(fields_[0]);
}

// A typed '.' is always consumed: in the first three fields it moves to the next one, in the last
// it is dropped.
bool CIPAddressCtrl::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->text() == QLatin1String(".")) {
        for (std::size_t i = 0; i + 1 < fields_.size(); ++i) {
            if (fields_[i] == watched) {
                fields_[i + 1]->setFocus(Qt::TabFocusReason);
                fields_[i + 1]->selectAll();
                return true;
            }
        }
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void CIPAddressCtrl::SetAddress(const std::array<std::uint8_t, 4>& address) {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const QString text = QString::number(address[i]);
        // Unchanged fields are left alone, keeping their cursor and selection.
        if (fields_[i]->text() != text) {
            const QSignalBlocker block(fields_[i]);
            fields_[i]->setText(text);
        }
    }
}

std::array<std::uint8_t, 4> CIPAddressCtrl::GetAddress() const {
    std::array<std::uint8_t, 4> address{};
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        // An emptied field reads as 0, since toInt gives 0 for text that is no number.
        address[i] = static_cast<std::uint8_t>(std::clamp(fields_[i]->text().toInt(), 0, 255));
    }
    return address;
}

}  // namespace vidlark::script::dialogs
