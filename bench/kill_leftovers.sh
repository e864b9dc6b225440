#!/usr/bin/env bash
# What killed runs leave beside the output: runs tunelist on a list of about 32 MB, kills each
# with SIGKILL after a random time (as CI time-outs and cancelled builds do), and counts the
# files and bytes left beside the inputs and the output.
#
#   bench/kill_leftovers.sh <tunelist> [kills, default 200]
set -euo pipefail
tunelist=$(realpath "$1")
kills=${2:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 -c "
open('a.txt', 'w', newline='').write('s000=a song of the list,1\r\n' * 3000)
open('list.def', 'w', newline='').write('#include a.txt\r\n' * 400)"
killed=0
for ((i = 0; i < kills; i++)); do
  "$tunelist" list.def out.ini r > /dev/null &
  pid=$!
  sleep "0.0$((RANDOM % 60))"
  kill -KILL "$pid" 2>/dev/null && killed=$((killed + 1)) || true
  wait "$pid" 2>/dev/null || true
done
left=$(find . -maxdepth 1 -type f ! -name a.txt ! -name list.def ! -name out.ini | wc -l)
bytes=$(find . -maxdepth 1 -type f ! -name a.txt ! -name list.def ! -name out.ini -printf '%s\n' |
  awk '{s += $1} END {print s + 0}')
echo "kills: $killed of $kills runs; files left beside the output: $left; bytes left: $bytes"
