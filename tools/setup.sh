# Shared set-up of test.sh and run.sh: installs the Debian packages the suite needs (when
# root), then configures and builds. Sourced, not run.

ZANDREL_PACKAGES=(
  g++ cmake ninja-build ccache pkg-config
  qt6-base-dev libgl-dev libfontconfig-dev
  libgtest-dev libgmock-dev
  libcurl4-openssl-dev libsodium-dev zlib1g-dev
  ghostscript xdg-utils python3-pyftpdlib
  poppler-utils
  openssl
  clang
  # Tolvery's document converter (office documents to PDF, no GUI) and its PDF view.
  libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui qt6-pdf-dev
  fonts-dejavu-core fonts-dejavu-extra
  # Tests of the bound PDF read its outline with qpdf --json.
  qpdf
)

# zandrel_missing_packages [package...]: those not installed (of the suite's list by default).
zandrel_missing_packages() {
  local missing=() p wanted=("$@")
  [ $# -eq 0 ] && wanted=("${ZANDREL_PACKAGES[@]}")
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  echo "${missing[@]}"
}

# zandrel_install_packages [package...]: installs those missing (of the suite's list by default).
zandrel_install_packages() {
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

# zandrel_jobs: the number of parallel jobs: JOBS when set (a whole number from 1), else one per
# core.
zandrel_jobs() {
  if [ -n "${JOBS:-}" ]; then
    case $JOBS in
      *[!0-9]* | 0*) echo "JOBS must be a whole number from 1, not \"$JOBS\"." >&2; return 1 ;;
    esac
    echo "$JOBS"
    return 0
  fi
  nproc 2>/dev/null || echo 2
}

# zandrel_build <build-dir> [extra cmake args...]: configures the folder when it has no build
# yet (the extra arguments count only then), then builds with JOBS parallel jobs (one per core
# by default).
zandrel_build() {
  local dir=$1; shift
  local jobs
  jobs=$(zandrel_jobs) || return 1
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$ZANDREL_ROOT" -B "$dir" -G Ninja "$@" || return 1
  fi
  cmake --build "$dir" -j "$jobs"
}

# Optional, for benchmarking and profiling only (never installed by test.sh or run.sh): the
# programs bench_text_compare and bench_folder_load measure against (diff and find come with
# every Debian system), a sampling profiler and an instruction-level one.
ZANDREL_BENCH_PACKAGES=(git rsync linux-perf valgrind)

zandrel_install_bench_packages() {
  zandrel_install_packages "${ZANDREL_BENCH_PACKAGES[@]}"
}

# Optional, for looking at the programs in a real window (never installed by test.sh or run.sh):
# a virtual X server and a screenshot tool, as in
#   Xvfb :99 -screen 0 1400x900x24 & DISPLAY=:99 ./run.sh & DISPLAY=:99 import -window root shot.png
ZANDREL_LOOK_PACKAGES=(xvfb imagemagick x11-utils xdotool openbox)

zandrel_install_look_packages() {
  zandrel_install_packages "${ZANDREL_LOOK_PACKAGES[@]}"
}
