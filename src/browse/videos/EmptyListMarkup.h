#pragma once
// The help panel that the Videos list shows while it has no rows.
#include <QString>

namespace vidlark::videos {

inline constexpr const char* kHelpBase = "http://www.quorvane.example/vidlark/";

// Rich text for the list's empty-list renderer; its links are "http://" addresses.
QString EmptyListMarkup();
// The same panel for the meta search list; the Search command's icon is the image named
// kSearchIconSource.
inline constexpr const char* kSearchIconSource = "command:32873";
QString SearchEmptyListMarkup();

}  // namespace vidlark::videos
