#!/usr/bin/env python3
"""Draws the demo's pictures from ami_host waveform files (one sample a line, volts).

  plot_demo.py eye --bit-time S --sample-interval S --centre PHASE [--skip-bits N] [--title T]
                   [--note TEXT] WAVE PNG
  plot_demo.py steps --sample-interval S [--title T] [--label-prefix P] [--per-step A] PNG WAVE...

eye folds WAVE into two-bit windows, after the first N bits in which the responses fill up, with
the sample phase PHASE (0 to samples per bit; tools/eye_metrics.awk gives the eye's centre) in the
middle of each bit. steps draws each WAVE as one labelled curve, the n-th labelled P followed by
n; with --per-step, divided by the step's height A.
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


def s_eye(args):
    samples = s_read_wave(args.wave)
    per_bit = int(args.bit_time / args.sample_interval + 0.5)
    first = args.skip_bits * per_bit
    if per_bit < 2 or len(samples) < first + 4 * per_bit:
        sys.exit(f"plot_demo.py: {args.wave} is too short for an eye of {per_bit} samples per bit")
    # Windows start on the sample half a bit before the centre's, so that it lands near 0.5 and
    # 1.5 bits; the markers stand at the centre itself.
    whole = int(args.centre)
    start = first + (whole - per_bit // 2) % per_bit
    marker = (per_bit // 2 + args.centre - whole) * args.sample_interval * 1e12
    picoseconds = [k * args.sample_interval * 1e12 for k in range(2 * per_bit + 1)]
    figure, axes = plt.subplots(figsize=(9, 5.5))
    traces = 0
    while start + 2 * per_bit < len(samples):
        millivolts = [v * 1e3 for v in samples[start:start + 2 * per_bit + 1]]
        axes.plot(picoseconds, millivolts, color="tab:blue", alpha=0.15, linewidth=0.8)
        start += per_bit
        traces += 1
    bit_ps = args.bit_time * 1e12
    for centre in (marker, marker + bit_ps):
        axes.axvline(centre, color="tab:red", linestyle=":", linewidth=1)
    axes.set_title(args.title, fontsize=10)
    axes.set_xlabel(f"time within two bits (ps); bit time {bit_ps:g} ps, {per_bit} samples per bit")
    axes.set_ylabel("receiver output (mV)")
    axes.set_xlim(0, 2 * bit_ps)
    axes.grid(True, alpha=0.4)
    axes.text(0.01, 0.02, f"{traces} traces after the first {args.skip_bits} bits; dotted: the eye's centre"
              f"{'; ' + args.note if args.note else ''}", transform=axes.transAxes, fontsize=8)
    figure.tight_layout()
    figure.savefig(args.png, dpi=120)


def s_steps(args):
    figure, axes = plt.subplots(figsize=(9, 5.5))
    for number, path in enumerate(args.waves):
        samples = [v / (args.per_step or 1.0) for v in s_read_wave(path)]
        picoseconds = [k * args.sample_interval * 1e12 for k in range(len(samples))]
        settled = f"{samples[-1]:.4g} × the step" if args.per_step else f"{samples[-1]:.4g} V"
        axes.plot(picoseconds, samples, linewidth=1.4, label=f"{args.label_prefix}{number} (settles at {settled})")
    axes.set_title(args.title, fontsize=10)
    axes.set_xlabel(f"time after the step (ps); sample interval {args.sample_interval * 1e12:g} ps")
    axes.set_ylabel("model output / step" if args.per_step else "model output (V)")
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
    eye.add_argument("--centre", type=float, required=True)
    eye.add_argument("--skip-bits", type=int, default=16)
    eye.add_argument("--title", default="eye diagram")
    eye.add_argument("--note", default="")
    eye.add_argument("wave")
    eye.add_argument("png")
    steps = kinds.add_parser("steps")
    steps.add_argument("--sample-interval", type=float, required=True)
    steps.add_argument("--title", default="step responses")
    steps.add_argument("--label-prefix", default="")
    steps.add_argument("--per-step", type=float)
    steps.add_argument("png")
    steps.add_argument("waves", nargs="+")
    args = parser.parse_args()
    if args.kind == "eye":
        s_eye(args)
    else:
        s_steps(args)


if __name__ == "__main__":
    main()
