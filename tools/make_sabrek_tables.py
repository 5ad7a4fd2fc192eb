#!/usr/bin/env python3
"""Builds Sabrek's five built-in impulse responses and writes them as C++ tables.

Usage: make_sabrek_tables.py [--check] [--output PATH]

Each response is a sum of a few smooth terms on the 1 ps grid (time t in ps, values in 1/s),
made of the shapes in response_tables.py:

  lead      exp(-t / tau)                            the fast pole present at t = 0
  pulse     u^k * exp(k * (1 - u)), u = (t - t0) / (tp - t0)
                                                     k + 1 equal poles switched on at t0,
                                                     peaking at tp with value 1
  tail      exp(-(t - t1)/tau) / (1 + exp(-(t - t1)/rise))
                                                     a slow pole switched on around t1

T1 to T4 (the four shaping branches): a negative lead and pre-cursor dip, the main lobe with a
slower shoulder, the negative post-cursor lobe and the slow negative tail; T4's lobe rings
back above zero once before the tail. T5 (common input response): main lobe and shoulder
already under way at t = 0, a shallow post-cursor lobe and the tail.

The amplitudes follow from a linear solve that pins the first value, the stated extremes, the
last value and the area. Newton's method moves the lobes' onsets and peak times until the
stated extremes have zero slope, the sign changes fall a quarter of a picosecond before the
stated indices, and the sum of the taps that the model samples at its default rate puts the
settled output of the branch inside its window with margin.

--check compares the file on disk with what would be written, ends with one line that says
whether they match, and exits 0 if they do and 1 if not.
"""

import os
import sys

from response_tables import (
    MAX_STEP_OF_PEAK, PICOSECOND, TABLE_POINTS, Checks, GenerationError, ShapeFit,
    delayed_pulse, fir_taps, half_unit, largest_step, lead, main as generator_main,
    monotone_runs, plain_sum, render, repository_root, same_when_printed,
    sign_change_indices, tail, time_stamps)

# Telling values as they are printed for the model: first value, early dip (value, index),
# main peak, later negative lobe, indices of the sign changes, area, last value.
TELLING = {
    "T1": dict(first="-1.927e9", dip=("-1.310e10", 9), peak=("2.286e11", 92),
               lobe=("-1.042e10", 298), signs=[21, 246], area="24.1762", last="-5.373e8"),
    "T2": dict(first="-2.807e9", dip=("-1.619e10", 8), peak=("3.300e11", 91),
               lobe=("-6.699e10", 275), signs=[19, 206], area="22.9976", last="-1.251e9"),
    "T3": dict(first="-3.136e9", dip=("-1.666e10", 8), peak=("3.539e11", 90),
               lobe=("-7.736e10", 269), signs=[18, 200], area="24.1069", last="-1.165e9"),
    "T4": dict(first="-3.306e9", dip=("-1.683e10", 8), peak=("3.628e11", 88),
               lobe=("-8.597e10", 262), signs=[18, 194, 464, 509], area="23.7412",
               last="-1.021e9"),
    "T5": dict(first="7.062e9", dip=None, peak=("9.849e10", 50),
               lobe=("-2.879e9", 367), signs=[287], area="11.9920", last="-2.403e8"),
}

# Per branch table: LimitGain and UpperLimit of the clip before it, Factor of the gain after
# it and of its amplitude gain in the output stage.
BRANCHES = {
    "T1": (12.3, 0.356, 0.040401734, 2.873563218),
    "T2": (11.8, 0.332, 0.041913121, 3.125),
    "T3": (12.4, 0.397, 0.039971459, 2.610966057),
    "T4": (12.3, 0.429, 0.040550854, 2.421307506),
}
COMMON_CLIP = 0.397          # clip after T5, gain 1
OUTPUT_GAIN = 0.35
SETTLED_PRODUCT = (0.9988, 1.0001)   # UpperLimit x area x gain x amplitude gain
SETTLED_OUTPUT = (0.3495, 0.3501)    # output for a held input of +0.5, gain_adjust 1
LEVEL_MARGIN = 1e-4          # the taps keep the settled output this far inside its window
INPUT_LEVEL = 0.5
HOLD_SAMPLES = 400           # the output has settled after this many samples of the input
SIMULATED_SAMPLES = 1000
DEFAULT_RATE = 64.0 / 3.2e-10
DC_GAIN_TOLERANCE = 0.005    # tap sum against the 1 ps area
# (samples per bit, bit time, tap count) at which the model samples the tables
MODEL_RATES = ((64.0, 3.2e-10, 200), (32.0, 1e-10, 320), (100.0, 1e-10, 1000))
CROSSING_LEAD = 0.25         # ps between a zero and the index stated for its sign change


