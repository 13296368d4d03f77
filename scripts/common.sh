# Shared by the project's scripts: package installation and the build.
# shellcheck shell=bash

ZELK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# ZELK_PRESET picks a configure preset of CMakePresets.json (default, ci, debug, asan);
# ZELK_BUILD is the build folder that preset names.
ZELK_PRESET="${ZELK_PRESET:-default}"
case "$ZELK_PRESET" in
  default|ci) ZELK_BUILD="$ZELK_ROOT/build" ;;
  *) ZELK_BUILD="$ZELK_ROOT/build-$ZELK_PRESET" ;;
esac

# Debian packages the build, the tests and the run command need.
ZELK_PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  libqt6sql6-sqlite libqt6sql6-psql libsqlite3-dev postgresql
  fonts-dejavu-core fonts-dejavu-extra qt6-translations-l10n
  xvfb xauth
  curl iproute2 util-linux
  dpkg-dev file
  poppler-utils
)

zelk_sudo() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs only what is missing, without questions.
zelk_install_packages() {
  local missing=() p
  for p in "${ZELK_PACKAGES[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installiere fehlende Pakete: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    zelk_sudo apt-get update -qq
    zelk_sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# The Windows presets cross-build with MinGW-w64 and the cached Qt for Windows; their programs run
# under Wine.
zelk_is_windows() {
  case "$ZELK_PRESET" in windows*) return 0 ;; *) return 1 ;; esac
}

# Packages and, for a Windows preset, the cross Qt (built once into the machine's cache) and the
# SQLite the Windows build shares with its SQLite driver.
zelk_prepare() {
  if zelk_is_windows; then
    source "$ZELK_ROOT/scripts/windows/qt.sh"
    source "$ZELK_ROOT/scripts/windows/sqlite.sh"
    zelk_install_packages "${ZELK_WIN_PACKAGES[@]}"
    zelk_win_ensure_qt
    zelk_win_ensure_sqlite
    export ZELK_WIN_QT ZELK_WIN_SQLITE
  else
    zelk_install_packages
  fi
}

zelk_build() {
  local extra=()
  # Rebuilds after a switch of branch or preset come from the cache where there is one.
  if command -v ccache >/dev/null; then extra+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  # ZELK_WERROR=ON makes warnings errors in any preset (CI's Windows build).
  if [ -n "${ZELK_WERROR:-}" ]; then extra+=(-DZELK_WERROR="$ZELK_WERROR"); fi
  (cd "$ZELK_ROOT" && cmake --preset "$ZELK_PRESET" "${extra[@]}" "$@")
  cmake --build "$ZELK_BUILD" --parallel "$(nproc)"
}
