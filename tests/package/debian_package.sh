#!/usr/bin/env bash
# debian_package.sh BUILD SOURCE - the Debian packages as a maintainer and a user meet them. In a
# fresh Debian 12 root, `apt-get build-dep ./` alone brings what `dpkg-buildpackage -b` needs; the
# packages are clean under lintian; in a second fresh root, `halcyra` installed alone with apt
# brings no FFmpeg, draws the frames BUILD's program draws and finds its sheet, and `--video`
# names the encoder's package, which once installed writes a clip; removed, they leave only the
# user's settings behind. Run once by scripts/test.sh, after the plain build made BUILD.
set -euo pipefail
export LC_ALL=C
# debootstrap and chroot need root: as scripts/setup.sh does, go through sudo otherwise.
if [ "$(id -u)" -ne 0 ]; then exec sudo --preserve-env=HALCYRA_JOBS "$0" "$@"; fi
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd)
jobs=${HALCYRA_JOBS:-$(nproc)}
name=debian_package
tmp=$(mktemp -d /var/tmp/halcyra-deb.XXXXXX)
root=$tmp/root builder=$tmp/builder out=$tmp/out
user=halcyra-deb home=/home/halcyra-deb
cleanup() {
  set +e
  # The roots' /proc is only ever mounted inside a private mount namespace of in_root; make sure
  # nothing is mounted below them before deleting them.
  if findmnt -rn -o TARGET | grep -q "^$tmp/"; then
    echo "$name: something is still mounted in $tmp; left in place" >&2
  else
    rm -rf "$tmp"
  fi
}
trap cleanup EXIT
fail() { echo "$name: FAIL: $*" >&2; exit 1; }
step_start=$SECONDS
step() { echo "$name: $1 ($((SECONDS - step_start)) s)"; step_start=$SECONDS; }

for tool in lintian debootstrap unshare desktop-file-validate compare ffprobe; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done
[ -x "$build/host/linux/halcyra" ] && [ -f "$build/media.dat" ] && [ -f "$build/earth.dat" ] ||
  fail "$build has no program and packs"
