#pragma once
// The hyperlink band of the main frame: the program's picture and a link that opens the
// program's home page (the "Home Page" setting) in the desktop's browser.
#include <QToolButton>
#include <string>

class CHyperLink : public QToolButton {
public:
    static constexpr QSize kMinimumSize{100, 23};

    CHyperLink(std::u16string address, QWidget* parent = nullptr);
    const std::u16string& address() const { return address_; }

private:
    std::u16string address_;
};
