#!/usr/bin/env bash
# Installs the Debian packages Halcyra builds, runs and tests with. Idempotent; uses sudo when
# not run as root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  libsdl2-dev libopenal-dev libopenal1 libzip-dev zlib1g-dev zip libstb-dev
  libvorbisidec-dev libvorbis-dev libogg-dev libfreetype-dev fonts-dejavu-core
  libgtk-3-dev libglib2.0-dev libxml2-utils
  libgtest-dev libgmock-dev clang libclang-rt-14-dev valgrind
  xvfb xauth x11-apps x11-utils xdotool imagemagick x11-xserver-utils python3
  xserver-xorg-core xserver-xorg-video-dummy
  debhelper dpkg-dev lintian debootstrap debian-archive-keyring desktop-file-utils
  libxrandr-dev xscreensaver pulseaudio pulseaudio-utils
  libwayland-dev libwayland-bin wayland-protocols sway grim swayidle weston dbus-x11
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
<<<<<<< HEAD
  libxss-dev
  # The idle watcher's GNOME test: a headless shell, its D-Bus session, the test's helpers.
  gnome-shell dbus-daemon libglib2.0-bin python3-gi
=======
  xplanet-images
>>>>>>> main
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
