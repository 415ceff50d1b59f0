#include <QApplication>

#include <clocale>

#include "app/KestoClientApp.h"
#include "app/qt_message_box.h"

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    // The media engine needs C number formatting; Qt has just set the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    vidlark::QtMessageBoxService boxes;
    vidlark::SetMessageBoxService(&boxes);

    int result = 0;
    {
        CKestoClientApp app(vidlark::AppEnvironment::Real());
        const int runResult = app.InitInstance() ? QApplication::exec() : 0;
        result = app.ExitInstance(runResult);
    }
    vidlark::SetMessageBoxService(nullptr);
    return result;
}
