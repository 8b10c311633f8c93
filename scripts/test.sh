#!/usr/bin/env bash
# make test: every test of the project through CTest, with a throw-away PostgreSQL server
# for the server-store tests (started here, stopped on every way out).
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/pg-test-server.sh"
trap pg_test_server_stop EXIT
pg_test_server_start
cd "$build"
ctest --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 600
