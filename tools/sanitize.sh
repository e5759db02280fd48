#!/usr/bin/env bash
# Builds the suite with clang under AddressSanitizer and UndefinedBehaviorSanitizer, runs every
# test, then runs each libFuzzer target for a short time. Any sanitizer report stops the process
# that made it, so a report fails the run. Exit code 0: all clean.
#
#   tools/sanitize.sh                 build into build-sanitize/, fuzz each target 60 s
#   FUZZ_SECONDS=300 tools/sanitize.sh
#   SANITIZE_BUILD_DIR=/tmp/b tools/sanitize.sh -R platform   (extra arguments go to ctest)
set -euo pipefail
ZANDREL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=tools/setup.sh
source "$ZANDREL_ROOT/tools/setup.sh"

zandrel_install_packages
BUILD_DIR=${SANITIZE_BUILD_DIR:-$ZANDREL_ROOT/build-sanitize}
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
jobs=$(zandrel_jobs)

# Every file compiled on its own (no unity build), so that each still includes what it uses.
zandrel_build "$BUILD_DIR" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DZANDREL_SANITIZE=ON -DZANDREL_FUZZ=ON -DZANDREL_UNITY_BUILD=OFF

# Leak reports of the suite's own code fail the run; the suppressions name only leaks inside
# system libraries (fontconfig and the like) that a process cannot free.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$ZANDREL_ROOT/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen

(cd "$BUILD_DIR" && ctest --output-on-failure -j "$jobs" "$@")

# Every fuzz target the build knows, each on a fresh corpus folder of its own, seeded from the
# corpus/ folder beside its source (fuzz/corpus of the module) when there is one.
# (CMake's own helper targets, "cmake_object_order_depends_target_<name>" and the moc steps
# "<name>_autogen...", are no programs.)
mapfile -t targets < <(ninja -C "$BUILD_DIR" -t targets all | sed -n 's/^\([A-Za-z0-9_]*_fuzz[A-Za-z0-9_]*\): .*/\1/p' \
  | grep -v -e '^cmake_' -e '_autogen' | sort -u)
if [ ${#targets[@]} -eq 0 ]; then
  echo "No fuzz targets were configured." >&2
  exit 1
fi
corpus_root=$(mktemp -d)
trap 'rm -rf "$corpus_root"' EXIT
for target in "${targets[@]}"; do
  binary=$(find "$BUILD_DIR" -type f -perm -u+x -name "$target" | head -n 1)
  if [ -z "$binary" ]; then
    echo "Fuzz target $target was not built." >&2
    exit 1
  fi
  mkdir -p "$corpus_root/$target"
  seeds=()
  module=$(dirname "${binary#"$BUILD_DIR"/}")
  [ -d "$ZANDREL_ROOT/$module/fuzz/corpus" ] && seeds=("$ZANDREL_ROOT/$module/fuzz/corpus")
  echo "== $target for $FUZZ_SECONDS s${seeds:+ (seeds: ${seeds[0]#"$ZANDREL_ROOT"/})}"
  if ! "$binary" -max_total_time="$FUZZ_SECONDS" -max_len=65536 -print_final_stats=1 \
      -artifact_prefix="$BUILD_DIR/$target-" "$corpus_root/$target" "${seeds[@]}" >"$corpus_root/$target.log" 2>&1; then
    tail -n 60 "$corpus_root/$target.log"
    echo "Fuzz target $target failed; the input is in $BUILD_DIR/$target-*" >&2
    exit 1
  fi
  tail -n 8 "$corpus_root/$target.log"
done
echo "Sanitizer build, tests and fuzz targets clean."
