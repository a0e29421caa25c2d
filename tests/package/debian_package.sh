#!/usr/bin/env bash
# debian_package.sh BUILD SOURCE - the Debian package as a user meets it: built from the source tree
# by dpkg-buildpackage, clean under lintian, installed with apt into a fresh Debian 12 root, where
# it draws the frames BUILD's program draws, finds its sheet, and leaves only the user's settings
# behind once removed. Run once by scripts/test.sh, after the plain build made BUILD.
set -euo pipefail
export LC_ALL=C
# debootstrap and chroot need root: as scripts/setup.sh does, go through sudo otherwise.
if [ "$(id -u)" -ne 0 ]; then exec sudo --preserve-env=HALCYRA_JOBS "$0" "$@"; fi
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd)
jobs=${HALCYRA_JOBS:-$(nproc)}
name=debian_package
tmp=$(mktemp -d /var/tmp/halcyra-deb.XXXXXX)
root=$tmp/root
user=halcyra-deb home=/home/halcyra-deb
bootstrap=
cleanup() {
  set +e  # a killed debootstrap's status must not stop the clean-up
  if [ -n "$bootstrap" ]; then kill "$bootstrap" 2>/dev/null; wait "$bootstrap" 2>/dev/null; fi
  # The root's /proc is only ever mounted inside a private mount namespace of in_root; make sure
  # nothing is mounted below the root before deleting it.
  if findmnt -rn -o TARGET | grep -q "^$root/"; then
    echo "$name: something is still mounted in $root; left in place" >&2
  else
    rm -rf "$tmp"
  fi
}
trap cleanup EXIT
fail() { echo "$name: FAIL: $*" >&2; exit 1; }
step_start=$SECONDS
step() { echo "$name: $1 ($((SECONDS - step_start)) s)"; step_start=$SECONDS; }

