#!/usr/bin/env bash
# Builds the parameter-reader fuzz target with clang and runs it for a bounded time.
#   run_fuzz.sh [build-dir (default /tmp/fuzz-build)] [seconds (default 120)]
# Exits non-zero on any crash, leak, timeout, out-of-memory or sanitizer report.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-/tmp/fuzz-build}"
seconds="${2:-120}"

cmake -S "$here" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j"$(nproc)"

# New inputs go to the build's own corpus; the checked-in seeds are only read.
mkdir -p "$build/corpus" "$build/artifacts"
rm -f "$build/artifacts/"*

status=0
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1:abort_on_error=0" \
UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}print_stacktrace=1:halt_on_error=1" \
"$build/AmiParamFuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/" \
    "$build/corpus" "$here/corpus" >"$build/fuzz.log" 2>&1 || status=$?
tail -n 30 "$build/fuzz.log"

if [ "$status" -ne 0 ]; then
    echo "run_fuzz.sh: the fuzz target failed with status $status; see $build/fuzz.log" >&2
    exit "$status"
fi
if [ -n "$(ls -A "$build/artifacts")" ]; then
    echo "run_fuzz.sh: findings in $build/artifacts" >&2
    exit 1
fi
if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:' "$build/fuzz.log"; then
    echo "run_fuzz.sh: sanitizer report in $build/fuzz.log" >&2
    exit 1
fi
