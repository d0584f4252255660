#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages the build and the tests need; quiet when all is there.
set -euo pipefail
pkgs=(g++ make cmake pkg-config qt6-base-dev libgl-dev libgtest-dev libgmock-dev libbenchmark-dev libzip-dev zlib1g-dev libjack-jackd2-dev jackd2 pipewire pipewire-bin pipewire-jack wireplumber dbus xdotool xvfb xauth fonts-dejavu-core
      qt6-svg-dev libx11-dev desktop-file-utils appstream dpkg-dev file gzip python3-pikepdf
      dbus-daemon dbus-bin at-spi2-core python3-pyatspi
      clang-tidy cppcheck)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
