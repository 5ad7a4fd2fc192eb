/* A plain C IBIS-AMI host: loads a model library, runs AMI_Init, streams a waveform through
 * AMI_GetWave in blocks and calls AMI_Close, printing every result, the message text and a
 * summary of the output. It carries no C++ runtime, so it shows that a library loads without. */
#include <dlfcn.h>
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef long (*AmiInitFn)(double*, long, long, double, double, char*, char**, void**, char**);
typedef long (*AmiGetWaveFn)(double*, long, double*, char**, void*);
typedef long (*AmiCloseFn)(void*);

typedef struct {
    const char* pszLibrary;
    const char* pszParameters;
    double dBitTime;
    double dSampleInterval;
    const char* pszWave;
    long iBits;
    long iSamples;
    long iBlock;
    double dAmplitude;
    const char* pszOut;
} HostOptions;

static void s_Usage(void)
{
    fprintf(stderr,
            "usage: ami_host LIBRARY [--params TEXT] [--bit-time S] [--sample-interval S]\n"
            "                [--wave step|impulse|prbs7|file:PATH] [--bits N] [--samples N]\n"
            "                [--block N] [--amplitude A] [--out PATH]\n"
            "  prbs7: NRZ PRBS-7 of N bits (default 127) at +-A (default 0.5) volts\n"
            "  impulse: one sample of 1/sample-interval, then zeros; step: all samples 1.0\n"
            "exit status: 0 all entry points returned 1, 2 one returned 0, 1 usage or load error\n");
}

static int s_ParseReal(const char* psz, double* pd)
{
    char* pEnd = NULL;
    errno = 0;
    *pd = strtod(psz, &pEnd);
    return pEnd != psz && *pEnd == '\0' && errno == 0;
}

static int s_ParseCount(const char* psz, long* pi)
{
    char* pEnd = NULL;
    errno = 0;
    *pi = strtol(psz, &pEnd, 10);
    return pEnd != psz && *pEnd == '\0' && errno == 0 && *pi >= 0;
}

static int s_ParseOptions(int argc, char** argv, HostOptions* pOptions)
{
    int i;
    if (argc < 2)
        return 0;
    pOptions->pszLibrary = argv[1];
    for (i = 2; i < argc; i += 2) {
        const char* pszName = argv[i];
        const char* pszValue = i + 1 < argc ? argv[i + 1] : NULL;
        int bOk = pszValue != NULL;
        if (!bOk)
            ;
        else if (strcmp(pszName, "--params") == 0)
            pOptions->pszParameters = pszValue;
        else if (strcmp(pszName, "--bit-time") == 0)
            bOk = s_ParseReal(pszValue, &pOptions->dBitTime);
        else if (strcmp(pszName, "--sample-interval") == 0)
            bOk = s_ParseReal(pszValue, &pOptions->dSampleInterval);
        else if (strcmp(pszName, "--wave") == 0)
            pOptions->pszWave = pszValue;
        else if (strcmp(pszName, "--bits") == 0)
            bOk = s_ParseCount(pszValue, &pOptions->iBits);
        else if (strcmp(pszName, "--samples") == 0)
            bOk = s_ParseCount(pszValue, &pOptions->iSamples);
        else if (strcmp(pszName, "--block") == 0)
            bOk = s_ParseCount(pszValue, &pOptions->iBlock) && pOptions->iBlock > 0;
        else if (strcmp(pszName, "--amplitude") == 0)
            bOk = s_ParseReal(pszValue, &pOptions->dAmplitude);
        else if (strcmp(pszName, "--out") == 0)
            pOptions->pszOut = pszValue;
        else
            bOk = 0;
        if (!bOk) {
            fprintf(stderr, "ami_host: bad option %s\n", pszName);
            return 0;
        }
    }
    return 1;
}

/* Samples per bit as the models compute it, for laying out the NRZ pattern. */
static long s_SamplesPerBit(const HostOptions* pOptions)
{
    const double dRatio = pOptions->dBitTime / pOptions->dSampleInterval + 0.5;
    if (!(dRatio >= 1.0 && dRatio < 1e6))
        return 1;
    return (long)dRatio;
}

static double* s_ReadWaveFile(const char* pszPath, long* piSamples)
{
    FILE* pFile = fopen(pszPath, "r");
    double* pdWave = NULL;
    long iCount = 0, iCapacity = 0;
    double d;
    if (!pFile) {
        fprintf(stderr, "ami_host: cannot open %s\n", pszPath);
        return NULL;
    }
    while (fscanf(pFile, "%lf", &d) == 1) {
        if (iCount == iCapacity) {
            long iNew = iCapacity ? 2 * iCapacity : 1024;
            double* pdNew = (double*)realloc(pdWave, (size_t)iNew * sizeof(double));
            if (!pdNew) {
                free(pdWave);
                fclose(pFile);
                return NULL;
            }
            pdWave = pdNew;
            iCapacity = iNew;
        }
        pdWave[iCount++] = d;
    }
    fclose(pFile);
    if (iCount == 0) {
        fprintf(stderr, "ami_host: no samples in %s\n", pszPath);
        free(pdWave);
        return NULL;
    }
    *piSamples = iCount;
    return pdWave;
}

