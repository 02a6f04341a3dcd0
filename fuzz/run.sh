#!/usr/bin/env bash
# Builds the fuzz targets with clang-14's libFuzzer (AddressSanitizer and UBSan on) and runs each
# for a while: fuzz/run.sh [seconds per target, default 60] [target ...]. Needs clang-14
# (apt-get install clang-14); a fault found leaves its input in build-fuzz/<target>-crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(numeric_value line_input codec decode_code_file name_to_path
  record_reader intent_record bank_check bank_scan gift_import)
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DLABDESK_FUZZ=ON -DLABDESK_TESTS=OFF >/dev/null
cmake --build build-fuzz -j2 --target $(printf '%s_fuzz ' "${targets[@]}")
status=0
for target in "${targets[@]}"; do
  corpus="build-fuzz/corpus/$target"
  log="build-fuzz/$target.log"
  mkdir -p "$corpus"
  dictionary=()
  [ -f "fuzz/$target.dict" ] && dictionary=(-dict="fuzz/$target.dict")
  echo "== $target ($seconds s)"
  if ! "build-fuzz/fuzz/${target}_fuzz" -max_total_time="$seconds" -max_len=4096 \
    -artifact_prefix="build-fuzz/$target-" "${dictionary[@]}" \
    -print_final_stats=1 "$corpus" >"$log" 2>&1; then
    echo "$target found a fault: see $log"
    status=1
  fi
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$log" || true
done
exit $status
