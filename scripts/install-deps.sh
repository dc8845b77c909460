#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Quiet when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  # A faster linker for the test programs and benchmarks
  mold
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
  # Layout files; xmllint checks the files the layout writer's tests save
  libtinyxml-dev libxml2-utils
  # Fonts: FreeType opens and renders them, fontconfig finds the installed
  # ones; the faces the toolkit's families stand for, and the tests' fixtures
  # (a Thai face, which the platform's text falls back to for Thai)
  libfreetype-dev libfontconfig-dev fonts-liberation2 fonts-dejavu-core fonts-noto-cjk fonts-tlwg-garuda-ttf
  # The platform's text layout (message boxes, the text entry, the system
  # renderer): HarfBuzz shapes joining scripts, FriBidi orders right-to-left
  # text
  libharfbuzz-dev libfribidi-dev
  # The locales' sources: the tests compile the locales they run under with
  # localedef (a decimal separator of more than one byte)
  locales
  # The X11 window system: Xlib, MIT-SHM, Xcursor, RandR, GLX (Mesa renders
  # under Xvfb too)
  libx11-dev libxext-dev libxcursor-dev libxrandr-dev libgl-dev libgl1-mesa-dri libglx-mesa0
  # The X tests: a virtual display, and the tools that drive and read it
  xvfb xauth xdotool x11-utils
  # xmodmap: the X tests put a character on a key of its own
  x11-xserver-utils
  # setxkbmap and the layouts: the keyboard tests type as users of other
  # layouts do (German, Turkish, French, Russian, Greek, Hebrew)
  x11-xkb-utils xkb-data
  # The drag-and-drop tests play the other program's side of XDND in Python
  python3-xlib
  # xclip: the clipboard tests read and set the CLIPBOARD selection as another
  # program does
  xclip
  # xxd: the slider's clipboard test dumps the private bytes as hex
  xxd
  # A real window manager for the X tests of placement, maximizing and
  # activation, and wmctrl to drive it as a user's title bar does
  openbox wmctrl
  # Two more managers for the few window-manager tests their ways decide:
  # fluxbox (it maximizes one direction after the other, and drops a hidden
  # window's state), metacity (it moves a hidden window to its frame's corner)
  fluxbox metacity
  # icewm, whose box has thinner borders than its other windows on every
  # side: a window fitted with a box's frame starts above the screen
  icewm
  # The accessibility bus: the D-Bus client library the bridge is written
  # against, a private session bus for its tests, the bus launcher and
  # registry, and the client a screen reader uses to read the editor
  libdbus-1-dev dbus dbus-x11 at-spi2-core python3-pyatspi gir1.2-atspi-2.0
  # getfacl and setfacl: the POSIX ACLs that decide who may write the
  # settings folders and who keeps a replaced file, looked at and set by hand
  acl
)
# curl fetches the style family's fonts (below).
packages+=(curl)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The style family's fonts (SIL Open Font License), which Debian does not
# package: the TrueType files of one npm package, fetched straight from the
# registry (npm itself took minutes to resolve and fetch it), checked against
# the SHA-512 below, renamed to the file names the plug-in looks for (FreeType reads the
# outlines whatever the extension) and kept in .cache/ outside git. The build
# copies them into each build tree's resources/fonts, where developer builds
# find them without any setting. Without them the fonts fall back to the
# system's.
fonts_package="@expo-google-fonts/source-sans-pro@0.2.3"
fonts_url="https://registry.npmjs.org/@expo-google-fonts/source-sans-pro/-/source-sans-pro-0.2.3.tgz"
fonts_sha512="fef0c4e7fbc40aa253e17762d5088a1baacbf3e99daefaaedce9527b674c3c1ec1f4147e716b2ed1f4874ea45ad5c418d376d748f488c0e8871b87f2fc21c126"
fonts_dir="$(cd "$(dirname "$0")/.." && pwd)/.cache/fonts/source-sans-pro"
if [ ! -f "$fonts_dir/SourceSansPro-Bold.otf" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  echo "Fetching $fonts_package"
  tarball="$work/fonts.tgz"
  curl -fsSL --retry 3 -o "$tarball" "$fonts_url"
  if ! echo "$fonts_sha512  $tarball" | sha512sum --check --quiet -; then
    echo "install-deps: $fonts_package does not have the expected SHA-512; not installed" >&2
    exit 1
  fi
  tar -xzf "$tarball" -C "$work"
  mkdir -p "$fonts_dir"
  cp "$work/package/SourceSansPro_400Regular.ttf" "$fonts_dir/SourceSansPro-Regular.otf"
  cp "$work/package/SourceSansPro_600SemiBold.ttf" "$fonts_dir/SourceSansPro-Semibold.otf"
  # The licence travels inside the faces: copyright, licence and its address
  # from the name table of the regular face.
  python3 - "$work/package/SourceSansPro_400Regular.ttf" >"$fonts_dir/OFL.txt" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
tables = struct.unpack(">H", data[4:6])[0]
for i in range(tables):
    tag, _, offset, _ = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
    if tag != b"name":
        continue
    _, count, strings = struct.unpack(">HHH", data[offset:offset + 6])
    texts = {}
    for j in range(count):
        platform, _, _, name, length, start = struct.unpack(">6H", data[offset + 6 + 12 * j:offset + 18 + 12 * j])
        if platform == 3 and name in (0, 13, 14):
            begin = offset + strings + start
            texts.setdefault(name, data[begin:begin + length].decode("utf-16-be"))
    print("Source Sans Pro: " + texts.get(0, ""))
    print()
    print(texts.get(13, ""))
    print(texts.get(14, ""))
PY
  # Last, so that an interrupted fetch is taken up again next time.
  cp "$work/package/SourceSansPro_700Bold.ttf" "$fonts_dir/SourceSansPro-Bold.otf"
fi
