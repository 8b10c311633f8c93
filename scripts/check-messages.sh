#!/bin/sh
# Every message id the code raises (tr, tr_count, msg, msg_count, message_id, plural_ids) has its Spanish in po/es.po:
# the ids are extracted from the sources as gettext extracts them, and each must be translated
# there (msgcmp fails on one missing or left untranslated). Usage: check-messages.sh [REPO]
set -eu
repo=${1:-$(dirname "$0")/..}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$repo"
find src -name '*.cpp' -o -name '*.h' | sort >"$work/files"
xgettext --language=C++ --from-code=UTF-8 --keyword --keyword=tr --keyword=tr_count:1,2 --keyword=msg \
  --keyword=msg_count:1,2 --keyword=message_id --keyword=plural_ids:1,2 --files-from="$work/files" --output="$work/raised.pot"
if ! msgcmp po/es.po "$work/raised.pot" 2>"$work/report"; then
  grep -v 'this message is not used' "$work/report" >&2
  echo "check-messages: a message the code raises has no Spanish in po/es.po" >&2
  exit 1
fi
