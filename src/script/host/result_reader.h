#pragma once
// Reading the result globals of GetVideoInfo and GetInfo. Fields of result tables are read by
// name with metamethods, so the reading runs in protected mode: a metamethod that fails only
// ends the reading.
#include <lua.hpp>

#include "script/host/script_operations.h"

namespace vidlark::script {

// cNewExt, then cTotal, then the entries of cInfos from key 0 (when cTotal > 0 and not below
// the start index) up to the first nil or past cTotal. Fills `page`; on any failure its
// status and error say why and its videos are cleared.
void ReadVideoPage(lua_State* L, std::int32_t startIndex, bool withAdded, VideoPage& page);

// The table cVideoInfo and its seven fields.
void ReadDetails(lua_State* L, DetailsResult& result);

}  // namespace vidlark::script
