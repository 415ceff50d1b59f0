/*
 * Sets up the single offscreen QApplication that the list benchmarks need and builds compact
 * thumbnail blobs for them to decode. Call OffscreenApp before any widget is made.
 * MakeThumbnailBlobs draws each picture with FreeImage and saves it as an in-memory BMP. It then
 * passes that BMP through ThumbImage's download path and copies out the stored bytes, which the
 * list's LoadFromCache reads back with the same 240 size and quality 75.
 */
#pragma once
// What the list benchmarks share: the offscreen application and compact thumbnail blobs of
// photograph-like pictures, as the thumbnail databases hold them (240 pixels, quality 75).
#include <FreeImage.h>
#include <sys/stat.h>

#include <QApplication>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "browse/thumbs/ThumbImage.h"

namespace vidlark::bench {

inline QApplication& OffscreenApp() {
    // The lambda runs only on the first call. The application is never deleted, so it lasts until
    // the process exits.
    static QApplication* app = [] {
        // Both variables are set before QApplication is constructed, because Qt picks its platform
        // at construction.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const auto runtime = std::filesystem::temp_directory_path() / "vidlark-bench-xdg";
        // A failure because the folder already exists is ignored, so later runs reuse it.
        mkdir(runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        // These are static because QApplication keeps references to argc and argv for its whole
        // life.
        static int argc = 1;
        static char name[] = "bench";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

inline std::vector<std::vector<std::uint8_t>> MakeThumbnailBlobs(int count) {
    std::vector<std::vector<std::uint8_t>> blobs;
    for (int i = 0; i < count; ++i) {
        FIBITMAP* dib = FreeImage_Allocate(320, 240, 24);
        for (unsigned y = 0; y < 240; ++y) {
            BYTE* line = FreeImage_GetScanLine(dib, static_cast<int>(y));
            for (unsigned x = 0; x < 320; ++x) {
                // The index i is added so that each blob differs. In channel 2 at x = 319, 319 *
                // 255 / 319 + i gives 255 + i, which the BYTE cast wraps for any i > 0.
                line[3 * x + 0] = static_cast<BYTE>((x * y + i * 7) >> 6);
                line[3 * x + 1] = static_cast<BYTE>(y / 2 + ((x / 32) % 2) * 64);
                line[3 * x + 2] = static_cast<BYTE>(x * 255 / 319 + i);
            }
        }
        FIMEMORY* mem = FreeImage_OpenMemory();
        FreeImage_SaveToMemory(FIF_BMP, dib, mem, 0);
        BYTE* data = nullptr;
        DWORD size = 0;
        FreeImage_AcquireMemory(mem, &data, &size);
        ThumbImage t;
        t.targetSize = 240;
        t.quality = 75;
        // A picture that does not load leaves no blob to benchmark, so the run stops.
        if (t.LoadFromDownload(data, static_cast<std::int32_t>(size)) <= 0)
            std::abort();
        // The bytes are copied out of t before the memory stream and bitmap are freed below, while
        // data still points into the stream.
        blobs.emplace_back(t.Data(), t.Data() + t.Length());
        FreeImage_CloseMemory(mem);
        FreeImage_Unload(dib);
    }
    return blobs;
}

}  // namespace vidlark::bench
