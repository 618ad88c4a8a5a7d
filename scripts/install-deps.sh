#!/usr/bin/env bash
# Installs the Debian packages the program needs to build, run and test.
# Idempotent: only packages that are missing are installed.
#   install-deps.sh          what building, running and scripts/test.sh need
#   install-deps.sh --wine   also Wine, for scripts/wine-check.sh (CI)
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-l10n-tools libgl-dev
  libzip-dev zlib1g-dev libdeflate-dev libpugixml-dev nlohmann-json3-dev
  qtkeychain-qt6-dev libsodium-dev libcurl4-openssl-dev
  libreoffice-calc-nogui zip unzip
  xvfb xauth imagemagick poppler-utils fonts-dejavu-core fonts-noto-color-emoji
  dbus dbus-x11 gnome-keyring python3-openpyxl openssl
  g++-mingw-w64-x86-64
)
# Only the checks of the Windows layer need these.
WINE_PACKAGES=(wine64)
if [ "${1:-}" = "--wine" ]; then
  PACKAGES+=("${WINE_PACKAGES[@]}")
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Cài các gói còn thiếu: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