version=$(sed -n 's/^project(Halcyra VERSION \([^ )]*\).*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || fail "no project version in CMakeLists.txt"
arch=$(dpkg --print-architecture)

in_root() {  # in_root ROOT USER:GROUP HOME SCRIPT - a shell script in ROOT, /proc mounted privately
  unshare --mount --propagation private -- sh -c '
    mount -t proc proc "$1/proc" || exit 1
    exec chroot --userspec="$2" "$1" /usr/bin/env -i HOME="$3" PATH=/usr/sbin:/usr/bin:/sbin:/bin \
      LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive /bin/sh -ec "$4"' sh "$1" "$2" "$3" "$4"
}
as_root() { in_root "$root" 0:0 /root "$1"; }
as_user() { in_root "$root" "$user:$user" "$home" "$1"; }
installed_count() { as_root "dpkg-query -W -f='\${db:Status-Abbrev}\n' | grep -c '^ii'"; }

# A fresh minimal Debian 12 from the mirror and security archive apt uses here.
repo() { apt-get indextargets --format '$(REPO_URI)' "Created-By: Packages" "Origin: Debian" \
           "Release: $1" 2>/dev/null | sed 's:/*$::' | head -n 1; }
mirror=$(repo bookworm) security=$(repo bookworm-security)
mirror=${mirror:-http://deb.debian.org/debian} security=${security:-http://deb.debian.org/debian-security}
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$tmp/debootstrap.log" 2>&1 ||
  { tail -n 20 "$tmp/debootstrap.log" >&2; fail "debootstrap failed"; }
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security bookworm-security main
EOF
# A root that is thrown away needs no fsync after every file: dpkg unpacks the hundreds of
# packages of the build's dependencies in a fraction of the time.
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/halcyra-test-unsafe-io"
as_root 'apt-get update -qq' >"$tmp/update.log" 2>&1 || { cat "$tmp/update.log" >&2; fail "apt-get update failed"; }
# The builder's root is a copy: the user's stays without the build's packages.
cp -a "$root" "$builder"
step "two fresh Debian 12 roots made from $mirror"

# The source, as it is (committed or not, without build trees), built by its Build-Depends alone.
mkdir -p "$builder/build/halcyra"
if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
  (cd "$src" && git ls-files -z --cached --others --exclude-standard |
     xargs -0 cp --parents --no-dereference -t "$builder/build/halcyra" 2>/dev/null) || true
else
  tar -C "$src" --exclude='./build*' --exclude='./obj-*' --exclude=./.git -cf - . |
    tar -C "$builder/build/halcyra" -xf -
fi
[ -f "$builder/build/halcyra/debian/rules" ] || fail "the copied tree has no debian/rules"
in_root "$builder" 0:0 /root 'cd /build/halcyra && apt-get build-dep -y -q --no-install-recommends ./' \
  >"$tmp/build-dep.log" 2>&1 || { tail -n 30 "$tmp/build-dep.log" >&2; fail "apt-get build-dep ./ failed"; }
step "apt-get build-dep ./ ($(grep -o '[0-9]* newly installed' "$tmp/build-dep.log"))"
in_root "$builder" 0:0 /root "cd /build/halcyra && DEB_BUILD_OPTIONS=parallel=$jobs dpkg-buildpackage -b -us -uc" \
  >"$tmp/build.log" 2>&1 || { tail -n 30 "$tmp/build.log" >&2; fail "dpkg-buildpackage -b failed"; }
mkdir "$out"
find "$builder/build" -maxdepth 1 -type f -exec cp -t "$out" {} +
# The builder's downloads serve the user's root too (the libraries the programs link).
cp -n "$builder"/var/cache/apt/archives/*.deb "$root/var/cache/apt/archives/" 2>/dev/null || true
rm -rf "$builder"
step "dpkg-buildpackage -b with $jobs jobs"

deb() { echo "$out/${1}_${version}_$2.deb"; }
for p in "halcyra $arch" "halcyra-data all" "halcyra-video $arch"; do
  # shellcheck disable=SC2086  # name and architecture
  [ -f "$(deb $p)" ] || fail "no $(basename "$(deb $p)"): the packages' version is not the project's $version"
done
ls "$out"/*.deb | grep -v -E '/halcyra(-data|-video)?(-dbgsym)?_' && fail "unexpected packages"
for p in "halcyra $arch" "halcyra-data all" "halcyra-video $arch"; do
  # shellcheck disable=SC2086
  f=$(deb $p)
  echo "$name: ${p% *}: $(( $(stat -c %s "$f") / 1024 )) kB, installed $(dpkg-deb -f "$f" Installed-Size) kB," \
    "Depends: $(dpkg-deb -f "$f" Depends)"
done

# What is in each: these files and nothing else, the hack being the program.
contents() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort; }
expect() {  # expect PACKAGE ARCH, the file list on standard input
  sort >"$tmp/expected"
  contents "$(deb "$1" "$2")" >"$tmp/contents"
  diff -u "$tmp/expected" "$tmp/contents" >&2 || fail "the files of $1 differ from the list"
}
expect halcyra "$arch" <<'EOF'
/usr/bin/halcyra
/usr/bin/halcyra-pack
/usr/lib/x86_64-linux-gnu/halcyra/libhalcyra-sheet.so
/usr/lib/systemd/user/halcyra-idle.service
/usr/libexec/xscreensaver/halcyra
/usr/share/applications/screensavers/halcyra.desktop
/usr/share/doc/halcyra/changelog.gz
/usr/share/doc/halcyra/copyright
/usr/share/halcyra/ConfigureSheet.ui
/usr/share/halcyra/halcyra-idle.desktop
/usr/share/man/man1/halcyra-pack.1.gz
/usr/share/man/man6/halcyra.6.gz
/usr/share/xscreensaver/config/halcyra.xml
EOF
expect halcyra-data all <<'EOF'
/usr/share/doc/halcyra-data/changelog.gz
/usr/share/doc/halcyra-data/copyright
/usr/share/halcyra/earth.dat
/usr/share/halcyra/media.dat
EOF
expect halcyra-video "$arch" <<'EOF'
/usr/lib/x86_64-linux-gnu/halcyra/libhalcyra-video.so
/usr/share/doc/halcyra-video/changelog.gz
/usr/share/doc/halcyra-video/copyright
EOF
dpkg-deb -c "$(deb halcyra "$arch")" | grep -q ' \./usr/libexec/xscreensaver/halcyra -> \.\./\.\./bin/halcyra$' ||
  fail "the hack is not a link to the program"
dpkg-deb -x "$(deb halcyra "$arch")" "$tmp/contents.d"
dpkg-deb -x "$(deb halcyra-data all)" "$tmp/contents.d"
validate=$(desktop-file-validate "$tmp/contents.d/usr/share/applications/screensavers/halcyra.desktop" 2>&1 |
  grep -v ': hint: ' || true)
[ -z "$validate" ] || fail "the desktop entry does not validate: $validate"
entries() {  # each entry's name, size and CRC, from the pack's directory
  python3 -c 'import sys, zipfile
for i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.filename, i.file_size, "%08x" % i.CRC)' "$1"
}
for pack in media.dat earth.dat; do
  cmp -s "$tmp/contents.d/usr/share/halcyra/$pack" "$build/$pack" ||
    fail "the package's $pack differs from the build's: $(diff <(entries "$build/$pack") \
           <(entries "$tmp/contents.d/usr/share/halcyra/$pack") | grep '^[<>]' | tr '\n' ' ')"
done
# Dependencies come from the binaries (shlibs): the program's libraries and the sheet's GTK for
# halcyra, FFmpeg's for the encoder alone.
has() { grep -qE "(^|, )$2( |,|$)" <<<"$1"; }
depends=$(dpkg-deb -f "$(deb halcyra "$arch")" Depends)
for lib in libsdl2-2.0-0 libopenal1 libzip4 libegl1 libgtk-3-0 libc6 halcyra-data; do
  has "$depends" "$lib" || fail "halcyra's Depends lacks $lib: $depends"
done
# FFmpeg's libraries, by their package names.
ffmpeg_libs='^(libav(codec|format|util|filter|device)|libsw(scale|resample)|libpostproc)[0-9]'
! tr ',' '\n' <<<"$depends" | sed 's/^ *//' | grep -qE "$ffmpeg_libs" || fail "halcyra depends on FFmpeg: $depends"
has "$(dpkg-deb -f "$(deb halcyra "$arch")" Suggests)" halcyra-video || fail "halcyra does not suggest halcyra-video"
video_depends=$(dpkg-deb -f "$(deb halcyra-video "$arch")" Depends)
for lib in libavcodec59 libavformat59 "halcyra \\(= $version\\)"; do
  has "$video_depends" "$lib" || fail "halcyra-video's Depends lacks $lib: $video_depends"
done

# lintian: no errors, no warnings; the rest is listed for the record.
lintian --fail-on error,warning -I --pedantic "$out"/halcyra_"${version}"_*.changes >"$tmp/lintian.log" 2>&1 ||
  { cat "$tmp/lintian.log" >&2; fail "lintian reports errors or warnings"; }
grep -v 'root privileges' "$tmp/lintian.log" | sed "s/^/$name: lintian: /" || true
step "contents, dependencies and lintian checked"

# Installed as the README says, from the files beside the source: halcyra with its data, without
# Recommends (Depends must make it work) and without the encoder.
mkdir -p "$root/srv/halcyra"
cp "$out"/*.deb "$root/srv/"
before=$(installed_count)
as_root 'cd /srv/halcyra && apt-get install -y -q --no-install-recommends ../halcyra_*.deb ../halcyra-data_*.deb' \
  >"$tmp/install.log" 2>&1 || { tail -n 30 "$tmp/install.log" >&2; fail "apt-get install halcyra failed"; }
after=$(installed_count)
ffmpeg=$(as_root "dpkg-query -W -f='\${db:Status-Abbrev} \${Package}\n' | sed -n 's/^ii *//p' |
                  grep -E '$ffmpeg_libs' || true
                  find / -xdev \( -name 'libavcodec.so*' -o -name 'libavformat.so*' \) -print")
[ -z "$ffmpeg" ] || fail "installing halcyra brought FFmpeg: $ffmpeg"
as_root "useradd --create-home --home-dir $home $user"
step "halcyra installed alone: $before packages before, $after after; no FFmpeg"

# The installed program: its version, on PATH with halcyra-pack, the sheet's libraries resolved.
[ "$(as_user 'halcyra --version')" = "halcyra $version" ] || fail "halcyra --version"
[ "$(as_user 'halcyra-pack --version')" = "halcyra-pack $version" ] || fail "halcyra-pack --version"
as_user 'halcyra-pack check /usr/share/halcyra/media.dat && halcyra-pack check /usr/share/halcyra/earth.dat' \
  >"$tmp/check" 2>&1 || fail "halcyra-pack check of the installed packs: $(cat "$tmp/check")"
missing=$(as_root 'ldd /usr/lib/*/halcyra/libhalcyra-sheet.so /usr/bin/halcyra /usr/bin/halcyra-pack' |
  grep 'not found' || true)
[ -z "$missing" ] || fail "libraries of the installed programs are missing: $missing"
# Without a display the sheet says so, after loading its module (a missing one says "not installed").
as_user 'halcyra --configure' >"$tmp/configure" 2>&1 && fail "--configure without a display succeeded"
grep -q 'display' "$tmp/configure" && ! grep -q 'not installed' "$tmp/configure" ||
  fail "--configure without a display: $(cat "$tmp/configure")"

# Its frames from the installed pack, against the build tree's: from the first caption to a photo.
frames=(--offscreen --frames 250 --size 200x150 --time 0 --seed 1)
as_user "mkdir -p /tmp/frames && halcyra ${frames[*]} --output /tmp/frames" >"$tmp/frames.log" 2>&1 ||
  fail "the installed program drew no frames: $(cat "$tmp/frames.log")"
mkdir "$tmp/reference"
"$build/host/linux/halcyra" "${frames[@]}" --output "$tmp/reference" >/dev/null 2>&1 ||
  fail "the build tree's program drew no frames"
count=0
for ref in "$tmp"/reference/*.png; do
  got=$root/tmp/frames/$(basename "$ref")
  [ -f "$got" ] || fail "the installed program drew no $(basename "$ref")"
  if ! cmp -s "$ref" "$got"; then
    diff=$(compare -metric AE "$ref" "$got" null: 2>&1 || true)
    [ "$diff" = 0 ] || fail "$(basename "$ref") differs from the build tree's in $diff pixels"
  fi
  count=$((count + 1))
done
[ "$count" -eq 250 ] || fail "$count reference frames"
step "installed program: versions, pack, sheet module and $count frames equal to the build tree's"

# A clip: without the encoder's package, one line naming it; with it, a WebM with its music.
clip='halcyra --offscreen --frames 30 --size 160x90 --time 30 --video /tmp/clip.webm'
rc=0
as_user "$clip" >"$tmp/clip.log" 2>&1 || rc=$?
[ "$rc" -eq 1 ] && [ "$(wc -l <"$tmp/clip.log")" -eq 1 ] && grep -q 'install the package halcyra-video' "$tmp/clip.log" ||
  fail "--video without halcyra-video (status $rc): $(cat "$tmp/clip.log")"
as_root 'cd /srv/halcyra && apt-get install -y -q --no-install-recommends ../halcyra-video_*.deb' \
  >"$tmp/install-video.log" 2>&1 ||
  { tail -n 30 "$tmp/install-video.log" >&2; fail "apt-get install halcyra-video failed"; }
with_video=$(installed_count)
as_user "$clip" >"$tmp/clip.log" 2>&1 || fail "halcyra-video wrote no clip: $(cat "$tmp/clip.log")"
streams=$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$root/tmp/clip.webm" | tr '\n' ' ')
[ "$streams" = "vp9 opus " ] || fail "the installed encoder's clip holds '$streams'"
step "halcyra-video installed ($((with_video - after)) packages more) and wrote a clip"

# Removed again: every file they brought is gone, nothing new is anywhere, the user's settings stay.
packages='halcyra halcyra-data halcyra-video'
# Paths of the whole system but the user's home and what apt, dpkg and the kernel keep.
system_files() {
  as_root 'find / -xdev \( -path /proc -o -path /dev -o -path /sys -o -path /run -o -path /tmp \
      -o -path /var/tmp -o -path /var/cache -o -path /var/log -o -path /var/lib/apt \
      -o -path /var/lib/dpkg -o -path /home -o -path /srv \) -prune -o -print' | sort
}
as_root "dpkg -L $packages" | sort >"$tmp/owned"
system_files >"$tmp/before"
settings="$home/.config/halcyra/halcyra.conf"
as_user "mkdir -p ${settings%/*} && printf '# mine\nCameraSpeed=70\n' >$settings"
as_root "apt-get remove -y -qq $packages" >"$tmp/remove.log" 2>&1 ||
  { cat "$tmp/remove.log" >&2; fail "apt-get remove failed"; }
system_files >"$tmp/after"
new=$(comm -13 "$tmp/before" "$tmp/after")
[ -z "$new" ] || fail "files appeared outside the user's home: $new"
gone=$(comm -23 "$tmp/before" "$tmp/after" | comm -23 - "$tmp/owned")
[ -z "$gone" ] || fail "files not of the packages went away: $gone"
while read -r f; do
  if [ ! -d "$root$f" ] && { [ -e "$root$f" ] || [ -L "$root$f" ]; }; then
    fail "$f is left after the removal"
  fi
done <"$tmp/owned"
for d in /usr/share/halcyra /usr/lib/x86_64-linux-gnu/halcyra; do
  if [ -e "$root$d" ]; then fail "$d is left after the removal"; fi
done
for p in $packages; do
  [ "$(as_root "dpkg-query -W -f='\${db:Status-Abbrev}' $p 2>/dev/null || true")" != "ii " ] ||
    fail "$p is still installed"
done
[ "$(cat "$root$settings")" = "$(printf '# mine\nCameraSpeed=70')" ] || fail "the user's settings changed"
# In the home: the settings and Mesa's shader cache, which the driver keeps for every GL program.
left=$(cd "$root$home" && find . -type f ! -path './.config/halcyra/halcyra.conf' \
         ! -path './.cache/mesa_shader_cache/*' ! -name '.bash*' ! -name '.profile')
[ -z "$left" ] || fail "the program left files in the user's home: $left"
step "removed with apt-get: only the user's settings are left"
echo "$name: ok"
