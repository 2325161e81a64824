#!/usr/bin/env bash
# link-own-objects-last.sh TARGET LINKER ARGS...: runs the link with TARGET's
# own object files at the end of the line. The linker keeps the first copy of
# an inline function it meets; a test program's objects are compiled without
# optimisation, and first on the line their copies of the libraries' inline
# code (Qt's containers, the JSON parser) would replace the libraries'
# optimised ones in the whole program. mold resolves archives in any order.
set -euo pipefail
target="$1"
shift
args=() own=()
for arg in "$@"; do
  case "$arg" in
    */CMakeFiles/"$target".dir/*.o) own+=("$arg") ;;
    *) args+=("$arg") ;;
  esac
done
exec "${args[@]}" "${own[@]}"
