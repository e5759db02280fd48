# Shared set-up of test.sh and run.sh: installs the Debian packages the suite needs (when
# root), then configures and builds. Sourced, not run.

ZANDREL_PACKAGES=(
  g++ cmake ninja-build ccache pkg-config
  qt6-base-dev libgl-dev
  libgtest-dev libgmock-dev
  libcurl4-openssl-dev libsodium-dev zlib1g-dev
  ghostscript xdg-utils python3-pyftpdlib
  clang
  fonts-dejavu-core fonts-dejavu-extra
)

# What the benchmarks in bench/ run beside the programs to compare their speed with. The build
# and the tests do not need them, so test.sh does not install them.
ZANDREL_BENCH_PACKAGES=(
  rsync
)

# The packages named as arguments that are not installed (all of ZANDREL_PACKAGES without any).
zandrel_missing_packages() {
  local missing=() p
  [ $# -eq 0 ] && set -- "${ZANDREL_PACKAGES[@]}"
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  echo "${missing[@]}"
}

# zandrel_install_missing <package...>: installs those that are missing (as root).
zandrel_install_missing() {
  local missing
  missing=$(zandrel_missing_packages "$@")
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "These Debian packages are missing: $missing" >&2
    echo "Install them (as root: apt-get install $missing) and run this again." >&2
    return 1
  fi
  echo "Installing: $missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq || return 1
  # shellcheck disable=SC2086
  apt-get install -y -qq $missing >/dev/null || return 1
}

zandrel_install_packages() {
  zandrel_install_missing "${ZANDREL_PACKAGES[@]}"
}

zandrel_install_bench_packages() {
  zandrel_install_missing "${ZANDREL_BENCH_PACKAGES[@]}"
}

# zandrel_build <build-dir> [extra cmake args...]
zandrel_build() {
  local dir=$1; shift
  local jobs
  jobs=$(nproc 2>/dev/null || echo 2)
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$ZANDREL_ROOT" -B "$dir" -G Ninja "$@" || return 1
  fi
  cmake --build "$dir" -j "$jobs"
}
