// Fills the downloaded and favorites catalogs of a data folder with videos, for the start-up
// benchmark (bench/views_startup.sh). Usage: fill_view_catalogs <folder> <videos> <site key>
#include <cstdio>
#include <cstdlib>

#include "views/view_catalogs.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <folder> <videos> <site key>\n", argv[0]);
        return 2;
    }
    try {
        CppSQDove3DB downloaded, favorites;
        vidlark::bench::FillViewCatalogs(argv[1], std::atoi(argv[2]), std::atoi(argv[3]),
                                         downloaded, favorites);
    } catch (const CppSQDove3Exception& e) {
        std::fprintf(stderr, "%s\n", e.errorMessage());
        return 1;
    }
    return 0;
}
