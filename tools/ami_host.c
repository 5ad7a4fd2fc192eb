/* A plain C IBIS-AMI host: loads a model library, runs AMI_Init, streams a waveform through
 * AMI_GetWave in blocks and calls AMI_Close, printing every result, the message text and a
 * summary of the output. It carries no C++ runtime, so it shows that a library loads without. */
#include <dlfcn.h>
#include <errno.h>
#include <locale.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Drives one model library from the command line through its whole life. Options are parsed into
   HostOptions, the input waveform is generated or read from a file, and only then is the library
   loaded and its three entry points looked up. AMI_Init hands back a handle that AMI_GetWave and
   AMI_Close receive, and the blocks are processed in place, so the input buffer holds the output
   afterwards. Failures are reported on standard error where they are found, and main turns them
   into an exit status and releases everything at one label. */
typedef long (*AmiInitFn)(double*, long, long, double, double, char*, char**, void**, char**);
typedef long (*AmiGetWaveFn)(double*, long, double*, char**, void*);
typedef long (*AmiCloseFn)(void*);

/* Exit codes, kept in step with the usage text. */
enum {
    kExitSuccess = 0,
    /* Also covers running out of memory while the waveform is prepared and a failed write of the
       output file. */
    kExitBadInput = 1,
    kExitLoadFailure = 2,
    kExitModelFailure = 3
};

/* A generated waveform beyond this is far more likely a typing slip than a wish. */
#define AMI_HOST_MAX_SAMPLES 100000000L
/* At the default 100 samples per bit this many bits give 100000000 samples, exactly the limit
   above, which is still accepted. */
#define AMI_HOST_MAX_BITS 1000000L

typedef struct {
    /* The text fields point into argv or at literals, so nothing here is freed. */
    const char* pszLibrary;
    const char* pszParameters;
    double dBitTime;
    double dSampleInterval;
    const char* pszWave;
    long iBits;
    /* 0 means not given; s_MakeWave then derives the length from iBits. s_ReadCount refuses 0, so
       a user cannot enter it. */
    long iSamples;
    long iBlock;
    double dAmplitude; /* NaN until --amplitude gives one: each waveform has its own default */
    const char* pszOut;
    int bQuiet;
} HostOptions;

