// Fuzzes the RTMP client's chunk reader: arbitrary server bytes go through the same kept-bytes
// path as received data, in pieces, with no socket; tags go to /dev/null.
#include <cstddef>
#include <cstdint>

#include "download/rtmp/RtmpClient.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    // The first byte picks how the bytes arrive: 0 all at once, else pieces of that size, so
    // headers and payloads are cut at every place a slow connection could cut them.
    const std::size_t piece = data[0] == 0 ? size : data[0];
    ++data;
    --size;
    std::atomic<int> stop{0};
    std::atomic<int> cancel{0};
    vidlark::download::RtmpClient client;
    client.BeginOfflineForTests(u"/dev/null", "clip", nullptr, &stop, &cancel);
    for (std::size_t offset = 0; offset < size && !client.Failed() && !client.Done();
         offset += piece) {
        client.FeedForTests(data + offset, size - offset < piece ? size - offset : piece);
    }
    client.EndOfflineForTests();
    return 0;
}
