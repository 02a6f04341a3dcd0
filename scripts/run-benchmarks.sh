#!/usr/bin/env bash
# Runs every benchmark program in the given folder, ten repetitions each unless a benchmark sets
# its own, and prints the medians (a benchmark run once prints its one result). Where a benchmark
# measures beside a floor, floor_ms is the floor's time and ratio the benchmark's time over it.
set -euo pipefail
folder="${1:?usage: run-benchmarks.sh <folder with the benchmark programs>}"
found=0
for program in "$folder"/*_bench; do
  [ -x "$program" ] || continue
  found=1
  echo "== $(basename "$program")"
  "$program" --benchmark_repetitions=10 --benchmark_report_aggregates_only=true \
    --benchmark_format=console | grep -E '^(Benchmark|-+$|BM_)' | grep -vE '_(mean|stddev|cv) '
done
if [ "$found" -eq 0 ]; then
  echo "no benchmark programs in $folder" >&2
  exit 1
fi
