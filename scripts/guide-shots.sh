#!/usr/bin/env bash
# The pictures of the Korean guide (docs/guide/guide-ko.md): each step of the
# guide driven through the real window on a demo root (`jumincheck demo`),
# under a Korean locale, the window saved after it and each box it raises
# over the window; the Qt window (offscreen) as qt-*.png, the Win32 window
# (the 64-bit Windows build under Wine on a 1024x768 virtual display, on the
# demo's data served by the stand-in server) as win-*.png. The pictures are
# made small (a palette of 256 colours, no time stamps).
#   scripts/guide-shots.sh           builds ./build and what it needs of
#                                    ./build-win64, then
#                                    rewrites docs/guide/img with both views'
#                                    pictures and checks the guide against them
#   scripts/guide-shots.sh --test qt BUILD OUT
#   scripts/guide-shots.sh --test win BUILD HOST_BUILD OUT
#                                    one view's pictures from that build into
#                                    OUT, checked against the guide (its test)
# A step whose button the window does not have yet is skipped, and said so
# (SKIPPED); its picture stays missing until the button exists.
set -euo pipefail
cd "$(dirname "$0")/.."
SRC="$PWD"
GUIDE="$SRC/docs/guide/guide-ko.md"
IMG="$SRC/docs/guide/img"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Small PNG files of the program's pictures (PNG or BMP) in $1, into $2.
optimise() {
  mkdir -p "$2"
  mogrify -path "$2" -format png -strip -define png:exclude-chunks=date,time -define png:format=png8 \
    +dither -colors 256 "$1"/*
}

# The steps the runs skipped, from their output in the files given.
skipped() { sed -n 's/^SKIPPED \([^:]*\):.*/\1/p' "$@" | sort -u | tr '\n' ' '; }

# qt BUILD OUT LOG: the Qt window's pictures.
qt_shots() {
  local build="$1" out="$2" log="$3" raw="$work/qt-raw"
  rm -rf "$work/qt-root" "$raw"
  "$build/bin/jumincheck" demo "$work/qt-root" --customers 60 --seed 1 2>/dev/null
  LANG=ko_KR.UTF-8 LC_ALL=ko_KR.UTF-8 QT_QPA_PLATFORM=offscreen \
    timeout -k 5 300 "$build/guide-qt/jumincheck" --root "$work/qt-root" --out "$raw" 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  optimise "$raw" "$out"
  return "$status"
}

# win BUILD HOST OUT LOG: the Win32 window's pictures.
win_shots() {
  local build="$1" host="$2" out="$3" log="$4" raw="$work/win-raw"
  rm -rf "$raw"
  bash tests/tds/own_network.sh python3 -B tests/guide/win32_shots.py "$build" "$host" "$raw" 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  optimise "$raw" "$out"
  return "$status"
}

if [ "${1:-}" = --test ]; then
  view="${2:-}"
  case "$view" in
    qt) [ $# -eq 4 ] || { echo "usage: $0 --test qt BUILD OUT" >&2; exit 2; }
        rm -rf "$4"; qt_shots "$3" "$4" "$work/log" ; out="$4" ;;
    win) [ $# -eq 5 ] || { echo "usage: $0 --test win BUILD HOST_BUILD OUT" >&2; exit 2; }
         rm -rf "$5"; win_shots "$3" "$4" "$5" "$work/log"; out="$5" ;;
    *) echo "usage: $0 [--test qt|win ...]" >&2; exit 2 ;;
  esac
  # shellcheck disable=SC2046
  exec python3 -B tests/guide/check_guide.py "$GUIDE" "$IMG" --made "$out" "$view" --pending $(skipped "$work/log")
fi
[ $# -eq 0 ] || { echo "usage: $0 [--test qt|win ...]" >&2; exit 2; }

bash scripts/install-deps.sh
bash scripts/install-windows-deps.sh
bash scripts/build.sh
HOST="$SRC/build"
# Of the Windows build, only what the pictures need.
JC_BUILD_TARGETS="jc_guide_shots_win32 IndvInfmCrypto" bash scripts/build-windows.sh 64 -DJC_HOST_BUILD_DIR="$HOST"

new="$work/img"
qt_shots "$HOST" "$new" "$work/qt.log"
win_shots "$SRC/build-win64" "$HOST" "$new" "$work/win.log"
rm -rf "$IMG"
mkdir -p "$IMG"
cp "$new"/*.png "$IMG/"
# shellcheck disable=SC2046
python3 -B tests/guide/check_guide.py "$GUIDE" "$IMG" --pending $(skipped "$work/qt.log" "$work/win.log")
