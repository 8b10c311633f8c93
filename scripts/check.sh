#!/usr/bin/env bash
# make check (and .ci/run before the tests): the house rules over the whole tree, failing on
# any finding. The layers of src/ (scripts/check-layers.py), the format of every C++ file git
# knows or would add (clang-format 14, .clang-format), and clang-tidy 16 (.clang-tidy) over
# every source the build compiles, with the headers of src/ and tests/ they include. The
# whole tree rather than the changed files: "changed" has no meaning on a fresh clone, and
# the tidy run takes about a minute on a 15-thread machine.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
failed=()

echo "check: layers"
python3 scripts/check-layers.py src || failed+=(layers)

echo "check: clang-format"
git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' |
  xargs -0 clang-format-14 --dry-run --Werror || failed+=(clang-format)

echo "check: clang-tidy"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! run-clang-tidy-16 -p "$build" -quiet -j "${JOBS:-$(nproc)}" "^$root/(src|tests|bench)/.*\.cpp$" >"$log" 2>&1; then
  # Each finding once (a header's come with every file that includes it), without the
  # command lines and the counts of suppressed warnings.
  grep -E ': (warning|error): ' "$log" | sed "s|^$root/||" | sort -u || true
  failed+=(clang-tidy)
fi

if ((${#failed[@]})); then
  echo "check: failed: ${failed[*]}" >&2
  exit 1
fi
echo "check: clean"
