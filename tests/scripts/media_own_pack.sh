#!/usr/bin/env bash
# media_own_pack.sh BUILD SOURCE - a user's own pack: media/README.md's recipe runs as written
# against an installed tree; a pack zipped by hand without a password checks and draws the same
# frame as the default; `halcyra-pack check` names what the saver lacks and why an entry is
# damaged.
set -uo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
source "$(dirname "$0")/check_tally.bash"
frame() {  # frame PACK OUT: one small offscreen frame drawn from PACK
  mkdir -p "$2" && HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config "$root/usr/bin/halcyra" --offscreen \
    --pack "$1" --frames 1 --time 3 --size 160x90 --output "$2" >/dev/null 2>&1
}

root=$tmp/root
DESTDIR=$root cmake --install "$build" --prefix /usr >"$tmp/install.log" 2>&1
check "the tree installs" test $? -eq 0
tool=$root/usr/bin/halcyra-pack
check "halcyra-pack is installed beside halcyra" test -x "$tool"

# The recipe, line by line as media/README.md gives it, with the installed tree for / and an
# offscreen frame for the window; the editor appends a caption block.
mkdir -p "$tmp/user" "$tmp/home"
printf '#!/bin/sh\nprintf "#MY OWN CAPTION\\n" >> "$1"\n' > "$tmp/editor" && chmod +x "$tmp/editor"
sed -n '/^## Making your own pack/,/^The default pack/p' "$source/media/README.md" |
  sed -n 's/^    //p' | sed 's/ *# .*$//' > "$tmp/recipe.txt"
check "the recipe has its six steps" test "$(wc -l < "$tmp/recipe.txt")" -eq 6
(
  cd "$tmp/user" || exit 1
  export PATH=$root/usr/bin:$PATH EDITOR=$tmp/editor
  export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config
  while IFS= read -r line; do
    line=${line//\/usr\/share\/halcyra/$root/usr/share/halcyra}
    line=${line//--window/--offscreen --frames 1 --size 64x36 --output $tmp/recipe-frame}
    eval "$line" > "$tmp/step.txt" 2>&1 || { echo "recipe step failed: $line"; cat "$tmp/step.txt"; exit 1; }
  done < "$tmp/recipe.txt"
)
check "every step of the recipe runs" test $? -eq 0
check "the recipe's pack carries the new caption" bash -c "'$tool' extract '$tmp/user/mypack.dat' Texts.txt - | grep -q 'MY OWN CAPTION'"
check "the recipe's pack is drawn" test -s "$tmp/recipe-frame/frame_0000.png"

# A pack zipped by hand, no password: it checks and draws exactly what the default draws.
"$tool" unpack "$root/usr/share/halcyra/media.dat" "$tmp/plain"
(cd "$tmp/plain" && zip -qr ../plain.dat .)
check "a hand-zipped pack checks" "$tool" check "$tmp/plain.dat"
check "a hand-zipped pack needs no password" env HALCYRA_PACK_PASSWORD=not-the-password "$tool" check "$tmp/plain.dat"
frame "$root/usr/share/halcyra/media.dat" "$tmp/default-frame"
frame "$tmp/plain.dat" "$tmp/plain-frame"
check "the default pack draws" test -s "$tmp/default-frame/frame_0000.png"
check "a hand-zipped pack draws the same frame" cmp -s "$tmp/default-frame/frame_0000.png" "$tmp/plain-frame/frame_0000.png"

# What the saver needs: a pack without the planet's model, and a layer file naming a missing image.
cp -r "$tmp/plain" "$tmp/lacking"
rm "$tmp/lacking/Planet.mdl" "$tmp/lacking/Stars.jpg"
printf 'Sphere Texture(Missing.png) *\n' >> "$tmp/lacking/Layers.txt"
"$tool" build "$tmp/lacking" "$tmp/lacking.dat"
"$tool" check "$tmp/lacking.dat" > "$tmp/lacking.txt" 2>&1
check "a pack lacking entries fails the check" test $? -eq 1
for need in "Planet.mdl: missing" "Stars.jpg: missing" "Layers.txt names Missing.png: missing"; do
  check "the check names '$need'" grep -q -F "$need" "$tmp/lacking.txt"
done
printf 'not a model' > "$tmp/lacking/Planet.mdl"
"$tool" build "$tmp/lacking" "$tmp/lacking2.dat"
"$tool" check "$tmp/lacking2.dat" > "$tmp/lacking2.txt" 2>&1
check "a model that does not parse is named" grep -q "Planet.mdl: not a model" "$tmp/lacking2.txt"

# A damaged entry is named with its cause.
seq 1 3000 > "$tmp/N.txt"
(cd "$tmp" && zip -q9 damaged.zip N.txt)
printf '\377\377\377' | dd of="$tmp/damaged.zip" bs=1 seek=400 conv=notrunc 2>/dev/null
"$tool" check "$tmp/damaged.zip" > "$tmp/damaged.txt" 2>&1
check "a damaged entry fails" test $? -eq 1
check "a damaged entry's cause is named" grep -q "N.txt: damaged entry (its data runs past" "$tmp/damaged.txt"
check "no damage is reported as no error" bash -c "! grep -q 'No error' '$tmp/damaged.txt'"

tally
