#!/usr/bin/env bash
# Builds the suite, installs it into a local prefix, registers the programs and starts
# Zandrel on two folders (the sample folders when none are given).
set -euo pipefail
ZANDREL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tools/setup.sh
source "$ZANDREL_ROOT/tools/setup.sh"

zandrel_install_packages
BUILD_DIR=${BUILD_DIR:-$ZANDREL_ROOT/build}
PREFIX=${PREFIX:-$ZANDREL_ROOT/.prefix}
zandrel_build "$BUILD_DIR"
cmake --install "$BUILD_DIR" --prefix "$PREFIX" >/dev/null

# The machine-wide hive of a local install lives in the prefix; programs started from here see
# it first (XDG_CONFIG_DIRS), the user's own settings stay where they are.
export XDG_CONFIG_DIRS="$PREFIX/etc/xdg:${XDG_CONFIG_DIRS:-/etc/xdg}"
mkdir -p "$PREFIX/etc/xdg"
for program in Zandrel Tabrith Mosquel Brisnal Rondavy Tolvery Pellusk ZandrelUpdate; do
  if [ -x "$PREFIX/bin/$program" ]; then
    "$PREFIX/bin/varrick-reg" app-path "$program" "$PREFIX/bin/$program"
  fi
done

if [ ! -x "$PREFIX/bin/Zandrel" ]; then
  echo "Built and installed into $PREFIX; the Zandrel program itself is not built yet."
  exit 0
fi
if [ $# -ge 2 ]; then
  exec "$PREFIX/bin/Zandrel" -- "$1" "$2"
fi
exec "$PREFIX/bin/Zandrel" -- "$ZANDREL_ROOT/samples/left" "$ZANDREL_ROOT/samples/right"
