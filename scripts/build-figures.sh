#!/usr/bin/env bash
# Prints the build's cost in figures (it is not a test and passes or fails nothing):
#   1. what CI costs on a new two-core machine: `make test` (installs, build,
#      every test) in a fresh clone on two cores (taskset -c 0,1, JOBS=2) with
#      an empty compiler cache and no precompiled header yet, and the ten
#      slowest tests of that run
#   2. `make test` in a fresh clone on all cores, cache empty (a cold build)
#   3. `make test` in a second fresh clone with the first one's cache: wall
#      time and the cache's hit rate
#   --pch-off adds a cold build on all cores without the precompiled headers
#   (-DQIRO_PCH=OFF), for the headers' saving in CPU time.
#   --two-core-runs=N runs the two-core clone's suite N times in all (the
#   first with its build), to find tests that depend on the machine's speed.
# Every figure comes with the load average before and after it: other work on
# the machine spoils wall times. Work happens in a temporary folder (under
# TMPDIR, else /tmp) with its
# own compiler cache and header folder; the project's own build/ is untouched
# (its fonts are copied so no clone fetches them again).
# Usage: scripts/build-figures.sh [--skip-two-core] [--only-two-core] [--pch-off] [--two-core-runs=N] [--keep]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
two_core=1
only_two_core=0
pch_off=0
keep=0
two_core_runs=1
for arg in "$@"; do
  case "$arg" in
    --skip-two-core) two_core=0 ;;
    --only-two-core) only_two_core=1 ;;
    --pch-off) pch_off=1 ;;
    --keep) keep=1 ;;
    --two-core-runs=[1-9]*) two_core_runs="${arg#--two-core-runs=}" ;;
    *) echo "usage: $0 [--skip-two-core] [--only-two-core] [--pch-off] [--two-core-runs=N] [--keep]" >&2; exit 2 ;;
  esac
done

bash "$here/scripts/install-deps.sh" >/dev/null
work="$(mktemp -d "${TMPDIR:-/tmp}/qiro-build-figures.XXXXXX")"
cleanup() { if ((keep)); then echo "kept $work"; else rm -rf "$work"; fi; }
trap cleanup EXIT

clone() { # clone DIR: a fresh clone of the committed tree, with the fonts in place
  git clone -q "$here" "$1"
  mkdir -p "$1/build"
  cp -r "$here/build/fonts" "$1/build/fonts"
  local js
  for js in testkit/tests/cloud/pusher_js app_module/tests/calendar/jalaali_js; do
    if [ -d "$here/$js/node_modules" ]; then
      cp -r "$here/$js/node_modules" "$1/$js/"
    fi
  done
}

load() { cut -d' ' -f1-3 /proc/loadavg; }

# run LABEL CMD...: runs CMD, prints its wall and CPU time (children included)
# and the load average before and after
run() {
  local label="$1"; shift
  local t0 t1 c0 c1 l0
  l0=$(load)
  t0=$(date +%s.%N)
  c0=$(awk '{print $14+$15+$16+$17}' /proc/$$/stat)
  local log; log="$work/$(echo "$label" | tr ' /,' '___').log"
  "$@" >"$log" 2>&1 || echo "$label: FAILED, see $log (run with --keep to keep it)"
  t1=$(date +%s.%N)
  c1=$(awk '{print $14+$15+$16+$17}' /proc/$$/stat)
  local hz; hz=$(getconf CLK_TCK)
  awk -v l="$label" -v t0="$t0" -v t1="$t1" -v c="$(( c1 - c0 ))" -v hz="$hz" -v l0="$l0" -v l1="$(load)" \
    'BEGIN { printf "%-36s wall %6.1f min   CPU %6.1f min   load %s -> %s\n", l, (t1 - t0) / 60, c / hz / 60, l0, l1 }'
  grep -E 'tests passed|tests failed' "$log" | sed 's/^/  /' || true
  grep -E '^[[:space:]]*[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception|Not Run)' "$log" | sed 's/^/  failed: /' || true
  LAST_LOG="$log"
}

hit_rate() { # hit_rate LABEL STATSLOG: the share of compilations the cache answered
  local hits misses
  hits=$(grep -Ec '^(direct|preprocessed)_cache_hit$' "$2" || true)
  misses=$(grep -Ec '^cache_miss$' "$2" || true)
  awk -v l="$1" -v h="$hits" -v m="$misses" \
    'BEGIN { t = h + m; printf "%-36s %d of %d compilations (%.1f%%)\n", l, h, t, t ? 100 * h / t : 0 }'
}

