#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time.
#   run_fuzz.sh [build-dir (default /tmp/fuzz-build)] [seconds (default 120)] [target...]
# Targets: AmiParamFuzz (the parameter reader), OndravaFuzz and SabrekFuzz (the models' entry
# points); default all three, one after the other. FUZZ_JOBS=N runs N jobs per target instead
# of one process (for a long run), FUZZ_RUNS=N stops each after N executions.
# Exits non-zero on any crash, leak, timeout, out-of-memory or sanitizer report.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-/tmp/fuzz-build}"
seconds="${2:-120}"
shift $(( $# < 2 ? $# : 2 ))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(AmiParamFuzz OndravaFuzz SabrekFuzz)

declare -A seeds=([AmiParamFuzz]=corpus [OndravaFuzz]=corpus-ondrava [SabrekFuzz]=corpus-sabrek)

cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DAMI_WERROR=ON \
      -DAMI_BUILD_FUZZERS=ON -DAMI_BUILD_TESTS=OFF -DAMI_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

for target in "${targets[@]}"; do
    seed="$here/${seeds[$target]:?unknown fuzz target $target}"
    # New inputs go to the build's own corpus; the checked-in seeds are only read.
    work="$build/run-$target"
    mkdir -p "$work/corpus" "$work/artifacts"
    rm -f "$work/artifacts/"* "$work/"fuzz-*.log
    options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1
             -artifact_prefix="$work/artifacts/")
    [ -f "$here/$target.dict" ] && options+=(-dict="$here/$target.dict")
    [ -n "${FUZZ_RUNS:-}" ] && options+=(-runs="$FUZZ_RUNS")
    [ -n "${FUZZ_JOBS:-}" ] && options+=(-jobs="$FUZZ_JOBS" -workers="$FUZZ_JOBS")
    status=0
    (cd "$work" &&
     ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1:abort_on_error=0" \
     UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}print_stacktrace=1:halt_on_error=1" \
     "$build/tests/fuzz/$target" "${options[@]}" "$work/corpus" "$seed") >"$work/fuzz.log" 2>&1 || status=$?
    echo "== $target"
    grep -h -E '^(stat::|Done|INFO: a corpus|==[0-9]+==ERROR|SUMMARY)' "$work/fuzz.log" "$work/"fuzz-*.log 2>/dev/null \
        | tail -n 20 || true
    if [ "$status" -ne 0 ]; then
        tail -n 40 "$work/fuzz.log"
        echo "run_fuzz.sh: $target failed with status $status; see $work/fuzz.log" >&2
        exit "$status"
    fi
    if [ -n "$(ls -A "$work/artifacts")" ]; then
        echo "run_fuzz.sh: findings of $target in $work/artifacts" >&2
        exit 1
    fi
    if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:' "$work/fuzz.log" \
            "$work/"fuzz-*.log 2>/dev/null; then
        echo "run_fuzz.sh: sanitizer report of $target in $work" >&2
        exit 1
    fi
done
