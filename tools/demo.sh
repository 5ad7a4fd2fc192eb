#!/usr/bin/env bash
# Builds the model libraries and drives them with the plain C host: each model alone on a PRBS-7
# stimulus, then the link (the transmitter's output file into the receiver), then a step through
# every EQ and PE setting; draws the link's eye and the step responses where matplotlib is present.
# tools/demo.sh [BUILD_DIR [OUTPUT_DIR]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-demo}
bash "$root/tools/install_deps.sh" build
cmake -S "$root" -B "$build" -DAMI_BUILD_TESTS=OFF -DAMI_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
out=${2:-$build/demo}
mkdir -p "$out"
host=$build/tools/ami_host
receiver=$build/models/receiver/libOndrava.so
transmitter=$build/models/transmitter/libSabrek.so
for library in "$host" "$receiver" "$transmitter"; do
  [ -f "$library" ] || { echo "demo: $library was not built" >&2; exit 1; }
done

# 10 Gb/s with 32 samples a bit; four periods of PRBS-7, so the eye has every pattern four times.
bit_time=1e-10
sample_interval=3.125e-12
samples_per_bit=32
bits=508
amplitude=0.5
step_samples=400
receiver_parameters="(Ondrava (EQ 3))"
transmitter_parameters="(Sabrek (PE 3) (gain_adjust 1.0))"
written=()

# The same PRBS-7 as ami_host's own prbs7, written out so that the stimulus is a file one can read.
stimulus=$out/stimulus.txt
{
  echo "# NRZ PRBS-7 (x^7 + x^6 + 1, seed 0x7F), $bits bits at +-$amplitude V"
  echo "# bit time $bit_time s, sample interval $sample_interval s, $samples_per_bit samples per bit"
  state=127
  high=$(printf "$amplitude\n%.0s" $(seq "$samples_per_bit"))
  low=$(printf -- "-$amplitude\n%.0s" $(seq "$samples_per_bit"))
  for ((bit = 0; bit < bits; ++bit)); do
    new=$(( ((state >> 6) ^ (state >> 5)) & 1 ))
    state=$(( ((state << 1) | new) & 127 ))
    if [ "$new" -eq 1 ]; then echo "$high"; else echo "$low"; fi
  done
} >"$stimulus"
written+=("$stimulus  (stimulus)")
echo "== stimulus: NRZ PRBS-7, $bits bits, +-$amplitude V, bit time $bit_time s (10 Gb/s)," \
  "sample interval $sample_interval s, $samples_per_bit samples per bit -> $stimulus"

run() {  # run LIBRARY PARAMETERS INPUT OUTPUT WHAT
  echo "== $5: $(basename "$1") with $2, input $3"
  "$host" "$1" --params "$2" --bit-time "$bit_time" --sample-interval "$sample_interval" \
    --wave "file:$3" --block 4096 --out "$4"
  written+=("$4  ($5)")
}
run "$receiver" "$receiver_parameters" "$stimulus" "$out/receiver_alone.txt" "receiver alone"
run "$transmitter" "$transmitter_parameters" "$stimulus" "$out/transmitter.txt" "transmitter alone"
run "$receiver" "$receiver_parameters" "$out/transmitter.txt" "$out/link.txt" \
  "link: transmitter output into the receiver"

# A 1 V step from rest at t = 0, 1.25 ns long: the built-in responses span 1 ns, so each has settled.
echo "== step responses: 1 V step, $step_samples samples, every setting (host output not shown)"
for setting in 0 1 2 3; do
  for entry in "$receiver|(Ondrava (EQ $setting))|ondrava_eq$setting" \
               "$transmitter|(Sabrek (PE $setting) (gain_adjust 1.0))|sabrek_pe$setting"; do
    IFS='|' read -r library parameters name <<<"$entry"
    file=$out/step_$name.txt
    "$host" "$library" --params "$parameters" --bit-time "$bit_time" --sample-interval "$sample_interval" \
      --wave step --samples "$step_samples" --out "$file" >/dev/null
    written+=("$file  (step response, $parameters)")
  done
done

# Debian's matplotlib installs for /usr/bin/python3, which need not be the python3 on PATH.
python=
for candidate in python3 /usr/bin/python3; do
  if command -v "$candidate" >/dev/null 2>&1 && "$candidate" -c "import matplotlib" >/dev/null 2>&1; then
    python=$candidate
    break
  fi
done
draw() {
  "$python" "$root/tools/plot_demo.py" eye --bit-time "$bit_time" --sample-interval "$sample_interval" \
    --skip-bits 16 --title "Link eye: $receiver_parameters after $transmitter_parameters, PRBS-7 at 10 Gb/s" \
    "$out/link.txt" "$out/eye_link.png" &&
  "$python" "$root/tools/plot_demo.py" steps --sample-interval "$sample_interval" \
    --title "Ondrava step responses (1 V step at t = 0; the flat tops are the output limits)" \
    --label-prefix "EQ " "$out/ondrava_steps.png" "$out"/step_ondrava_eq{0,1,2,3}.txt &&
  "$python" "$root/tools/plot_demo.py" steps --sample-interval "$sample_interval" \
    --title "Sabrek step responses (1 V step at t = 0, gain_adjust 1.0)" \
    --label-prefix "PE " "$out/sabrek_steps.png" "$out"/step_sabrek_pe{0,1,2,3}.txt
}
if [ -z "$python" ]; then
  echo "== no python3 with matplotlib (Debian: apt-get install python3-matplotlib); no pictures drawn"
elif echo "== drawing with $python" && draw; then
  written+=("$out/eye_link.png  (eye diagram of the link output)")
  written+=("$out/ondrava_steps.png  (step responses, EQ 0 to 3)")
  written+=("$out/sabrek_steps.png  (step responses, PE 0 to 3)")
else
  echo "== drawing with $python failed; the waveform files are complete"
fi

echo "== files written (waveforms: one sample a line in volts, sample k at k x $sample_interval s):"
printf '   %s\n' "${written[@]}"