static void s_Usage(void)
{
    /* The text is a printf format: a literal percent sign must be doubled, and the three limits
       after it must keep the order of the %ld fields. */
    printf("usage: ami_host LIBRARY [--params TEXT] [--bit-time S] [--sample-interval S]\n"
           "                [--wave step|impulse|prbs7|file:PATH] [--bits N] [--samples N]\n"
           "                [--block N] [--amplitude A] [--out PATH] [--quiet]\n"
           "       ami_host --help\n"
           "Loads the IBIS-AMI model LIBRARY, calls AMI_Init with TEXT, streams the waveform through\n"
           "AMI_GetWave in blocks and calls AMI_Close. Standard output shows AMI_Init's result and\n"
           "message text, one line per AMI_GetWave call (result, samples, clock_times[0]), the\n"
           "message text again after the calls, failed or not, if AMI_Init handed one out, the\n"
           "output's sample count, min, max, mean and rms in volts, and AMI_Close's result.\n"
           "\n"
           "options (default in brackets):\n"
           "  --params TEXT           AMI parameter string, e.g. \"(Ondrava (EQ 2))\" [empty]\n"
           "  --bit-time S            bit time in seconds, finite and above 0 [1e-10]\n"
           "  --sample-interval S     sample interval in seconds, finite and above 0 [1e-12]\n"
           "  --wave KIND             waveform to stream [prbs7]:\n"
           "                            prbs7: NRZ PRBS-7 (x^7 + x^6 + 1) at +-A volts\n"
           "                            step: every sample A volts\n"
           "                            impulse: one sample of A/sample-interval, then zeros\n"
           "                            file:PATH: the samples in PATH (format below)\n"
           "  --bits N                length of prbs7 in bits, 1 to %ld [127]\n"
           "  --samples N             length of a generated waveform in samples, 1 to %ld\n"
           "                          [bits x samples per bit]\n"
           "  --block N               samples per AMI_GetWave call, 1 to %ld [1024]\n"
           "  --amplitude A           the level A of a generated waveform, a finite number\n"
           "                          [0.5 for prbs7, 1 for step and impulse]\n"
           "  --out PATH              write the output waveform to PATH [not written]\n"
           "  --quiet                 one line for all AMI_GetWave calls instead of one per call:\n"
           "                          \"AMI_GetWave: 1 (N calls)\" when each returned 1, else the\n"
           "                          line of the call that failed [one line per call]\n"
           "Samples per bit is bit time / sample interval rounded to a whole number, as the models\n"
           "compute it. --bits, --samples and --amplitude apply to generated waveforms only.\n"
           "\n"
           "waveform files: one sample a line, in volts, sample k at k x sample interval; a number\n"
           "  as C's strtod reads it in the C locale whatever the host's locale (0.5, -5e-1, 0x1p-1,\n"
           "  inf, nan). Blank lines, lines starting with #, a # comment after the number and blanks\n"
           "  around it are allowed, and so is a UTF-8 byte-order mark at the start of the file.\n"
           "  Any other line stops the host before a model is loaded, with\n"
           "  \"FILE:LINE: not a number: TEXT\" on standard error (\"FILE:LINE: out of range: TEXT\"\n"
           "  beyond +-1.8e308). The --out file has the same format, one sample a line written with\n"
           "  %%.17g, so it reads back bit for bit and a transmitter's output can be fed to a\n"
           "  receiver run at the same bit time and sample interval:\n"
           "    ami_host libSabrek.so --params \"(Sabrek (PE 1))\" --out tx.txt\n"
           "    ami_host libOndrava.so --params \"(Ondrava (EQ 2))\" --wave file:tx.txt --out rx.txt\n"
           "  The --out file is opened before the model is loaded and removed again if the run fails.\n"
           "\n"
           "exit status:\n"
           "  0  every entry point returned 1\n"
           "  1  usage error, bad option value, bad input file, or --out cannot be written\n"
           "  2  LIBRARY cannot be loaded or lacks AMI_Init, AMI_GetWave or AMI_Close\n"
           "  3  AMI_Init, AMI_GetWave or AMI_Close returned 0; after a failed AMI_Init no\n"
           "     AMI_GetWave is called, after a failed AMI_GetWave no further one\n",
           AMI_HOST_MAX_BITS, AMI_HOST_MAX_SAMPLES, AMI_HOST_MAX_SAMPLES);
}

/* kNumberBlank comes from s_ReadLine only; s_ReadNumber treats an empty text as kNotANumber. */
typedef enum { kNumberOk, kNotANumber, kNumberOutOfRange, kNumberBlank } NumberResult;

/* Reads a whole text as one number. Underflow still gives the nearest double, so a denormal
 * written with %.17g reads back; overflow would silently become infinity, so it is refused. */
static NumberResult s_ReadNumber(const char* psz, double* pd)
{
    char* pEnd = NULL;
    /* strtod would skip leading blanks itself, so they are refused first; file lines arrive here
       already trimmed. */
    if (*psz == '\0' || *psz == ' ' || *psz == '\t')
        return kNotANumber;
    /* strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
       be misread. */
    errno = 0;
    *pd = strtod(psz, &pEnd);
    /* Either nothing was converted or something follows the number, as in "0.5x". */
    if (pEnd == psz || *pEnd != '\0')
        return kNotANumber;
    /* "1e999" sets ERANGE and gives infinity, so it is refused. A written "inf" leaves errno at 0
       and passes, and a tiny value that sets ERANGE stays finite and passes too. */
    if (errno == ERANGE && isinf(*pd))
        return kNumberOutOfRange;
    return kNumberOk;
}

static int s_ReadReal(const char* pszName, const char* pszValue, int bPositive, double* pd)
{
    /* Infinity and NaN parse as numbers but are no use as an option. With bPositive, "1e-400" is
       refused as well, because it underflows to 0. */
    if (s_ReadNumber(pszValue, pd) == kNumberOk && isfinite(*pd) && (!bPositive || *pd > 0.0))
        return 1;
    fprintf(stderr, "ami_host: %s takes %s, not %s\n", pszName,
            bPositive ? "a finite number of seconds above 0" : "a finite number", pszValue);
    return 0;
}

