// SWF movies as servers send them: the header, both compressions, tags, action and ABC string
// pools, and the addresses the scanner resolves from them.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_check.h"
#include "platform/flashkit/SwfReader.h"
#include "platform/flashkit/SwfScan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fk = vidlark::flashkit;
    const std::span<const std::uint8_t> bytes(data, size);
    const fk::SwfStrings strings = fk::ReadSwfStrings(bytes);
    vidlark::fuzz::Check(strings.recognised == fk::LooksLikeSwf(bytes),
                         "the reader and the signature test agree");
    vidlark::fuzz::Check(fk::SwfUncompressed(bytes).size() <= 8 + 16u * 1024 * 1024,
                         "an uncompressed body stays within 16 MiB");
    fk::SwfMetadata(bytes);
    fk::ScanMovie(bytes, "http://127.0.0.1/player/movie.swf?v=1");
    return 0;
}