slowest_tests() { # the ten slowest tests of a build folder's last run, in seconds
  local cost="$1/Testing/Temporary/CTestCostData.txt"
  [ -f "$cost" ] || return 0
  echo "  ten slowest tests (s):"
  awk 'NF == 3 && $1 != "---" { printf "    %7.1f  %s\n", $3, $1 }' "$cost" | sort -rn | head -10
}

build_steps() { # where a build's time went: ninja's log, seconds of all steps per area
  local log="$1/.ninja_log"
  [ -f "$log" ] || return 0
  echo "  build steps (sum of step times, min):"
  awk -F'\t' 'NR > 1 {
      t = ($2 - $1) / 1000 / 60; o = $4
      if (o ~ /\.pch$/) a = "precompiled headers"
      else if (o ~ /\/tests?\// || o ~ /^tests\//) a = "tests"
      else if (o ~ /^agent\//) a = "agent"
      else if (o ~ /^app_module\/features\//) a = "app features"
      else if (o ~ /^app_module\//) a = "app core/shared"
      else if (o ~ /^testkit\//) a = "test kit"
      else if (o ~ /^common\//) a = "common"
      else a = "other"
      s[a] += t; if (o !~ /\.(o|a|so|pch)$/ && o ~ /^(bin|tests)\//) links += t
    }
    END { for (a in s) printf "    %6.1f  %s\n", s[a], a; printf "    %6.1f  (of which links)\n", links }' "$log" | sort -rn
}

echo "machine: $(nproc) cores, $(free -g | awk '/Mem:/ {print $2}') GiB; load now: $(load)"
echo "commit:  $(git -C "$here" rev-parse --short HEAD)"

if ((two_core)); then
  # A new CI machine: nothing cached, no precompiled header built, two cores.
  clone "$work/c"
  mkdir -p "$work/c-ccache" "$work/c-pch"
  run "make test, 2 cores, empty cache" env CCACHE_DIR="$work/c-ccache" QIRO_PCH_DIR="$work/c-pch" \
    taskset -c 0,1 make -C "$work/c" test JOBS=2
  slowest_tests "$work/c/build"
  build_steps "$work/c/build"
  for ((i = 2; i <= two_core_runs; i++)); do
    # As `make test` runs it (its TEST_JOBS), the build already done.
    run "suite again (run $i), 2 cores" env CCACHE_DIR="$work/c-ccache" QIRO_PCH_DIR="$work/c-pch" \
      taskset -c 0,1 make -C "$work/c" test JOBS=2
    slowest_tests "$work/c/build"
  done
  # The build's step times, for a closer look (kept with --keep).
  cp "$work/c/build/.ninja_log" "$work/two_core.ninja_log" 2>/dev/null || true
  rm -rf "$work/c" "$work/c-ccache" "$work/c-pch"
fi
((only_two_core)) && exit 0

# All cores, one compiler cache and header folder for both clones (as on one
# developer's machine or a CI runner that keeps its cache).
export CCACHE_DIR="$work/ccache" QIRO_PCH_DIR="$work/pch"
mkdir -p "$CCACHE_DIR" "$QIRO_PCH_DIR"
clone "$work/a"
export CCACHE_STATSLOG="$work/a-stats.log"
run "make test, $(nproc) cores, empty cache" make -C "$work/a" test
hit_rate "  cache hits (cold)" "$CCACHE_STATSLOG"
build_steps "$work/a/build"

clone "$work/b"
export CCACHE_STATSLOG="$work/b-stats.log"
run "second clone: make test" make -C "$work/b" test
hit_rate "second clone: ccache hits" "$CCACHE_STATSLOG"
unset CCACHE_STATSLOG

if ((pch_off)); then
  clone "$work/d"
  export CCACHE_DIR="$work/d-ccache"
  mkdir -p "$CCACHE_DIR"
  run "build without PCH, $(nproc) cores" sh -c "cmake -S '$work/d' -B '$work/d/build' -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQIRO_PCH=OFF && cmake --build '$work/d/build' -j $(nproc)"
  build_steps "$work/d/build"
fi
