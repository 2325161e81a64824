#!/usr/bin/env bash
# Prints the build's cost in figures (it is not a test and passes or fails nothing):
#   1. a cold build of a fresh clone: wall and CPU time, all cores
#   2. what CI costs on a new two-core machine: `make test` (installs, build,
#      every test) in a fresh clone on two cores (taskset -c 0,1, JOBS=2) with
#      an empty compiler cache, and the ten slowest tests of that run
#   3. `make test` in a second fresh clone, after the first has filled the
#      compiler cache: wall time and the cache's hit rate
# Usage: scripts/build-figures.sh [--skip-two-core] [--only-two-core] [--keep]
# Work happens in a temporary folder; the project's own build/ is untouched
# (its fonts are copied so no clone fetches them again).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
two_core=1
only_two_core=0
keep=0
for arg in "$@"; do
  case "$arg" in
    --skip-two-core) two_core=0 ;;
    --only-two-core) only_two_core=1 ;;
    --keep) keep=1 ;;
    *) echo "usage: $0 [--skip-two-core] [--only-two-core] [--keep]" >&2; exit 2 ;;
  esac
done

bash "$here/scripts/install-deps.sh" >/dev/null
work="$(mktemp -d /tmp/qiro-build-figures.XXXXXX)"
cleanup() { if ((keep)); then echo "kept $work"; else rm -rf "$work"; fi; }
trap cleanup EXIT

clone() { # clone DIR: a fresh clone of the committed tree, with the fonts in place
  git clone -q "$here" "$1"
  mkdir -p "$1/build"
  cp -r "$here/build/fonts" "$1/build/fonts"
  if [ -d "$here/testkit/tests/cloud/pusher_js/node_modules" ]; then
    cp -r "$here/testkit/tests/cloud/pusher_js/node_modules" "$1/testkit/tests/cloud/pusher_js/"
  fi
}

fresh_build_dir() { # keeps the fonts, drops everything else
  find "$1/build" -mindepth 1 -maxdepth 1 ! -name fonts -exec rm -rf {} +
}

# run LABEL CMD...: runs CMD, prints its wall and CPU time (children included)
run() {
  local label="$1"; shift
  local t0 t1 c0 c1
  t0=$(date +%s.%N)
  c0=$(awk '{print $14+$15+$16+$17}' /proc/$$/stat)
  local log; log="$work/$(echo "$label" | tr ' /' '__').log"
  "$@" >"$log" 2>&1 || echo "$label: FAILED, see $log (run with --keep to keep it)"
  t1=$(date +%s.%N)
  c1=$(awk '{print $14+$15+$16+$17}' /proc/$$/stat)
  local hz; hz=$(getconf CLK_TCK)
  awk -v l="$label" -v t0="$t0" -v t1="$t1" -v c="$(( c1 - c0 ))" -v hz="$hz" \
    'BEGIN { printf "%-34s wall %6.1f min   CPU %6.1f min\n", l, (t1 - t0) / 60, c / hz / 60 }'
}

configure() { cmake -S "$1" -B "$1/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo; }

echo "machine: $(nproc) cores, $(free -g | awk '/Mem:/ {print $2}') GiB; load now: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "commit:  $(git -C "$here" rev-parse --short HEAD)"

slowest_tests() { # the ten slowest tests of a build folder's last run, in seconds
  local cost="$1/Testing/Temporary/CTestCostData.txt"
  [ -f "$cost" ] || return 0
  echo "  ten slowest tests (s):"
  awk 'NF == 3 && $1 != "---" { printf "    %7.1f  %s\n", $3, $1 }' "$cost" | sort -rn | head -10
}

if ((two_core)); then
  # A new CI machine: nothing cached, two cores.
  clone "$work/c"
  mkdir -p "$work/empty-ccache"
  run "make test, 2 cores, empty cache" env CCACHE_DIR="$work/empty-ccache" taskset -c 0,1 make -C "$work/c" test JOBS=2
  grep -E 'tests passed|tests failed' "$work/make_test,_2_cores,_empty_cache.log" | sed 's/^/  /' || true
  slowest_tests "$work/c/build"
  # The build's step times, for a closer look (kept with --keep).
  cp "$work/c/build/.ninja_log" "$work/two_core.ninja_log" 2>/dev/null || true
  rm -rf "$work/c" "$work/empty-ccache"
fi
((only_two_core)) && exit 0

clone "$work/a"
configure "$work/a" >/dev/null
# Recache: compile everything (a cold build) and leave the results in the
# cache for the second clone.
run "cold build, $(nproc) cores" env CCACHE_RECACHE=1 cmake --build "$work/a/build" -j "$(nproc)"

clone "$work/b"
# Count only this clone's compilations: other builds may share the cache.
export CCACHE_STATSLOG="$work/ccache-stats.log"
run "second clone: make test" make -C "$work/b" test
unset CCACHE_STATSLOG
hits=$(grep -Ec '^(direct|preprocessed)_cache_hit$' "$work/ccache-stats.log" || true)
misses=$(grep -Ec '^cache_miss$' "$work/ccache-stats.log" || true)
awk -v h="$hits" -v m="$misses" 'BEGIN { t = h + m; printf "%-34s %d of %d compilations (%.1f%%)\n", "second clone: ccache hits", h, t, t ? 100 * h / t : 0 }'
grep -E 'tests passed|tests failed' "$work/second_clone:_make_test.log" | sed 's/^/  /' || true
