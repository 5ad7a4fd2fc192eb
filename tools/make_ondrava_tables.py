#!/usr/bin/env python3
"""Builds Ondrava's four built-in equalizer impulse responses and writes them as C++ tables.

Usage: make_ondrava_tables.py [--check] [--output PATH]

Each response is a sum of a few smooth terms on the 1 ps grid (time t in ps, values in 1/s):

  lead    a0 * exp(-t / tau0)                        the small precursor present at t = 0
  pulse   a * (t/tp)^k * exp(k * (1 - t/tp))         a lobe: the response of k + 1 equal real
                                                     poles, peaking at tp with value a
  tail    a * exp(-(t - t1)/tau) / (1 + exp(-(t - t1)/rise))
                                                     the slow pole's recovery, switched on
                                                     smoothly around t1

T1 and T2 (mild settings): lead, negative pre-lobe, main lobe, negative post-lobe and tail.
T3 and T4 (strong settings): lead, main lobe, negative post-lobe and tail, windowed by a C1
smoothstep from 500 ps that reaches 0 at 801 ps, so that index 800 is the last non-zero one.

The amplitudes follow from a linear solve that pins the first value, the lobe extremes, the
last value (T1, T2) and the sum; the peak times of the two lobes at the stated extremes are
found by Newton's method so that the slope is zero there. The arithmetic, the sampling check
and the writer are shared with the transmitter's generator (response_tables.py).

--check compares the file on disk with what would be written, ends with one line that says
whether they match, and exits 0 if they do and 1 if not.
"""

import os
import sys

from response_tables import (
    MAX_STEP_OF_PEAK, PICOSECOND, TABLE_POINTS, Checks, GenerationError, fir_taps, half_unit,
    lead, main as generator_main, monotone_runs, newton, plain_sum, pulse, render,
    repository_root, sign_changes, solve_linear, tail, time_stamps)

WINDOW_START = 500.0         # ps; T3 and T4 are windowed from here
WINDOW_END = 801.0           # ps; first index that is exactly zero
DC_GAIN_TOLERANCE = 0.005    # tap sum against the 1 ps area
# (samples per bit, bit time, tap count) at which the model samples the tables
MODEL_RATES = ((64.0, 3.2e-10, 200), (32.0, 1e-10, 320), (100.0, 1e-10, 1000))

# Telling values as they are printed for the model; every generated table must round to them.
TELLING = {
    "T1": dict(first="3.27934e8", max=("3.07578e10", 109), min=("-1.26118e10", 42),
               last="-5.05318e7", area="2.26014", factor=0.43186698, gain_area="0.976081"),
    "T2": dict(first="2.21246e8", max=("4.93412e10", 113), min=("-1.70341e10", 43),
               last="-8.55181e7", area="1.47673", factor=0.639734835, gain_area="0.944716"),
    "T3": dict(first="-2.31735e8", max=("4.87026e10", 109), min=("-2.10104e10", 210),
               last=None, area="0.667071", factor=1.507474589, gain_area="1.00559"),
    "T4": dict(first="-2.40531e8", max=("5.24184e10", 107), min=("-3.41688e10", 201),
               last=None, area="0.153178", factor=6.6911382, gain_area="1.02494"),
}


def smoothstep_window(t):
    if t <= WINDOW_START:
        return 1.0
    if t >= WINDOW_END:
        return 0.0
    s = (t - WINDOW_START) / (WINDOW_END - WINDOW_START)
    return 1.0 - s * s * (3.0 - 2.0 * s)


def no_window(t):
    return 1.0


# --- the responses --------------------------------------------------------------------------
# Each model: terms as (name, maker, fixed arguments, index of the free peak time or None),
# the windowing, and which extremum each free peak time serves.

def mild_model(min_index, max_index):
    terms = [("lead", lead, [10.0], None),
             ("pre-lobe", pulse, [6, float(min_index)], 1),
             ("main lobe", pulse, [6, float(max_index)], 1),
             ("post-lobe", pulse, [16, 210.0], None),
             ("tail", tail, [160.0, 25.0, 600.0], None)]
    return terms, no_window, [min_index, max_index]


