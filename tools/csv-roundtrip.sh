#!/usr/bin/env bash
# Sends the tool's own CSV files through LibreOffice Calc (headless, German settings, "Semikolon"
# only, no special-number detection, no formula evaluation) and loads them back: the summaries of
# the text mode must be the same before and after. Not part of CI: LibreOffice is large.
#   tools/csv-roundtrip.sh [BUILD-ORDNER]      (Vorgabe: build)
# Needs soffice (Debian: apt-get install --no-install-recommends libreoffice-calc-nogui).
# Everything stays on loopback: the simulated controller listens on 127.0.0.1 only.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
app="$build/src/zelk-statistik"
sim="$build/tools/zelk-sim/zelk-sim"
# Reading: field separator ";" only, text delimiter '"', UTF-8, from line 1, German, quoted fields
# not as text, no special-number detection, spaces kept, no formula evaluation.
options='59,34,76,1,,1031,false,false,false,false,false,false,false'
# Writing: the same, except that token 12 is the sheet to write (LibreOffice 7.4 refuses "false").
export_options='59,34,76,1,,1031,false,false,false,false,false,0,false'
filter="Text - txt - csv (StarCalc)"

for f in "$app" "$sim"; do
  [ -x "$f" ] || { echo "Fehlt: $f (erst bauen: cmake --build $build)" >&2; exit 2; }
done
command -v soffice >/dev/null || { echo "soffice fehlt (libreoffice-calc-nogui)." >&2; exit 2; }

work="$(mktemp -d)"
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# A simulated controller on a free loopback port; its data give the files to send through Calc.
"$sim" --listen 127.0.0.1:0=Rundreise >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
  grep -q 'lauscht auf' "$work/sim.out" && break
  sleep 0.1
done
port="$(sed -n 's/^zelk-sim: lauscht auf 127\.0\.0\.1:\([0-9]*\) .*/\1/p' "$work/sim.out" | head -n1)"
[ -n "$port" ] || { cat "$work/sim.out" >&2; echo "zelk-sim startet nicht." >&2; exit 1; }

mkdir -p "$work/vorher" "$work/nachher"
"$app" -Konsole -Adresse "127.0.0.1:$port" -Ausgabe "$work/vorher" >/dev/null
# Texts that a spreadsheet would take for formulas, as this tool writes them.
cp "$root/tests/fixtures/files/tabellenkalkulation/log_formeln.csv" "$work/vorher/formeln.csv"
files=(spuelstatistik_d.csv temperaturstatistik_d.csv logfile.csv formeln.csv)

# Own profile folder: no user settings, no clash with a running LibreOffice.
profile="file://$work/profil"
for f in "${files[@]}"; do
  soffice -env:UserInstallation="$profile" --headless --infilter="$filter:$options" \
    --convert-to "csv:$filter:$export_options" --outdir "$work/nachher" "$work/vorher/$f" >"$work/soffice.out" 2>&1 ||
    { cat "$work/soffice.out" >&2; exit 1; }
  [ -f "$work/nachher/$f" ] || { cat "$work/soffice.out" >&2; echo "LibreOffice schrieb $f nicht." >&2; exit 1; }
done

list="$(IFS=,; echo "${files[*]}")"
(cd "$work/vorher" && "$app" -Konsole -Datei "$list") >"$work/vorher.txt"
(cd "$work/nachher" && "$app" -Konsole -Datei "$list") >"$work/nachher.txt"
echo "== vor LibreOffice"
cat "$work/vorher.txt"
echo "== nach LibreOffice"
cat "$work/nachher.txt"
if ! diff -u "$work/vorher.txt" "$work/nachher.txt"; then
  echo "FEHLER: die Dateien lesen sich nach LibreOffice anders." >&2
  exit 1
fi
# Texts too, not only the summaries: the files may differ in quotes, line ends and the byte-order mark.
for f in "${files[@]}"; do
  norm() { sed -e '1s/^\xEF\xBB\xBF//' -e 's/"//g' -e 's/\r$//' "$1"; }
  if ! diff -u <(norm "$work/vorher/$f") <(norm "$work/nachher/$f") >"$work/diff.txt"; then
    echo "Hinweis: $f unterscheidet sich im Text (ohne Anführungszeichen, Zeilenenden und Byte-Reihenfolge-Marke):"
    head -n 20 "$work/diff.txt"
  fi
done
echo "OK: gleiche Zusammenfassung vor und nach LibreOffice."
