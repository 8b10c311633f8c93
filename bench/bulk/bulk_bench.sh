#!/usr/bin/env bash
# The bulk commands beside the store shell's own export of the same rows, in one run:
#   bench/bulk/bulk_bench.sh DATABASE [CATALOGO [RUNS [BEFORE]]]
# DATABASE is a SQLite file or a PostgreSQL URI; CATALOGO the program to measure (default
# build/catalogo); BEFORE, when given, a second build measured beside it (each command runs
# for BEFORE and then CATALOGO, so both meet the same load). Each command runs RUNS times
# (default 3); the best wall time is printed with its CPU (user + system), its peak memory
# and the wall time's ratio to the shell's export (sqlite3 -csv, psql \copy … to … csv).
# The SAT files need grouping codes on the first two levels (bench/reports/reports-bench.sh
# shows how to give a generated catalogue them); without them those lines measure a refusal.
set -euo pipefail
if [[ $# -lt 1 ]]; then
  echo "usage: $0 DATABASE [CATALOGO [RUNS [BEFORE]]]" >&2
  exit 2
fi
database=$1
program=${2:-$(git rev-parse --show-toplevel)/build/catalogo}
runs=${3:-3}
before=${4:-}
out=$(mktemp -d /tmp/catalogo-bulk.XXXXXX)
trap 'rm -rf "$out"' EXIT

# best NAME COMMAND…: the fastest of the runs, as "wall cpu rss_mb" (seconds, seconds, MB).
best() {
  local name=$1 best_wall="" best_cpu="" best_rss=""
  shift
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -o "$out/time" -f "%e %U %S %M" "$@" >/dev/null 2>&1 || true
    read -r wall user sys rss < <(tail -n 1 "$out/time")
    local cpu
    cpu=$(echo "$user + $sys" | bc)
    if [[ -z $best_wall ]] || (($(echo "$wall < $best_wall" | bc))); then
      best_wall=$wall best_cpu=$cpu best_rss=$((rss / 1024))
    fi
  done
  echo "$name $best_wall $best_cpu $best_rss"
}

if [[ $database == postgres* || $database == *"host="* || $database == *"dbname="* ]]; then
  shell=(psql "$database" -q -c "\\copy catcue to '$out/shell.csv' csv header")
else
  shell=(sh -c "sqlite3 -csv -header '$database' 'SELECT * FROM catcue' >'$out/shell.csv'")
fi
sat=(--rfc AAA010101AAA --mes 01 --anio 2026)
# The commands, by name: the arguments after --database.
declare -A args=(
  [export.csv]="export $out/a.csv"
  [export.dbf]="export $out/a.dbf"
  [export.sat]="export --sat ${sat[*]} $out/a.xml"
  [balanza]="export --balanza ${sat[*]} $out/b.xml"
  [check]="check"
  [print.catalogo]="print catalogo $out/c.pdf"
  [print.balanza]="print balanza --mes 01 $out/b.pdf"
)
results=("$(best shell "${shell[@]}")")
for name in export.csv export.dbf export.sat balanza check print.catalogo print.balanza; do
  read -r -a command <<<"${args[$name]}"
  if [[ -n $before ]]; then
    results+=("$(best "before:$name" "$before" --database "$database" "${command[@]}")")
  fi
  results+=("$(best "$name" "$program" --database "$database" "${command[@]}")")
  rm -f "$out"/a.* "$out"/b.* "$out"/c.*
done
read -r _ shell_wall _ <<<"${results[0]}"
printf '%-22s %9s %9s %8s %8s\n' command "wall s" "cpu s" "max MB" "x shell"
for line in "${results[@]}"; do
  read -r name wall cpu rss <<<"$line"
  printf '%-22s %9s %9s %8s %8.2f\n' "$name" "$wall" "$cpu" "$rss" "$(echo "$wall / $shell_wall" | bc -l)"
done
