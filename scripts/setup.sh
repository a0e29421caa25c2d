#!/usr/bin/env bash
# Installs the Debian packages Halcyra needs: what it builds with, from debian/control's
# Build-Depends through `apt-get build-dep` (the one list of them), then what the tests, the
# benchmarks and the package test run besides. Idempotent: nothing is installed, and apt is not
# asked, once everything is there. Uses sudo when not run as root.
set -euo pipefail
cd "$(dirname "$0")/.."

# Run by the tests beside the build: X servers and their tools, lockers, compositors, sound,
# sanitizers and fuzzing, FFmpeg's command-line tools, and the package test's tools.
test_packages=(
  git libgl1-mesa-dri libegl-mesa0 libopenal1 zip libxml2-utils
  libgtest-dev libgmock-dev clang libclang-rt-14-dev valgrind
  xvfb xauth x11-apps x11-utils xdotool imagemagick x11-xserver-utils python3
  xserver-xorg-core xserver-xorg-video-dummy
  lintian debootstrap debian-archive-keyring desktop-file-utils
  xscreensaver pulseaudio pulseaudio-utils
  sway grim swayidle weston dbus-x11 mate-screensaver
  ffmpeg
  # The idle watch's GNOME test: a headless shell, its D-Bus session, the test's helpers.
  gnome-shell dbus-daemon libglib2.0-bin python3-gi
)

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
apt_updated=
apt_update() { [ -n "$apt_updated" ] || $SUDO apt-get update -qq; apt_updated=1; }

# dpkg-checkbuilddeps (dpkg-dev, which build-dep brings as part of build-essential) reads the
# same field, versions and all; a fresh machine without it takes the build-dep step once.
if ! { command -v dpkg-checkbuilddeps >/dev/null && dpkg-checkbuilddeps >/dev/null 2>&1; }; then
  echo "Installing the build dependencies of debian/control"
  apt_update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get build-dep -y -qq --no-install-recommends ./ >/dev/null
fi

missing=()
for p in "${test_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
apt_update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
