#!/usr/bin/env bash
# Compiler and linker launcher of a measured build (cmake -DKV_TIME_STEPS=ON):
# runs one build step and appends "user-seconds system-seconds wall-seconds
# output" to the log named first. scripts/build-times.py reads the log.
set -euo pipefail
log=$1
shift
output=""
previous=""
for argument in "$@"; do
  [ "$previous" = "-o" ] && output=$argument
  previous=$argument
done
exec /usr/bin/time -a -o "$log" -f "%U %S %e $output" "$@"
