-- Site script for Yahoo! Video; the interface follows in empty_site.lua.

SITE_NAME = L"Yahoo! Video"
