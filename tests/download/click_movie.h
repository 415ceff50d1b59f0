#pragma once
// Player movies for the queue tests, built apart from the browse fixtures whose helper names
// clash with the SWF builder's.
#include <string>

namespace vidlark::test {

// A movie that names nothing when it loads; its one button asks for `mediaUrl` when clicked.
std::string ClickRevealedMovie(const std::string& mediaUrl);

}  // namespace vidlark::test