static int s_ReadCount(const char* pszName, const char* pszValue, long iMax, long* pi)
{
    char* pEnd = NULL;
    /* strtol accepts leading blanks and a sign; asking for a digit first rules these out, and the
       empty text with them. */
    if (pszValue[0] >= '0' && pszValue[0] <= '9') {
        errno = 0;
        *pi = strtol(pszValue, &pEnd, 10);
        /* "1e8" stops at the 'e' and fails the first test; a number too big for long sets errno
           and fails the second. */
        if (*pEnd == '\0' && errno == 0 && *pi >= 1 && *pi <= iMax)
            return 1;
    }
    fprintf(stderr, "ami_host: %s takes a whole number from 1 to %ld, not %s\n", pszName, iMax, pszValue);
    return 0;
}

static int s_ReadWaveKind(const char* pszValue)
{
    /* "file:" needs at least one character of path after it. Whether that file can be read shows
       only in s_MakeWave. */
    if (strcmp(pszValue, "prbs7") == 0 || strcmp(pszValue, "step") == 0 || strcmp(pszValue, "impulse") == 0 ||
        (strncmp(pszValue, "file:", 5) == 0 && pszValue[5] != '\0'))
        return 1;
    fprintf(stderr, "ami_host: --wave takes prbs7, step, impulse or file:PATH, not %s\n", pszValue);
    return 0;
}

/* The options that take a value; what is not here and not a flag is unknown wherever it stands. */
static const char* const s_apszValueOptions[] = {"--params", "--bit-time", "--sample-interval", "--wave", "--bits",
                                                 "--samples", "--block", "--amplitude", "--out"};

static int s_TakesValue(const char* pszName)
{
    size_t i;
    /* Names are compared whole, so "--block=5" is unknown. An option added here also needs its
       branch in s_ParseOptions, or its value is silently dropped. */
    for (i = 0; i < sizeof s_apszValueOptions / sizeof s_apszValueOptions[0]; ++i)
        if (strcmp(pszName, s_apszValueOptions[i]) == 0)
            return 1;
    return 0;
}

/* Returns 1 to run, 0 after --help, -1 after a usage error (reported). */
static int s_ParseOptions(int argc, char** argv, HostOptions* pOptions)
{
    int i;
    for (i = 1; i < argc; ++i) {
        const char* pszName = argv[i];
        const char* pszValue;
        int bOk;
        /* Arguments are handled in order, so an error further left wins over the help. After an
           option that takes a value, "--help" is that value. */
        if (strcmp(pszName, "--help") == 0 || strcmp(pszName, "-h") == 0) {
            s_Usage();
            return 0;
        }
        /* Anything without a leading dash is the library, so a path that starts with one has to be
           written as "./-name". */
        if (strncmp(pszName, "-", 1) != 0) {
            if (pOptions->pszLibrary) {
                fprintf(stderr, "ami_host: one LIBRARY only, not also %s\n", pszName);
                return -1;
            }
            pOptions->pszLibrary = pszName;
            continue;
        }
        if (strcmp(pszName, "--quiet") == 0) {
            pOptions->bQuiet = 1;
            continue;
        }
        /* Tested before looking for a value, so an unknown option at the end is called unknown
           rather than short of a value. */
        if (!s_TakesValue(pszName)) {
            fprintf(stderr, "ami_host: unknown option %s\n", pszName);
            return -1;
        }
        if (i + 1 >= argc) {
            fprintf(stderr, "ami_host: %s needs a value\n", pszName);
            return -1;
        }
        /* The next argument is taken whatever it starts with, which lets "--amplitude -0.5" work.
           A repeated option overwrites the earlier value. */
        pszValue = argv[++i];
        bOk = 1;
        if (strcmp(pszName, "--params") == 0)
            pOptions->pszParameters = pszValue;
        else if (strcmp(pszName, "--bit-time") == 0)
            bOk = s_ReadReal(pszName, pszValue, 1, &pOptions->dBitTime);
        else if (strcmp(pszName, "--sample-interval") == 0)
            bOk = s_ReadReal(pszName, pszValue, 1, &pOptions->dSampleInterval);
        else if (strcmp(pszName, "--wave") == 0) {
            bOk = s_ReadWaveKind(pszValue);
            pOptions->pszWave = pszValue;
        }
        else if (strcmp(pszName, "--bits") == 0)
            bOk = s_ReadCount(pszName, pszValue, AMI_HOST_MAX_BITS, &pOptions->iBits);
        else if (strcmp(pszName, "--samples") == 0)
            bOk = s_ReadCount(pszName, pszValue, AMI_HOST_MAX_SAMPLES, &pOptions->iSamples);
        else if (strcmp(pszName, "--block") == 0)
            bOk = s_ReadCount(pszName, pszValue, AMI_HOST_MAX_SAMPLES, &pOptions->iBlock);
        else if (strcmp(pszName, "--amplitude") == 0)
            bOk = s_ReadReal(pszName, pszValue, 0, &pOptions->dAmplitude);
        else if (strcmp(pszName, "--out") == 0)
            pOptions->pszOut = pszValue;
        if (!bOk)
            return -1;
    }
    if (!pOptions->pszLibrary) {
        fprintf(stderr, "ami_host: no LIBRARY given (ami_host --help shows the usage)\n");
        return -1;
    }
    return 1;
}

