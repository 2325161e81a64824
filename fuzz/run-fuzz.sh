#!/usr/bin/env bash
# Builds the libFuzzer harnesses in their own folder and runs each for a set
# time on a copy of its seed corpus and kept reproducers. Exits non-zero when
# any harness found a fault (its crashing input is kept beside the copy). Not
# part of `make test`; there every harness replays its seeds and the inputs kept
# in fuzz/reproducers/NAME/ (put a fault's input there once it is mended).
#   fuzz/run-fuzz.sh [BUILD_DIR] [SECONDS] [HARNESS...]
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${1:-$here/build-fuzz}"
seconds="${2:-60}"
shift $(($# > 2 ? 2 : $#))
jobs="${JOBS:-$(nproc)}"

cc="${FUZZ_CC:-clang-16}"
cxx="${FUZZ_CXX:-clang++-16}"
if [ ! -f "$build_dir/build.ninja" ]; then
  CC="$cc" CXX="$cxx" cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQIRO_FUZZ=ON \
    -DQIRO_FONTS_DIR="${QIRO_FONTS_DIR:-$here/build/fonts}" || exit 1
fi
cmake --build "$build_dir" --target qiro_fuzzers -j "$jobs" || exit 1

if (($#)); then
  harnesses=("$@")
else
  harnesses=()
  for dir in "$here"/fuzz/corpus/*/; do harnesses+=("$(basename "$dir")"); done
fi

# Leaks are reported too; an abort on the first UB report is set at build time.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
export QT_QPA_PLATFORM=offscreen

work="$build_dir/fuzz-work"
failed=()
summary=()
for name in "${harnesses[@]}"; do
  binary="$build_dir/fuzz/fuzz_$name"
  [ -x "$binary" ] || { echo "fuzz: no harness $binary" >&2; failed+=("$name"); continue; }
  run="$work/$name"
  rm -rf "$run" && mkdir -p "$run/corpus"
  cp -r "$here/fuzz/corpus/$name/." "$run/corpus/"
  if [ -d "$here/fuzz/reproducers/$name" ]; then cp -r "$here/fuzz/reproducers/$name/." "$run/corpus/"; fi
  echo "== fuzz $name for ${seconds}s"
  "$binary" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$run/" "$run/corpus" >"$run/log" 2>&1
  rc=$?
  runs=$(grep -m1 'stat::number_of_executed_units' "$run/log" | awk '{print $2}')
  units=$(find "$run/corpus" -type f | wc -l)
  if ((rc != 0)); then
    failed+=("$name")
    summary+=("$name: FAULT (exit $rc) after ${runs:-?} runs; see $run/log and $run/crash-*")
    grep -m1 -E 'ERROR: |runtime error|SUMMARY' "$run/log" | sed 's/^/   /'
  else
    summary+=("$name: ${runs:-?} runs in ${seconds}s, corpus $units inputs, no fault")
  fi
done

echo "== fuzz summary"
printf '%s\n' "${summary[@]}"
if ((${#failed[@]})); then
  echo "fuzz: faults in ${failed[*]}" >&2
  exit 1
fi
