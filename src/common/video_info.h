#pragma once
// One video as a site script describes it; listings, search, the player and the download queue
// pass it around.
#include <string>

namespace vidlark {

struct XVIDEOINFO {
    int index = 0;        // absolute position in its listing
    std::u16string url;   // the video's page
    std::u16string vurl;  // the site's player movie for the video, may be empty
    std::u16string author;
    std::u16string title;
    std::u16string describe;
    std::u16string duration;  // seconds, decimal text
    std::u16string thumb;     // thumbnail image address
    std::u16string added;     // as the site gives it
    std::u16string views;     // decimal text or "n/a"
    std::u16string rating;    // decimal text, may have a fraction
};

}  // namespace vidlark