/* The level of a generated waveform: the one given, else the waveform's own. */
static double s_Amplitude(const HostOptions* pOptions)
{
    /* NaN can stand for "not given" because s_ReadReal refuses it from the user, while 0 remains a
       valid amplitude. */
    if (!isnan(pOptions->dAmplitude))
        return pOptions->dAmplitude;
    return strcmp(pOptions->pszWave, "prbs7") == 0 ? 0.5 : 1.0;
}

/* Samples per bit as the models compute it, for laying out the NRZ pattern; at least 1. */
static double s_SamplesPerBit(const HostOptions* pOptions)
{
    /* Adding 0.5 before floor rounds to the nearest whole number: a ratio of 99.6 gives 100 and
       0.3 gives 0, which the next line raises to 1. The result stays a double because the ratio
       may be too large for a long. */
    const double dRatio = floor(pOptions->dBitTime / pOptions->dSampleInterval + 0.5);
    return dRatio >= 1.0 ? dRatio : 1.0;
}

static int s_IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

/* The text between psz and *ppszEnd without the blanks around it, a Windows line end included. */
static const char* s_Trim(const char* psz, const char** ppszEnd)
{
    while (psz < *ppszEnd && s_IsBlank(*psz))
        ++psz;
    /* Stops at psz, so a text of blanks only ends with both pointers equal, which s_ReadLine takes
       as a blank line. */
    while (*ppszEnd > psz && s_IsBlank((*ppszEnd)[-1]))
        --*ppszEnd;
    return psz;
}

/* Reads the number of one line, left as it is for the message; a blank line gives kNumberBlank. */
static NumberResult s_ReadLine(char* pszLine, double* pd)
{
    /* For "0.5 # half" the end is first set at the '#', then s_Trim moves it back to just after
       "0.5". */
    const char* pszComment = strchr(pszLine, '#');
    const char* pszEnd = pszComment ? pszComment : pszLine + strlen(pszLine);
    /* The offset turns s_Trim's const result into a writable pointer into the same line. This must
       come before pszStop, because s_Trim also moves pszEnd. */
    char* pszStart = pszLine + (s_Trim(pszLine, &pszEnd) - pszLine);
    char* pszStop = pszLine + (pszEnd - pszLine);
    /* The line is cut at the end of the number only while it is read; putting the character back
       lets the error message show the comment too. */
    const char cSaved = *pszStop;
    NumberResult result;
    if (pszStart == pszStop)
        return kNumberBlank;
    *pszStop = '\0';
    result = s_ReadNumber(pszStart, pd);
    *pszStop = cSaved;
    return result;
}

