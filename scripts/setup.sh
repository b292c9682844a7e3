#!/usr/bin/env bash
# Installs every Debian package that building, testing and the demo need.
# Non-interactive and idempotent: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc
  qt6-qpa-plugins libgl-dev qt6-httpserver-dev qt6-websockets-dev
  unixodbc tdsodbc freetds-common
  libgmime-3.0-dev libcurl4-openssl-dev libsodium-dev libsqlite3-dev
  postgresql python3-aiosmtpd openssl ca-certificates
  locales sqlite3
  libinih-dev libsystemd-dev dpkg-dev
  debootstrap lintian help2man systemd
  g++-mingw-w64-x86-64-posix
  chromium chromium-driver python3-selenium xvfb
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

if [ ${#missing[@]} -gt 0 ]; then
  echo "Kuruluyor: ${missing[*]}"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The tests run under a Turkish and an English locale.
need_locale=0
for l in tr_TR.utf8 en_US.utf8; do
  locale -a 2>/dev/null | grep -qx "$l" || need_locale=1
done
if [ "$need_locale" -eq 1 ]; then
  for l in "tr_TR.UTF-8 UTF-8" "en_US.UTF-8 UTF-8"; do
    grep -qx "$l" /etc/locale.gen 2>/dev/null || echo "$l" | $SUDO tee -a /etc/locale.gen >/dev/null
  done
  $SUDO locale-gen >/dev/null
fi
