#!/usr/bin/env bash
# make soak: the long forms of the key fuzzing (seeds 1 to 4, a quarter of KEYS each, per
# store), the concurrency soak (16 sessions for MINUTES per store) and the bad-file fuzzing
# (FILE_MINUTES of mutated files through import and update), with a throw-away PostgreSQL
# server as make test has. Prints the figures; fails on the first broken check.
set -euo pipefail
build=${1:-build}
keys=${2:-400000}
minutes=${3:-2}
file_minutes=${4:-10}
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/pg-test-server.sh"
trap pg_test_server_stop EXIT
pg_test_server_start
tool="$build/tests/catalogo_fuzz"
for store in embedded server; do
  for seed in 1 2 3 4; do
    "$tool" keys "$seed" $((keys / 4)) "$store"
  done
done
for store in embedded server; do
  "$tool" soak 16 $((minutes * 60)) "$store"
done
"$tool" files 1 $((file_minutes * 60)) "$build/catalogo"
