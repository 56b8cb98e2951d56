#!/usr/bin/env bash
# Installs every Debian package that building and testing Vantoric needs.
# Safe to run again: when everything is present it does nothing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config ccache git
  # fuzzing: clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-dev
  # Qt 6 (Core, Gui, Widgets, PrintSupport, Test) and its platform plugins
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  # desktop services (wallpaper on the X root window, display modes through XRandR)
  libx11-dev libxrandr-dev
  # picture and crypto libraries
  libjpeg62-turbo-dev libpng-dev libtiff-dev zlib1g-dev libgif-dev nettle-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  # photographs: colour profiles to sRGB, EXIF fields
  liblcms2-dev libexif-dev
  # the web and phone formats: WebP (with its demuxer), AVIF, HEIF/HEIC, JPEG XL
  libwebp-dev libavif-dev libheif-dev libjxl-dev
  # tests
  libgtest-dev libgmock-dev xvfb xauth fonts-dejavu-core
  poppler-utils imagemagick netpbm ffmpeg libtiff-tools libjpeg-turbo-progs gifsicle giflib-tools
  # the reference encoders and decoders of the web and phone formats
  webp libavif-bin libheif-examples libjxl-tools
  python3 openssl
  # photographs' references: lcms2's converters, EXIF written and listed by other tools
  liblcms2-utils exiv2 libimage-exiftool-perl
  # file type associations checked with the freedesktop tools
  xdg-utils shared-mime-info libfile-mimeinfo-perl
  # second opinions on vector drawings: DXF files written by a DXF library, HP-GL rendered and written by other tools
  python3-ezdxf hp2xx pstoedit
  # the album opened in a real browser
  chromium
  # display modes changed on a real X server (Xorg with the dummy driver) and read back with xrandr
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
