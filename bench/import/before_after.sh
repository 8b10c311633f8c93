#!/usr/bin/env bash
# A large import, before and after, on both stores, in one run:
#   bench/import/before_after.sh BEFORE [ACCOUNTS]
# BEFORE is a built catalogo executable or a commit (then built from its sources in a temporary
# folder, as bench/browse/before_after.sh does); the after is this tree's ($BUILD, default
# build/). The CSV of ACCOUNTS (default 1000000) generated accounts is made once, then each
# binary imports it, alternating, three times each: into a new SQLite file, and into a fresh
# schema on the server named by CATALOGO_BENCH_PG_URI (else the test server's
# CATALOGO_TEST_PG_URI; the server runs are left out when neither is set). Prints each store's
# median seconds before and after and their ratio. STORES="server" (or "embedded") runs one.
set -euo pipefail
if [[ $# -lt 1 ]]; then
  echo "usage: $0 BEFORE [ACCOUNTS]" >&2
  exit 2
fi
root=$(git rev-parse --show-toplevel)
build=${BUILD:-$root/build}
accounts=${2:-1000000}
dir=$(mktemp -d /tmp/catalogo-import-bench.XXXXXX)
trap 'rm -rf "$dir"' EXIT
if [[ -x $1 && -f $1 ]]; then
  before=$1
else
  git -C "$root" archive "$1" | tar -x -C "$dir" --one-top-level=src-before
  cmake -S "$dir/src-before" -B "$dir/build-before" -G Ninja >/dev/null
  cmake --build "$dir/build-before" --target catalogo -j "${JOBS:-3}" >/dev/null
  before=$dir/build-before/catalogo
fi
after=$build/catalogo
uri=${CATALOGO_BENCH_PG_URI:-${CATALOGO_TEST_PG_URI:-}}

"$after" --database "$dir/source.db" init --generate "$accounts" >/dev/null
"$after" --database "$dir/source.db" export "$dir/accounts.csv" >/dev/null
rm -f "$dir/source.db"*

# Seconds one import of the CSV takes with binary $1 into the store $2 (embedded|server).
import_once() {
  local binary=$1 store=$2 database start end
  if [[ $store == embedded ]]; then
    database=$dir/target.db
    rm -f "$database"*
  else
    psql -X -q "$uri" -c "DROP SCHEMA IF EXISTS import_bench CASCADE" -c "CREATE SCHEMA import_bench" 2>/dev/null
    database="$uri$([[ $uri == *\?* ]] && echo '&' || echo '?')options=-csearch_path%3Dimport_bench"
  fi
  start=$(date +%s.%N)
  "$binary" --database "$database" import "$dir/accounts.csv" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

median() { sort -n | sed -n 2p; }

read -r -a stores <<<"${STORES:-embedded server}"
[[ -z $uri ]] && stores=("${stores[@]/server/}")
for store in "${stores[@]}"; do
  [[ -z $store ]] && continue
  : >"$dir/before" && : >"$dir/after"
  for _ in 1 2 3; do
    import_once "$before" "$store" >>"$dir/before"
    import_once "$after" "$store" >>"$dir/after"
  done
  b=$(median <"$dir/before")
  a=$(median <"$dir/after")
  printf '%-8s %s accounts: before %.2f s, after %.2f s, after/before %.3f\n' "$store" "$accounts" "$b" "$a" \
    "$(echo "$a / $b" | bc -l)"
done
[[ -n $uri ]] && psql -X -q "$uri" -c "DROP SCHEMA IF EXISTS import_bench CASCADE" 2>/dev/null
exit 0