def area_target(name):
    """Middle of the areas that round to the printed one and keep the settled product."""
    printed = TELLING[name]["area"]
    lo = float(printed) - half_unit(printed)
    hi = float(printed) + half_unit(printed)
    if name in BRANCHES:
        _, upper, gain, amplitude = BRANCHES[name]
        k = upper * gain * amplitude
        lo = max(lo, SETTLED_PRODUCT[0] / k)
        hi = min(hi, SETTLED_PRODUCT[1] / k)
    if not lo < hi:
        raise GenerationError("%s: no area rounds to %s and keeps the settled level" %
                              (name, printed))
    return 0.5 * (lo + hi)


def tap_sum_target(name, area):
    """Tap sum equal to the area, unless that would leave the settled output within
    LEVEL_MARGIN of its window."""
    _, upper, gain, amplitude = BRANCHES[name]
    k = upper * gain * amplitude * OUTPUT_GAIN
    level = max(SETTLED_OUTPUT[0] + LEVEL_MARGIN, min(SETTLED_OUTPUT[1] - LEVEL_MARGIN, k * area))
    return level / k


# --- the responses --------------------------------------------------------------------------

def value_pins(tv):
    pins = [("value", 0, float(tv["first"]))]
    for key in ("dip", "peak", "lobe"):
        if tv[key] is not None:
            pins.append(("value", tv[key][1], float(tv[key][0])))
    pins.append(("value", TABLE_POINTS - 1, float(tv["last"])))
    return pins


