#pragma once
// The one QApplication of a widget test program, on the offscreen platform.
#include <QApplication>

namespace vidlark::test {

QApplication& WidgetApp();

}  // namespace vidlark::test