def strong_model(max_index, min_index):
    terms = [("lead", lead, [20.0], None),
             ("main lobe", pulse, [12, float(max_index)], 1),
             ("post-lobe", pulse, [24, float(min_index)], 1),
             ("tail", tail, [160.0, 25.0, 600.0], None)]
    return terms, smoothstep_window, [max_index, min_index]


def area_target(tv):
    """Middle of the areas that round to both the printed area and the printed gain x area."""
    area = float(tv["area"])
    ua = half_unit(tv["area"])
    gain_area = float(tv["gain_area"])
    ug = half_unit(tv["gain_area"])
    lo = max(area - ua, (gain_area - ug) / tv["factor"])
    hi = min(area + ua, (gain_area + ug) / tv["factor"])
    if not lo < hi:
        raise GenerationError("no area rounds to both %s and %s" % (tv["area"], tv["gain_area"]))
    return 0.5 * (lo + hi)


class Response:
    def __init__(self, name):
        self.name = name
        self.tv = TELLING[name]
        mild = self.tv["last"] is not None
        if mild:
            self.terms, self.window, self.extrema = mild_model(self.tv["min"][1], self.tv["max"][1])
        else:
            self.terms, self.window, self.extrema = strong_model(self.tv["max"][1], self.tv["min"][1])
        self.peak = float(self.tv["max"][0])
        # Values pinned by the amplitude solve; the sum is pinned as the last row.
        self.pins = [(0, float(self.tv["first"])),
                     (self.tv["min"][1], float(self.tv["min"][0])),
                     (self.tv["max"][1], float(self.tv["max"][0]))]
        if mild:
            self.pins.append((TABLE_POINTS - 1, float(self.tv["last"])))
        self.sum_target = area_target(self.tv) / PICOSECOND
        self.free = [i for i, term in enumerate(self.terms) if term[3] is not None]
        self.peak_times = [self.terms[i][2][self.terms[i][3]] for i in self.free]

    def functions(self, peak_times):
        funcs = []
        for i, (_, maker, args, free_arg) in enumerate(self.terms):
            args = list(args)
            if free_arg is not None:
                args[free_arg] = peak_times[self.free.index(i)]
            funcs.append(maker(*args))
        return funcs

    def amplitudes(self, funcs):
        rows = [[f(float(i)) for f, _ in funcs] for i, _ in self.pins]
        rows.append([plain_sum(f(float(i)) * self.window(float(i)) for i in range(TABLE_POINTS))
                     for f, _ in funcs])
        return solve_linear(rows, [v for _, v in self.pins] + [self.sum_target])

    def slopes(self, peak_times):
        funcs = self.functions(peak_times)
        amps = self.amplitudes(funcs)
        return [plain_sum(a * d(float(e)) for a, (_, d) in zip(amps, funcs)) / self.peak
                for e in self.extrema]

    def solve(self):
        x = newton(self.slopes, self.peak_times, "%s: lobe positions" % self.name)
        self.peak_times = x
        funcs = self.functions(x)
        self.amps = self.amplitudes(funcs)
        values = []
        for i in range(TABLE_POINTS):
            t = float(i)
            w = self.window(t)
            v = plain_sum(a * f(t) for a, (f, _) in zip(self.amps, funcs)) * w if w != 0.0 else 0.0
            values.append(v)
        self.values = values


# --- checks ---------------------------------------------------------------------------------

def six(printed):
    return "%.5e" % float(printed)


