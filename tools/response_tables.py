"""What the generators of the models' built-in impulse-response tables share.

Every table has 1000 values in 1/s on the 1 ps grid. The generators build them from a few
smooth shape functions whose amplitudes come from a linear solve and whose shape parameters
come from Newton's method. Only +, -, *, / and an exp built from them are used, so every
IEEE-754 machine produces the same bytes; the C++ source is written in a fixed layout and
--check compares it with the committed file.
"""

import math
import os
import sys

TABLE_POINTS = 1000          # values per table
PICOSECOND = 1e-12
MAX_STEP_OF_PEAK = 0.15      # largest allowed neighbour step, as a fraction of the peak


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


def power_of_ten(k):
    """10^k by exact products and at most one rounding division (no libm pow)."""
    p = 1.0
    for _ in range(abs(k)):
        p = p * 10.0
    return p if k >= 0 else 1.0 / p


def plain_sum(values):
    s = 0.0
    for v in values:
        s = s + v
    return s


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


def newton(residuals, x, what, step=1e-4, max_move=5.0, tolerance=1e-13, iterations=60):
    """Zero of residuals(x) by Newton's method with a forward-difference Jacobian.

    Each move is clamped to max_move per unknown so that a poor start cannot throw a shape
    parameter out of its region."""
    x = list(x)
    for _ in range(iterations):
        r = residuals(x)
        if max(abs(v) for v in r) < tolerance:
            return x
        cols = []
        for j in range(len(x)):
            xp = list(x)
            xp[j] = xp[j] + step
            rp = residuals(xp)
            cols.append([(rp[i] - r[i]) / step for i in range(len(r))])
        jac = [[cols[j][i] for j in range(len(x))] for i in range(len(r))]
        dx = solve_linear(jac, [-v for v in r])
        x = [xi + max(-max_move, min(max_move, d)) for xi, d in zip(x, dx)]
    raise GenerationError("%s did not converge" % what)


# --- shape functions: value and slope per ps ------------------------------------------------

def lead(tau):
    """The fast pole present at t = 0."""
    def value(t):
        return det_exp(-t / tau)

    def slope(t):
        return -det_exp(-t / tau) / tau
    return value, slope


def pulse(k, tp):
    """The response of k + 1 equal real poles: a lobe peaking at tp with value 1."""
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


def delayed_pulse(k, t0, tp):
    """pulse(k, tp - t0) started at t0 instead of 0."""
    inner_value, inner_slope = pulse(k, tp - t0)

    def value(t):
        return inner_value(t - t0)

    def slope(t):
        return inner_slope(t - t0)
    return value, slope


def tail(t1, rise, tau):
    """A slow pole's decay, switched on smoothly around t1."""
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


# --- printed values -------------------------------------------------------------------------

def half_unit(printed):
    """Half a unit in the last printed significant digit."""
    exponent = ("%e" % float(printed)).partition("e")[2]
    return 0.5 * power_of_ten(int(exponent) - (significant_digits(printed) - 1))


def significant_digits(printed):
    return len(printed.lower().split("e")[0].replace("-", "").replace(".", "").lstrip("0"))


def rounded(value, digits):
    """value as "%e" prints it with this many significant digits."""
    return "%.*e" % (digits - 1, value)


def same_when_printed(value, printed):
    """Whether value rounds to the printed text at the text's own precision."""
    digits = significant_digits(printed)
    return rounded(value, digits) == rounded(float(printed), digits)


# --- the time grid and the model's sampling -------------------------------------------------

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


# --- properties of a table ------------------------------------------------------------------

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


def sign_change_indices(values):
    """Indices i whose value has the other sign than the one before it."""
    return [i for i in range(1, len(values)) if (values[i - 1] < 0.0) != (values[i] < 0.0)]


def largest_step(values):
    return max(abs(b - a) for a, b in zip(values, values[1:]))


class Checks:
    """Collects every failed property, so that one run reports all of them."""

    def __init__(self):
        self.failures = []

    def expect(self, ok, name, text):
        if not ok:
            self.failures.append("%s: %s" % (name, text))

    def raise_if_failed(self):
        if self.failures:
            raise GenerationError("\n".join(self.failures))


# --- output ---------------------------------------------------------------------------------

def array_text(name, literals, per_line):
    lines = ["static const double %s[%d] = {" % (name, len(literals))]
    for i in range(0, len(literals), per_line):
        lines.append("    " + ", ".join(literals[i:i + per_line]) + ",")
    lines.append("};")
    return "\n".join(lines) + "\n"


def render(generator, tables):
    """The C++ source: per table (name, values) its response and its time stamps."""
    parts = ["// Generated by tools/%s; do not edit.\n" % generator]
    stamp_literals = [time_stamp_literal(i) for i in range(TABLE_POINTS)]
    for name, values in tables:
        literals = ["%.16e" % v for v in values]
        for lit, v in zip(literals, values):
            if float(lit) != v:
                raise GenerationError("%s: %s does not read back" % (name, lit))
        parts.append(array_text("%s_m_pdResponse" % name, literals, 4))
        parts.append(array_text("%s_m_pdTimeStamps" % name, stamp_literals, 10))
    return "\n".join(parts)