/* Editors on Windows often start a UTF-8 text with one. */
static const char s_szByteOrderMark[] = "\xEF\xBB\xBF";

/* Returns a buffer the caller frees, or NULL after reporting the reason. *piSamples is written
   only on success. */
static double* s_ReadWaveFile(const char* pszPath, long* piSamples)
{
    FILE* pFile = fopen(pszPath, "r");
    double* pdWave = NULL;
    char* pszLine = NULL;
    size_t iLineCapacity = 0;
    ssize_t iLength;
    long iCount = 0, iCapacity = 0, iLine = 0;
    int bOk = 1;
    if (!pFile) {
        fprintf(stderr, "ami_host: cannot open %s: %s\n", pszPath, strerror(errno));
        return NULL;
    }
    /* getline reuses and grows one buffer, and its length counts embedded NUL bytes, which strlen
       does not. */
    while ((iLength = getline(&pszLine, &iLineCapacity, pFile)) >= 0) {
        /* iLine is still 0 on the first line, the only place where the mark is skipped. */
        const size_t iMark = iLine == 0 && strncmp(pszLine, s_szByteOrderMark, 3) == 0 ? 3 : 0;
        char* const pszStart = pszLine + iMark;
        double d = 0.0;
        /* A NUL inside the line would hide the rest of it from the number reader. */
        const NumberResult result =
            (size_t)iLength - iMark == strlen(pszStart) ? s_ReadLine(pszStart, &d) : kNotANumber;
        /* Counted before the blank test, so the numbers in messages start at 1 and include blank
           and comment lines. */
        ++iLine;
        if (result == kNumberBlank)
            continue;
        if (result != kNumberOk) {
            const char* pszEnd = pszStart + strlen(pszStart);
            const char* pszText = s_Trim(pszStart, &pszEnd);
            fprintf(stderr, "%s:%ld: %s: %.*s\n", pszPath, iLine,
                    result == kNotANumber ? "not a number" : "out of range", (int)(pszEnd - pszText), pszText);
            bOk = 0;
            break;
        }
        if (iCount == iCapacity) {
            /* Room grows 1024, 2048, 4096 and so on, so the number of reallocations stays small
               for long files. */
            const long iNew = iCapacity ? 2 * iCapacity : 1024;
            /* Kept apart from pdWave: when realloc fails the old block is still allocated and is
               freed below. */
            double* pdNew = (double*)realloc(pdWave, (size_t)iNew * sizeof(double));
            if (!pdNew) {
                fprintf(stderr, "ami_host: out of memory reading %s\n", pszPath);
                bOk = 0;
                break;
            }
            pdWave = pdNew;
            iCapacity = iNew;
        }
        pdWave[iCount++] = d;
    }
    /* getline returns -1 at the end of the file and on a read error alike; ferror tells them
       apart, so a partly read file is not taken for a whole one. */
    if (bOk && ferror(pFile)) {
        fprintf(stderr, "ami_host: cannot read %s: %s\n", pszPath, strerror(errno));
        bOk = 0;
    }
    /* A file with only blank lines and comments ends here, so a returned waveform has at least one
       sample. */
    if (bOk && iCount == 0) {
        fprintf(stderr, "ami_host: no samples in %s\n", pszPath);
        bOk = 0;
    }
    /* getline's buffer belongs to the caller even when the last read failed. */
    free(pszLine);
    fclose(pFile);
    if (!bOk) {
        free(pdWave);
        return NULL;
    }
    *piSamples = iCount;
    return pdWave;
}

/* Returns a buffer the caller frees, or NULL after a message. Since main streams it in place, it
   is both the input and the later output. */
