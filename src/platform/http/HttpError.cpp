/*
 * Holds the kit's exception and its texts. The constructor keeps the UTF-16 message together with
 * a UTF-8 copy that what() returns. HttpErrorText gives a fixed English text for each error
 * number, and ThrowHttpError turns a UTF-8 message into the exception.
 */
#include "platform/http/HttpError.h"

#include "common/utf.h"

namespace Tarvo {

// utf8_ is built from message_, not from the parameter, which has already been moved from by then.
// This works only because message_ is declared before utf8_, and members are initialised in
// declaration order.
httpclientexceptionW::httpclientexceptionW(std::u16string message, std::uint32_t errorCode)
    : message_(std::move(message)), code_(errorCode), utf8_(vidlark::U8(message_)) {}

// Only the numbers of HttpErrorCode have a text. kErrNone (0) and any other number reach the
// default and give an empty text.
std::u16string HttpErrorText(std::uint32_t code) {
    switch (code) {
        case kErrNotEnoughMemory:
            return u"Not enough memory is available to process this command.";
        case kErrInvalidParameter:
            return u"The parameter is incorrect.";
        case kErrFileExists:
            return u"The file exists.";
        case kErrAccessDenied:
            return u"Access is denied.";
        case kErrPathNotFound:
            return u"The system cannot find the path specified.";
        case kErrDiskFull:
            return u"There is not enough space on the disk.";
        case kErrWriteFault:
            return u"The system cannot write to the specified device.";
        case kErrTimeout:
            return u"The operation timed out";
        case kErrInternal:
            return u"An internal error occurred in the internet layer";
        case kErrInvalidUrl:
            return u"The URL is invalid";
        case kErrUnrecognizedScheme:
            return u"The URL does not use a recognized protocol";
        case kErrNameNotResolved:
            return u"The server name or address could not be resolved";
        case kErrOperationCancelled:
            return u"The operation was canceled";
        case kErrInvalidCa:
            return u"The certificate authority is invalid or incorrect";
        case kErrCannotConnect:
            return u"A connection with the server could not be established";
        case kErrConnectionAborted:
            return u"The connection with the server was terminated abnormally";
        case kErrConnectionReset:
            return u"The connection with the server was reset";
        case kErrRedirectFailed:
            return u"The redirection failed";
        case kErrInvalidServerResponse:
            return u"The server returned an invalid or unrecognized response";
        case kErrSecureChannel:
            return u"A secure channel could not be established";
        default:
            return {};
    }
}

// The UTF-8 message becomes UTF-16 for the exception, which converts it back to UTF-8 for what().
void ThrowHttpError(std::string_view message, std::uint32_t code) {
    throw httpclientexceptionW(vidlark::U16(message), code);
}

}  // namespace Tarvo
