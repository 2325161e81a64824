#!/usr/bin/env bash
# Runs the whole suite in an instrumented build folder, a few test programs at
# a time. Every instrumented test program links the whole app and weighs up to
# 0.9 GB, so the suite's programs together would not fit on a normal disk: a
# program is removed as soon as its test passed (a failing one is kept, to run
# again by hand). Exits non-zero when any test failed.
#   scripts/test-sanitize.sh BUILD_DIR [JOBS [NAME_REGEX]]
# NAME_REGEX picks some tests (as `ctest -R`); SANITIZE_FROM=N starts at the
# Nth of them, to go on after an interrupted run.
set -euo pipefail

dir=${1:?build folder}
jobs=${2:-4}
only=${3:-}
batch=${SANITIZE_BATCH:-$((jobs * 2))}
from=${SANITIZE_FROM:-1}
cd "$dir"

list_tests() { ctest -N "$@" | sed -n 's/^ *Test *#[0-9]*: *//p'; }
mapfile -t names < <(list_tests ${only:+-R "$only"})
# Every test's program stays out of the first build, picked or not.
declare -A isTest=()
while read -r n; do isTest["tests/$n"]=1; done < <(list_tests)

# Every library and program but the tests' own (and the benchmarks, which the
# suite does not run) first: tests start the agent, the stand-in cloud and
# the printer simulator from bin/.
mapfile -t base < <(ninja -t targets all |
    awk -F': ' '$2 ~ /_LINKER__/ && $1 !~ /^bench\// {print $1}' |
    while read -r out; do [[ -z ${isTest[$out]:-} ]] && echo "$out"; done)
echo "== building ${#base[@]} libraries and programs"
# One that does not build (GCC refuses some code clang takes) shows as FAILED and
# fails the run; the tests still run, those that need it failing.
baseFailed=0
if ! ninja -k 0 -j "$jobs" "${base[@]}"; then
    baseFailed=1
    echo "== some libraries or programs did not build (the FAILED lines above)"
fi

failed=()
run_batch() {
    local -a group=("$@") targets=()
    for n in "${group[@]}"; do
        if ninja -t query "tests/$n" >/dev/null 2>&1; then targets+=("tests/$n"); fi
    done
    # A test that does not build fails; the others of the batch still run.
    if ((${#targets[@]})) && ! ninja -k 0 -j "$jobs" "${targets[@]}"; then
        echo "== some of this batch did not build"
    fi
    local pattern
    pattern="^($(IFS='|'; echo "${group[*]}"))\$"
    ctest -j "$jobs" --output-on-failure -R "$pattern" || true
    # ctest keeps the names of the tests that failed in this run.
    local -A bad=()
    if [[ -f Testing/Temporary/LastTestsFailed.log ]]; then
        while IFS=: read -r _ name; do bad["$name"]=1; done <Testing/Temporary/LastTestsFailed.log
        rm -f Testing/Temporary/LastTestsFailed.log
    fi
    for n in "${group[@]}"; do
        if [[ -n ${bad[$n]:-} ]]; then
            failed+=("$n")
        else
            rm -f "tests/$n"
        fi
    done
}

total=${#names[@]}
for ((i = from - 1; i < total; i += batch)); do
    echo "== tests $((i + 1)) to $((i + batch < total ? i + batch : total)) of $total"
    run_batch "${names[@]:i:batch}"
done

if ((${#failed[@]})); then
    echo "== ${#failed[@]} of $total failed: ${failed[*]}"
    exit 1
fi
if ((baseFailed)); then
    echo "== all $total passed, but some libraries or programs did not build (see above)"
    exit 1
fi
echo "== all $total passed"
