#pragma once
// The generated texts that set up `Setting` and call the site script's functions. Every value
// goes in as a quoted byte-string literal (QuoteLuaByteLiteral): the script receives the low
// byte of each UTF-16 unit and no value can end the literal or add code. Only the argument
// text of GetVideoInfo is pasted as it is: it is Lua argument text by design, the listing's
// own from the catalog or the script's last cNewExt.
#include <cstdint>
#include <string>
#include <string_view>

namespace vidlark::script {

// Listing page (silent=0, with category, order and range).
std::u16string ListingSettingText(std::u16string_view agent, std::u16string_view categories,
                                  std::u16string_view orderBy, std::int32_t startIndex,
                                  std::int32_t maxResults);
// Search page (silent=1, with range).
std::u16string SearchSettingText(std::u16string_view agent, std::int32_t startIndex,
                                 std::int32_t maxResults);
// Every other operation: no `silent`, no list.
std::u16string OtherSettingText(std::u16string_view agent);

std::u16string InitalizeText(bool adult);
std::u16string GetVideoInfoText(std::u16string_view argumentText);
// The argument text of a search's first page: the search text and 'Keywords'.
std::u16string SearchArgumentText(std::u16string_view searchText);
std::u16string GetVideoUrlText(std::u16string_view pageUrl);
std::u16string GetFlvUrlText(std::u16string_view resourceUrl);
std::u16string GetFlvAndInfoUrlText(std::u16string_view resourceUrl);
std::u16string GetInfoText(std::u16string_view mediaUrl, std::u16string_view infoUrl);

}  // namespace vidlark::script
