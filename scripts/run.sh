#!/usr/bin/env bash
# make run: the demo catalogue in demo/catalogo.db, made once, then the program on it.
set -euo pipefail
build=${1:-build}
mkdir -p demo
if [[ ! -f demo/catalogo.db ]]; then
  "$build/catalogo" --database demo/catalogo.db init --demo
fi
exec "$build/catalogo" --database demo/catalogo.db
