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
found by Newton's method so that the slope is zero there. Only +, -, *, / and an exp built
from them are used, so every IEEE-754 machine produces the same bytes.

--check compares the file on disk with what would be written and exits 1 on a difference.
"""

import math
import os
import sys

TABLE_POINTS = 1000          # values per table
PICOSECOND = 1e-12
WINDOW_START = 500.0         # ps; T3 and T4 are windowed from here
WINDOW_END = 801.0           # ps; first index that is exactly zero
MAX_STEP_OF_PEAK = 0.15      # largest allowed neighbour step, as a fraction of the peak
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


class GenerationError(Exception):
    pass


# --- arithmetic that is the same everywhere -------------------------------------------------

_LN2_HI = 6.93147180369123816490e-01   # ln 2 in two parts; the last 21 bits of this one
_LN2_LO = 1.90821492927058770002e-10   # are zero, so n * _LN2_HI is exact for |n| < 2^21
_INV_LN2 = 1.44269504088896338700e+00


def det_exp(x):
    """exp from basic operations only: range reduction by ln 2 and a degree-16 Taylor sum."""
    if x < -700.0:
        return 0.0
    if x > 700.0:
        raise GenerationError("exp argument out of range: %r" % x)
    n = math.floor(x * _INV_LN2 + 0.5)
    r = (x - n * _LN2_HI) - n * _LN2_LO
    term = 1.0
    total = 1.0
    for i in range(1, 17):
        term = term * r / i
        total = total + term
    return math.ldexp(total, int(n))


def det_pow(u, k):
    p = 1.0
    for _ in range(k):
        p = p * u
    return p


# --- shape functions: value and slope per ps ------------------------------------------------

def lead(tau):
    def value(t):
        return det_exp(-t / tau)

    def slope(t):
        return -det_exp(-t / tau) / tau
    return value, slope


def pulse(k, tp):
    def value(t):
        if t <= 0.0:
            return 0.0
        u = t / tp
        return det_pow(u, k) * det_exp(k * (1.0 - u))

    def slope(t):
        if t <= 0.0:
            return 0.0
        return value(t) * k * (1.0 / t - 1.0 / tp)
    return value, slope


def tail(t1, rise, tau):
    def parts(t):
        decay = det_exp(-(t - t1) / tau)
        onset = 1.0 / (1.0 + det_exp(-(t - t1) / rise))
        return decay, onset

    def value(t):
        decay, onset = parts(t)
        return decay * onset

    def slope(t):
        decay, onset = parts(t)
        return decay * onset * (-1.0 / tau + (1.0 - onset) / rise)
    return value, slope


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


def power_of_ten(k):
    """10^k by exact products and at most one rounding division (no libm pow)."""
    p = 1.0
    for _ in range(abs(k)):
        p = p * 10.0
    return p if k >= 0 else 1.0 / p


def half_unit(printed):
    """Half a unit in the last printed significant digit."""
    exponent = ("%e" % float(printed)).partition("e")[2]
    digits = len(printed.lower().split("e")[0].replace("-", "").replace(".", "").lstrip("0"))
    return 0.5 * power_of_ten(int(exponent) - (digits - 1))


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


def solve_linear(matrix, rhs):
    """Gaussian elimination with partial pivoting."""
    n = len(rhs)
    m = [list(row) + [rhs[i]] for i, row in enumerate(matrix)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(m[r][c]))
        if m[p][c] == 0.0:
            raise GenerationError("singular system")
        m[c], m[p] = m[p], m[c]
        for r in range(c + 1, n):
            f = m[r][c] / m[c][c]
            for j in range(c, n + 1):
                m[r][j] = m[r][j] - f * m[c][j]
    x = [0.0] * n
    for c in range(n - 1, -1, -1):
        s = m[c][n]
        for j in range(c + 1, n):
            s = s - m[c][j] * x[j]
        x[c] = s / m[c][c]
    return x


def plain_sum(values):
    s = 0.0
    for v in values:
        s = s + v
    return s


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
        x = list(self.peak_times)
        for _ in range(60):
            r = self.slopes(x)
            if max(abs(v) for v in r) < 1e-13:
                break
            h = 1e-4
            cols = []
            for j in range(len(x)):
                xp = list(x)
                xp[j] = xp[j] + h
                rp = self.slopes(xp)
                cols.append([(rp[i] - r[i]) / h for i in range(len(r))])
            jac = [[cols[j][i] for j in range(len(x))] for i in range(len(r))]
            dx = solve_linear(jac, [-v for v in r])
            x = [xi + max(-5.0, min(5.0, d)) for xi, d in zip(x, dx)]
        else:
            raise GenerationError("%s: lobe positions did not converge" % self.name)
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


def time_stamp_literal(i):
    return "0.0" if i == 0 else "%de-12" % i


def time_stamps():
    stamps = []
    for i in range(TABLE_POINTS):
        v = float(time_stamp_literal(i))
        if v != i / 1e12:
            raise GenerationError("time stamp %d is not the nearest double" % i)
        stamps.append(v)
    return stamps


def cubic_through(t, xs, ys):
    v = 0.0
    for i in range(4):
        w = 1.0
        for j in range(4):
            if j != i:
                w = w * (t - xs[j]) / (xs[i] - xs[j])
        v = v + w * ys[i]
    return v


def fir_taps(values, stamps, rate):
    """Taps as the model's time-response FIR samples an impulse table."""
    n = len(values)
    count = int(rate * stamps[-1]) + 1
    taps = []
    k = 0
    for j in range(count):
        t = j / rate
        while t > stamps[k]:
            k += 1
            if k == n:
                k = n - 1
                break
        if stamps[k] == t:
            tap = values[k]
        else:
            k = min(max(k, 1), n - 3)
            tap = cubic_through(t, stamps[k - 1:k + 3], values[k - 1:k + 3])
        taps.append(tap)
    return [tap / rate for tap in taps]


