-- a listing function as site scripts write it
local base = L"http://127.0.0.1/list?page="
function GetVideos(page)
  local body = net.Get(base .. page)
  for id, title in wstring.gmatch(body, L'<a href="/v/(%w+)">([^<]*)</a>') do
    print(id, title, [[long
string]], 'tab\t\'q\'', "\65\066")
  end
  return #body > 0 and 1 or 0 --[[ block
comment ]]
end
