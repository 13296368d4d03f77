# The cross-built Qt for Windows: sources from Debian, built once into a machine-local cache.
# Sourced by scripts/build-windows after common.sh.
# shellcheck shell=bash

ZELK_WIN_DIR="$ZELK_ROOT/scripts/windows"
ZELK_QT_VERSION=6.4.2
ZELK_WIN_PACKAGES=(
  g++-mingw-w64-x86-64-posix wine wine64 nsis qt6-base-dev-tools tcl
  dpkg-dev xz-utils ca-certificates
)

# The cache lives outside every work tree, so worktrees and fresh clones share one Qt.
zelk_win_cache_root() {
  if [ -n "${ZELK_WIN_CACHE:-}" ]; then
    echo "$ZELK_WIN_CACHE"
  elif [ "$(id -u)" -eq 0 ]; then
    echo /var/cache/zelk-statistik
  else
    echo "${XDG_CACHE_HOME:-$HOME/.cache}/zelk-statistik"
  fi
}

# Everything that decides what the Qt build produces. A change in any of these files rebuilds Qt;
# the product's own files never do.
zelk_win_qt_recipe_files() {
  local f
  for f in "$ZELK_WIN_DIR/qt.sh" "$ZELK_WIN_DIR/qt-toolchain.cmake" "$ZELK_WIN_DIR/pktdef.h" \
    "$ZELK_WIN_DIR"/qtbase-*.patch; do
    [ -f "$f" ] && echo "$f"
  done
}

zelk_win_qt_hash() {
  local files=()
  mapfile -t files < <(zelk_win_qt_recipe_files)
  cat "${files[@]}" | sha256sum | cut -c1-12
}

zelk_win_qt_prefix() {
  echo "$(zelk_win_cache_root)/qt-win-$ZELK_QT_VERSION-$(zelk_win_qt_hash)"
}

# deb-src entries for the same mirrors as the deb entries, added once.
zelk_win_add_deb_src() {
  local list=/etc/apt/sources.list.d/zelk-deb-src.sources
  if apt-get source --print-uris qt6-base >/dev/null 2>&1; then return 0; fi
  echo "Füge deb-src-Quellen hinzu: $list"
  local tmp
  tmp="$(mktemp)"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    awk 'BEGIN{RS="";ORS="\n\n"} { n=split($0,l,"\n"); out=""; isdeb=0
      for(i=1;i<=n;i++){ if(l[i] ~ /^#/) continue
        if(l[i] ~ /^Types:/){ if(l[i] ~ /[ \t]deb([ \t]|$)/) isdeb=1; l[i]="Types: deb-src" }
        out=out l[i] "\n" }
      if(isdeb) printf "%s\n", out }' /etc/apt/sources.list.d/debian.sources >"$tmp"
  fi
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(\[[^]]*\] \)\{0,1\}\(http[^ ]*debian[^ ]*\) \(.*\)$/Types: deb-src\nURIs: \2\nSuites: \3\n/p' \
      /etc/apt/sources.list | sed 's/^Suites: \([^ ]*\) \(.*\)$/Suites: \1\nComponents: \2/' >>"$tmp"
  fi
  if [ ! -s "$tmp" ]; then
    rm -f "$tmp"
    echo "Keine Debian-Paketquelle gefunden, zu der eine deb-src-Quelle passt." >&2
    return 1
  fi
  zelk_sudo install -m 644 "$tmp" "$list"
  rm -f "$tmp"
  zelk_sudo apt-get update -qq
}

# apt-get source NAME into DIR (once); prints the unpacked source folder.
zelk_win_fetch_source() {
  local name="$1" dir="$2" pattern="$3" found
  mkdir -p "$dir"
  found="$(find "$dir" -maxdepth 1 -type d -name "$pattern" | head -n1)"
  if [ -z "$found" ]; then
    (cd "$dir" && apt-get source -qq "$name" >&2)
    found="$(find "$dir" -maxdepth 1 -type d -name "$pattern" | head -n1)"
  fi
  [ -n "$found" ] || { echo "Quellen von $name nicht gefunden." >&2; return 1; }
  echo "$found"
}

