-- Site script for YouTube; the interface follows in empty_site.lua.

SITE_NAME = L"YouTube"
