/*
 * Builds an SWF movie with one button whose action is a GetUrl to mediaUrl, and returns the bytes
 * from Cws as a std::string.
 */
#include "download/click_movie.h"

#include "flashkit/swf_builder.h"

namespace vidlark::test {

std::string ClickRevealedMovie(const std::string& mediaUrl) {
    SwfBuilder movie;
    movie.Button2(Actions().GetUrl(mediaUrl, "").End());
    const Bytes bytes = movie.Cws();
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace vidlark::test
