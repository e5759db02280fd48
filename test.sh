#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test headless.
# Exit code: 0 when all tests pass.
set -euo pipefail
ZANDREL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tools/setup.sh
source "$ZANDREL_ROOT/tools/setup.sh"

zandrel_install_packages
BUILD_DIR=${BUILD_DIR:-$ZANDREL_ROOT/build}
# CI (CI=true) configures its new build folder for CI's build (ZANDREL_CI_BUILD in CMakeLists.txt).
build_args=()
if [ "${CI:-}" = true ]; then
  build_args+=(-DZANDREL_CI_BUILD=ON)
fi
build_start=$SECONDS
zandrel_build "$BUILD_DIR" "${build_args[@]}"
echo "Build took $((SECONDS - build_start)) s"

export QT_QPA_PLATFORM=offscreen
cd "$BUILD_DIR"
ctest --output-on-failure -j "$(zandrel_jobs)" "$@"
