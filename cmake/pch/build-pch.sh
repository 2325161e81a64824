#!/usr/bin/env bash
# [QIRO_PCH_ROOT=TREE] build-pch.sh PCH DEPFILE HEADER RSP COMPILER FLAGS...
# Builds HEADER into PCH with COMPILER FLAGS and the -D/-isystem flags in RSP,
# unless PCH already holds what these would build: the same command over the
# same files (PCH.sum, a digest of the command and of every file the header
# read). PCH lives in a folder that several clones share, so it is written
# under a temporary name and renamed into place. PCH.sum is what ccache hashes
# instead of the large header (pch_external_checksum). DEPFILE lists the files
# for ninja, so that a change to one of them runs this again.
set -euo pipefail
pch="$1" depfile="$2" header="$3" rsp="$4"
shift 4
dir="$(dirname "$pch")"
command="$* $(tr '\n' ' ' <"$rsp")"

# The files a depfile lists, one per line (make syntax: "target: a b \").
deps_of() { sed -e '1s/^[^:]*: *//' -e 's/\\$//' "$1" | tr -s ' \t' '\n\n' | sed '/^$/d'; }
# The tree's own folder (QIRO_PCH_ROOT) stands as "." in the digest, so that
# a header of the tree's headers has the same digest in every clone.
root="${QIRO_PCH_ROOT:-}"
unrooted() { if [ -n "$root" ]; then sed "s#$root/#./#g; s#$root\([ =]\|\$\)#.\1#g"; else cat; fi; }
digest() { # digest DEPS_LIST: the command and every file's text
  { printf '%s\n' "$command" | unrooted; while read -r f; do printf '%s\n' "$f" | unrooted; cat "$f"; done <"$1"; } | sha256sum | cut -d' ' -f1
}
publish_depfile() {
  mkdir -p "$(dirname "$depfile")"
  { printf '%s:' "$pch"; sed 's/^/ /' "$pch.deps" | tr -d '\n'; printf '\n'; } >"$depfile"
}

if [ -f "$pch" ] && [ -f "$pch.sum" ] && [ -f "$pch.deps" ] && [ "$(cat "$pch.cmd" 2>/dev/null)" = "$command" ] \
  && [ "$(digest "$pch.deps" 2>/dev/null)" = "$(cat "$pch.sum")" ]; then
  publish_depfile
  exit 0
fi

tmp="$pch.tmp.$$"
trap 'rm -f "$tmp" "$tmp".*' EXIT
# From the header's own folder, so that no clone's path enters the file.
(cd "$dir" && "$@" @"$rsp" -x c++-header "$header" -c -o "$tmp" -MD -MF "$tmp.d" -MT "$pch")
deps_of "$tmp.d" >"$tmp.deps"
digest "$tmp.deps" >"$tmp.sum"
printf '%s' "$command" >"$tmp.cmd"
mv -f "$tmp.deps" "$pch.deps"
mv -f "$tmp.cmd" "$pch.cmd"
mv -f "$tmp" "$pch"
mv -f "$tmp.sum" "$pch.sum"
publish_depfile
