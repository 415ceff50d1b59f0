/*
 * Builds the Lua source texts the host runs in a site script's state: assignments to the global
 * `Setting` and calls whose results land in globals (cTotal, cInfos, cNewExt, cSwfUrl, cFlvUrl,
 * cInfoUrl, cVideoInfo). Each text ends in ';', so texts can be joined, as GetFlvAndInfoUrlText
 * does.
 */
#include "script/host/call_texts.h"

#include "common/utf.h"
#include "script/wide/chunk_loader.h"

namespace vidlark::script {
namespace {

// Every string value passes through here.
std::u16string Q(std::u16string_view value) {
    return lua::QuoteLuaByteLiteral(value);
}

// Decimal digits with a leading '-' for negatives, so 40 becomes "40" and -5 becomes "-5", both
// valid Lua numbers.
std::u16string Int(std::int32_t value) {
    return U16(std::to_string(value));
}

// Starts with a comma so it can follow `agent=...`; these six fields are empty in every Setting
// text.
constexpr std::u16string_view kEmptyFields =
    u",proxy='',proxyUser='',proxyPwd='',referrer='',userName='',passWord=''";

}  // namespace

std::u16string ListingSettingText(std::u16string_view agent, std::u16string_view categories,
                                  std::u16string_view orderBy, std::int32_t startIndex,
                                  std::int32_t maxResults) {
    return u"Setting = {agent=" + Q(agent) + std::u16string(kEmptyFields) +
           u",silent=0,categories=" + Q(categories) + u",orderBy=" + Q(orderBy) + u",startIndex=" +
           Int(startIndex) + u",maxResults=" + Int(maxResults) + u"};";
}

std::u16string SearchSettingText(std::u16string_view agent, std::int32_t startIndex,
                                 std::int32_t maxResults) {
    return u"Setting = {agent=" + Q(agent) + std::u16string(kEmptyFields) +
           u",silent=1,categories='',orderBy='',startIndex=" + Int(startIndex) + u",maxResults=" +
           Int(maxResults) + u"};";
}

std::u16string OtherSettingText(std::u16string_view agent) {
    // Other operations always get startIndex=0 and maxResults=20, and `silent` is left unset.
    return u"Setting = {agent=" + Q(agent) + std::u16string(kEmptyFields) +
           u",categories='',orderBy='',startIndex=0,maxResults=20};";
}

std::u16string InitalizeText(bool adult) {
    return adult ? u"Initalize(1);" : u"Initalize(0);";
}

std::u16string GetVideoInfoText(std::u16string_view argumentText) {
    // The argument text goes in unquoted; the three results are the globals ReadVideoPage reads.
    return u"cTotal,cInfos,cNewExt=GetVideoInfo(" + std::u16string(argumentText) + u");";
}

std::u16string SearchArgumentText(std::u16string_view searchText) {
    // Gives two Lua arguments, the quoted search text and 'Keywords', for GetVideoInfoText.
    return Q(searchText) + u",'Keywords'";
}

std::u16string GetVideoUrlText(std::u16string_view pageUrl) {
    return u"cSwfUrl=GetVideoUrl(" + Q(pageUrl) + u");";
}

std::u16string GetFlvUrlText(std::u16string_view resourceUrl) {
    return u"cFlvUrl=GetFlvUrl(" + Q(resourceUrl) + u");";
}

std::u16string GetFlvAndInfoUrlText(std::u16string_view resourceUrl) {
    // Both calls get the same quoted URL, as two statements in one text.
    return GetFlvUrlText(resourceUrl) + u"cInfoUrl=GetInfoUrl(" + Q(resourceUrl) + u");";
}

std::u16string GetInfoText(std::u16string_view mediaUrl, std::u16string_view infoUrl) {
    return u"cVideoInfo=GetInfo(" + Q(mediaUrl) + u"," + Q(infoUrl) + u");";
}

}  // namespace vidlark::script
