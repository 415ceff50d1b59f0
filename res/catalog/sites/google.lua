-- Site script for Google Video; the interface follows in empty_site.lua.

SITE_NAME = L"Google Video"
