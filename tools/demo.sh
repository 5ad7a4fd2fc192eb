#!/usr/bin/env bash
# Builds the model libraries and streams a PRBS-7 waveform through each with the plain C host.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-demo}
bash "$root/tools/install_deps.sh" build
cmake -S "$root" -B "$build" -DAMI_BUILD_TESTS=OFF -DAMI_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
found=0
for entry in "models/receiver/libOndrava.so|(Ondrava (EQ 3))" "models/transmitter/libSabrek.so|(Sabrek (PE 3) (gain_adjust 1.0))"; do
  library="$build/${entry%%|*}"
  parameters="${entry#*|}"
  [ -f "$library" ] || continue
  found=1
  echo "== $(basename "$library") with $parameters"
  "$build/tools/ami_host" "$library" --params "$parameters" --bit-time 1e-10 --sample-interval 3.125e-12 \
    --wave prbs7 --bits 127 --block 1024 --out "$build/$(basename "$library" .so).wave.txt"
done
[ "$found" -eq 1 ] || { echo "no model library was built" >&2; exit 1; }
