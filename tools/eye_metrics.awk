# The eye of a waveform file (one sample a line) folded on the bit, as its eye diagram shows it:
#   awk -v per_bit=N -v skip_bits=N -f eye_metrics.awk WAVE
# prints "CENTRE HEIGHT WIDTH": the widest stretch of the bit that no trace crosses the threshold
# in (the mean of the samples after the first skip_bits bits), its width in samples and its centre
# as a sample phase (0 to per_bit, phase k holds the samples k, k + per_bit, ...), and the vertical
# opening in volts at the phase nearest that centre. Plain awk, so that it needs no Python.
{
    sub(/#.*/, "")
    if ($0 ~ /[^ \t\r]/)
        v[n++] = $1 + 0
}

END {
    first = skip_bits * per_bit
    if (per_bit < 2 || n < first + 4 * per_bit) {
        printf "eye_metrics.awk: %s is too short for an eye of %d samples per bit\n", FILENAME, per_bit > "/dev/stderr"
        exit 1
    }
    for (i = first; i < n; i++)
        sum += v[i]
    threshold = sum / (n - first)

    # Where each trace crosses the threshold, interpolated between its samples; sorted in place.
    m = 0
    for (i = first; i + 1 < n; i++) {
        a = v[i] - threshold
        b = v[i + 1] - threshold
        if ((a < 0) != (b < 0)) {
            t = i % per_bit + a / (a - b)
            if (t >= per_bit)
                t -= per_bit
            for (k = m++; k > 0 && crossing[k - 1] > t; k--)
                crossing[k] = crossing[k - 1]
            crossing[k] = t
        }
    }
    # The gaps between neighbouring crossings, the one across the bit's end included.
    width = per_bit
    centre = per_bit / 2
    for (k = 0; k < m; k++) {
        gap = k + 1 < m ? crossing[k + 1] - crossing[k] : crossing[0] + per_bit - crossing[k]
        if (k == 0 || gap > width) {
            width = gap
            centre = crossing[k] + gap / 2
        }
    }
    if (centre >= per_bit)
        centre -= per_bit

    phase = int(centre + 0.5) % per_bit
    high = low = ""
    for (i = first + phase; i < n; i += per_bit) {
        if (v[i] > threshold) {
            if (high == "" || v[i] < high)
                high = v[i]
        } else if (low == "" || v[i] > low)
            low = v[i]
    }
    printf "%.6f %.9g %.6f\n", centre, high == "" || low == "" ? 0 : high - low, width
}
