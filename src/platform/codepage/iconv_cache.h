#pragma once
// iconv descriptors are not thread-safe, and opening one costs more than most conversions here:
// each thread keeps its own few open descriptors, reset before every use.
#include <iconv.h>

#include <string>

namespace vidlark {

// The UTF-16 form of char16_t on this machine, as iconv names it.
const char* NativeUtf16Charset();

// A descriptor converting `from` into `to`, owned by the calling thread's cache and reset to its
// initial shift state; (iconv_t)-1 when iconv does not know the pair.
iconv_t AcquireIconv(const std::string& to, const std::string& from);

}  // namespace vidlark
