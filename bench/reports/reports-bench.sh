#!/usr/bin/env bash
# The bulk commands over a generated catalogue, each timed with its peak memory: the chart
# exports (CSV, SAT XML), the SAT trial balance, check with its balance checks, and both
# printed reports. Run by hand, never by make test:
#   bench/reports/reports-bench.sh [BUILD] [COUNT ...]    (default: build 100000 1000000)
# The generated catalogue gets grouping codes on its first two levels first (with sqlite3),
# so that the SAT's files are not refused. Prints one line per command and count:
# seconds (wall clock) and peak resident memory in MB.
set -euo pipefail
build=${1:-build}
shift || true
counts=("$@")
((${#counts[@]} > 0)) || counts=(100000 1000000)
program=$(realpath "$build/catalogo")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

measure() {  # name count command...
  local name=$1 count=$2
  shift 2
  /usr/bin/time -v -o "$work/time" "$@" >/dev/null 2>"$work/err" || true
  local wall rss
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$work/time" |
    awk -F: '{ if (NF == 3) print $1 * 3600 + $2 * 60 + $3; else print $1 * 60 + $2 }')
  rss=$(awk -F': ' '/Maximum resident set size/ {printf "%.1f", $2 / 1024}' "$work/time")
  printf '%-28s %9s accounts %8.2f s %8s MB\n' "$name" "$count" "$wall" "$rss"
}

for count in "${counts[@]}"; do
  db="$work/c$count.db"
  measure "init --generate" "$count" "$program" --database "$db" init --generate "$count"
  sqlite3 "$db" "UPDATE catcue SET codagrup = '101' WHERE subcuenta = '0000';
                 UPDATE catcue SET codagrup = '101.01' WHERE subcuenta <> '0000' AND ssubcuenta = '0000';"
  sat=(--rfc ABC010101AB1 --anio 2026)
  measure "export FILE.csv" "$count" "$program" --database "$db" export "$work/c.csv"
  measure "export --sat" "$count" "$program" --database "$db" export --sat "${sat[@]}" --mes 01 "$work/"
  measure "export --balanza --mes 01" "$count" "$program" --database "$db" export --balanza "${sat[@]}" --mes 01 "$work/"
  measure "export --balanza --zip" "$count" "$program" --database "$db" export --balanza "${sat[@]}" --mes 13 --zip "$work/"
  measure "check" "$count" "$program" --database "$db" check
  measure "print catalogo" "$count" "$program" --database "$db" print catalogo "$work/catalogo.pdf"
  measure "print balanza --mes 01" "$count" "$program" --database "$db" print balanza --mes 01 "$work/balanza.pdf"
  ls -l "$work"/*.xml "$work"/*.zip "$work"/*.pdf | awk '{printf "  %s %d bytes\n", $NF, $5}'
  rm -f "$work"/*.xml "$work"/*.zip "$work"/*.pdf "$work/c.csv" "$db"*
done
