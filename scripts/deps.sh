#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, only those missing.
# Not root: prints the apt-get line to run and fails.
set -euo pipefail
packages=(
  g++ cmake ninja-build pkg-config make
  libsqlite3-dev sqlite3
  libpq-dev postgresql
  libncurses-dev
  libcli11-dev
  libboost-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libvterm-dev
  libxml2-dev libxml2-utils
  clang-format-14 clang-tidy-16 python3
)
missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  exit 0
fi
line="apt-get install -y --no-install-recommends ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then
  echo "catalogo: missing packages; run as root:" >&2
  echo "  apt-get update && $line" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
$line
