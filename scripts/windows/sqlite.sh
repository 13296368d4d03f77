# SQLite for the Windows build as a DLL of its own, with Qt's SQLite driver built against it: the
# archive and the driver then share one SQLite, so the archive can install its busy and progress
# handlers on the driver's connection (Qt's own driver carries a private copy of SQLite).
# Sourced after common.sh and qt.sh; sets ZELK_WIN_SQLITE to a folder with sqlite3.c, sqlite3.h
# and qsqlite/ (the driver's sources from Debian's qt6-base).
# Kept apart from qt.sh on purpose: qt.sh is part of the cross Qt's cache key.
# shellcheck shell=bash

zelk_win_sqlite_dir() {
  echo "$(zelk_win_cache_root)/sqlite-win-qt$ZELK_QT_VERSION"
}

zelk_win_ensure_sqlite() {
  local dir src qtsrc sqlsrc driver tmp
  dir="$(zelk_win_sqlite_dir)"
  ZELK_WIN_SQLITE="$dir"
  if [ -f "$dir/ready" ]; then return 0; fi
  exec 8>"$dir.lock"
  flock 8
  if [ -f "$dir/ready" ]; then
    exec 8>&-
    return 0
  fi
  src="$(zelk_win_cache_root)/sources"
  mkdir -p "$src"
  # The same Debian sources and the same amalgamation the cross Qt was built from (qt.sh keeps
  # them in the cache); fetched only where they are missing.
  zelk_win_add_deb_src
  if [ ! -f "$src/sqlite-amalgamation/sqlite3.c" ]; then
    sqlsrc="$(zelk_win_fetch_source sqlite3 "$src" 'sqlite3-3*')"
    rm -rf "$src/sqlite-build"
    mkdir -p "$src/sqlite-build"
    (cd "$src/sqlite-build" && "$sqlsrc/configure" --disable-tcl >/dev/null && make -s sqlite3.c >/dev/null)
    mkdir -p "$src/sqlite-amalgamation.tmp"
    cp "$src/sqlite-build/sqlite3.c" "$src/sqlite-build/sqlite3.h" "$src/sqlite-amalgamation.tmp/"
    mv "$src/sqlite-amalgamation.tmp" "$src/sqlite-amalgamation"
    rm -rf "$src/sqlite-build"
  fi
  qtsrc="$(zelk_win_fetch_source qt6-base "$src" "qt6-base-$ZELK_QT_VERSION*")"
  driver="$qtsrc/src/plugins/sqldrivers/sqlite"
  [ -f "$driver/qsql_sqlite.cpp" ] || { echo "Qts SQLite-Treiber fehlt in $qtsrc." >&2; return 1; }
  tmp="$dir.tmp"
  rm -rf "$tmp"
  mkdir -p "$tmp/qsqlite"
  cp "$src/sqlite-amalgamation/sqlite3.c" "$src/sqlite-amalgamation/sqlite3.h" "$tmp/"
  cp "$driver/qsql_sqlite.cpp" "$driver/qsql_sqlite_p.h" "$driver/smain.cpp" "$driver/sqlite.json" "$tmp/qsqlite/"
  touch "$tmp/ready"
  rm -rf "$dir"
  mv "$tmp" "$dir"
  exec 8>&-
  echo "SQLite und Qts SQLite-Treiber für Windows: $dir"
}
