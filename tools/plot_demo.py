#!/usr/bin/env python3
"""Draws the demo's pictures from ami_host waveform files (one sample a line, volts).

  plot_demo.py eye --bit-time S --sample-interval S [--skip-bits N] [--title T] WAVE PNG
  plot_demo.py steps --sample-interval S [--title T] [--label-prefix P] PNG WAVE...

eye folds WAVE into two-bit windows, after the first N bits in which the responses fill up,
and places the most open sampling phase in the middle of each bit. steps draws each WAVE as one
labelled curve, the n-th labelled P followed by n.
"""
import argparse
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def s_read_wave(path):
    samples = []
    with open(path, encoding="ascii") as wave:
        for line in wave:
            text = line.split("#", 1)[0].strip()
            if text:
                samples.append(float(text))
    return samples


def s_eye_opening(samples, first, per_bit, phase):
    """Vertical opening at one sampling phase: lowest "high" minus highest "low" sample."""
    values = samples[first + phase::per_bit]
    middle = sum(values) / len(values)
    highs = [v for v in values if v > middle]
    lows = [v for v in values if v <= middle]
    if not highs or not lows:
        return float("-inf")
    return min(highs) - max(lows)


def s_eye(args):
    samples = s_read_wave(args.wave)
    per_bit = int(args.bit_time / args.sample_interval + 0.5)
    first = args.skip_bits * per_bit
    if per_bit < 2 or len(samples) < first + 4 * per_bit:
        sys.exit(f"plot_demo.py: {args.wave} is too short for an eye of {per_bit} samples per bit")
    openings = [s_eye_opening(samples, first, per_bit, phase) for phase in range(per_bit)]
    best = max(range(per_bit), key=lambda phase: openings[phase])
    # Windows start half a bit before the best phase, so that it lands at 0.5 and 1.5 bits.
    start = first + (best - per_bit // 2) % per_bit
    picoseconds = [k * args.sample_interval * 1e12 for k in range(2 * per_bit + 1)]
    figure, axes = plt.subplots(figsize=(9, 5.5))
    traces = 0
    while start + 2 * per_bit < len(samples):
        millivolts = [v * 1e3 for v in samples[start:start + 2 * per_bit + 1]]
        axes.plot(picoseconds, millivolts, color="tab:blue", alpha=0.15, linewidth=0.8)
        start += per_bit
        traces += 1
    bit_ps = args.bit_time * 1e12
    for centre in (0.5 * bit_ps, 1.5 * bit_ps):
        axes.axvline(centre, color="tab:red", linestyle=":", linewidth=1)
    axes.set_title(args.title, fontsize=10)
    axes.set_xlabel(f"time within two bits (ps); bit time {bit_ps:g} ps, {per_bit} samples per bit")
    axes.set_ylabel("receiver output (mV)")
    axes.set_xlim(0, 2 * bit_ps)
    axes.grid(True, alpha=0.4)
    axes.text(0.01, 0.02, f"{traces} traces after the first {args.skip_bits} bits; dotted: most open phase, "
              f"eye height {openings[best] * 1e3:.1f} mV", transform=axes.transAxes, fontsize=8)
    figure.tight_layout()
    figure.savefig(args.png, dpi=120)


def s_steps(args):
    figure, axes = plt.subplots(figsize=(9, 5.5))
    for number, path in enumerate(args.waves):
        samples = s_read_wave(path)
        picoseconds = [k * args.sample_interval * 1e12 for k in range(len(samples))]
        settled = samples[-1]
        axes.plot(picoseconds, samples, linewidth=1.4,
                  label=f"{args.label_prefix}{number} (settles at {settled:.4g} V)")
    axes.set_title(args.title, fontsize=10)
    axes.set_xlabel(f"time after the step (ps); sample interval {args.sample_interval * 1e12:g} ps")
    axes.set_ylabel("model output (V)")
    axes.grid(True, alpha=0.4)
    axes.legend(fontsize=9)
    figure.tight_layout()
    figure.savefig(args.png, dpi=120)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    kinds = parser.add_subparsers(dest="kind", required=True)
    eye = kinds.add_parser("eye")
    eye.add_argument("--bit-time", type=float, required=True)
    eye.add_argument("--sample-interval", type=float, required=True)
    eye.add_argument("--skip-bits", type=int, default=16)
    eye.add_argument("--title", default="eye diagram")
    eye.add_argument("wave")
    eye.add_argument("png")
    steps = kinds.add_parser("steps")
    steps.add_argument("--sample-interval", type=float, required=True)
    steps.add_argument("--title", default="step responses")
    steps.add_argument("--label-prefix", default="")
    steps.add_argument("png")
    steps.add_argument("waves", nargs="+")
    args = parser.parse_args()
    if args.kind == "eye":
        s_eye(args)
    else:
        s_steps(args)


if __name__ == "__main__":
    main()
