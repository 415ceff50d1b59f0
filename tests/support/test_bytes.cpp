/*
 * Builds byte strings for tests: a non-repeating letter pattern, a file's whole contents, and a
 * minimal movie body.
 */
#include "support/test_bytes.h"

#include <fstream>
#include <iterator>

namespace vidlark::test {

std::string Pattern(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return s;
}

std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string EmptyMovie() {
    std::string movie = {'F', 'W', 'S', 9, 0, 0, 0, 0, 0, 0, 12, 1, 0, 0, 0};
    // Byte 4 receives the total length of the string, 15 here.
    movie[4] = static_cast<char>(movie.size());
    return movie;
}

}  // namespace vidlark::test
