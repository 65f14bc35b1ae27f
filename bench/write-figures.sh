#!/usr/bin/env bash
# Writes the figures of one benchmark run into the table of bench/README.md.
#   write-figures.sh OUTPUT README
# OUTPUT holds what the bench_* programs printed, each program's part headed "== bench_name";
# every "figure | what | value | <= or >= | goal | met" line becomes one row of the table between
# the README's "<!-- figures -->" and "<!-- /figures -->" lines.
set -euo pipefail
output=$1 readme=$2
table=$(mktemp)
trap 'rm -f "$table"' EXIT
{
  echo "Measured by \`./x bench\` on $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load average" \
       "$(cut -d' ' -f1-3 /proc/loadavg) at the end."
  echo
  echo "| program | figure | measured | goal | |"
  echo "|---|---|---|---|---|"
  awk -F' [|] ' '
    /^== / { program = $0; sub(/^== /, "", program) }
    # A console reporter may leave its colour codes at the start of the line.
    /figure [|] / { sub(/^.*figure [|] /, "figure | "); printf "| %s | %s | %s | %s %s | %s |\n", program, $2, $3, $4, $5, $6 }
  ' "$output"
} > "$table"
awk -v table="$table" '
  /^<!-- figures -->$/ { print; while ((getline line < table) > 0) print line; skipping = 1; next }
  /^<!-- \/figures -->$/ { skipping = 0 }
  !skipping { print }
' "$readme" > "$readme.new"
mv "$readme.new" "$readme"
