#!/usr/bin/env bash
# Builds the Paradox reader's libFuzzer target with clang in build-fuzz and runs it for a
# bounded time on a seed corpus written by TableWriter.
# Usage: scripts/fuzz-paradox.sh [seconds]   (default 120)
set -euo pipefail
seconds="${1:-120}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address" \
  -DMOLVERA_FUZZ=ON >/dev/null
cmake --build "$build" --target paradox_fuzz paradox_fuzz_seeds -j2

corpus="$build/paradox-corpus"
seeds="$build/paradox-seeds"
rm -rf "$seeds"
"$build/tests/access/paradox/fuzz/paradox_fuzz_seeds" "$seeds"
mkdir -p "$corpus"

"$build/tests/access/paradox/fuzz/paradox_fuzz" "$corpus" "$seeds" \
  -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
