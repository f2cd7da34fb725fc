#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need, when any is missing.
set -euo pipefail

packages=(
  # toolchain and test frameworks
  build-essential cmake ninja-build pkg-config clang lld libclang-rt-14-dev clang-format ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  # window, GL, input, splash text
  libsdl2-dev libsdl2-ttf-dev libepoxy-dev libgl1-mesa-dri fonts-dejavu-core libx11-dev
  # files, archives, XML, state machine
  libphysfs-dev zlib1g-dev libirrlicht-dev libboost-dev
  # audio
  libopenal-dev libogg-dev libvorbis-dev libtheora-dev
  # video: FFmpeg's libraries for the general decoder, ffmpeg itself to encode the intro
  ffmpeg libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  # voice-overs, spoken at build time
  espeak-ng
  # images
  libpng-dev libjpeg-dev libfreetype-dev
  # web links
  xdg-utils
  # face detection and tracking, and its Haar cascades
  libopencv-dev opencv-data
  # score uploads and the banner (HTTP and HTTPS); openssl makes the tests' self-signed certificates
  libcurl4-openssl-dev ca-certificates openssl
  # the CJK faces the content build bakes its Japanese, Chinese and Korean fonts from
  fonts-noto-cjk
  # headless test display and real input
  xvfb xauth xdotool python3
  # the window properties the end-to-end test reads (xprop)
  x11-utils
  # screen grabs of the end-to-end test (xwd)
  x11-apps
  # a desktop as players have one: a window manager that frames windows, a panel that keeps its
  # strip of the screen, and a laptop's display modes (xrandr)
  openbox tint2 x11-xserver-utils
  # two other programs' image readers, which the screenshot files must open upright in
  python3-pil imagemagick
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
