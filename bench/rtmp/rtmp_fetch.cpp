// Plays one RTMP address into a file with the program's RTMP client, for side-by-side runs
// with other clients. Prints the final status; exit code 0 only on success.
#include <cstdio>

#include "common/utf.h"
#include "download/rtmp/RtmpClient.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s rtmp://host/app|playpath FILE\n", argv[0]);
        return 2;
    }
    vidlark::download::RtmpClient client;
    const int result =
        client.Download(argv[1], "", vidlark::U16(argv[2]), nullptr, nullptr, nullptr);
    if (result != 1) {
        std::fprintf(stderr, "failed: %s\n", vidlark::U8(client.ErrorText()).c_str());
        return 1;
    }
    return 0;
}
