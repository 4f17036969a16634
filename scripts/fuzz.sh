#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and UndefinedBehaviorSanitizer in
# build-fuzz, writes their seed corpora from the tests' fixtures, and runs TARGET (or all of them,
# two at a time) for SECONDS each under nice. Each target keeps its corpus in build-fuzz/corpus/NAME
# across runs; the findings of the latest run (crash-, leak-, timeout-, oom-, slow-unit- files) are
# in build-fuzz/findings/NAME. Ends with executions, coverage and findings per target; exits 1 when
# anything was found.
# Usage: scripts/fuzz.sh TARGET|all SECONDS
# Targets: paradox bitmap picture jfif ini registry sql filter
set -euo pipefail
all_targets=(paradox bitmap picture jfif ini registry sql filter)
what="${1:-}"
seconds="${2:-}"
if [ -z "$what" ] || [ -z "$seconds" ]; then
  sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
if [ "$what" = all ]; then
  targets=("${all_targets[@]}")
else
  [[ " ${all_targets[*]} " == *" $what "* ]] || { echo "unknown target: $what (${all_targets[*]})" >&2; exit 2; }
  targets=("$what")
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DMOLVERA_FUZZ=ON >/dev/null
nice -n 19 cmake --build "$build" -j2 --target fuzz_seeds "${targets[@]/%/_fuzz}"

seeds="$build/seeds"
rm -rf "$seeds"
"$build/tests/fuzz/fuzz_seeds" "$seeds"

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
max_len() {
  case "$1" in
    paradox|picture|jfif) echo 262144 ;;
    bitmap) echo 65536 ;;
    *) echo 16384 ;;
  esac
}

scratch_base=/dev/shm
[ -d "$scratch_base" ] || scratch_base="${TMPDIR:-/tmp}"

run_one() {
  local name="$1" corpus="$build/corpus/$1" findings="$build/findings/$1" log="$build/logs/$1.log"
  local scratch="$scratch_base/molvera-fuzz-$name-$$"
  rm -rf "$findings"
  mkdir -p "$corpus" "$findings" "$build/logs"
  (cd "$findings" && MOLVERA_FUZZ_SCRATCH="$scratch" nice -n 19 "$build/tests/fuzz/${name}_fuzz" "$corpus" \
    "$seeds/$name" -max_total_time="$seconds" -max_len="$(max_len "$name")" -timeout=60 -rss_limit_mb=2048 \
    -malloc_limit_mb=1024 -print_final_stats=1 -artifact_prefix="$findings/") >"$log" 2>&1 || true
  rm -rf "$scratch"
}

# Two at a time: one per core.
pending=("${targets[@]}")
while [ ${#pending[@]} -gt 0 ]; do
  run_one "${pending[0]}" &
  first=$!
  if [ ${#pending[@]} -gt 1 ]; then
    run_one "${pending[1]}" &
    second=$!
    wait "$first" "$second"
    pending=("${pending[@]:2}")
  else
    wait "$first"
    pending=("${pending[@]:1}")
  fi
done

found=0
printf '%-10s %12s %10s %10s  %s\n' target executions coverage features findings
for name in "${targets[@]}"; do
  log="$build/logs/$name.log"
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || true)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || true)
  files=$(find "$build/findings/$name" -type f | wc -l)
  [ "$files" -gt 0 ] && found=1
  printf '%-10s %12s %10s %10s  %s\n' "$name" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$files"
  find "$build/findings/$name" -type f -printf '           %p\n'
done
echo "(coverage: edges reached; features: libFuzzer's finer signal; logs in $build/logs)"
exit $found