def check(resp, stamps, checks):
    h, tv, name = resp.values, resp.tv, resp.name

    def expect(ok, text):
        checks.expect(ok, name, text)

    area = plain_sum(h) * PICOSECOND
    i_max = max(range(TABLE_POINTS), key=lambda i: (h[i], -i))
    i_min = min(range(TABLE_POINTS), key=lambda i: (h[i], i))
    expect("%.5e" % h[0] == six(tv["first"]), "first value %r" % h[0])
    expect(i_max == tv["max"][1] and "%.5e" % h[i_max] == six(tv["max"][0]),
           "largest value %r at %d" % (h[i_max], i_max))
    expect(i_min == tv["min"][1] and "%.5e" % h[i_min] == six(tv["min"][0]),
           "smallest value %r at %d" % (h[i_min], i_min))
    if tv["last"] is not None:
        expect("%.5e" % h[-1] == six(tv["last"]), "last value %r" % h[-1])
        body = h
        expected_runs, expected_signs = [-1, 1, -1, 1], 3
    else:
        expect(all(v == 0.0 for v in h[801:]) and h[800] != 0.0, "zero tail from 801")
        body = h[:801]
        expected_runs, expected_signs = [1, -1, 1], 2
    expect("%.5e" % area == six(tv["area"]), "area %r" % area)
    expect("%.5e" % (tv["factor"] * area) == six(tv["gain_area"]),
           "gain x area %r" % (tv["factor"] * area))

    step = max(abs(b - a) for a, b in zip(h, h[1:]))
    expect(step <= MAX_STEP_OF_PEAK * h[i_max], "step %r" % step)
    runs, turns = monotone_runs(body)
    expect(runs == expected_runs, "monotone runs %r" % runs)
    expect(turns[:2] == sorted([tv["min"][1], tv["max"][1]]), "turns at %r" % turns)
    expect(sign_changes(body) == expected_signs, "%d sign changes" % sign_changes(body))

    dc = []
    for samples_per_bit, bit_time, count in MODEL_RATES:
        rate = samples_per_bit / bit_time
        taps = fir_taps(h, stamps, rate)
        expect(len(taps) == count, "%d taps at %g Hz" % (len(taps), rate))
        ratio = plain_sum(taps) / area
        expect(abs(ratio - 1.0) <= DC_GAIN_TOLERANCE, "tap sum / area %r at %g Hz" % (ratio, rate))
        dc.append((count, ratio))
    return dict(area=area, i_max=i_max, i_min=i_min, step=step / h[i_max], dc=dc)


# --- output ---------------------------------------------------------------------------------

def report(responses, results):
    lines = ["table  first         largest (index)        smallest (index)       end           "
             "area      factor x area  max step/peak  taps: sum/area"]
    for resp, res in zip(responses, results):
        h = resp.values
        end = "0 from 801 (h[800] = %.3g)" % h[800] if resp.tv["last"] is None else "%.5e" % h[-1]
        dc = "  ".join("%d: %.5f" % (n, r) for n, r in res["dc"])
        lines.append("%s     %.5e  %.5e (%d)  %.5e (%d)  %s  %.6g  %.6g  %.4f  %s" % (
            resp.name, h[0], h[res["i_max"]], res["i_max"], h[res["i_min"]], res["i_min"], end,
            res["area"], resp.tv["factor"] * res["area"], res["step"], dc))
        terms = ", ".join("%s %.6g" % (term[0], a) for term, a in zip(resp.terms, resp.amps))
        lines.append("       amplitudes: %s; lobe peak times %s ps" % (
            terms, ", ".join("%.6g" % t for t in resp.peak_times)))
    return lines


def build():
    stamps = time_stamps()
    responses = [Response(name) for name in ("T1", "T2", "T3", "T4")]
    for resp in responses:
        resp.solve()
    checks = Checks()
    results = [check(resp, stamps, checks) for resp in responses]
    checks.raise_if_failed()
    text = render("make_ondrava_tables.py", [(resp.name, resp.values) for resp in responses])
    return text, report(responses, results)


if __name__ == "__main__":
    sys.exit(generator_main(
        sys.argv[1:], "make_ondrava_tables", __doc__,
        os.path.join(repository_root(), "models", "receiver", "OndravaResponseTables.inc"), build))