static double* s_MakeWave(const HostOptions* pOptions, long* piSamples)
{
    const long iPerBit = s_SamplesPerBit(pOptions);
    long iSamples = pOptions->iSamples > 0 ? pOptions->iSamples : pOptions->iBits * iPerBit;
    double* pdWave;
    long i;
    if (strncmp(pOptions->pszWave, "file:", 5) == 0)
        return s_ReadWaveFile(pOptions->pszWave + 5, piSamples);
    if (iSamples <= 0)
        iSamples = 1;
    pdWave = (double*)calloc((size_t)iSamples, sizeof(double));
    if (!pdWave)
        return NULL;
    if (strcmp(pOptions->pszWave, "step") == 0) {
        for (i = 0; i < iSamples; ++i)
            pdWave[i] = 1.0;
    } else if (strcmp(pOptions->pszWave, "impulse") == 0) {
        pdWave[0] = 1.0 / pOptions->dSampleInterval;
    } else if (strcmp(pOptions->pszWave, "prbs7") == 0) {
        unsigned uState = 0x7F;  /* x^7 + x^6 + 1 */
        int iBit = 0;
        for (i = 0; i < iSamples; ++i) {
            if (i % iPerBit == 0) {
                const unsigned uNew = ((uState >> 6) ^ (uState >> 5)) & 1u;
                uState = ((uState << 1) | uNew) & 0x7Fu;
                iBit = (int)uNew;
            }
            pdWave[i] = iBit ? pOptions->dAmplitude : -pOptions->dAmplitude;
        }
    } else {
        fprintf(stderr, "ami_host: unknown wave %s\n", pOptions->pszWave);
        free(pdWave);
        return NULL;
    }
    *piSamples = iSamples;
    return pdWave;
}

static void s_PrintSummary(const double* pdWave, long iSamples)
{
    double dMin = HUGE_VAL, dMax = -HUGE_VAL, dSum = 0.0, dSquares = 0.0;
    long i, iNotFinite = 0;
    for (i = 0; i < iSamples; ++i) {
        const double d = pdWave[i];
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
    for (i = 0; i < iSamples && i < 8; ++i)
        printf(" %.9g", pdWave[i]);
    printf("\n");
}

static int s_WriteWave(const char* pszPath, const double* pdWave, long iSamples)
{
    FILE* pFile = fopen(pszPath, "w");
    long i;
    if (!pFile) {
        fprintf(stderr, "ami_host: cannot write %s\n", pszPath);
        return 0;
    }
    for (i = 0; i < iSamples; ++i)
        fprintf(pFile, "%.17g\n", pdWave[i]);
    return fclose(pFile) == 0;
}

int main(int argc, char** argv)
{
    HostOptions options = {NULL, "", 1e-10, 1e-12, "prbs7", 127, 0, 1024, 0.5, NULL};
    void* pLibrary;
    AmiInitFn pfnInit;
    AmiGetWaveFn pfnGetWave;
    AmiCloseFn pfnClose;
    double* pdWave;
    long iSamples = 0, iStart, iCall = 0;
    void* pHandle = NULL;
    char* pszMessage = NULL;
    char* pszParameters;
    double dClockTime = 0.0;
    int iStatus = 0;
    long iResult;

    if (!s_ParseOptions(argc, argv, &options)) {
        s_Usage();
        return 1;
    }
    pLibrary = dlopen(options.pszLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!pLibrary) {
        fprintf(stderr, "ami_host: %s\n", dlerror());
        return 1;
    }
    pfnInit = (AmiInitFn)dlsym(pLibrary, "AMI_Init");
    pfnGetWave = (AmiGetWaveFn)dlsym(pLibrary, "AMI_GetWave");
    pfnClose = (AmiCloseFn)dlsym(pLibrary, "AMI_Close");
    if (!pfnInit || !pfnGetWave || !pfnClose) {
        fprintf(stderr, "ami_host: %s lacks an IBIS-AMI entry point\n", options.pszLibrary);
        dlclose(pLibrary);
        return 1;
    }
    pdWave = s_MakeWave(&options, &iSamples);
    pszParameters = strdup(options.pszParameters);
    if (!pdWave || !pszParameters) {
        free(pdWave);
        free(pszParameters);
        dlclose(pLibrary);
        return 1;
    }

    iResult = pfnInit(NULL, 0, 0, options.dSampleInterval, options.dBitTime, pszParameters, NULL, &pHandle,
                      &pszMessage);
    printf("AMI_Init: %ld\n", iResult);
    printf("message: %s\n", pszMessage ? pszMessage : "(none)");
    if (iResult != 1)
        iStatus = 2;
    for (iStart = 0; iStart < iSamples; iStart += options.iBlock) {
        const long iCount = iSamples - iStart < options.iBlock ? iSamples - iStart : options.iBlock;
        iResult = pfnGetWave(pdWave + iStart, iCount, &dClockTime, NULL, pHandle);
        printf("AMI_GetWave %ld: %ld (%ld samples, clock_times[0] %g)\n", ++iCall, iResult, iCount, dClockTime);
        if (iResult != 1)
            iStatus = 2;
    }
    if (pszMessage)
        printf("message after AMI_GetWave: %s\n", pszMessage);
    s_PrintSummary(pdWave, iSamples);
    if (options.pszOut && !s_WriteWave(options.pszOut, pdWave, iSamples))
        iStatus = 1;
    iResult = pfnClose(pHandle);
    printf("AMI_Close: %ld\n", iResult);
    if (iResult != 1 && iStatus == 0)
        iStatus = 2;

    free(pdWave);
    free(pszParameters);
    dlclose(pLibrary);
    return iStatus;
}
