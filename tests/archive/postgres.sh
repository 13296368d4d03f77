#!/usr/bin/env bash
# Runs an archive test against a private PostgreSQL server: initdb and pg_ctl in a temporary folder,
# its socket in that folder and no TCP port, stopped and removed afterwards.
# Usage: postgres.sh <test program> [arguments]. Exit 77 (skipped) without the server programs.
set -euo pipefail
bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)"
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
  echo "PostgreSQL-Server nicht installiert (Debian-Paket postgresql): übersprungen."
  exit 77
fi
dir="$(mktemp -d /tmp/zelk-pg.XXXXXX)"
as=()
# The server refuses to run as root; it runs as the postgres user then.
if [ "$(id -u)" -eq 0 ] && id postgres >/dev/null 2>&1 && runuser -u postgres -- true 2>/dev/null; then
  chown postgres "$dir"
  as=(runuser -u postgres --)
elif [ "$(id -u)" -eq 0 ]; then
  echo "Als root ohne nutzbaren Benutzer postgres startet kein PostgreSQL-Server: übersprungen."
  rm -rf "$dir"
  exit 77
fi
stop() {
  "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap stop EXIT
"${as[@]}" "$bin/initdb" -D "$dir/data" -A trust -U zelk -E UTF8 --locale=C --no-sync >"$dir/initdb.log" 2>&1 ||
  { cat "$dir/initdb.log"; exit 1; }
"${as[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
  -o "-k $dir -c listen_addresses= -F" start >/dev/null || { cat "$dir/server.log"; exit 1; }
"${as[@]}" "$bin/createdb" -h "$dir" -U zelk zelk
export ZELK_TEST_POSTGRES="postgresql://zelk@localhost/zelk?host=$dir"
"$@"
