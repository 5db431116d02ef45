#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need (only those missing).
set -euo pipefail
PKGS=(cmake g++ make pkg-config
      qt6-base-dev qt6-multimedia-dev qt6-qpa-plugins libgl-dev
      libsqlcipher-dev sqlcipher libgsf-1-dev libxlsxwriter-dev libfreexl-dev zlib1g-dev
      fonts-noto-cjk gstreamer1.0-plugins-base gstreamer1.0-plugins-good
      python3 python3-xlrd python3-openpyxl qt6-translations-l10n
      dpkg-dev file desktop-file-utils appstream lintian clang-format-14
      # the screen helpers tell an X11 window manager which window a dialog belongs to
      libxcb1-dev
      # test_stacking: an X server, a real window manager, clicks and keys, the window list
      xvfb openbox x11-utils xdotool
      # the sealed draw: hashes, the stream cipher, QR codes; the second checker; reading QR codes in tests
      libsodium-dev libqrencode-dev python3-cryptography zbar-tools)
PKGS+=("$@")
missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