static double* s_MakeWave(const HostOptions* pOptions, long* piSamples)
{
    const double dPerBit = s_SamplesPerBit(pOptions);
    const double dAmplitude = s_Amplitude(pOptions);
    long iPerBit, iSamples;
    double* pdWave;
    long i;
    /* A file brings its own length and levels, so --bits, --samples and --amplitude play no part
       from here on. */
    if (strncmp(pOptions->pszWave, "file:", 5) == 0)
        return s_ReadWaveFile(pOptions->pszWave + 5, piSamples);
    /* Compared as doubles before any conversion, so a huge ratio cannot overflow. With --samples
       the length is already bounded and the test is skipped. */
    if (pOptions->iSamples == 0 && (double)pOptions->iBits * dPerBit > (double)AMI_HOST_MAX_SAMPLES) {
        fprintf(stderr, "ami_host: %ld bits at %.17g samples per bit are more than %ld samples\n", pOptions->iBits,
                dPerBit, AMI_HOST_MAX_SAMPLES);
        return NULL;
    }
    /* Converting a double beyond the range of long is undefined, hence the cap first. It matters
       only with --samples, where one bit then spans the whole waveform. */
    iPerBit = dPerBit > (double)AMI_HOST_MAX_SAMPLES ? AMI_HOST_MAX_SAMPLES : (long)dPerBit;
    /* The defaults give 127 bits x 100 samples = 12700 samples. */
    iSamples = pOptions->iSamples > 0 ? pOptions->iSamples : pOptions->iBits * iPerBit;
    /* The impulse branch relies on the zeros from calloc for all samples after the first. */
    pdWave = (double*)calloc((size_t)iSamples, sizeof(double));
    if (!pdWave) {
        fprintf(stderr, "ami_host: out of memory for %ld samples\n", iSamples);
        return NULL;
    }
    if (strcmp(pOptions->pszWave, "step") == 0) {
        for (i = 0; i < iSamples; ++i)
            pdWave[i] = dAmplitude;
    } else if (strcmp(pOptions->pszWave, "impulse") == 0) {
        /* Dividing by the interval gives the pulse an area of A: with A = 1 and 1e-12 s the sample
           is 1e12 volts. */
        pdWave[0] = dAmplitude / pOptions->dSampleInterval;
    } else {
        /* The start value must not be 0, since the register would then stay at 0 and yield a
           constant level. */
        unsigned uState = 0x7F; /* x^7 + x^6 + 1 */
        int iBit = 0;
        for (i = 0; i < iSamples; ++i) {
            if (i % iPerBit == 0) {
                /* The new bit is the XOR of the two oldest bits of the 7-bit state. From 0x7F this
                   gives six zeros (0x7E, 0x7C, 0x78, 0x70, 0x60, 0x40) and then a one, so the
                   pattern starts with six bits at -A. */
                const unsigned uNew = ((uState >> 6) ^ (uState >> 5)) & 1u;
                uState = ((uState << 1) | uNew) & 0x7Fu;
                iBit = (int)uNew;
            }
            pdWave[i] = iBit ? dAmplitude : -dAmplitude;
        }
    }
    *piSamples = iSamples;
    return pdWave;
}

static void s_PrintSummary(const double* pdWave, long iSamples)
{
    /* The extremes start at opposite infinities, so the first finite sample replaces both. */
    double dMin = HUGE_VAL, dMax = -HUGE_VAL, dSum = 0.0, dSquares = 0.0;
    long i, iNotFinite = 0;
    for (i = 0; i < iSamples; ++i) {
        const double d = pdWave[i];
        /* One infinity or NaN would swamp the sums, so such samples are counted instead of added. */
        if (!isfinite(d)) {
            ++iNotFinite;
            continue;
        }
        if (d < dMin)
            dMin = d;
        if (d > dMax)
            dMax = d;
        dSum += d;
        dSquares += d * d;
    }
    printf("output: %ld samples, min %.9g, max %.9g, mean %.9g, rms %.9g, not finite %ld\n", iSamples,
           dMin, dMax, dSum / (double)iSamples, sqrt(dSquares / (double)iSamples), iNotFinite);
    printf("output first samples:");
    /* Shows at most eight values, as they are, including those that are not finite. */
    for (i = 0; i < iSamples && i < 8; ++i)
        printf(" %.9g", pdWave[i]);
    printf("\n");
}

