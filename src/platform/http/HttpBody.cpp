/*
 * Builds the bytes of a request body from parameters that are already encoded. FormBody joins
 * "name=value" pairs with '&', form-encoding each side; MultipartBody writes one part per
 * parameter between boundary lines and reads a file parameter's whole content into memory.
 * NewBoundary makes the separator a client puts in its Content-Type header and passes back into
 * MultipartBody.
 */
#include "platform/http/HttpBody.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/http/HttpError.h"
#include "platform/http/HttpText.h"

namespace Tarvo::detail {
namespace {

// Inside a quoted header parameter: quotes and line breaks escaped so a name cannot end
// the header or add lines to the part.
std::string QuotedPartValue(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        if (c == '"') {
            out += "%22";
        } else if (c == '\r') {
            out += "%0D";
        } else if (c == '\n') {
            out += "%0A";
        } else {
            out += c;
        }
    }
    return out;
}

// A missing file (ENOENT) reports path-not-found; any other failure to open or read reports
// access-denied.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (!in)
        ThrowHttpError("Cannot open the upload file " + path + ": " + std::strerror(errno),
                       errno == ENOENT ? kErrPathNotFound : kErrAccessDenied);
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad())
        ThrowHttpError("Cannot read the upload file " + path, kErrAccessDenied);
    return std::move(content).str();
}

}  // namespace

std::string FormBody(const std::vector<EncodedParam>& params) {
    std::string out;
    for (const auto& p : params) {
        if (!out.empty())
            out += '&';
        out += FormEncode(p.name);
        out += '=';
        out += FormEncode(p.value);
    }
    return out;
}

std::string MultipartBody(const std::vector<EncodedParam>& params, std::string_view boundary) {
    std::string out;
    for (const auto& p : params) {
        out += "--";
        out += boundary;
        out += "\r\nContent-Disposition: form-data; name=\"";
        out += QuotedPartValue(p.name);
        out += '"';
        if (p.isFile) {
            const std::string fileName = std::filesystem::path(p.value).filename().string();
            out += "; filename=\"";
            out += QuotedPartValue(fileName);
            out += "\"\r\nContent-Type: application/octet-stream";
        }
        out += "\r\n\r\n";
        // The whole file is copied into the body, so the body is at least as large as every
        // uploaded file together.
        out += p.isFile ? ReadWholeFile(p.value) : p.value;
        out += "\r\n";
    }
    // The closing delimiter; with no parameters, the body is this line alone.
    out += "--";
    out += boundary;
    out += "--\r\n";
    return out;
}

std::string NewBoundary() {
    try {
        std::random_device random;
        static const char kHex[] = "0123456789ABCDEF";
        std::string hex;
        // Four 32-bit words give 8 hex digits each, 32 in all, lowest nibble first: the word 0x1A
        // gives "A1000000".
        for (int i = 0; i < 4; ++i) {
            std::uint32_t word = random();
            for (int k = 0; k < 8; ++k, word >>= 4)
                hex += kHex[word & 15];
        }
        return "----MELKO-" + hex + "-";
    } catch (const std::exception&) {
        return "----TARVO-FB3B405B7EAE495aB0C0295C54D4E096-";
    }
}

}  // namespace Tarvo::detail
