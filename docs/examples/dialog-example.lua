-- A site script that asks for search options in a window of its own before it searches.
-- Try it from this folder:
--   vidlark-script --script dialog-example.lua search "some words"
-- The window is dialog-example.xml (DialogFile names another one). A real script would
-- fetch its results with net; this one returns a single entry describing the choices.

DialogFile = DialogFile or 'dialog-example.xml'

local query = ''
local choice = nil

-- Runs once the window is loaded and shown: fill in what the program gave us.
function On_Search_Init()
    Search.txtQuery:SetText(query)
end

local function Accept()
    local length = 'any'
    if Search.rbShort:IsChecked() then
        length = 'short'
    elseif Search.rbLong:IsChecked() then
        length = 'long'
    end
    local order = Search.cboOrder:GetSelectedIndex()
    choice = {
        query = Search.txtQuery:GetText(),
        order = order >= 0 and Search.cboOrder:GetItem(order) or '',
        hd = Search.chkHD:IsChecked(),
        length = length,
        count = Search.trkCount:GetValue(),
    }
    Search.Window:Close(1)  -- what win.Open returns
end

On_Search_btnSearch_Click = Accept
On_Search_OK_Click = Accept  -- the Enter key

function On_Search_btnCancel_Click()
    Search.Window:Close(2)
end
On_Search_Cancel_Click = On_Search_btnCancel_Click  -- the Escape key

function On_Search_trkCount_PosChanged()
    Search.lblCount:SetText('Results: ' .. Search.trkCount:GetValue())
end

function GetVideoInfo(text, kind)
    query = text
    choice = nil
    -- The window's table (Search) exists only while the window is open: read the controls in
    -- the handlers, before Close.
    if win.Open(DialogFile, mainWnd) ~= 1 or not choice then
        return 0, {}, L''
    end
    local summary = string.format('%s | %s | hd=%s | %s | %d', choice.query, choice.order,
                                  tostring(choice.hd), choice.length, choice.count)
    return 1, {[0] = {
        url = L'http://127.0.0.1:9/search?q=' .. choice.query,
        author = L'', title = L'' .. summary, describe = L'', duration = L'0',
        thumb = L'', added = L'', views = L'n/a', rating = L'', vurl = L'',
    }}, L''
end
