#!/usr/bin/env bash
# The headless install under wine, with links and hard links planted where the
# installation writes, and two installations started together. Every row must
# leave a tree of files outside the targets exactly as it was: a link followed
# by mistake would write into it, truncate it or delete from it.
#   links_wine.sh HEADLESS_INSTALL_EXE    (inside scripts/wine-env.sh run)
set -euo pipefail
exe=$1
base=$WINEPREFIX/drive_c/links-test
lib=$base/lib
outside=$base/outside
work=$base/work
win_root='C:\links-test\lib\Std'
win_palette='C:\links-test\lib\Std\Lib\MELDRA'
win_script='C:\links-test\lib\Std\PythonPartsScripts\MELDRA'
palette=$lib/Std/Lib/MELDRA
script=$lib/Std/PythonPartsScripts/MELDRA

rm -rf "$base"
trap 'rm -rf "$base"' EXIT
mkdir -p "$work"

failures=()
results=()
row_failed=0

fail() {
  echo "FAIL [$row]: $*"
  failures+=("$row: $*")
  row_failed=1
}

# Runs the installer into the fixed targets, or into the script directory given;
# the exit status goes to $rc, the output to $work/out and $work/err.
install() {
  local script_dir=${1:-$win_script}
  rc=0
  wine "$exe" "$win_palette" "$script_dir" "$win_root" >"$work/out" 2>"$work/err" || rc=$?
}

# Every entry below lib, sorted: directories, files with their sha256, links with
# their target. The relative paths given (and what lies below them) are left out.
manifest() {
  local prune=() p
  for p in "$@"; do prune+=(-path "./$p" -prune -o); done
  (
    cd "$lib"
    find . -mindepth 1 "${prune[@]}" -print | while IFS= read -r p; do
      if [ -L "$p" ]; then
        echo "l $p -> $(readlink "$p")"
      elif [ -d "$p" ]; then
        echo "d $p"
      elif [ -f "$p" ]; then
        echo "f $p $(sha256sum <"$p" | cut -d' ' -f1)"
      else
        echo "? $p"
      fi
    done
  ) | LC_ALL=C sort
}

without_sums() { sed 's/ [0-9a-f]\{64\}$//'; }

# Names and contents of the tree outside the targets.
snapshot() {
  (
    cd "$base"
    find outside -printf '%y %p\n' | LC_ALL=C sort
    find outside -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum
  )
}

expect_manifest() {
  local expected=$1
  shift
  if ! diff <(echo "$expected") <(manifest "$@") >"$work/diff"; then
    fail "installed tree differs from the reference (< expected, > found):"
    sed 's/^/    /' "$work/diff"
  fi
}

expect_exit0() {
  if [ "$rc" -ne 0 ]; then
    fail "exit $rc: $(cat "$work/err")"
    return 1
  fi
}

# A fresh lib (only the parents of the targets) and a fresh outside tree.
reset() {
  rm -rf "$lib" "$outside"
  mkdir -p "$lib/Std/Lib" "$lib/Std/PythonPartsScripts"
  local d i
  for d in a b c d; do
    mkdir -p "$outside/$d/sub"
    for i in 1 2 3; do echo "outside $d $i" >"$outside/$d/file$i.txt"; done
    echo "outside $d nested" >"$outside/$d/sub/nested.txt"
  done
  for d in e f g h i; do echo "outside $d.txt" >"$outside/$d.txt"; done
}

# --- the reference installation ---------------------------------------------
row=reference
reset
install
if [ "$rc" -ne 0 ]; then
  echo "the reference installation failed (exit $rc): $(cat "$work/err")"
  exit 1
fi
reference=$(manifest)
if [ "$(grep -c '^f ' <<<"$reference")" -ne 100 ] || grep -q 'setup-tmp\|setup-lock' <<<"$reference"; then
  echo "the reference installation is not 100 files without leftovers:"
  echo "$reference"
  exit 1
fi
if sed -n 's/^f \(.*\) [0-9a-f]\{64\}$/\1/p' <<<"$reference" | grep -q '_[0-9][0-9]*$'; then
  echo "a payload name looks like a back-up name; the back-up filter below would hide it"
  exit 1
fi

# --- rows: plant, install, check --------------------------------------------
# A row without a check of its own must install exactly the reference.
check_installed() {
  expect_exit0 || return 0
  expect_manifest "$reference" "${keep[@]}"
}

# Each row plants what it needs into a fresh lib and outside tree, then sets
# `keep` to the relative paths below lib that the reference comparison leaves
# out (planted links expected to stay).

# A killed run's staging directory bears the mark written first into it.
mark_staging() {
  mkdir -p "$1"
  printf 'A folder that an installation fills: it is put in place, or removed, when the installation ends.\r\n' >"$1/.setup-tmp"
}

