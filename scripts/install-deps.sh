#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Quiet when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  # The layer check, and the build-time report (time: CPU time of each build step)
  python3 time
  libgtest-dev libgmock-dev libbenchmark-dev
  libboost-dev libfftw3-dev
  libjsoncpp-dev
  # The plug-in state blob
  zlib1g-dev
  # HTTP client; OpenSSL headers for the TLS test server of the platform tests
  libcurl4-openssl-dev libssl-dev
  # The audio link to the companion editor
  libzmq3-dev libmsgpack-cxx-dev
  # The pixel engine: anti-aliased shapes, PNG images in and out (zlib above);
  # pngcheck validates the files the PNG writer's tests produce
  libagg-dev libpng-dev pngcheck
  # The X11 window system: Xlib, MIT-SHM, Xcursor, RandR, GLX (Mesa renders
  # under Xvfb too)
  libx11-dev libxext-dev libxcursor-dev libxrandr-dev libgl-dev libgl1-mesa-dri libglx-mesa0
  # The X tests: a virtual display, and the tools that drive and read it
  xvfb xauth xdotool x11-utils
  # xmodmap: the X tests put a character on a key of its own
  x11-xserver-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
