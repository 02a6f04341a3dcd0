#!/usr/bin/env bash
# Runs every benchmark program in the given folder, ten repetitions each, and prints the medians.
set -euo pipefail
folder="${1:?usage: run-benchmarks.sh <folder with the benchmark programs>}"
found=0
for program in "$folder"/*_bench; do
  [ -x "$program" ] || continue
  found=1
  echo "== $(basename "$program")"
  "$program" --benchmark_repetitions=10 --benchmark_report_aggregates_only=true \
    --benchmark_format=console | grep -E '^(Benchmark|-+$|.*_median)'
done
if [ "$found" -eq 0 ]; then
  echo "no benchmark programs in $folder" >&2
  exit 1
fi
