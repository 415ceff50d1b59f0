#pragma once
// Text forms used on the wire: parameter bytes in UTF-8 or a Windows code page, form
// encoding, request addresses and header values.
#include <string>
#include <string_view>

namespace Tarvo::detail {

// Whether parameters can be sent in that Windows code page (0: the locale's character set).
bool IsKnownCodePage(unsigned codePage);

// The bytes of a text in UTF-8 or in the code page; characters the code page cannot
// hold become its default character. Throws httpclientexceptionW for an unknown code page.
std::string EncodeText(std::u16string_view text, bool utf8, unsigned codePage);

// application/x-www-form-urlencoded form of bytes: letters, digits and "*-._" stay,
// a space becomes "+", every other byte "%XX".
std::string FormEncode(std::string_view bytes);

// A request address as UTF-8 with the bytes a browser would escape (spaces, quotes,
// angle brackets, non-ASCII outside the host) percent-encoded and the fragment cut off.
std::string RequestUrl(std::u16string_view address);

// Adds an encoded query to an address, after "?" or "&" as the address needs.
std::string AppendQuery(std::string url, std::string_view query);

bool IsValidUtf8(std::string_view bytes);

// Header bytes as text: UTF-8 when they are valid UTF-8, else Latin-1.
std::u16string HeaderText(std::string_view bytes);

bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace Tarvo::detail