plant_staging_link() {
  ln -s "$outside/a" "$palette.setup-tmp"
  keep=(Std/Lib/MELDRA.setup-tmp)
}
check_staging_link() {
  expect_exit0 || return 0
  expect_manifest "$reference" "${keep[@]}"
  [ "$(readlink "$palette.setup-tmp" || true)" = "$outside/a" ] ||
    fail "the link at the staging name is gone or changed"
}

plant_staging_dir_with_dir_links() {
  mark_staging "$script.setup-tmp"
  mkdir -p "$script.setup-tmp/fonts"
  ln -s "$outside/b" "$script.setup-tmp/stray"
  ln -s "$outside/c" "$script.setup-tmp/resources"
  ln -s "$outside/d" "$script.setup-tmp/fonts/static"
  keep=()
}
check_staging_dir_with_dir_links() {
  if [ "$rc" -eq 0 ]; then
    echo "  outcome: installed (exit 0)"
    results+=("$row: installed")
    expect_manifest "$reference"
  elif [ "$rc" -eq 1 ] && grep -q 'MELDRA\.setup-tmp\\\(stray\|resources\|fonts\\static\)' "$work/err"; then
    echo "  SKIPPED: wine's RemoveDirectoryW cannot remove a link to a directory that holds" \
      "files as a name (Windows can), so the installation stopped and named it: $(cat "$work/err")"
    results+=("$row: SKIPPED under wine, refused naming the link")
  else
    fail "exit $rc without naming a planted link: $(cat "$work/err")"
  fi
}

plant_staging_dir_with_file_links() {
  mark_staging "$script.setup-tmp"
  ln -s "$outside/e.txt" "$script.setup-tmp/vesk.py"
  ln "$outside/f.txt" "$script.setup-tmp/dorl.py"
  keep=()
}

plant_temporary_links() {
  install
  expect_exit0 || return 0
  ln -s "$outside/g.txt" "$script/fimb.py.setup-tmp"
  ln "$outside/h.txt" "$script/vesk.py.setup-tmp"
  keep=()
}

plant_dangling_temporary() {
  install
  expect_exit0 || return 0
  ln -s "$outside/missing.txt" "$script/dorl.py.setup-tmp"
  keep=()
}

# Nobody holds it: a leftover, removed as a name.
plant_lock_link() {
  ln -s "$outside/i.txt" "$palette.setup-lock"
  keep=()
}

# A folder below an installed target replaced by a link to a folder elsewhere
# that holds the folder's own file and two files named as payload files:
# refused before anything changes, naming the link.
plant_dir_link_below_target() {
  install
  expect_exit0 || return 0
  cp "$script/fonts/static/"* "$outside/a/"
  cp "$script/vesk.py" "$outside/a/vesk.py"
  rm -rf "$script/fonts/static"
  ln -s "$outside/a" "$script/fonts/static"
  keep=()
}
check_dir_link_below_target() {
  if [ "$rc" -ne 1 ] || ! grep -q 'fonts\\static is a link to another folder' "$work/err"; then
    fail "exit $rc without naming the link: $(cat "$work/err")"
  fi
}

# What the user keeps at our names is not taken for a leftover: a folder of
# the user's at the staging name (an earlier target named so, say), a file
# with content at a lock's name. The run stops before any change, naming
# it, and it stays as it was.
users_file() { echo "the user's notes"; }
expect_users_kept() {
  if [ "$rc" -ne 1 ] || ! grep -q "$1" "$work/err"; then
    fail "exit $rc without naming it: $(cat "$work/err")"
  fi
  [ "$(cat "$2" 2>/dev/null)" = "$(users_file)" ] || fail "the user's $2 is gone or changed"
  [ ! -e "$palette" ] || fail "the target was made"
}
plant_users_staging_name() {
  mkdir -p "$palette.setup-tmp"
  users_file >"$palette.setup-tmp/notes.txt"
  keep=()
}
check_users_staging_name() {
  expect_users_kept 'MELDRA\.setup-tmp bears the name the installation gives' \
    "$palette.setup-tmp/notes.txt"
}
plant_users_file_at_lock() {
  users_file >"$palette.setup-lock"
  keep=()
}
check_users_file_at_lock() {
  expect_users_kept 'MELDRA\.setup-lock bears the name of a lock file' "$palette.setup-lock"
}

# Windows takes no directory longer than 247 characters from a program
# without long-path support, wine does: refused before anything is made,
# with the directory step's boxes (on standard error here).
long_name=$(printf 'a%.0s' $(seq 250))
plant_long_script_name() {
  keep=()
}
check_long_script_name() {
  if [ "$rc" -ne 1 ] || ! grep -q 'Erreur!' "$work/err"; then
    fail "exit $rc without the directory box: $(cat "$work/err")"
  fi
  local found
  found=$(manifest)
  [ "$found" = "$(printf 'd ./Std\nd ./Std/Lib\nd ./Std/PythonPartsScripts')" ] ||
    fail "something was made: $found"
}

