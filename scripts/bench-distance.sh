#!/usr/bin/env bash
# Measures the operations that go record by record at network distance: the
# real program against the stand-in database server, which waits a given
# delay before it answers each request (bench/distance.py says what is
# measured). The tests do not run it.
#
#   scripts/bench-distance.sh
#
# JC_PROGRAM           an existing build's jumincheck (its crypto module beside
#                      it); without it the project is built into build-bench
# JC_DISTANCE_SIZES    customers of the demo roots (default "10000 100000")
# JC_DISTANCE_DELAYS   delays per round trip in ms (default "0 0.5 2")
# JC_DISTANCE_WORK     folder for the roots, databases, logs and the results
#                      distance.md and distance.json (default build-distance)
# JC_DISTANCE_REPEATS  the least rounds per size, a round running every delay
#                      in turn, each on a fresh database (default "3 2": 3 at
#                      the first size, 2 at the others)
# JC_DISTANCE_MAX_REPEATS the most rounds per size (default 5)
# JC_DISTANCE_MINUTES  the rounds past the least run while a size's rounds
#                      fit in this many minutes (default 30)
# JC_DISTANCE_COMPARE=0 skips the run on the embedded store that every
#                      operation's results are compared with
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if [ -z "${JC_PROGRAM:-}" ]; then
  BUILD="${JC_BUILD_DIR:-build-bench}"
  JC_BUILD_DIR="$BUILD" bash scripts/build.sh -DJC_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
  JC_PROGRAM="$BUILD/bin/jumincheck"
fi
program="$(realpath "$JC_PROGRAM")"
work="$(realpath -m "${JC_DISTANCE_WORK:-build-distance}")"
mkdir -p "$work"

# The pauses between pages, passes and tables are skipped (every sleep
# returns at once); a build without the benchmarks lacks the library, so it
# is compiled here.
shim="$(dirname "$program")/libjc_skip_pauses.so"
if [ ! -f "$shim" ]; then
  shim="$work/libjc_skip_pauses.so"
  gcc -shared -fPIC -O2 -o "$shim" bench/skip_pauses.c
fi

compare=()
if [ "${JC_DISTANCE_COMPARE:-1}" = "0" ]; then compare=(--no-compare); fi
exec python3 -B bench/distance.py --program "$program" --shim "$shim" --work "$work" \
  --sizes "${JC_DISTANCE_SIZES:-10000 100000}" --delays "${JC_DISTANCE_DELAYS:-0 0.5 2}" \
  --repeats "${JC_DISTANCE_REPEATS:-3 2}" --max-repeats "${JC_DISTANCE_MAX_REPEATS:-5}" \
  --minutes "${JC_DISTANCE_MINUTES:-30}" "${compare[@]}"