def branch_fit(name, shoulder, post_k, tail_args, ring=None):
    """T1 to T4. shoulder: (k, t0, tp) of the main lobe's slower part; ring: (k, value at the
    middle of the positive excursion) for a lobe that rings back above zero."""
    tv = TELLING[name]
    dip, peak, lobe, signs = tv["dip"][1], tv["peak"][1], tv["lobe"][1], tv["signs"]
    area = area_target(name)
    terms = [("lead", lead, (4.0,)),
             ("dip", delayed_pulse, (2, "dip onset", "dip peak")),
             ("main lobe", delayed_pulse, (4, "main onset", "main peak")),
             ("shoulder", delayed_pulse, shoulder),
             ("post-lobe", delayed_pulse, (post_k, "post onset", "post peak")),
             ("tail", tail, tail_args)]
    parameters = [("dip onset", -4.0), ("dip peak", float(dip)), ("main onset", 5.0),
                  ("main peak", peak - 6.0), ("post onset", signs[1] - 100.0),
                  ("post peak", lobe - 40.0)]
    conditions = [("taps", tap_sum_target(name, area)), ("slope", float(dip)),
                  ("zero", signs[0] - CROSSING_LEAD), ("slope", float(peak)),
                  ("zero", signs[1] - CROSSING_LEAD), ("slope", float(lobe))]
    pins = value_pins(tv) + [("sum", area / PICOSECOND)]
    if ring is not None:
        k, value = ring
        terms.append(("ring", delayed_pulse, (k, "ring onset", "ring peak")))
        parameters += [("ring onset", signs[2] - 30.0), ("ring peak", 0.5 * (signs[2] + signs[3]))]
        conditions += [("zero", signs[2] - CROSSING_LEAD), ("zero", signs[3] - CROSSING_LEAD)]
        pins.append(("value", (signs[2] + signs[3]) // 2, value))
    return ShapeFit(name, terms, parameters, pins, conditions, float(tv["peak"][0]), DEFAULT_RATE)


def input_fit():
    """T5: its main lobe starts 10 ps before the table does."""
    tv = TELLING["T5"]
    peak, lobe, signs = tv["peak"][1], tv["lobe"][1], tv["signs"]
    terms = [("lead", lead, (4.0,)),
             ("main lobe", delayed_pulse, (3, -10.0, "main peak")),
             ("shoulder", delayed_pulse, (4, 0.0, 120.0)),
             ("post-lobe", delayed_pulse, (4, "post onset", "post peak")),
             ("tail", tail, (350.0, 40.0, 400.0))]
    parameters = [("main peak", float(peak)), ("post onset", 200.0), ("post peak", lobe - 7.0)]
    conditions = [("slope", float(peak)), ("zero", signs[0] - CROSSING_LEAD),
                  ("slope", float(lobe))]
    pins = value_pins(tv) + [("sum", area_target("T5") / PICOSECOND)]
    return ShapeFit("T5", terms, parameters, pins, conditions, float(tv["peak"][0]), DEFAULT_RATE)


def fits():
    return [branch_fit("T1", (6, 30.0, 150.0), 4, (300.0, 40.0, 400.0)),
            branch_fit("T2", (6, 30.0, 124.0), 4, (300.0, 40.0, 400.0)),
            branch_fit("T3", (6, 30.0, 120.0), 4, (300.0, 40.0, 400.0)),
            branch_fit("T4", (6, 30.0, 116.0), 6, (540.0, 30.0, 500.0), ring=(6, 1e9)),
            input_fit()]


# --- checks ---------------------------------------------------------------------------------

def expected_runs(tv):
    """Directions of the monotone runs that the telling values imply."""
    if tv["dip"] is None:
        return [1, -1, 1]
    return [-1, 1] + [-1, 1] * (len(tv["signs"]) // 2)


def clip(x, limit):
    return limit if x > limit else (-limit if x < -limit else x)


def settled_outputs(t5_taps, taps, branch, level):
    """The transmitter's path for a constant input held from sample 0 on clear filters:
    T5, the common clip, the branch clip, the branch FIR and the gains after it."""
    limit_gain, upper, gain, amplitude = branch
    n = SIMULATED_SAMPLES
    common = [0.0] * n
    partial = 0.0
    for i in range(n):
        if i < len(t5_taps):
            partial = partial + t5_taps[i] * level
        common[i] = clip(partial, COMMON_CLIP)
    shaped = [clip(limit_gain * c, upper) for c in common]
    out = []
    for i in range(n):
        acc = 0.0
        for j in range(min(i + 1, len(taps))):
            acc = acc + taps[j] * shaped[i - j]
        out.append(acc * gain * amplitude * OUTPUT_GAIN)
    return out


def check(fit, stamps, checks):
    name, h = fit.name, fit.values
    tv = TELLING[name]

    def expect(ok, text):
        checks.expect(ok, name, text)

    area = plain_sum(h) * PICOSECOND
    i_max = max(range(TABLE_POINTS), key=lambda i: (h[i], -i))
    expect(same_when_printed(h[0], tv["first"]), "first value %r" % h[0])
    for key in ("dip", "peak", "lobe"):
        if tv[key] is not None:
            printed, index = tv[key]
            expect(same_when_printed(h[index], printed), "%s %r at %d" % (key, h[index], index))
    expect(i_max == tv["peak"][1], "largest value at %d" % i_max)
    expect(same_when_printed(h[-1], tv["last"]), "last value %r" % h[-1])
    expect(same_when_printed(area, tv["area"]), "area %r" % area)
    signs = sign_change_indices(h)
    expect(signs == tv["signs"], "sign changes at %r" % signs)

    step = largest_step(h)
    expect(step <= MAX_STEP_OF_PEAK * h[i_max], "step %r" % step)
    runs, turns = monotone_runs(h)
    expect(runs == expected_runs(tv), "monotone runs %r" % runs)
    stated = [tv[key][1] for key in ("dip", "peak", "lobe") if tv[key] is not None]
    expect(turns[:len(stated)] == stated, "turns at %r" % turns)
    if len(tv["signs"]) == 4:
        z = tv["signs"]
        expect(len(turns) == 5 and z[2] <= turns[3] < z[3] and turns[4] >= z[3],
               "ring turns at %r" % turns[3:])

    result = dict(area=area, step=step / h[i_max], dc=[], taps=None)
    for samples_per_bit, bit_time, count in MODEL_RATES:
        taps = fir_taps(h, stamps, samples_per_bit / bit_time)
        expect(len(taps) == count, "%d taps at %d samples per bit" % (len(taps), samples_per_bit))
        ratio = plain_sum(taps) / area
        expect(abs(ratio - 1.0) <= DC_GAIN_TOLERANCE,
               "tap sum / area %r at %d taps" % (ratio, count))
        result["dc"].append((count, ratio))
        if result["taps"] is None:
            result["taps"] = taps
    if name in BRANCHES:
        _, upper, gain, amplitude = BRANCHES[name]
        product = upper * area * gain * amplitude
        expect(SETTLED_PRODUCT[0] <= product <= SETTLED_PRODUCT[1], "settled product %r" % product)
        level = upper * plain_sum(result["taps"]) * gain * amplitude * OUTPUT_GAIN
        margin = 0.5 * LEVEL_MARGIN
        expect(SETTLED_OUTPUT[0] + margin <= level <= SETTLED_OUTPUT[1] - margin,
               "200-tap settled output %r" % level)
        result.update(product=product, level=level)
    return result


def check_path(results, checks):
    """The T5 path saturates early and every branch then settles inside its window."""
    t5_taps = results["T5"]["taps"]
    total = plain_sum(t5_taps) * INPUT_LEVEL
    checks.expect(total >= 10.0 * COMMON_CLIP, "T5", "held output %r saturates weakly" % total)
    partial, saturated = 0.0, None
    for i, tap in enumerate(t5_taps):
        partial = partial + tap * INPUT_LEVEL
        if partial <= COMMON_CLIP:
            saturated = None
        elif saturated is None:
            saturated = i
    checks.expect(saturated is not None and saturated + len(t5_taps) < HOLD_SAMPLES, "T5",
                  "saturated from sample %r" % saturated)
    results["T5"]["saturated"] = saturated
    for name, branch in BRANCHES.items():
        taps = results[name]["taps"]
        for sign in (1.0, -1.0):
            out = settled_outputs(t5_taps, taps, branch, sign * INPUT_LEVEL)
            late = [sign * v for v in out[HOLD_SAMPLES - 1:]]
            ok = all(SETTLED_OUTPUT[0] <= v <= SETTLED_OUTPUT[1] for v in late)
            checks.expect(ok, name, "held %+g gives %r to %r" % (sign * INPUT_LEVEL,
                                                                  min(late), max(late)))


# --- output ---------------------------------------------------------------------------------

def report(fit_list, results):
    lines = ["table  first       early dip        main peak        later lobe       "
             "sign changes        area      last        max step/peak  taps: sum/area"]
    for fit in fit_list:
        h, tv, res = fit.values, TELLING[fit.name], results[fit.name]
        dip = "%.3e at %d" % (h[tv["dip"][1]], tv["dip"][1]) if tv["dip"] else "none"
        lines.append("%s     %.3e  %-15s  %.3e at %d  %.3e at %d  %-18s  %#.6g  %.3e  %.4f  %s" % (
            fit.name, h[0], dip, h[tv["peak"][1]], tv["peak"][1], h[tv["lobe"][1]],
            tv["lobe"][1], ", ".join(str(i) for i in sign_change_indices(h)), res["area"], h[-1],
            res["step"], "  ".join("%d: %.6f" % (n, r) for n, r in res["dc"])))
        lines.append("       amplitudes: %s" % ", ".join(
            "%s %.6g" % (term[0], a) for term, a in zip(fit.terms, fit.amplitudes)))
        lines.append("       shape: %s" % ", ".join(
            "%s %.6g" % (k, v) for k, v in zip(fit.keys, fit.parameters)))
    for name in BRANCHES:
        lines.append("%s settled: UpperLimit x area x gains %.7f, held +0.5 with 200 taps %.6f"
                     % (name, results[name]["product"], results[name]["level"]))
    lines.append("T5 held +0.5 stays above the clip from sample %d" % results["T5"]["saturated"])
    return lines


def build():
    stamps = time_stamps()
    fit_list = fits()
    for fit in fit_list:
        fit.solve()
    checks = Checks()
    results = {fit.name: check(fit, stamps, checks) for fit in fit_list}
    checks.raise_if_failed()
    check_path(results, checks)
    checks.raise_if_failed()
    text = render("make_sabrek_tables.py", [(fit.name, fit.values) for fit in fit_list])
    return text, report(fit_list, results)


if __name__ == "__main__":
    sys.exit(generator_main(
        sys.argv[1:], "make_sabrek_tables", __doc__,
        os.path.join(repository_root(), "models", "transmitter", "SabrekResponseTables.inc"),
        build))
