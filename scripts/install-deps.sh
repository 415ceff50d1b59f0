#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent: when all are present it does nothing.
set -euo pipefail
PKGS=(
  ca-certificates cmake ninja-build g++ pkg-config clang-format
  qt6-base-dev qt6-webengine-dev libxcb1-dev libxcb-xtest0-dev
  libsqlite3-dev sqlite3
  liblua5.1-0-dev lua-rex-pcre2 lua-rex-pcre2-dev
  libfreeimage-dev libuchardet-dev libcurl4-openssl-dev libmpv-dev zlib1g-dev liblzma-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  nginx libnginx-mod-rtmp ffmpeg curl python3 openssl
  libvips-tools xdg-utils xvfb file desktop-file-utils locales
  openbox trayer
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
