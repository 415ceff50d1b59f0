// Times GETs of one address through the HTTP client kit, the body read and dropped in
// blocks as the download transfer reads it. Prints one line per run: bytes and seconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/utf.h"
#include "platform/http/HttpClient.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s URL [block bytes=4096] [runs=1]\n", argv[0]);
        return 2;
    }
    const std::u16string url = vidlark::U16(argv[1]);
    const std::size_t block = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 4096;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 1;
    std::vector<char> buffer(block);
    try {
        for (int i = 0; i < runs; ++i) {
            // A fresh client per run, as each download makes its own.
            Tarvo::CHttpClientT client;
            client.SetInternet(u"bench", Tarvo::kAccessDirect);
            const auto start = std::chrono::steady_clock::now();
            auto response = client.RequestGet(url);
            std::uint64_t total = 0;
            while (std::size_t n = response->ReadContent(buffer.data(), buffer.size()))
                total += n;
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            if (response->GetStatus() != 200) {
                std::fprintf(stderr, "status %d\n", response->GetStatus());
                return 1;
            }
            std::printf("%llu %.6f\n", static_cast<unsigned long long>(total), took.count());
        }
    } catch (const Tarvo::httpclientexceptionW& e) {
        std::fprintf(stderr, "error %u: %s\n", e.GetErrorCode(), e.what());
        return 1;
    }
    return 0;
}
