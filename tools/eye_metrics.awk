# The eye of a waveform against the bits that made it (both one sample a line):
#   awk -v per_bit=N -v skip_bits=N [-v max_delay=N] -f eye_metrics.awk STIMULUS WAVE
# The bits are the signs of the stimulus's bits. The wave's sample i is taken as carrying the bit
# of stimulus sample i - D, D being the whole-sample delay from 0 to max_delay (default 400) that
# opens the eye widest (then highest). At each phase k (the samples k, k + per_bit, ... after the
# first skip_bits bits) the opening is the lowest sample of a 1-bit less the highest of a 0-bit,
# negative where some sample lands on the wrong side. Prints "CENTRE HEIGHT WIDTH DELAY WORST":
# the centre of the widest run of consecutive phases (round the end of the bit too) with a positive
# opening, as a phase; the largest opening and the smallest, in volts; the run's length in samples
# (0 when no phase opens, the centre then being the phase of the largest opening); D. Plain awk,
# so that it needs no Python.
FNR == 1 { file++ }

{
    sub(/#.*/, "")
    if ($0 !~ /[^ \t\r]/)
        next
    if (file == 1)
        x[stimulus_samples++] = $1 + 0
    else
        v[n++] = $1 + 0
}

END {
    if (max_delay == "")
        max_delay = 400
    first = skip_bits * per_bit
    if (per_bit < 2 || n < first + 4 * per_bit) {
        printf "eye_metrics.awk: %s is too short for an eye of %d samples per bit\n", FILENAME, per_bit > "/dev/stderr"
        exit 1
    }
    bits = int(stimulus_samples / per_bit)
    for (b = 0; b < bits; b++) {
        sum = 0
        for (k = 0; k < per_bit; k++)
            sum += x[b * per_bit + k]
        bit[b] = sum > 0
    }

    # Delay D = q per_bit + r gives the phases from r on the bit q bits back and those before r the
    # bit q + 1 back, so the openings for each phase and whole-bit shift are all that is needed.
    shifts = int(max_delay / per_bit) + 2
    for (s = 0; s < shifts; s++)
        for (k = 0; k < per_bit; k++) {
            high = low = ""
            for (i = first + k; i < n; i += per_bit) {
                b = int(i / per_bit) - s
                if (b < 0 || b >= bits)
                    continue
                if (bit[b]) {
                    if (high == "" || v[i] < high)
                        high = v[i]
                } else if (low == "" || v[i] > low)
                    low = v[i]
            }
            opening[s, k] = high == "" || low == "" ? "" : high - low
        }

    best_width = -1
    for (d = 0; d <= max_delay; d++) {
        q = int(d / per_bit)
        r = d % per_bit
        complete = 1
        for (k = 0; k < per_bit; k++) {
            o[k] = opening[k >= r ? q : q + 1, k]
            if (o[k] == "")
                complete = 0
        }
        if (!complete)
            continue
        # The widest run of open phases, walked twice round so that it may wrap; starting at r,
        # where the bits change, keeps a fully open bit in one run.
        width = run = 0
        top = bottom = o[0]
        for (j = 0; j < 2 * per_bit; j++) {
            k = (r + j) % per_bit
            if (o[k] > top)
                top = o[k]
            if (o[k] < bottom)
                bottom = o[k]
            run = o[k] > 0 ? run + 1 : 0
            if (run > per_bit)
                run = per_bit
            if (run > width) {
                width = run
                centre = (k - (run - 1) / 2 + per_bit) % per_bit
            }
        }
        if (width == 0)
            for (k = 0; k < per_bit; k++)
                if (o[k] == top)
                    centre = k
        if (width > best_width || width == best_width && top > best_top) {
            best_width = width
            best_top = top
            best_bottom = bottom
            best_centre = centre
            best_delay = d
        }
    }
    if (best_width < 0) {
        printf "eye_metrics.awk: %s and %s share too few bits for an eye\n", ARGV[1], FILENAME > "/dev/stderr"
        exit 1
    }
    printf "%.1f %.9g %d %d %.9g\n", best_centre, best_top, best_width, best_delay, best_bottom
}
