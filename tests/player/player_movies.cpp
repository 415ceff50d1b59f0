/*
 * Builds a compressed movie whose one action block pushes the given addresses as strings, and
 * returns its bytes as a string.
 */
#include "player/player_movies.h"

#include "flashkit/swf_builder.h"

namespace vidlark::test {

std::string MovieNaming(const std::vector<std::string>& addresses) {
    SwfBuilder movie;
    movie.DoAction(Actions().PushStrings(addresses).End());
    const Bytes swf = movie.Cws();
    return std::string(swf.begin(), swf.end());
}

}  // namespace vidlark::test
