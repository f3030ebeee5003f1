#!/usr/bin/env bash
# Installs the built project into a temporary DESTDIR and makes the Debian package into a
# temporary folder; checks that both hold exactly the expected files, that the desktop entry
# and the metainfo pass their validators, that the icons are the sizes they claim and the
# scalable one draws the same picture, that the manual pages name every setting the program
# reads, and that the package names the libraries the program links, the fonts and
# translations it asks for, and its version as the changelog's newest.
#
# Usage: install_and_package_test.sh <build folder>
set -euo pipefail
build=$1
for tool in desktop-file-validate appstreamcli dpkg-deb dpkg-shlibdeps dpkg-parsechangelog file \
  cpack rsvg-convert compare; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps)" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=0
check() { # check <what> <command...>
  local what=$1
  shift
  if ! "$@" >"$work/check.out" 2>&1; then
    echo "FAILED: $what" >&2
    sed 's/^/  /' "$work/check.out" >&2
    failures=$((failures + 1))
  fi
}

app_id=example.quorvane.Quorvane
icon_sizes=(16 24 32 48 64 128 256)
expected=(usr/bin/quorvane
  usr/libexec/quorvane/quorvane-script-host
  usr/share/lintian/overrides/quorvane
  "usr/share/applications/$app_id.desktop"
  "usr/share/metainfo/$app_id.metainfo.xml"
  usr/share/doc/quorvane/copyright
  usr/share/doc/quorvane/changelog.gz
  usr/share/man/man1/quorvane.1.gz
  usr/share/man/zh_CN/man1/quorvane.1.gz
  usr/share/icons/hicolor/scalable/apps/quorvane.svg)
for size in "${icon_sizes[@]}"; do expected+=("usr/share/icons/hicolor/${size}x${size}/apps/quorvane.png"); done
printf '%s\n' "${expected[@]}" | sort >"$work/expected"

