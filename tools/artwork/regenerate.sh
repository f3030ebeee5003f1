#!/bin/sh
# Rebuilds the generator and redraws every picture into resources/ (or the folder given).
# The pictures are committed; the program's build never runs this.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/../../resources}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O1 -fPIC -Wall -Wextra "$here/generate_artwork.cpp" -o "$work/generate_artwork" \
    $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$work/generate_artwork" "$out"
