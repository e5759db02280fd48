#!/usr/bin/env bash
# The long run of the undo engine's random sequences (zandrel/undo/tests/UndoSequence.h):
# thousands of seeds of each of the two sequence tests (the undo engine's operations alone, and
# with multiple renames), in a few processes side by side. Too long for the suite; run it before
# closing work on the undo engine or the multiple rename.
#
#   tools/undo-sequences.sh [SEQUENCES]      SEQUENCES per test, 3000 by default
#
# JOBS (default 4) processes per test at a time; BUILD_DIR (default build/) is configured when
# needed and the two test programs are built there first. Exit code 0 when every sequence passed.
# A failure names its seed, which reruns alone, for example:
#   ZANDREL_UNDO_SEED=<n> build/zandrel/undo/zandrel_undo_tests --gtest_filter='UndoProperty.*'
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
SEQUENCES=${1:-3000}
JOBS=${JOBS:-4}

if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja
fi
cmake --build "$BUILD_DIR" --target zandrel_undo_tests zandrel_rename_tests -j "$JOBS"

export QT_QPA_PLATFORM=offscreen
LOGS=$(mktemp -d)
trap 'rm -rf "$LOGS"' EXIT

tests=(
  "$BUILD_DIR/zandrel/undo/zandrel_undo_tests UndoProperty.RandomSequences*"
  "$BUILD_DIR/zandrel/rename/zandrel_rename_tests MultiRenameUndoProperty.RandomSequences*"
)
chunk=$(( (SEQUENCES + JOBS - 1) / JOBS ))
failed=0
start=$SECONDS
for entry in "${tests[@]}"; do
  read -r program filter <<<"$entry"
  name=$(basename "$program")
  pids=()
  for ((job = 0; job < JOBS; ++job)); do
    first=$((1 + job * chunk))
    count=$(( SEQUENCES - job * chunk < chunk ? SEQUENCES - job * chunk : chunk ))
    [ "$count" -gt 0 ] || continue
    ZANDREL_UNDO_FIRST_SEED=$first ZANDREL_UNDO_SEQUENCES=$count \
      "$program" --gtest_filter="$filter" >"$LOGS/$name.$job.log" 2>&1 &
    pids+=($!)
  done
  for ((i = 0; i < ${#pids[@]}; ++i)); do
    if ! wait "${pids[$i]}"; then
      failed=1
      echo "== $name, seeds from $((1 + i * chunk)): failed"
      grep -m 1 'ZANDREL_UNDO_SEED=' "$LOGS/$name.$i.log" || true
      sed -n '/Failure/,/Google Test trace/p' "$LOGS/$name.$i.log" | head -60
    fi
  done
  echo "$name: $SEQUENCES sequences, $(( SECONDS - start )) s so far"
done
if [ "$failed" -ne 0 ]; then
  echo "undo sequences: some failed"
  exit 1
fi
echo "undo sequences: all $(( SEQUENCES * ${#tests[@]} )) passed"