# --- an installation into a temporary DESTDIR -----------------------------------------------
root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; exit 1; }
(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/installed"
check "the installation holds exactly the expected files" diff -u "$work/expected" "$work/installed"

check "the program is an executable" test -x "$root/usr/bin/quorvane"
check "the program is a native executable" grep -q 'ELF 64-bit.*executable' \
  <(file -L "$root/usr/bin/quorvane")

desktop="$root/usr/share/applications/$app_id.desktop"
check "desktop-file-validate accepts the desktop entry" desktop-file-validate "$desktop"
# The validator prints hints without failing; a clean entry has none.
check "the desktop entry draws no hints" test -z "$(desktop-file-validate "$desktop" 2>&1)"
desktop_key() { sed -n "s/^$1=//p" "$desktop"; }
check "the desktop entry starts the installed program by its name on the PATH" \
  test "$(desktop_key Exec)" = quorvane
check "the desktop entry names the theme icon" test "$(desktop_key Icon)" = quorvane
check "the desktop entry is in the TV and player categories" \
  grep -qx 'Categories=AudioVideo;Video;TV;Player;' "$desktop"
for key in Name 'Name\[zh_CN\]' Comment 'Comment\[zh_CN\]'; do
  check "the desktop entry has $key" test -n "$(desktop_key "$key")"
done

metainfo="$root/usr/share/metainfo/$app_id.metainfo.xml"
check "appstreamcli accepts the metainfo" appstreamcli validate --no-net "$metainfo"
for pattern in "<id>$app_id</id>" \
  "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" \
  '<metadata_license>CC0-1.0</metadata_license>' \
  '<project_license>GPL-3.0-or-later</project_license>' \
  '<summary xml:lang="zh_CN">' '<p xml:lang="zh_CN">' '<release version="0.1"' \
  '<image type="source">https://'; do
  check "the metainfo has $pattern" grep -qF "$pattern" "$metainfo"
done

# The licence: the whole GPL version 3 in the repository, and the copyright file in the
# machine-readable format (DEP-5), every paragraph's licence spelled out in its own paragraph.
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
check "LICENSE is the GNU GPL version 3" cmp "$source_dir/LICENSE" /usr/share/common-licenses/GPL-3
copyright="$root/usr/share/doc/quorvane/copyright"
check "the copyright file is in the machine-readable format" \
  test "$(head -n 1 "$copyright")" = \
  'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/'
check "the copyright file names the upstream" grep -qx 'Upstream-Name: Quorvane' "$copyright"
check "every file is under GPL-3+" \
  grep -Pzq 'Files: \*\nCopyright: [^\n]*Quorvane\nLicense: GPL-3\+\n' "$copyright"
check "the GPL-3+ paragraph gives the terms and where the full text is" \
  grep -Pzq '(?s)License: GPL-3\+\n This program is free software[^\n]*\n[^\n]*\n[^\n]*version 3 of the License, or\n \(at your option\) any later version\..*/usr/share/common-licenses/GPL-3' "$copyright"
# A paragraph is a run of fields; every line of a field's continuation starts with a blank.
check "the copyright file is well formed (fields or continuation lines only)" \
  test -z "$(grep -vnE '^$|^[A-Za-z-]+: |^ ' "$copyright")"

for size in "${icon_sizes[@]}"; do
  icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/quorvane.png"
  check "the ${size} px icon is a ${size} x ${size} PNG with transparency" \
    grep -q "PNG image data, $size x $size, 8-bit/color RGBA" <(file "$icon")
done

# The scalable icon, drawn by librsvg as desktops draw it, against the drawn sizes: the root
# mean square difference (0 to 1) stays within what antialiasing alone makes at that size. A
# picture moved by one pixel at 48 px, or the top of its body a tenth lighter at 256 px, is more.
svg="$root/usr/share/icons/hicolor/scalable/apps/quorvane.svg"
within() { # within <a> <limit>: a <= limit, as decimals
  awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'
}
icon_matches() { # icon_matches <size> <limit>
  local size=$1 limit=$2 drawn="$work/svg-$1.png" difference
  rsvg-convert --width "$size" --height "$size" "$svg" -o "$drawn" || return 1
  # compare prints "absolute (normalised)" on standard error and exits 1 when the images differ.
  difference=$(compare -metric RMSE "$drawn" \
    "$root/usr/share/icons/hicolor/${size}x${size}/apps/quorvane.png" null: 2>&1 >/dev/null |
    sed -n 's/.*(\([0-9.e-]*\)).*/\1/p')
  echo "difference at $size px: ${difference:-none} (limit $limit)"
  [ -n "$difference" ] && within "$difference" "$limit"
}
for case in 16:0.03 24:0.03 32:0.02 48:0.015 64:0.015 128:0.008 256:0.008; do
  check "the scalable icon draws the ${case%%:*} px icon's picture" icon_matches "${case%%:*}" "${case#*:}"
done

# Every setting the program reads from the environment is in both manual pages and the README,
# and the pages say where the program keeps what it stores.
variables=$(grep -rhoE '"QUORVANE_[A-Z_]+"' "$source_dir/src" | tr -d '"' | sort -u)
check "the program reads settings from the environment" test -n "$variables"
for page in man1/quorvane.1.gz zh_CN/man1/quorvane.1.gz; do
  zcat "$root/usr/share/man/$page" >"$work/page"
  for variable in $variables; do
    check "the manual page $page describes $variable" grep -qw "$variable" "$work/page"
  done
  for file in tv.dat player.ini tv.dat.saving; do
    check "the manual page $page names $file" grep -qF "$file" "$work/page"
  done
done
for variable in $variables; do
  check "the README describes $variable" grep -qF "\`$variable\`" "$source_dir/README.md"
done

# --- the Debian package ---------------------------------------------------------------------
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; exit 1; }
deb=$(ls "$work"/package/quorvane_*.deb)
dpkg-deb -I "$deb" >"$work/control"
depends=$(sed -n 's/^ Depends: //p' "$work/control")
echo "Depends: $depends"
# One package name a line, versions and alternatives' bars left aside.
tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/ //g' | sed '/^$/d' >"$work/depends"
# From the libraries the program links (shlibdeps), and from what it asks for by name.
for package in libmpv2 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6qml6 \
  libc6 libstdc++6 fonts-arphic-uming qt6-translations-l10n; do
  check "the package depends on $package" grep -qxF "$package" "$work/depends"
done
check "the package is quorvane 0.1" grep -qE '^ Version: 0\.1$' "$work/control"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/quorvane/changelog.gz | zcat >"$work/changelog"
check "the changelog's newest entry is the package's version" \
  test "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$(sed -n 's/^ Version: //p' "$work/control")"

dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sed 's|^\./||' | sort >"$work/packaged"
check "the package holds the same files as the installation" diff -u "$work/expected" "$work/packaged"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/quorvane >"$work/packaged-program"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/quorvane/copyright >"$work/packaged-copyright"
check "the package carries the copyright file" cmp "$work/packaged-copyright" "$copyright"
check "the packaged program is stripped" grep -q ', stripped' <(file "$work/packaged-program")

if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "install and package: all checks passed"
