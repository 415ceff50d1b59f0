/*
 * Builds the download queue's status texts by translating fixed English strings in the
 * "CFormDownloading" context and filling their placeholders with FillPlaceholder.
 */
#include "download/transfer/StatusTexts.h"

#include <QCoreApplication>
#include <QString>

namespace vidlark::download {

namespace {

std::u16string Tr(const char* text) {
    return QCoreApplication::translate("CFormDownloading", text).toStdU16String();
}

}  // namespace

std::u16string ReceivedKbFormat() {
    return Tr("%ld Kb");
}

std::u16string ReceivedKbText(std::u16string_view format, std::uint64_t bytes) {
    // Whole kilobytes, rounded down: 1536 bytes gives "1 Kb"; the ASCII digits widen unit by unit.
    const std::string kb = std::to_string(bytes / 1024);
    return FillPlaceholder(format, u"%ld", std::u16string(kb.begin(), kb.end()));
}

std::u16string DownloadingText() {
    return Tr("Downloading...");
}

std::u16string CompletedText() {
    return Tr("Completed!");
}

// The error goes where the translated text puts "%s".
std::u16string InternetErrorText(std::u16string_view error) {
    return FillPlaceholder(Tr("Internet Error: %s"), u"%s", error);
}

std::u16string CancelledText() {
    return Tr("Cancelled by user.");
}

std::u16string AddressTooLongText() {
    return Tr("The media or player address is too long.");
}

}  // namespace vidlark::download
