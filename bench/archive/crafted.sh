#!/usr/bin/env bash
# Time and peak memory of the text mode on crafted archives: a trigger that rewrites what is
# merged, a trigger that never ends, and a view of 2 million rows in place of the event table.
# Each archive is a real one of the program (made by a merge from zelk-sim), then changed with
# the sqlite3 shell. Runs in a network namespace with only loopback.
# Usage: bench/archive/crafted.sh <zelk-statistik> <zelk-sim> [limit in s, default 60]
set -euo pipefail
if [ -z "${ZELK_BENCH_NETNS:-}" ]; then
  export ZELK_BENCH_NETNS=1
  if [ "$(id -u)" -eq 0 ]; then ns=(unshare -n); else ns=(unshare -rn); fi
  exec "${ns[@]}" bash -c 'ip link set lo up && exec "$@"' bash "$0" "$@"
fi
app="$(realpath "$1")"
sim="$(realpath "$2")"
limit="${3:-60}"
command -v sqlite3 >/dev/null || { echo "sqlite3 (Debian-Paket sqlite3) fehlt"; exit 1; }
work="$(mktemp -d)"
simpid=
cleanup() { [ -n "$simpid" ] && kill "$simpid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
"$sim" --listen 127.0.0.1:18089 --log-size 2000 >"$work/sim.log" 2>&1 &
simpid=$!
sleep 1
export XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"

base="$work/base.sqlite"
# Half the log first, so the runs below bring new events and fire an insert trigger.
"$app" -Konsole -Adresse 127.0.0.1:18089 -MaxLog 1000 -Archiv "$base" -Ausgabe "$work/out0" >/dev/null
name="$(sqlite3 "$base" 'SELECT name FROM zelk_controller LIMIT 1')"

measure() { # label, archive, arguments...
  local label="$1" file="$2"
  shift 2
  local before after
  local probe="SELECT COUNT(*) FROM zelk_event WHERE message = 'Spülung'"
  before="$(sqlite3 "$file" "$probe" 2>/dev/null || echo -)"
  /usr/bin/time -f "%e %M" -o "$work/time" timeout "$limit" "$app" -Konsole "$@" >"$work/out" 2>"$work/err" && rc=0 || rc=$?
  read -r secs kb < <(tail -n 1 "$work/time") || { secs="$limit"; kb="?"; }
  after="$(sqlite3 "$file" "$probe" 2>/dev/null || echo -)"
  [ "$rc" -eq 124 ] && secs=">$limit (abgebrochen)"
  printf '%-28s exit %-3s %10s s %10s KB  Ereignisse „Spülung“ vorher/nachher %s / %s\n' "$label" "$rc" "$secs" "$kb" "$before" "$after"
  grep -m1 -o 'Archiv „[^“]*“: .*' "$work/err" | cut -c1-150 | sed 's/^/    /' || true
}

cp "$base" "$work/rewrite.sqlite"
sqlite3 "$work/rewrite.sqlite" "CREATE TRIGGER zelk_fix AFTER INSERT ON zelk_event BEGIN UPDATE zelk_temperature SET value = 20; UPDATE zelk_event SET message = 'Spülung'; END"
measure "Trigger schreibt um" "$work/rewrite.sqlite" -Adresse 127.0.0.1:18089 -MaxLog 2000 -Archiv "$work/rewrite.sqlite" -Ausgabe "$work/o1"

cp "$base" "$work/endless.sqlite"
sqlite3 "$work/endless.sqlite" "CREATE VIEW zelk_endless AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c; CREATE TRIGGER zelk_hang AFTER INSERT ON zelk_event BEGIN SELECT COUNT(*) FROM zelk_endless; END"
measure "Trigger ohne Ende" "$work/endless.sqlite" -Adresse 127.0.0.1:18089 -MaxLog 2000 -Archiv "$work/endless.sqlite" -Ausgabe "$work/o2"

cp "$base" "$work/view.sqlite"
sqlite3 "$work/view.sqlite" "DROP TABLE zelk_event; CREATE VIEW zelk_event AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000000) SELECT 1 AS controller_id, '2024-04-01 10:00:00' AS stamp, '01.04.2024 10:00:00' AS time_text, printf('Ereignis %d', x) AS message, 'Info' AS category FROM c; VACUUM"
echo "    (Datei $(stat -c %s "$work/view.sqlite") Bytes)"
measure "Sicht mit 2 Mio. Zeilen" "$work/view.sqlite" -ArchivLaden "$name" -Von 01.01.2024 -Bis 31.12.2024 -Archiv "$work/view.sqlite" -Ausgabe "$work/o3"
