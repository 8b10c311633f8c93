#!/usr/bin/env bash
# Before and after side by side in one run:
#   bench/browse/before_after.sh COMMIT DATABASE [bench options, e.g. --delays 0,1,5]
# builds the program as it was at COMMIT (its sources from git archive, in a temporary folder
# removed afterwards, with $JOBS jobs, default 3) and runs the benchmark $BENCH (default
# bench_browse; bench_search for the searches, bench_dialog for every dialog step) from $BUILD
# (default build/) with that binary as --before and this tree's as the after.
set -euo pipefail
if [[ $# -lt 2 ]]; then
  echo "usage: $0 COMMIT DATABASE [bench_browse options]" >&2
  exit 2
fi
commit=$1
database=$2
shift 2
root=$(git rev-parse --show-toplevel)
build=${BUILD:-$root/build}
dir=$(mktemp -d /tmp/catalogo-before.XXXXXX)
trap 'rm -rf "$dir"' EXIT
git -C "$root" archive "$commit" | tar -x -C "$dir"
# The page's npm packages, which the configuration looks for, are this tree's.
if [[ -d "$root/web/node_modules" ]]; then ln -s "$root/web/node_modules" "$dir/web/node_modules"; fi
cmake -S "$dir" -B "$dir/build" -G Ninja >/dev/null
cmake --build "$dir/build" --target catalogo -j "${JOBS:-3}" >/dev/null
"$build/bench/${BENCH:-bench_browse}" "$database" --before "$dir/build/catalogo" "$@"