/* Closes the file on every path, so the caller must not close it again. */
static int s_WriteWave(FILE* pFile, const char* pszPath, const double* pdWave, long iSamples)
{
    long i;
    int bOk = 1;
    for (i = 0; i < iSamples && bOk; ++i)
        bOk = fprintf(pFile, "%.17g\n", pdWave[i]) > 0;
    /* Output is buffered, so a full disk may show only when fclose flushes it. */
    if (fclose(pFile) != 0)
        bOk = 0;
    if (!bOk)
        fprintf(stderr, "ami_host: cannot write %s\n", pszPath);
    return bOk;
}

/* Streams the whole waveform; stops at the first failed call, whose model state is spent. Quiet,
 * only a failed call gets its line, and a run without one gets a single line for all calls. */
static int s_StreamWave(AmiGetWaveFn pfnGetWave, void* pHandle, double* pdWave, long iSamples, long iBlock,
                        int bQuiet)
{
    /* One entry more than the largest block that will be sent: 1025 for blocks of 1024. A waveform
       shorter than a block needs only its own length plus one. */
    const long iClockTimes = (iBlock < iSamples ? iBlock : iSamples) + 1;
    double* pdClockTimes = (double*)calloc((size_t)iClockTimes, sizeof(double));
    long iStart, iCall = 0;
    int bOk = 1;
    if (!pdClockTimes) {
        fprintf(stderr, "ami_host: out of memory for the clock times\n");
        return 0;
    }
    for (iStart = 0; iStart < iSamples && bOk; iStart += iBlock) {
        /* The last block carries the remainder: 12700 samples in blocks of 1024 make 12 full calls
           and one of 412. */
        const long iCount = iSamples - iStart < iBlock ? iSamples - iStart : iBlock;
        /* Each call gets the next stretch of the same buffer, while the clock array is reused
           without being cleared between calls. */
        const long iResult = pfnGetWave(pdWave + iStart, iCount, pdClockTimes, NULL, pHandle);
        ++iCall;
        if (!bQuiet || iResult != 1)
            printf("AMI_GetWave %ld: %ld (%ld samples, clock_times[0] %g)\n", iCall, iResult, iCount,
                   pdClockTimes[0]);
        if (iResult != 1) {
            fprintf(stderr, "ami_host: AMI_GetWave call %ld returned %ld; no further samples sent\n", iCall,
                    iResult);
            bOk = 0;
        }
    }
    if (bQuiet && bOk)
        printf("AMI_GetWave: 1 (%ld call%s)\n", iCall, iCall == 1 ? "" : "s");
    free(pdClockTimes);
    return bOk;
}

/* The resources start as NULL and every early exit jumps to done, which can therefore release
   whatever exists at that point. */
