#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test headless.
# Exit code: 0 when all tests pass.
set -euo pipefail
ZANDREL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tools/setup.sh
source "$ZANDREL_ROOT/tools/setup.sh"

zandrel_install_packages
BUILD_DIR=${BUILD_DIR:-$ZANDREL_ROOT/build}
zandrel_build "$BUILD_DIR"

export QT_QPA_PLATFORM=offscreen
cd "$BUILD_DIR"
ctest --output-on-failure -j "$(zandrel_jobs)" "$@"