rows=(
  staging_link
  staging_dir_with_dir_links
  staging_dir_with_file_links
  temporary_links
  dangling_temporary
  lock_link
  dir_link_below_target
  users_staging_name
  users_file_at_lock
  long_script_name
)

for row in "${rows[@]}"; do
  echo "== $row"
  row_failed=0
  reset
  "plant_$row"
  [ "$row_failed" -eq 0 ] || continue
  before=$(snapshot)
  if [ "$row" = long_script_name ]; then
    install "C:\\links-test\\lib\\Std\\PythonPartsScripts\\$long_name"
  else
    install
  fi
  if ! diff <(echo "$before") <(snapshot) >"$work/diff"; then
    fail "the tree outside the targets changed (< before, > after):"
    sed 's/^/    /' "$work/diff"
  fi
  if declare -F "check_$row" >/dev/null; then "check_$row"; else check_installed; fi
  [ "$row_failed" -ne 0 ] || echo "  ok"
done

# --- two installations started together --------------------------------------
row=concurrent
# The reference as the runs should leave it, back-ups left out.
backup_line='^f .*_[0-9][0-9]* [0-9a-f]\{64\}$'
without_backups() { grep -v "$backup_line" || true; }
refused_rounds=0

# A tree as an older version left it: every file of the reference, changed.
make_older() {
  install
  expect_exit0 || return 1
  find "$lib" -type f -exec sh -c 'for f; do echo "older" >>"$f"; done' sh {} +
  older=$(manifest)
}

# The palette directory through drive Z:, which is /, with separators and a
# trailing dot that Windows drops: one directory, one lock. (The script
# directory's text is written into the scripts, so it stays as typed.)
z_base="Z:$(tr / '\\\\' <<<"$base")"
spelled_palette="$z_base/lib/Std/Lib/MELDRA."

concurrent_round() {
  local kind=$1 round=$2 i
  reset
  older=
  if [ "$kind" = older ]; then make_older || return 0; fi
  local palette2=$win_palette
  [ "$kind" != spelled ] || palette2=$spelled_palette
  wine "$exe" "$win_palette" "$win_script" "$win_root" >"$work/out1" 2>"$work/err1" &
  local p1=$!
  wine "$exe" "$palette2" "$win_script" "$win_root" >"$work/out2" 2>"$work/err2" &
  local p2=$!
  local rc1=0 rc2=0
  wait "$p1" || rc1=$?
  wait "$p2" || rc2=$?
  local ok=0 refused=0
  for i in 1 2; do
    local r=$rc1
    [ "$i" -eq 1 ] || r=$rc2
    if [ "$r" -eq 0 ]; then
      ok=$((ok + 1))
    elif [ "$r" -eq 1 ] && grep -q 'another installation is running in' "$work/err$i"; then
      refused=$((refused + 1))
    else
      fail "$kind round $round, run $i: exit $r: $(cat "$work/err$i" "$work/out$i")"
    fi
  done
  [ "$ok" -ge 1 ] || fail "$kind round $round: neither run completed"
  [ "$refused" -eq 0 ] || refused_rounds=$((refused_rounds + 1))
  local found
  found=$(manifest)
  if ! diff <(echo "$reference") <(without_backups <<<"$found") >"$work/diff"; then
    fail "$kind round $round: installed tree differs from the reference (< expected, > found):"
    sed 's/^/    /' "$work/diff"
  fi
  # A back-up holds what stood at its name before: only the older tree had any.
  local line name sum
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    name=${line#f }
    sum=${name##* }
    name=${name% *}
    grep -qxF "f ${name%_*} $sum" <<<"$older" ||
      fail "$kind round $round: back-up $name does not hold the older ${name%_*}"
  done < <(grep "$backup_line" <<<"$found" || true)
  local leftovers
  leftovers=$(cd "$lib" && find . \( -name '*.setup-tmp' -o -name '*.setup-lock' \) -print)
  [ -z "$leftovers" ] || fail "$kind round $round: leftovers: $leftovers"
}

echo "== concurrent"
row_failed=0
for kind in fresh older spelled; do
  for round in 1 2 3 4 5 6 7 8; do concurrent_round "$kind" "$round"; done
done
echo "  rounds with one run refused: $refused_rounds of 24"
[ "$row_failed" -ne 0 ] || echo "  ok"
results+=("concurrent: $refused_rounds of 24 rounds had one run refused")

# --- summary -------------------------------------------------------------------
echo "== summary"
for r in "${results[@]}"; do echo "  $r"; done
if [ "${#failures[@]}" -ne 0 ]; then
  echo "${#failures[@]} failure(s):"
  for f in "${failures[@]}"; do echo "  $f"; done
  exit 1
fi
echo "all rows passed"
