#!/usr/bin/env bash
# The bulk commands beside the store shell's own export of the same rows, in one run:
#   bench/bulk/bulk_bench.sh DATABASE [CATALOGO [RUNS]]
# DATABASE is a SQLite file or a PostgreSQL URI; CATALOGO the program to measure (default
# build/catalogo; give a second build to compare before and after). Each command runs RUNS
# times (default 3); the best wall time and its CPU (user + system) are printed, with the
# wall time's ratio to the shell's export (sqlite3 -csv, psql \copy … to … csv).
set -euo pipefail
if [[ $# -lt 1 ]]; then
  echo "usage: $0 DATABASE [CATALOGO [RUNS]]" >&2
  exit 2
fi
database=$1
program=${2:-$(git rev-parse --show-toplevel)/build/catalogo}
runs=${3:-3}
out=$(mktemp -d /tmp/catalogo-bulk.XXXXXX)
trap 'rm -rf "$out"' EXIT

# best NAME COMMAND…: the fastest of the runs, as "wall cpu" in seconds.
best() {
  local name=$1 best_wall="" best_cpu=""
  shift
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -o "$out/time" -f "%e %U %S" "$@" >/dev/null 2>&1 || true
    read -r wall user sys < <(tail -n 1 "$out/time")
    local cpu
    cpu=$(echo "$user + $sys" | bc)
    if [[ -z $best_wall ]] || (($(echo "$wall < $best_wall" | bc))); then
      best_wall=$wall best_cpu=$cpu
    fi
  done
  echo "$name $best_wall $best_cpu"
}

if [[ $database == postgres* || $database == *"host="* || $database == *"dbname="* ]]; then
  shell=(psql "$database" -q -c "\\copy catcue to '$out/shell.csv' csv header")
else
  shell=(sh -c "sqlite3 -csv -header '$database' 'SELECT * FROM catcue' >'$out/shell.csv'")
fi
results=(
  "$(best shell "${shell[@]}")"
  "$(best export.csv "$program" --database "$database" export "$out/a.csv")"
  "$(best export.dbf "$program" --database "$database" export "$out/a.dbf")"
  "$(best export.sat "$program" --database "$database" export --sat --rfc AAA010101AAA --mes 01 --anio 2026 "$out/a.xml")"
  "$(best check "$program" --database "$database" check)"
)
read -r _ shell_wall _ <<<"${results[0]}"
printf '%-12s %10s %10s %8s\n' command "wall s" "cpu s" "x shell"
for line in "${results[@]}"; do
  read -r name wall cpu <<<"$line"
  printf '%-12s %10s %10s %8.2f\n' "$name" "$wall" "$cpu" "$(echo "$wall / $shell_wall" | bc -l)"
done
