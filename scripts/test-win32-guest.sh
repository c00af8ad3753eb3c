#!/usr/bin/env bash
# Runs the 32-bit Windows build's tests (scripts/build-windows.sh 32
# -DJC_BUILD_TESTS=ON -DJC_HOST_BUILD_DIR=...) under 32-bit Wine in the
# emulated guest made by scripts/make-win32-guest.sh: the suite the 64-bit
# twin runs, the window's test, the crypto module's tests and the stand-in
# server's tests with the 32-bit program. The stand-in server and the Linux
# build's test program that drives it run in the guest too, beside the
# program, each test in a network namespace of its own as on the host.
# The build folders and the sources are shown to the guest read-only at their
# own paths (the tests name them); what the tests write there stays in the
# guest. The results land in $JC_GUEST_RESULTS (build-win32/guest-results):
# ctest.log (CTest's output), summary.txt (its summary lines) and
# failures.txt (each failing test's output), which are printed here.
# Exits non-zero when a test fails, when the guest does not finish in
# $JC_GUEST_LIMIT seconds (default 5400), or when the guest is not made (3).
set -euo pipefail
cd "$(dirname "$0")/.."
CACHE="${JC_GUEST_CACHE:-/var/cache/jumincheck-guest}"
SRC=$PWD
B32="$(cd "${JC_WIN32_BUILD_DIR:-build-win32}" && pwd)"
HOST="$(cd "${JC_BUILD_DIR:-build}" && pwd)"
RESULTS="${JC_GUEST_RESULTS:-$B32/guest-results}"
if [ ! -f "$CACHE/prefixes.made" ]; then
  echo "the guest is not made in $CACHE: scripts/make-win32-guest.sh makes it" >&2
  exit 3
fi
if ! grep -q '^JC_BUILD_TESTS:BOOL=ON' "$B32/CMakeCache.txt" ||
   ! grep -q "^JC_HOST_BUILD_DIR:.*=$HOST\$" "$B32/CMakeCache.txt"; then
  echo "$B32 is not built with the tests and the stand-in tests:" \
       "scripts/build-windows.sh 32 -DJC_BUILD_TESTS=ON -DJC_HOST_BUILD_DIR=$HOST" >&2
  exit 2
fi
rm -rf "$RESULTS"
mkdir -p "$RESULTS"

cat >"$RESULTS/tests.sh" <<GUEST
b32='$B32'
src='$SRC'
# The calling-convention check of stand-in modules compiles them with MinGW
# and runs nothing: it runs on the host (scripts/test.sh --windows).
ctest_args='-E ^WindowsBuild\\. ${JC_CTEST_ARGS:-}'
GUEST
cat >>"$RESULTS/tests.sh" <<'GUEST'
# The prefixes made with the guest, in place of the build's own (the guest's
# root is a throw-away copy, so the tests may change them).
for prefix in wineprefix wineprefix-gui; do
  rm -rf "$b32/$prefix" && mkdir "$b32/$prefix"
  mount --bind "/var/lib/jumincheck/$prefix" "$b32/$prefix"
done
cd "$b32"
# The first Wine program of the prefix starts its server and services, which
# under emulation on a busy machine has taken longer than the minute a test
# program's listing may take (seen: the first listing timed out): started
# here first, the listings then find the server running.
./wine-run cmd.exe /c exit 0 </dev/null >/dev/null 2>&1
echo "ctest started $(cut -d' ' -f1 /proc/uptime) s after boot"
# A test program that Wine fails to start runs once more, as on the host.
ctest --output-on-failure -j2 --repeat until-pass:2 --output-junit /jc/junit.xml $ctest_args >/jc/ctest.log 2>&1
status=$?
echo "ctest ended $(cut -d' ' -f1 /proc/uptime) s after boot with status $status"
python3 "$src/scripts/win32-guest/report.py" /jc/ctest.log /jc/junit.xml /jc/summary.txt /jc/failures.txt
exit $status
GUEST

shares=(--share "$SRC")
for dir in "$B32" "$HOST"; do
  case "$dir/" in "$SRC"/*) ;; *) shares+=(--share "$dir") ;; esac
done
start=$SECONDS
status=0
bash scripts/win32-guest/boot.sh "$CACHE" "$RESULTS" "$RESULTS/tests.sh" \
  --limit "${JC_GUEST_LIMIT:-5400}" "${shares[@]}" || status=$?
cat "$RESULTS/guest.log" 2>/dev/null || true
echo "== the tests' summary"
cat "$RESULTS/summary.txt" 2>/dev/null || echo "(none: CTest did not finish in the guest)"
if [ -s "$RESULTS/failures.txt" ]; then
  echo "== the failing tests' output"
  cat "$RESULTS/failures.txt"
fi
echo "the stage took $((SECONDS - start)) s; results in $RESULTS"
[ "$status" = 0 ] || exit "$status"
[ "$(cat "$RESULTS/run.status" 2>/dev/null)" = 0 ] || exit 1
