#!/usr/bin/env bash
# The headless install under wine, with the target directories typed as a
# user may type them: trailing spaces and dots, a name ending in a space
# inside the path, "." and "..", the \\?\ and \\.\ prefixes, a path relative
# to a drive's current directory, one directory typed twice. Each spelling is
# installed twice, as a reinstallation would: both runs complete, the files
# land in the directory Windows resolves the text to, and nothing else is
# made, nor any of the installation's own names left.
#   spellings_wine.sh HEADLESS_INSTALL_EXE    (inside scripts/wine-env.sh run)
set -euo pipefail
exe=$1
base=$WINEPREFIX/drive_c/spellings-test
root='C:\spellings-test'
failures=()

fail() {
  echo "FAIL [$row]: $*"
  failures+=("$row: $*")
}

# Every path below base, one a line, sorted.
tree() { (cd "$base" && find . -mindepth 1 | LC_ALL=C sort); }

# row: a name; the palette and script texts; the directories made before;
# the directories the palette and script files must land in, below base.
spelling() {
  row=$1
  local palette=$2 script=$3 before=$4 palette_at=$5 script_at=$6 run rc out
  echo "== $row"
  rm -rf "$base"
  mkdir -p "$base"
  for d in $before; do mkdir -p "$base/$d"; done
  for run in first second; do
    rc=0
    out=$(wine "$exe" "$palette" "$script" "$root" 2>&1) || rc=$?
    [ "$rc" -eq 0 ] || { fail "$run run: exit $rc: $out"; return 0; }
  done
  local found
  found=$(tree)
  if grep -q '\.setup-' <<<"$found"; then
    fail "names of the installation's own stayed: $(grep '\.setup-' <<<"$found" | tr '\n' ' ')"
  fi
  [ -f "$base/$palette_at/Conditions d'utilisation.pdf" ] ||
    fail "the palette's files are not in $palette_at"
  [ -f "$base/$script_at/vesk.py" ] || fail "the script's files are not in $script_at"
  # Nothing outside the two directories and the ones above them.
  local allowed stray
  allowed=$(for at in "$palette_at" "$script_at" $before; do
    p=$at
    while [ "$p" != . ]; do echo "./$p"; p=$(dirname "$p"); done
  done | LC_ALL=C sort -u)
  stray=$(grep -v -F -x -f <(echo "$allowed") <<<"$found" |
    grep -v -e "^\./$palette_at/" -e "^\./$script_at/" || true)
  [ -z "$stray" ] || fail "made outside the targets: $(tr '\n' ' ' <<<"$stray")"
  echo "  ok"
}

# Windows drops the trailing dots and spaces of the last name, one trailing
# dot of an inner name, and keeps an inner trailing space.
spelling "trailing space, existing" "$root\\P " "$root\\S" P P S
spelling "trailing dots, existing" "$root\\P.." "$root\\S" P P S
spelling "an inner name ending in a space" "$root\\mid \\P" "$root\\S" "" "mid /P" S
spelling "one directory typed twice" "$root\\mid.\\T. ." "$root\\mid\\T" "" mid/T mid/T
spelling "through a name that is not there" "$root\\x\\..\\P" "$root\\S" "" P S
spelling "through a name that is not there, nested" "$root\\x\\..\\P" "$root\\P\\S" "" P P/S
spelling "the \\\\?\\ prefix" "\\\\?\\$root\\P" "\\\\?\\$root\\S" "" P S
spelling "the \\\\.\\ prefix" "\\\\.\\$root\\P" "$root\\S" "" P S
# Wine starts a program with C:\ as the current directory of drive C:.
spelling "relative to the drive's current directory" 'C:spellings-test\P' "$root\\S" "" P S

echo "== summary"
if [ "${#failures[@]}" -ne 0 ]; then
  echo "${#failures[@]} failure(s):"
  printf '  %s\n' "${failures[@]}"
  exit 1
fi
echo "  all spellings installed where Windows resolves them"
