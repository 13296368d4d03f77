#!/usr/bin/env bash
# Runs an archive test against a private PostgreSQL server: initdb and pg_ctl in a temporary folder,
# its socket in that folder and a port on loopback, stopped and removed afterwards.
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
# Also on loopback TCP, without TLS, so a connection that requires TLS can be refused by a real
# server. A port taken by another run: the next one.
started=
for _ in 1 2 3 4 5; do
  port=$(( 20000 + RANDOM % 20000 ))
  if "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
    -o "-k $dir -c listen_addresses=127.0.0.1 -c ssl=off -p $port -F" start >/dev/null; then
    started=1
    break
  fi
done
[ -n "$started" ] || { cat "$dir/server.log"; exit 1; }
"${as[@]}" "$bin/createdb" -h "$dir" -p "$port" -U zelk zelk
export ZELK_TEST_POSTGRES="postgresql://zelk@localhost:$port/zelk?host=$dir"
export ZELK_TEST_POSTGRES_TCP="postgresql://zelk@127.0.0.1:$port/zelk"
# Its data folder: postmaster.pid names the server process, so a test can stop and continue it.
export ZELK_TEST_POSTGRES_DATA="$dir/data"
"$@"