def main(argv, tool, doc, default_output, build):
    """Command line of a generator. build() returns (text, report lines) or raises
    GenerationError; the report goes to standard output."""
    output = default_output
    check_only = False
    args = list(argv)
    while args:
        a = args.pop(0)
        if a == "--check":
            check_only = True
        elif a == "--output" and args:
            output = args.pop(0)
        else:
            sys.stderr.write(doc.split("\n\n")[1] + "\n")
            return 2
    try:
        text, report = build()
    except GenerationError as e:
        sys.stderr.write("%s: %s\n" % (tool, e))
        return 1
    for line in report:
        print(line)
    if check_only:
        # The report above is statistics only; the last line says what they mean.
        shown = shown_path(output)
        try:
            with open(output, "r", encoding="ascii", newline="") as f:
                current = f.read()
        except (OSError, ValueError) as e:   # ValueError: a byte that is not ASCII
            reason = getattr(e, "strerror", None) or "not ASCII"
            print("%s cannot be read (%s), so it differs from what this generator writes." %
                  (shown, reason))
            return 1
        if current != text:
            print("%s differs from what this generator writes." % shown)
            return 1
        print("%s matches what this generator writes." % shown)
        return 0
    with open(output, "w", encoding="ascii", newline="\n") as f:
        f.write(text)
    return 0


def repository_root():
    return os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def shown_path(path):
    """The path from the repository root when it lies inside it, as the README names files."""
    full = os.path.abspath(path)
    relative = os.path.relpath(full, repository_root())
    outside = relative == os.pardir or relative.startswith(os.pardir + os.sep)
    return full if outside else relative


# --- fitting shape functions to pinned values -----------------------------------------------

class ShapeFit:
    """A response as a sum of shape functions a_k * f_k(t; p) on the grid.

    terms: (name, maker, args); an argument given as a string names a shape parameter.
    pins: conditions linear in the amplitudes, one per term: ("value", index, v),
          ("zero", t) for a zero between grid points, ("sum", s) for the sum over the grid.
    conditions: what Newton's method zeroes by moving the named shape parameters, one per
          parameter: ("slope", t) for an extremum at t, ("zero", t), ("taps", s) for the sum
          of the model's taps at rate tap_rate.
    scale: the size of the response, so that the conditions are of order one."""

    def __init__(self, name, terms, parameters, pins, conditions, scale, tap_rate):
        self.name = name
        self.terms = terms
        self.keys = [k for k, _ in parameters]
        self.start = [v for _, v in parameters]
        self.pins = pins
        self.conditions = conditions
        self.scale = scale
        self.tap_rate = tap_rate
        self.stamps = time_stamps()
        self.cache = {}

    def _basis(self, maker, args):
        key = (maker.__name__, args)
        if key not in self.cache:
            f, d = maker(*args)
            grid = [f(float(i)) for i in range(TABLE_POINTS)]
            taps = plain_sum(fir_taps(grid, self.stamps, self.tap_rate))
            self.cache[key] = (f, d, grid, plain_sum(grid), taps)
        return self.cache[key]

    def _bases(self, x):
        bases = []
        for _, maker, args in self.terms:
            args = tuple(x[self.keys.index(a)] if isinstance(a, str) else a for a in args)
            bases.append(self._basis(maker, args))
        return bases

    def _amplitudes(self, bases):
        rows, rhs = [], []
        for pin in self.pins:
            if pin[0] == "value":
                rows.append([b[2][pin[1]] for b in bases])
                rhs.append(pin[2])
            elif pin[0] == "zero":
                rows.append([b[0](pin[1]) for b in bases])
                rhs.append(0.0)
            elif pin[0] == "sum":
                rows.append([b[3] for b in bases])
                rhs.append(pin[1])
            else:
                raise GenerationError("%s: unknown pin %r" % (self.name, pin[0]))
        return solve_linear(rows, rhs)

    def _residuals(self, x):
        bases = self._bases(x)
        amps = self._amplitudes(bases)
        r = []
        for kind, target in self.conditions:
            if kind == "slope":
                r.append(plain_sum(a * b[1](target) for a, b in zip(amps, bases)) / self.scale)
            elif kind == "zero":
                r.append(plain_sum(a * b[0](target) for a, b in zip(amps, bases)) / self.scale)
            elif kind == "taps":
                taps = plain_sum(a * b[4] for a, b in zip(amps, bases))
                r.append((taps - target) / (self.scale * PICOSECOND))
            else:
                raise GenerationError("%s: unknown condition %r" % (self.name, kind))
        return r

    def solve(self):
        self.parameters = newton(self._residuals, self.start, "%s: shape parameters" % self.name,
                                 tolerance=1e-12)
        bases = self._bases(self.parameters)
        self.amplitudes = self._amplitudes(bases)
        self.values = [plain_sum(a * b[2][i] for a, b in zip(self.amplitudes, bases))
                       for i in range(TABLE_POINTS)]
        return self.values