# Prepares a pristine copy of qtbase in $1 with the missing third-party parts and our patch.
zelk_win_prepare_qtbase() {
  local dest="$1" src qtsrc sqlsrc wine_deb
  src="$(zelk_win_cache_root)/sources"
  qtsrc="$(zelk_win_fetch_source qt6-base "$src" "qt6-base-$ZELK_QT_VERSION*")"
  sqlsrc="$(zelk_win_fetch_source sqlite3 "$src" 'sqlite3-3*')"

  # SQLite as Qt wants it bundled: the amalgamation (built by its Tcl script).
  if [ ! -f "$src/sqlite-amalgamation/sqlite3.c" ]; then
    rm -rf "$src/sqlite-build"
    mkdir -p "$src/sqlite-build"
    (cd "$src/sqlite-build" && "$sqlsrc/configure" --disable-tcl >/dev/null && make -s sqlite3.c >/dev/null)
    mkdir -p "$src/sqlite-amalgamation.tmp"
    cp "$src/sqlite-build/sqlite3.c" "$src/sqlite-build/sqlite3.h" "$src/sqlite-amalgamation.tmp/"
    mv "$src/sqlite-amalgamation.tmp" "$src/sqlite-amalgamation"
    rm -rf "$src/sqlite-build"
  fi

  # Wine's wintab.h (LGPL) from libwine-dev.
  if [ ! -f "$src/wine-dev/usr/include/wine/wine/windows/wintab.h" ]; then
    rm -rf "$src/wine-dev" "$src/wine-deb"
    mkdir -p "$src/wine-deb"
    (cd "$src/wine-deb" && apt-get download -qq libwine-dev >&2)
    wine_deb="$(find "$src/wine-deb" -name 'libwine-dev_*.deb' | head -n1)"
    dpkg-deb -x "$wine_deb" "$src/wine-dev"
    rm -rf "$src/wine-deb"
  fi

  rm -rf "$dest"
  cp -a "$qtsrc" "$dest"
  mkdir -p "$dest/src/3rdparty/sqlite" "$dest/src/3rdparty/wintab"
  cp "$src/sqlite-amalgamation/sqlite3.c" "$src/sqlite-amalgamation/sqlite3.h" "$dest/src/3rdparty/sqlite/"
  # Outside Wine its header misses Wine's A/W type macros and the Wintab calling convention.
  {
    printf '%s\n' '#include <windows.h>' \
      '#ifndef WINELIB_NAME_AW' '#ifdef UNICODE' '#define WINELIB_NAME_AW(x) x##W' '#else' \
      '#define WINELIB_NAME_AW(x) x##A' '#endif' '#endif' \
      '#ifndef DECL_WINELIB_TYPE_AW' '#define DECL_WINELIB_TYPE_AW(x) typedef WINELIB_NAME_AW(x) x;' '#endif' \
      '#ifndef API' '#define API WINAPI' '#endif'
    cat "$src/wine-dev/usr/include/wine/wine/windows/wintab.h"
  } >"$dest/src/3rdparty/wintab/wintab.h"
  cp "$ZELK_WIN_DIR/pktdef.h" "$dest/src/3rdparty/wintab/"
  local p
  for p in "$ZELK_WIN_DIR"/qtbase-*.patch; do
    [ -f "$p" ] || continue
    patch -d "$dest" -p1 --quiet <"$p"
  done
}

# Builds the cross Qt unless the cache already has it; prints nothing, sets ZELK_WIN_QT.
zelk_win_ensure_qt() {
  local prefix root hash work lock
  prefix="$(zelk_win_qt_prefix)"
  ZELK_WIN_QT="$prefix"
  if [ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
    echo "Qt $ZELK_QT_VERSION für Windows aus dem Cache: $prefix"
    return 0
  fi
  root="$(zelk_win_cache_root)"
  hash="$(zelk_win_qt_hash)"
  mkdir -p "$root"
  lock="$root/qt-win-$hash.lock"
  exec 9>"$lock"
  echo "Warte auf andere Qt-Builds (Sperre $lock) ..."
  flock 9
  if [ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
    exec 9>&-
    echo "Qt $ZELK_QT_VERSION für Windows aus dem Cache: $prefix"
    return 0
  fi
  zelk_win_add_deb_src
  # A fixed work folder per recipe: a killed build resumes there (and ccache has the same paths).
  work="$root/work-qt-win-$hash"
  mkdir -p "$work"
  local t0=$SECONDS
  echo "Baue Qt $ZELK_QT_VERSION für Windows (einmalig, 20-30 Minuten) in $work ..."
  if [ ! -f "$work/src.ready" ]; then
    zelk_win_prepare_qtbase "$work/qtbase"
    touch "$work/src.ready"
  fi
  local launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  # Qt remembers its toolchain file by path: it stays beside the cache entry.
  cp "$ZELK_WIN_DIR/qt-toolchain.cmake" "$root/qt-win-$hash-toolchain.cmake"
  # No DirectWrite: Qt 6.4.2 compiles its DirectWrite font engine only together with Direct2D but
  # calls it wherever DirectWrite alone is on, so one without the other does not link. GDI fonts
  # serve our window and PDFs, and Direct2D would add a platform plugin nobody uses.
  cmake -S "$work/qtbase" -B "$work/build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$root/qt-win-$hash-toolchain.cmake" "${launcher[@]}" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_vulkan=OFF -DFEATURE_dbus=OFF -DFEATURE_icu=OFF \
    -DFEATURE_ssl=OFF -DFEATURE_openssl=OFF -DFEATURE_schannel=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_direct2d=OFF -DFEATURE_directwrite=OFF -DFEATURE_directwrite3=OFF \
    -DFEATURE_sql=ON -DFEATURE_sql_sqlite=ON -DFEATURE_system_sqlite=OFF \
    -DFEATURE_sql_psql=OFF -DFEATURE_sql_odbc=OFF -DFEATURE_sql_mysql=OFF -DFEATURE_sql_ibase=OFF \
    -DFEATURE_sql_oci=OFF -DFEATURE_sql_db2=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_freetype=OFF \
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_md4c=OFF \
    -DFEATURE_printsupport=ON -DFEATURE_testlib=ON -DFEATURE_widgets=ON -DFEATURE_network=ON \
    >"$work/configure.log" 2>&1 || { tail -n 40 "$work/configure.log" >&2; return 1; }
  cmake --build "$work/build" --parallel "$(nproc)" >"$work/build.log" 2>&1 \
    || { grep -B2 -A20 -m3 'FAILED\|error:' "$work/build.log" | head -n 80 >&2; return 1; }
  # Installed into a staging copy first and moved into place in one step: a half-installed Qt is
  # never taken for a finished one.
  rm -rf "$work/stage"
  DESTDIR="$work/stage" cmake --install "$work/build" >"$work/install.log" 2>&1
  echo "$ZELK_QT_VERSION $hash $((SECONDS - t0))s" >"$work/stage$prefix/zelk-recipe.txt"
  mv "$work/stage$prefix" "$prefix"
  rm -rf "$work"
  exec 9>&-
  echo "Qt für Windows gebaut in $(( (SECONDS - t0) / 60 )) min: $prefix ($(du -sh "$prefix" | cut -f1))"
}
