#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, only those missing.
# Also makes the locale es_MX.UTF-8 when missing, and installs the web page's npm packages
# (web/package-lock.json, from the npm registry) when they are missing or older than the lock
# file. Not root: prints the lines to run, and fails when a package is missing.
set -euo pipefail
packages=(
  g++ cmake ninja-build pkg-config make
  libsqlite3-dev sqlite3
  libpq-dev postgresql
  libncurses-dev
  libcli11-dev
  libboost-dev libssl-dev libpam0g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libvterm-dev
  libxml2-dev libxml2-utils
  libzip-dev zip unzip
  libcairo2-dev libpango1.0-dev fonts-dejavu-core qpdf poppler-utils
  clang-format-14 clang-tidy-16 python3
  gettext locales
  fonts-dejavu-core chromium openssl
)
missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
# Node and npm for the page's packages and the browser test, from Debian when none is there
# (a node of its own, as from NodeSource, carries its npm).
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
# The page's packages: xterm.js, its fit add-on, and the browser test's driver.
web_modules() {
  local folder lock stamp
  folder="$(cd "$(dirname "$0")/.." && pwd)/web"
  lock="$folder/package-lock.json"
  stamp="$folder/node_modules/.package-lock.json"
  if [[ ! -f "$stamp" || "$lock" -nt "$stamp" ]]; then
    (cd "$folder" && npm ci --no-audit --no-fund --loglevel=error)
  fi
}
# The Spanish locale the messages' tests run in (the program answers in Spanish under it).
locale=es_MX.UTF-8
has_locale() { locale -a 2>/dev/null | grep -qix 'es_MX\.utf-\?8'; }
if ((${#missing[@]} == 0)) && has_locale; then
  web_modules
  exit 0
fi
line="apt-get install -y --no-install-recommends ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then
  if ((${#missing[@]} > 0)); then
    echo "catalogo: missing packages; run as root:" >&2
    echo "  apt-get update && $line" >&2
  fi
  # Without the locale only the Spanish messages' tests are skipped: the build goes on.
  if ! has_locale; then
    echo "catalogo: the locale $locale is missing (its tests are skipped); as root:" >&2
    echo "  echo '$locale UTF-8' >>/etc/locale.gen && locale-gen" >&2
  fi
  ((${#missing[@]} == 0)) || exit 1
  web_modules
  exit
fi
export DEBIAN_FRONTEND=noninteractive
if ((${#missing[@]} > 0)); then
  apt-get update -qq
  $line
fi
if ! has_locale; then
  grep -qx "$locale UTF-8" /etc/locale.gen 2>/dev/null || echo "$locale UTF-8" >>/etc/locale.gen
  locale-gen >/dev/null
fi
web_modules
