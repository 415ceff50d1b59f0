#pragma once
// Program texts (UTF-16) into Qt's strings.
#include <QString>

#include <string_view>

namespace vidlark::ui {

inline QString ToQString(std::u16string_view s) {
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace vidlark::ui