def monotone_runs(values):
    """Directions of the monotone runs and the indices where they turn."""
    runs, turns = [], []
    for i in range(len(values) - 1):
        d = values[i + 1] - values[i]
        if d == 0.0:
            continue
        s = 1 if d > 0.0 else -1
        if not runs:
            runs.append(s)
        elif runs[-1] != s:
            runs.append(s)
            turns.append(i)
    return runs, turns


def sign_changes(values):
    return sum(1 for a, b in zip(values, values[1:]) if (a < 0.0) != (b < 0.0))


def check(resp, stamps):
    h, tv, name = resp.values, resp.tv, resp.name
    failures = []

    def expect(ok, text):
        if not ok:
            failures.append("%s: %s" % (name, text))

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
    return dict(area=area, i_max=i_max, i_min=i_min, step=step / h[i_max], dc=dc), failures


# --- output ---------------------------------------------------------------------------------

def array_text(name, literals, per_line):
    lines = ["static const double %s[%d] = {" % (name, len(literals))]
    for i in range(0, len(literals), per_line):
        lines.append("    " + ", ".join(literals[i:i + per_line]) + ",")
    lines.append("};")
    return "\n".join(lines) + "\n"


def render(responses):
    parts = ["// Generated by tools/make_ondrava_tables.py; do not edit.\n"]
    stamp_literals = [time_stamp_literal(i) for i in range(TABLE_POINTS)]
    for resp in responses:
        literals = ["%.16e" % v for v in resp.values]
        for lit, v in zip(literals, resp.values):
            if float(lit) != v:
                raise GenerationError("%s: %s does not read back" % (resp.name, lit))
        parts.append(array_text("%s_m_pdResponse" % resp.name, literals, 4))
        parts.append(array_text("%s_m_pdTimeStamps" % resp.name, stamp_literals, 10))
    return "\n".join(parts)


def report(responses, results):
    print("table  first         largest (index)        smallest (index)       end           "
          "area      factor x area  max step/peak  taps: sum/area")
    for resp, res in zip(responses, results):
        h = resp.values
        end = "0 from 801 (h[800] = %.3g)" % h[800] if resp.tv["last"] is None else "%.5e" % h[-1]
        dc = "  ".join("%d: %.5f" % (n, r) for n, r in res["dc"])
        print("%s     %.5e  %.5e (%d)  %.5e (%d)  %s  %.6g  %.6g  %.4f  %s" % (
            resp.name, h[0], h[res["i_max"]], res["i_max"], h[res["i_min"]], res["i_min"], end,
            res["area"], resp.tv["factor"] * res["area"], res["step"], dc))
        terms = ", ".join("%s %.6g" % (term[0], a) for term, a in zip(resp.terms, resp.amps))
        print("       amplitudes: %s; lobe peak times %s ps" % (
            terms, ", ".join("%.6g" % t for t in resp.peak_times)))


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    output = os.path.join(root, "models", "receiver", "OndravaResponseTables.inc")
    check_only = False
    args = list(argv)
    while args:
        a = args.pop(0)
        if a == "--check":
            check_only = True
        elif a == "--output" and args:
            output = args.pop(0)
        else:
            sys.stderr.write(__doc__.split("\n\n")[1] + "\n")
            return 2
    try:
        stamps = time_stamps()
        responses = [Response(name) for name in ("T1", "T2", "T3", "T4")]
        for resp in responses:
            resp.solve()
        results, failures = [], []
        for resp in responses:
            result, failed = check(resp, stamps)
            results.append(result)
            failures.extend(failed)
        if failures:
            raise GenerationError("\n".join(failures))
        text = render(responses)
    except GenerationError as e:
        sys.stderr.write("make_ondrava_tables: %s\n" % e)
        return 1
    report(responses, results)
    if check_only:
        try:
            with open(output, "r", encoding="ascii", newline="") as f:
                current = f.read()
        except OSError:
            current = None
        if current != text:
            sys.stderr.write("make_ondrava_tables: %s is not what the generator writes\n" % output)
            return 1
        return 0
    with open(output, "w", encoding="ascii", newline="\n") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
