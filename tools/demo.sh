#!/usr/bin/env bash
# Builds the model libraries and drives them with the plain C host: each model alone on a PRBS-7
# stimulus, then the link (the transmitter's output file into the receiver), then a 1 V and a 1 mV
# step through every EQ and PE setting; prints the link's eye height and width against the
# stimulus's bits (and that of the default settings' link), and draws the eye and the step
# responses where matplotlib is present.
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
small_step=0.001  # 1 mV, the small-signal step
# No channel sits between the models, so the link uses the pair of the 16 that opens its eye widest;
# the defaults, PE 3 into EQ 3, over-equalise it and close it.
receiver_parameters="(Ondrava (EQ 1))"
transmitter_parameters="(Sabrek (PE 0) (gain_adjust 1.0))"
link_settings="PE 0 into EQ 1"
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

stream() {  # stream LIBRARY PARAMETERS INPUT OUTPUT [HOST_OPTION...]
  "$host" "$1" --params "$2" --bit-time "$bit_time" --sample-interval "$sample_interval" \
    --wave "file:$3" --block 4096 --out "$4" "${@:5}"
}
run() {  # run LIBRARY PARAMETERS INPUT OUTPUT WHAT
  echo "== $5: $(basename "$1") with $2, input $3"
  stream "$1" "$2" "$3" "$4"
  written+=("$4  ($5)")
}
run "$receiver" "$receiver_parameters" "$stimulus" "$out/receiver_alone.txt" "receiver alone"
run "$transmitter" "$transmitter_parameters" "$stimulus" "$out/transmitter.txt" "transmitter alone"
run "$receiver" "$receiver_parameters" "$out/transmitter.txt" "$out/link.txt" \
  "link: transmitter output into the receiver"

# The eye against the stimulus's bits, after the first bits in which the responses fill up.
skip_bits=16
eye() {  # eye WAVE: prints "CENTRE HEIGHT WIDTH DELAY WORST", see eye_metrics.awk
  awk -v per_bit="$samples_per_bit" -v skip_bits="$skip_bits" -f "$root/tools/eye_metrics.awk" "$stimulus" "$1"
}
describe_eye() {  # describe_eye HEIGHT WIDTH WORST
  awk -v height="$1" -v width="$2" -v worst="$3" -v interval="$sample_interval" -v per_bit="$samples_per_bit" 'BEGIN {
    if (width > 0)
      printf "eye height %.1f mV, width %.1f ps (%.2f UI)", height * 1e3, width * interval * 1e12, width / per_bit
    else
      printf "eye closed, no phase open: opening %.2f mV at worst, %.2f mV at best", worst * 1e3, height * 1e3
  }'
}
read -r eye_centre eye_height eye_width eye_delay eye_worst < <(eye "$out/link.txt")
eye_note=$(describe_eye "$eye_height" "$eye_width" "$eye_worst")
echo "== link, no channel between the models, so $link_settings (of the 16 pairs, the one that opens" \
  "its eye widest): $eye_note, height the largest opening and width the phases open, against the" \
  "stimulus's bits $eye_delay samples back, after the first $skip_bits bits"
stream "$transmitter" "(Sabrek (PE 3) (gain_adjust 1.0))" "$stimulus" "$out/transmitter_pe3.txt" --quiet >/dev/null
stream "$receiver" "(Ondrava (EQ 3))" "$out/transmitter_pe3.txt" "$out/link_pe3_eq3.txt" --quiet >/dev/null
written+=("$out/transmitter_pe3.txt  (transmitter alone, PE 3)" "$out/link_pe3_eq3.txt  (link, PE 3 into EQ 3)")
read -r _ default_height default_width _ default_worst < <(eye "$out/link_pe3_eq3.txt")
echo "== link with the defaults, PE 3 into EQ 3: $(describe_eye "$default_height" "$default_width" "$default_worst")"

# Steps from rest at t = 0, 1.25 ns long: the built-in responses span 1 ns, so each has settled.
# 1 V drives the receiver into its output limits, and the transmitter into the clips before its
# branch filters, so its output overshoots before it settles; 1 mV stays below every limit, so
# that the response divided by the step shows the equalisation itself.
echo "== step responses: 1 V and 1 mV steps, $step_samples samples, every setting (host output not shown)"
for setting in 0 1 2 3; do
  for entry in "$receiver|(Ondrava (EQ $setting))|ondrava_eq$setting" \
               "$transmitter|(Sabrek (PE $setting) (gain_adjust 1.0))|sabrek_pe$setting"; do
    IFS='|' read -r library parameters name <<<"$entry"
    for step in "1|step_$name|1 V" "$small_step|step_1mV_$name|1 mV"; do
      IFS='|' read -r level file height <<<"$step"
      "$host" "$library" --params "$parameters" --bit-time "$bit_time" --sample-interval "$sample_interval" \
        --wave step --amplitude "$level" --samples "$step_samples" --out "$out/$file.txt" --quiet >/dev/null
      written+=("$out/$file.txt  ($height step response, $parameters)")
    done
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
    --centre "$eye_centre" --skip-bits "$skip_bits" --note "$eye_note" \
    --title "Link eye: $receiver_parameters after $transmitter_parameters, PRBS-7 at 10 Gb/s" \
    "$out/link.txt" "$out/eye_link.png" &&
  "$python" "$root/tools/plot_demo.py" steps --sample-interval "$sample_interval" \
    --title "Ondrava step responses (1 V step at t = 0; EQ 0 and 1 hold their clip, EQ 2 and 3 flatten on their tanh bounds)" \
    --label-prefix "EQ " "$out/ondrava_steps.png" "$out"/step_ondrava_eq{0,1,2,3}.txt &&
  "$python" "$root/tools/plot_demo.py" steps --sample-interval "$sample_interval" \
    --title "Sabrek step responses (1 V step at t = 0, gain_adjust 1.0; clipped before the branch filters)" \
    --label-prefix "PE " "$out/sabrek_steps.png" "$out"/step_sabrek_pe{0,1,2,3}.txt &&
  "$python" "$root/tools/plot_demo.py" steps --sample-interval "$sample_interval" --per-step "$small_step" \
    --title "Ondrava small-signal step responses (1 mV step at t = 0, output divided by the step)" \
    --label-prefix "EQ " "$out/ondrava_steps_1mV.png" "$out"/step_1mV_ondrava_eq{0,1,2,3}.txt &&
  "$python" "$root/tools/plot_demo.py" steps --sample-interval "$sample_interval" --per-step "$small_step" \
    --title "Sabrek small-signal step responses (1 mV step at t = 0, gain_adjust 1.0, output divided by the step)" \
    --label-prefix "PE " "$out/sabrek_steps_1mV.png" "$out"/step_1mV_sabrek_pe{0,1,2,3}.txt
}
if [ -z "$python" ]; then
  echo "== no python3 with matplotlib (Debian: apt-get install python3-matplotlib); no pictures drawn"
elif echo "== drawing with $python" && draw; then
  written+=("$out/eye_link.png  (eye diagram of the link output)")
  written+=("$out/ondrava_steps.png  (1 V step responses, EQ 0 to 3)")
  written+=("$out/sabrek_steps.png  (1 V step responses, PE 0 to 3)")
  written+=("$out/ondrava_steps_1mV.png  (1 mV step responses over the step, EQ 0 to 3)")
  written+=("$out/sabrek_steps_1mV.png  (1 mV step responses over the step, PE 0 to 3)")
else
  echo "== drawing with $python failed; the waveform files are complete"
fi

echo "== files written (waveforms: one sample a line in volts, sample k at k x $sample_interval s):"
printf '   %s\n' "${written[@]}"
