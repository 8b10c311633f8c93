#!/usr/bin/env bash
# make run: the demo catalogue in demo/catalogo.db, made once, then the program on it.
set -euo pipefail
build=${1:-build}
mkdir -p demo
if [[ ! -f demo/catalogo.db ]]; then
  # A failed load leaves no half-made database behind for the next run to take as done.
  if ! "$build/catalogo" --database demo/catalogo.db init --demo; then
    rm -f demo/catalogo.db demo/catalogo.db-*
    exit 1
  fi
fi
exec "$build/catalogo" --database demo/catalogo.db
