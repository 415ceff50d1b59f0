#pragma once
// Request bodies and queries built from a client's added parameters.
#include <string>
#include <string_view>
#include <vector>

namespace Tarvo::detail {

struct EncodedParam {
    std::string name;   // bytes in the client's parameter encoding
    std::string value;  // bytes; for a file, the file's path in UTF-8
    bool isFile = false;
};

// "name=value&..." in the form encoding, for a query or a form POST.
std::string FormBody(const std::vector<EncodedParam>& params);

// A multipart/form-data body; a file parameter sends the file's content under its name.
// Throws httpclientexceptionW when a file cannot be read.
std::string MultipartBody(const std::vector<EncodedParam>& params, std::string_view boundary);

// "----MELKO-<32 hex digits>-" from a fresh random identifier; the fixed fallback when the
// system offers no randomness.
std::string NewBoundary();

}  // namespace Tarvo::detail