for tool in dpkg-buildpackage lintian debootstrap unshare desktop-file-validate compare; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done
[ -x "$build/host/linux/halcyra" ] && [ -f "$build/media.dat" ] || fail "$build has no program and pack"
version=$(sed -n 's/^project(Halcyra VERSION \([^ )]*\).*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || fail "no project version in CMakeLists.txt"

# The Debian mirror and security archive apt uses here, for a root like this machine.
repo() { apt-get indextargets --format '$(REPO_URI)' "Created-By: Packages" "Origin: Debian" \
           "Release: $1" 2>/dev/null | sed 's:/*$::' | head -n 1; }
mirror=$(repo bookworm) security=$(repo bookworm-security)
mirror=${mirror:-http://deb.debian.org/debian} security=${security:-http://deb.debian.org/debian-security}

# A fresh minimal Debian 12 while the package builds: most of its time is download.
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$tmp/debootstrap.log" 2>&1 &
bootstrap=$!

# The package, built from a copy of the tree as it is (committed or not, without build trees).
mkdir "$tmp/src"
if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
  (cd "$src" && git ls-files -z --cached --others --exclude-standard |
     xargs -0 cp --parents --no-dereference -t "$tmp/src" 2>/dev/null) || true
else
  tar -C "$src" --exclude='./build*' --exclude='./obj-*' --exclude=./.git -cf - . | tar -C "$tmp/src" -xf -
fi
[ -f "$tmp/src/debian/rules" ] || fail "the copied tree has no debian/rules"
(cd "$tmp/src" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -b -us -uc) \
  >"$tmp/build.log" 2>&1 || { tail -n 30 "$tmp/build.log" >&2; fail "dpkg-buildpackage failed"; }
deb=$tmp/halcyra_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb"): the package's version is not the project's $version"
step "package built"

# What is in it: these files and nothing else, the hack being the program.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort >"$tmp/contents"
sort >"$tmp/expected" <<'EOF'
/usr/bin/halcyra
/usr/bin/halcyra-pack
/usr/lib/x86_64-linux-gnu/halcyra/libhalcyra-sheet.so
/usr/lib/x86_64-linux-gnu/halcyra/libhalcyra-video.so
/usr/lib/systemd/user/halcyra-idle.service
/usr/libexec/xscreensaver/halcyra
/usr/share/applications/screensavers/halcyra.desktop
/usr/share/doc/halcyra/changelog.gz
/usr/share/doc/halcyra/copyright
/usr/share/halcyra/ConfigureSheet.ui
/usr/share/halcyra/earth.dat
/usr/share/halcyra/halcyra-idle.desktop
/usr/share/halcyra/media.dat
/usr/share/man/man1/halcyra-pack.1.gz
/usr/share/man/man6/halcyra.6.gz
/usr/share/xscreensaver/config/halcyra.xml
EOF
diff -u "$tmp/expected" "$tmp/contents" >&2 || fail "the package's files differ from the list above"
dpkg-deb -c "$deb" | grep -q ' \./usr/libexec/xscreensaver/halcyra -> \.\./\.\./bin/halcyra$' ||
  fail "the hack is not a link to the program"
dpkg-deb -x "$deb" "$tmp/contents.d"
validate=$(desktop-file-validate "$tmp/contents.d/usr/share/applications/screensavers/halcyra.desktop" 2>&1 |
  grep -v ': hint: ' || true)
[ -z "$validate" ] || fail "the desktop entry does not validate: $validate"
cmp -s "$tmp/contents.d/usr/share/halcyra/media.dat" "$build/media.dat" ||
  fail "the package's media pack differs from the build's"
cmp -s "$tmp/contents.d/usr/share/halcyra/earth.dat" "$build/earth.dat" ||
  fail "the package's Earth pack differs from the build's"
# Dependencies come from the binaries (shlibdeps), the program's libraries and the sheet's GTK.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2-2.0-0 libopenal1 libzip4 libegl1 libgtk-3-0 libc6; do
  grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
# Every package whose pkg-config module or GL library the build asked for is in Build-Depends, so a
# clean build machine gets what this one had (the modules those pull in come with them).
sed -n '/^Build-Depends:/,/^[A-Z][A-Za-z-]*:/p' "$tmp/src/debian/control" | sed '$d;s/^Build-Depends://' |
  tr ',' '\n' | sed 's/^[[:space:]]*//;s/[[:space:](].*//' | grep . | sort -u >"$tmp/builddeps"
cache=$(echo "$tmp"/src/obj-*/CMakeCache.txt)
{
  sed -n 's/^__pkg_config_arguments_[^=]*=//p' "$cache" | tr ';' '\n' |
    grep -vxE 'REQUIRED|QUIET|IMPORTED_TARGET|GLOBAL|NO_CMAKE_PATH|NO_CMAKE_ENVIRONMENT_PATH' |
    sed 's/[<>=].*//' | sort -u | while read -r module; do
      echo "$(pkg-config --variable=pcfiledir "$module")/$module.pc"
    done
  sed -n 's/^OPENGL_\(opengl\|egl\)_LIBRARY:FILEPATH=//p' "$cache"
} | while read -r file; do
  owner=$(dpkg -S "$file" 2>/dev/null | head -n 1 | cut -d: -f1 || true)
  grep -qx "${owner:-none}" "$tmp/builddeps" || echo "$file (${owner:-no package})"
done >"$tmp/undeclared"
[ ! -s "$tmp/undeclared" ] || fail "the build uses files of packages not in Build-Depends: $(cat "$tmp/undeclared")"

# lintian: no errors, no warnings; the rest is listed for the record.
lintian --fail-on error,warning -I --pedantic \
  "$tmp"/halcyra_"${version}"_*.changes >"$tmp/lintian.log" 2>&1 ||
  { cat "$tmp/lintian.log" >&2; fail "lintian reports errors or warnings"; }
grep -v 'root privileges' "$tmp/lintian.log" | sed "s/^/$name: lintian: /" || true
step "contents, dependencies and lintian checked"

wait "$bootstrap" || { tail -n 20 "$tmp/debootstrap.log" >&2; bootstrap=; fail "debootstrap failed"; }
bootstrap=
step "fresh Debian 12 root made from $mirror"

in_root() {  # in_root USER:GROUP HOME SCRIPT - a shell script in the root, /proc mounted privately
  unshare --mount --propagation private -- sh -c '
    mount -t proc proc "$1/proc" || exit 1
    exec chroot --userspec="$2" "$1" /usr/bin/env -i HOME="$3" PATH=/usr/sbin:/usr/bin:/sbin:/bin \
      LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive /bin/sh -ec "$4"' sh "$root" "$1" "$2" "$3"
}
as_root() { in_root 0:0 /root "$1"; }
as_user() { in_root "$user:$user" "$home" "$1"; }
# Paths of the whole system but the user's home and what apt, dpkg and the kernel keep.
system_files() {
  as_root 'find / -xdev \( -path /proc -o -path /dev -o -path /sys -o -path /run -o -path /tmp \
      -o -path /var/tmp -o -path /var/cache -o -path /var/log -o -path /var/lib/apt \
      -o -path /var/lib/dpkg -o -path /home \) -prune -o -print' | sort
}

cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security bookworm-security main
EOF
cp "$deb" "$root/tmp/"
chmod 644 "$root/tmp/$(basename "$deb")"
# Depends alone must make it work: no Recommends.
as_root "apt-get update -qq && apt-get install -y -q --no-install-recommends /tmp/$(basename "$deb")" \
  >"$tmp/install.log" 2>&1 || { tail -n 30 "$tmp/install.log" >&2; fail "apt-get install failed"; }
as_root "useradd --create-home --home-dir $home $user"
as_root 'dpkg -L halcyra' | sort >"$tmp/owned"
system_files >"$tmp/before"
step "installed with apt-get ($(grep -o '[0-9]* newly installed' "$tmp/install.log"))"

# The installed program: its version, on PATH with halcyra-pack, the sheet's libraries resolved.
[ "$(as_user 'halcyra --version')" = "halcyra $version" ] || fail "halcyra --version"
[ "$(as_user 'command -v halcyra-pack')" = /usr/bin/halcyra-pack ] || fail "halcyra-pack is not on PATH"
as_user 'halcyra-pack check /usr/share/halcyra/media.dat && halcyra-pack check /usr/share/halcyra/earth.dat' >"$tmp/check" 2>&1 ||
  fail "halcyra-pack check of the installed packs: $(cat "$tmp/check")"
missing=$(as_root 'ldd /usr/lib/*/halcyra/libhalcyra-sheet.so /usr/lib/*/halcyra/libhalcyra-video.so /usr/bin/halcyra /usr/bin/halcyra-pack' |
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
step "installed program: version, pack, sheet module and $count frames equal to the build tree's"

# Removed again: every file it brought is gone, nothing new is anywhere, the user's settings stay.
settings="$home/.config/halcyra/halcyra.conf"
as_user "mkdir -p ${settings%/*} && printf '# mine\nCameraSpeed=70\n' >$settings"
as_root 'apt-get remove -y -qq halcyra' >"$tmp/remove.log" 2>&1 ||
  { cat "$tmp/remove.log" >&2; fail "apt-get remove failed"; }
system_files >"$tmp/after"
new=$(comm -13 "$tmp/before" "$tmp/after")
[ -z "$new" ] || fail "files appeared outside the user's home: $new"
gone=$(comm -23 "$tmp/before" "$tmp/after" | comm -23 - "$tmp/owned")
[ -z "$gone" ] || fail "files not of the package went away: $gone"
while read -r f; do
  if [ ! -d "$root$f" ] && { [ -e "$root$f" ] || [ -L "$root$f" ]; }; then
    fail "$f is left after the removal"
  fi
done <"$tmp/owned"
for d in /usr/share/halcyra /usr/lib/x86_64-linux-gnu/halcyra; do
  if [ -e "$root$d" ]; then fail "$d is left after the removal"; fi
done
[ "$(as_root 'dpkg-query -W -f="\${db:Status-Abbrev}" halcyra 2>/dev/null || true')" != "ii " ] ||
  fail "halcyra is still installed"
[ "$(cat "$root$settings")" = "$(printf '# mine\nCameraSpeed=70')" ] || fail "the user's settings changed"
# In the home: the settings and Mesa's shader cache, which the driver keeps for every GL program.
left=$(cd "$root$home" && find . -type f ! -path './.config/halcyra/halcyra.conf' \
         ! -path './.cache/mesa_shader_cache/*' ! -name '.bash*' ! -name '.profile')
[ -z "$left" ] || fail "the program left files in the user's home: $left"
step "removed with apt-get: only the user's settings are left"
echo "$name: ok"
