#!/bin/sh
# Runs every case of cases.txt through both programs and prints one line per
# run: program, case, SHA-256 of OUT.DAT, SHA-256 of the console output
# without its "Time = " line.  Used to record tables.sha256 and to check
# that a change to the code left every bit of output as it was:
#   tests/regression/record_tables.sh build/apps > tests/regression/tables.sha256
set -eu
apps=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
grep -v '^#' "$here/cases.txt" | while IFS='|' read -r name values; do
  name=$(echo "$name" | tr -d ' ')
  printf '%s\n' $values > "$work/input"
  printf '\n\n\n' >> "$work/input"
  for program in orbisca orbisca-ext; do
    (cd "$work" && rm -f OUT.DAT && "$apps/$program" < input > console 2>&1) || true
    table=$(sha256sum "$work/OUT.DAT" | cut -d' ' -f1)
    console=$(grep -v '^Time = ' "$work/console" | sha256sum | cut -d' ' -f1)
    echo "$program $name $table $console"
  done
done
