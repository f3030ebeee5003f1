#!/usr/bin/env bash
# Makes the Debian package from the build and holds it to Debian's own rules: lintian at its
# strictest (pedantic, info and experimental tags) must find nothing that the package does not
# override, every override must give its reason on the comment lines above it, and the program
# must carry the stack protector, which lintian no longer checks.
#
# Usage: package_lintian_test.sh <build folder> <build type>
set -euo pipefail
build=$1
build_type=$2
# Checked string functions need the optimiser, so a Debug build is built without them and
# lintian would rightly complain; the package is made from an optimised build.
if [ "$build_type" = Debug ]; then
  echo "SKIPPED: a Debug build is not hardened; lintian checks an optimised build"
  exit 77
fi
for tool in lintian cpack dpkg-deb nm; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps)" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-lintian.XXXXXX")
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; exit 1; }
deb=$(ls "$work"/package/quorvane_*.deb)

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# Lintian warns on standard error when it runs as root (as CI does); that line is no finding.
status=0
lintian --pedantic --display-info --display-experimental \
  --fail-on error,warning,info,pedantic,experimental "$deb" >"$work/lintian.out" 2>"$work/lintian.err" ||
  status=$?
grep -v '^running with root privileges is not recommended!$' "$work/lintian.err" >&2 || true
if ((status)) || [ -s "$work/lintian.out" ]; then
  fail "lintian --pedantic finds what the package does not override (status $status):"
  sed 's/^/  /' "$work/lintian.out" >&2
fi

# An override without its reason hides a finding from whoever reads the package next: each one
# has its own comment right above it.
dpkg-deb -x "$deb" "$work/root"
overrides="$work/root/usr/share/lintian/overrides/quorvane"
if [ -e "$overrides" ]; then
  unexplained=$(awk '/^#/ { reason = 1; next } /^[[:space:]]*$/ { reason = 0; next }
    { if (!reason) print FNR ": " $0; reason = 0 }' "$overrides")
  [ -z "$unexplained" ] || fail "lintian overrides without a reason above them: $unexplained"
fi

# The symbol table is read whole first: grep -q stopping early would end nm by SIGPIPE.
nm -D "$work/root/usr/bin/quorvane" >"$work/symbols"
grep -qw __stack_chk_fail "$work/symbols" ||
  fail "the packaged program is built without the stack protector"

if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "package: lintian --pedantic finds nothing; the program is hardened and stripped"