int main(int argc, char** argv)
{
    /* The values are positional and must follow the field order of HostOptions. */
    HostOptions options = {NULL, "", 1e-10, 1e-12, "prbs7", 127, 0, 1024, NAN, NULL, 0};
    /* Numbers are read and written in the C locale even if the model changes the process's. */
    locale_t cLocale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    void* pLibrary = NULL;
    AmiInitFn pfnInit;
    AmiGetWaveFn pfnGetWave;
    AmiCloseFn pfnClose;
    double* pdWave = NULL;
    long iSamples = 0;
    void* pHandle = NULL;
    char* pszMessage = NULL;
    char* pszParameters = NULL;
    FILE* pOut = NULL;
    int iStatus = kExitSuccess;
    int bOutOpened = 0;
    int iParsed;
    long iResult;

    if (cLocale)
        uselocale(cLocale);
    iParsed = s_ParseOptions(argc, argv, &options);
    /* Help ends with success although nothing was run; a usage error has already been reported. */
    if (iParsed <= 0) {
        iStatus = iParsed == 0 ? kExitSuccess : kExitBadInput;
        goto done;
    }
    /* Everything the user can get wrong is found before any model code runs. */
    pdWave = s_MakeWave(&options, &iSamples);
    /* AMI_Init takes a writable char*, while the option may point at the literal default, so the
       model gets a copy. */
    pszParameters = strdup(options.pszParameters);
    if (!pdWave || !pszParameters) {
        iStatus = kExitBadInput;
        goto done;
    }
    if (options.pszOut) {
        /* Opening with "w" empties an existing file at once, before it is known whether the model
           loads. */
        pOut = fopen(options.pszOut, "w");
        if (!pOut) {
            fprintf(stderr, "ami_host: cannot write %s: %s\n", options.pszOut, strerror(errno));
            iStatus = kExitBadInput;
            goto done;
        }
        bOutOpened = 1;
    }

    /* RTLD_NOW resolves every function at load time, so a missing dependency fails here instead of
       in the middle of a run; RTLD_LOCAL keeps the model's symbols out of later lookups. */
    pLibrary = dlopen(options.pszLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!pLibrary) {
        fprintf(stderr, "ami_host: cannot load %s\n", dlerror());
        iStatus = kExitLoadFailure;
        goto done;
    }
    pfnInit = (AmiInitFn)dlsym(pLibrary, "AMI_Init");
    pfnGetWave = (AmiGetWaveFn)dlsym(pLibrary, "AMI_GetWave");
    pfnClose = (AmiCloseFn)dlsym(pLibrary, "AMI_Close");
    if (!pfnInit || !pfnGetWave || !pfnClose) {
        fprintf(stderr, "ami_host: %s lacks an IBIS-AMI entry point\n", options.pszLibrary);
        iStatus = kExitLoadFailure;
        goto done;
    }

    /* No impulse response is passed, so the matrix is NULL with size 0 and the waveform goes
       through AMI_GetWave alone. The sample interval comes before the bit time; both are doubles,
       so the compiler would not notice a swap. */
    iResult = pfnInit(NULL, 0, 0, options.dSampleInterval, options.dBitTime, pszParameters, NULL, &pHandle,
                      &pszMessage);
    printf("AMI_Init: %ld\n", iResult);
    printf("message: %s\n", pszMessage ? pszMessage : "(none)");
    if (iResult != 1) {
        fprintf(stderr, "ami_host: AMI_Init returned %ld; AMI_GetWave not called\n", iResult);
        iStatus = kExitModelFailure;
    } else {
        if (!s_StreamWave(pfnGetWave, pHandle, pdWave, iSamples, options.iBlock, options.bQuiet))
            iStatus = kExitModelFailure;
        /* A failed call appends its sentence to the text AMI_Init handed out, if it handed one out. */
        if (pszMessage)
            printf("message after AMI_GetWave: %s\n", pszMessage);
    }
    /* After a failure the buffer may be only partly processed, so it is neither summarised nor
       written. */
    if (iStatus == kExitSuccess) {
        s_PrintSummary(pdWave, iSamples);
        if (pOut && !s_WriteWave(pOut, options.pszOut, pdWave, iSamples))
            iStatus = kExitBadInput;
        /* s_WriteWave has closed the file; clearing the pointer prevents a second fclose below. */
        pOut = NULL;
    }
    /* Reached after a failed AMI_Init or AMI_GetWave too, so a handle that was handed out is still
       closed. */
    if (pHandle) {
        iResult = pfnClose(pHandle);
        printf("AMI_Close: %ld\n", iResult);
        /* An earlier failure keeps its status; a close that fails after a good run turns it into a
           model failure, and the output file is removed as well. */
        if (iResult != 1 && iStatus == kExitSuccess) {
            fprintf(stderr, "ami_host: AMI_Close returned %ld\n", iResult);
            iStatus = kExitModelFailure;
        }
    }

done:
    /* Still open only when the run failed before writing; it is closed before the file is removed. */
    if (pOut)
        fclose(pOut);
    /* A failed run leaves no output file behind for the next stage of a chain to read. */
    if (bOutOpened && iStatus != kExitSuccess)
        remove(options.pszOut);
    /* The entry points and the model's code are gone after this, so it has to follow AMI_Close and
       the last use of the message text. */
    if (pLibrary)
        dlclose(pLibrary);
    free(pdWave);
    free(pszParameters);
    if (cLocale) {
        /* The thread must leave the locale before it is freed, since freeing one that is in use is
           undefined. */
        uselocale(LC_GLOBAL_LOCALE);
        freelocale(cLocale);
    }
    return iStatus;
}
