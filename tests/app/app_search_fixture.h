#pragma once
// The application on the fixture site catalog, whose sites answer from a local server, and a
// search typed into a search box.
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <cstdlib>

#include "app/app_fixture.h"
#include "support/http_server.h"

namespace vidlark::test {

// Types the text into the box and presses Enter.
inline void TypeAndEnter(QComboBox* box, const QString& text) {
    box->lineEdit()->setText(text);
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
}

class AppSearchTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ShipFixtureCatalog();
        setenv("VIDLARK_FIXTURE_BASE", server.Url("").c_str(), 1);
    }
    HttpServer server;
};

}  // namespace vidlark::test
