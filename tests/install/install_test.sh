#!/usr/bin/env bash
# make install with PREFIX and DESTDIR: the program, the demo catalogue, the SAT schemas, the
# web page and the manual page under the prefix; the installed program tells its version and loads the
# demo catalogue it was installed with.
set -euo pipefail
root=$1 build=$2 version=$3
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

fail() {
  echo "install test: $*" >&2
  exit 1
}

for prefix in /usr /opt/catalogo; do
  make -s -C "$root" install BUILD="$build" PREFIX="$prefix" DESTDIR="$stage" >/dev/null
  top=$stage$prefix
  for file in bin/catalogo share/catalogo/demo-catalogo.csv share/catalogo/sat/CatalogoCuentas_1_3.xsd \
    share/catalogo/sat/CatalogosParaEsqContE.xsd share/catalogo/sat/BalanzaComprobacion_1_3.xsd share/catalogo/sat/plantilla-sat.txt share/man/man1/catalogo.1 share/locale/es/LC_MESSAGES/catalogo.mo \
    share/catalogo/web/index.html share/catalogo/web/catalogo.js share/catalogo/web/catalogo.css \
    share/catalogo/web/xterm.js share/catalogo/web/xterm.css share/catalogo/web/addon-fit.js \
    share/catalogo/web/DejaVuSansMono.ttf; do
    [ -f "$top/$file" ] || fail "$prefix: $file is not installed"
  done
  [ -x "$top/bin/catalogo" ] || fail "$prefix: bin/catalogo cannot be run"
  got=$("$top/bin/catalogo" --version)
  [ "$got" = "catalogo $version" ] || fail "$prefix: --version says \"$got\""
  work=$stage/work$RANDOM
  mkdir "$work"
  loaded=$(cd "$work" && HOME=$work "$top/bin/catalogo" init --demo --database demo.db)
  [[ $loaded == *"211 accounts loaded"* ]] || fail "$prefix: init --demo said \"$loaded\""
  # FILES names the shared files where this prefix put them, and no other prefix's folder.
  shared=$(grep -F '/catalogo/' "$top/share/man/man1/catalogo.1" | grep -F '/share/')
  grep -qF "$prefix/share/catalogo/demo-catalogo.csv" <<<"$shared" || fail "$prefix: FILES names $shared"
  if grep -vF "$prefix/share/catalogo/" <<<"$shared" | grep -q .; then fail "$prefix: FILES names $shared"; fi
done

page=$stage/usr/share/man/man1/catalogo.1
grep -q "^\.TH CATALOGO 1 .*\"catalogo $version\"" "$page" || fail "the manual page does not carry version $version"
for section in NOMBRE SINOPSIS "ÓRDENES" AJUSTES TECLAS ARCHIVOS ENTORNO '"ESTADO DE SALIDA"'; do
  grep -q "^\.SH $section\$" "$page" || fail "the manual page has no section $section"
done
text=$(sed 's/\\-/-/g' "$page")
for word in init import export update check serve --listen --cert --repair --database --user --config CATALOGO_PASSWORD \
  CATALOGO_TIMEOUT catalogo.conf catalogo-error.log F2 F3 F10 Supr Enter Esc; do
  grep -qF -- "$word" <<<"$text" || fail "the manual page does not mention $word"
done
if command -v man >/dev/null; then
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "the manual page renders with warnings: $warnings"
fi
echo "install test: passed"
