-- The interface every site script defines, answering every call with nothing yet: empty
-- listings and no addresses. The program calls these functions and reads the results named in each.

-- Called once per run before the first listing or search; adult is 1 when allowed.
function Initalize(adult)
end

-- cTotal, cInfos, cNewExt: total videos, the videos keyed from 0, the next argument text.
function GetVideoInfo(...)
	return 0, {}, L""
end

-- cSwfUrl: the player movie of the video whose page is pageUrl.
function GetVideoUrl(pageUrl)
	return L""
end

-- cFlvUrl: the media address when a resource the player loads is the video itself.
function GetFlvUrl(resourceUrl)
	return L""
end

-- cInfoUrl: an address the details of the playing video can be had from.
function GetInfoUrl(resourceUrl)
	return L""
end

-- cVideoInfo: the details of a video.
function GetInfo(flvUrl, infoUrl)
	return { vurl = L"", author = L"", title = L"", describe = L"", duration = L"", thumb = L"", url = L"" }
end
