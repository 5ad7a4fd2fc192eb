// The figures the README states about both model libraries, measured through them as a host
// loads them: the transmitter's saturation, each setting's delay and start-up, the small-signal
// responses, the bound of the message text, what odd parameter strings do, the floating-point
// flags of the two paths, and the cost of a timing near the bound on the taps. Only that last
// section is timed; the others print what the libraries answer.
//
// Usage: ModelFiguresBench [RECEIVER TRANSMITTER]
// Without arguments it measures the libraries of this build.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AmiEntry.h"
#include "GeneratedNetwork.h"
#include "ModelLibrary.h"
#include "ResidentMemory.h"

namespace {

// At 100 ps a bit, the three intervals below give 100, 32 and 20 samples a bit, so a bit is a
// whole number of samples at each of them.
constexpr double kBitTime = 1e-10;
constexpr double kIntervals[] = {1e-12, 3.125e-12, 5e-12};
// The settled levels also at coarser sampling, where the taps are fewest.
constexpr double kHeldIntervals[] = {1e-12, 3.125e-12, 5e-12, 1e-11, 2e-11};
// Small enough that even the transmitter's clips after its high branch gains stay linear.
constexpr double kSmall = 1e-6;
// The data rates whose Nyquist frequency the response table reports, in Gb/s.
constexpr double kRates[] = {10.0, 16.0, 25.0, 28.0};

// The sections find a model by its place in the array main builds: index 0 is the receiver, index
// 1 the transmitter. pszName and pszParameter are the two words s_Parameters puts into the
// parameter string, so they must match what the library parses.
struct Model {
    const char* pszName;
    const char* pszParameter;
    ModelLibrary library;
};

// What one handle gave back. The defaults matter: iAllCalls starts at 1 and can only drop to 0, so
// a run without any calls counts as good.
struct Outcome {
    long iInit = 0;
    long iAllCalls = 1;  // 0 once any AMI_GetWave call returned 0
    std::vector<double> vOut;
    std::string strMessage;  // as read through msg just before AMI_Close
    bool bHadMessage = false;
};

// One handle: AMI_Init, vWave in calls of iCall samples (iCalls calls of iCall when vWave is
// empty), AMI_Close.
Outcome s_Stream(const ModelLibrary& library, const std::string& strParameters, double dInterval, double dBitTime,
                 std::vector<double> vWave, size_t iCall, size_t iEmptyCalls = 0)
{
    Outcome outcome;
    // The entry point takes a non-const char*, so it gets a private, terminated copy instead of
    // the string's own storage.
    std::vector<char> vParameters(strParameters.begin(), strParameters.end());
    vParameters.push_back('\0');
    void* pHandle = nullptr;
    char* pszMessage = nullptr;
    // A failed start does not end the run. The result is recorded and the waveform calls follow
    // with whatever handle was left, which s_MessageBound relies on to collect the text of failing
    // calls.
    outcome.iInit = library.pfnInit(nullptr, 0, 0, dInterval, dBitTime, vParameters.data(), nullptr, &pHandle,
                                    &pszMessage);
    double dClock = 0.0;
    std::vector<double> vCall(iCall, 0.0);
    // The same buffer goes into each of these calls and is not refilled with zeros in between, so
    // a call that writes its output there feeds the next one.
    for (size_t i = 0; i < iEmptyCalls; ++i)
        if (library.pfnGetWave(vCall.data(), static_cast<long>(iCall), &dClock, nullptr, pHandle) != 1)
            outcome.iAllCalls = 0;
    // iCall must be above 0 or the loop would not advance. The last call takes what is left: 600
    // samples with an iCall of 4096 make one call of 600, and 8192 samples make two full ones.
    for (size_t i = 0; i < vWave.size(); i += iCall) {
        const size_t iCount = std::min(iCall, vWave.size() - i);
        if (library.pfnGetWave(vWave.data() + i, static_cast<long>(iCount), &dClock, nullptr, pHandle) != 1)
            outcome.iAllCalls = 0;
    }
    // AMI_GetWave works in place, so after the loop the input vector holds the output.
    outcome.vOut = std::move(vWave);
    outcome.bHadMessage = pszMessage != nullptr;
    // The text is read after the waveform calls, through the pointer AMI_Init stored, so that it
    // can include what those calls added. It is copied because it belongs to the handle, which is
    // closed next.
    if (pszMessage)
        outcome.strMessage = pszMessage;
    library.pfnClose(pHandle);
    return outcome;
}

// Runs a stream that has to succeed: on a failed start or call the whole program ends, so callers
// use the output unchecked. Nothing here limits the level; s_Settled sends inputs of 0.5 V and 1 V
// through it as well.
std::vector<double> s_Linear(const ModelLibrary& library, const std::string& strParameters, double dInterval,
                             std::vector<double> vWave, double dBitTime = kBitTime)
{
    Outcome outcome = s_Stream(library, strParameters, dInterval, dBitTime, std::move(vWave), 4096);
    if (outcome.iInit != 1 || outcome.iAllCalls != 1) {
        std::fprintf(stderr, "ModelFiguresBench: %s failed: %s\n", strParameters.c_str(), outcome.strMessage.c_str());
        std::exit(1);
    }
    return outcome.vOut;
}

// For the transmitter and setting 2 this gives "(Sabrek (PE 2))".
std::string s_Parameters(const Model& model, int iSetting)
{
    return std::string("(") + model.pszName + " (" + model.pszParameter + " " + std::to_string(iSetting) + "))";
}

// Rounds to the nearest count, because the quotient of two decimal fractions can land just below a
// whole number and truncation would then lose a sample. 3 ns at 3.125 ps gives 960.
size_t s_Samples(double dSeconds, double dInterval) { return static_cast<size_t>(std::lround(dSeconds / dInterval)); }

// Response to a one-sample impulse of kSmall at sample 0, per volt, over 3 ns: both models'
// responses are over within 2 ns.
std::vector<double> s_Impulse(const Model& model, int iSetting, double dInterval, double dBitTime = kBitTime)
{
    std::vector<double> vWave(s_Samples(3e-9, dInterval), 0.0);
    vWave[0] = kSmall;
    std::vector<double> vOut = s_Linear(model.library, s_Parameters(model, iSetting), dInterval, vWave, dBitTime);
    // Scaling back to a response per volt is valid because the impulse is small enough for the
    // model to act linearly.
    for (double& d : vOut)
        d /= kSmall;
    return vOut;
}

// The last sample of a response that is not exactly 0: outputs before it still see the zero
// history the model starts with.
size_t s_Span(const std::vector<double>& vImpulse)
{
    // The test against 0.0 is exact on purpose: a response made of a finite number of taps ends in
    // true zeros. A response that is zero throughout gives 0, the same as one that ends at sample
    // 0.
    size_t iSpan = 0;
    for (size_t k = 0; k < vImpulse.size(); ++k)
        if (vImpulse[k] != 0.0)
            iSpan = k;
    return iSpan;
}

// The first sample of the largest value.
size_t s_PeakSample(const std::vector<double>& v)
{
    // Compares signed values, so a deep negative lobe does not count as the peak. Of equal values
    // the first wins.
    return static_cast<size_t>(std::max_element(v.begin(), v.end()) - v.begin());
}

// Division rounded up: with 32 samples a bit, 32 samples are 1 bit, 33 are (33 + 31) / 32 = 2
// bits, and 0 stay 0.
size_t s_Bits(size_t iSamples, size_t iSamplesPerBit) { return (iSamples + iSamplesPerBit - 1) / iSamplesPerBit; }

// f(model, setting, interval, impulse response) for both models, every setting, every interval.
template <class F>
void s_ForEachImpulse(const Model* pModels, F f)
{
    // Two models, four settings and three intervals make 24 calls of f, with the model outermost,
    // so the printed rows come grouped by model and then by setting. Each call gets a freshly
    // measured response.
    for (int m = 0; m < 2; ++m)
        for (int iSetting = 0; iSetting < 4; ++iSetting)
            for (double dInterval : kIntervals)
                f(pModels[m], iSetting, dInterval, s_Impulse(pModels[m], iSetting, dInterval));
}

// Settled output for an input held at dLevel from sample 0 (the last of 3 ns of samples).
double s_Settled(const Model& model, int iSetting, double dInterval, double dLevel)
{
    const std::vector<double> vOut =
        s_Linear(model.library, s_Parameters(model, iSetting), dInterval,
                 std::vector<double>(s_Samples(3e-9, dInterval), dLevel));
    // Settled means that the last two samples are equal to the last bit, not merely close. The
    // comparison needs at least two samples; the coarsest interval used, 20 ps, still gives 150.
    if (vOut[vOut.size() - 1] != vOut[vOut.size() - 2]) {
        std::fprintf(stderr, "ModelFiguresBench: output not settled after 3 ns\n");
        std::exit(1);
    }
    return vOut.back();
}

// The smallest held input (to 1e-12 V) for which bReached holds, by bisection on [0, 0.5 V].
template <class Reached>
double s_SmallestHeld(Reached bReached)
{
    // dHigh stands for a level where bReached holds and dLow for one where it does not, so
    // bReached must switch once, from false to true. The upper end is taken on trust: if bReached
    // held nowhere, the result would be 0.5. Halving 0.5 V down to 1e-12 V takes 39 steps, each a
    // complete stream in s_Settling.
    double dLow = 0.0, dHigh = 0.5;
    while (dHigh - dLow > 1e-12) {
        const double dMid = 0.5 * (dLow + dHigh);
        (bReached(dMid) ? dHigh : dLow) = dMid;
    }
    return dHigh;
}

void s_Settling(const Model* pModels)
{
    const Model& transmitter = pModels[1];
    std::printf("1. Settled levels, bit time %g s, held input from sample 0, settled output after 3 ns.\n"
                "   gain: settled output over a held 1e-4 V; full swing: the settled output for a held 0.5 V\n"
                "   (also for 1 V, 0.1 V and -0.5 V); x(99.9%%): the smallest held input whose settled output is\n"
                "   within 0.1%% of full swing; x(100%%): the smallest whose settled output equals it exactly.\n",
                kBitTime);
    std::printf("   %-4s %9s | %9s | %10s %10s %10s %10s | %12s %12s\n", "PE", "interval", "gain", "0.5 V", "1 V",
                "0.1 V", "-0.5 V", "x(99.9%)", "x(100%)");
    for (int iPE = 0; iPE < 4; ++iPE)
        for (double dInterval : kHeldIntervals) {
            // The output for 0.5 V is the reference of both searches below, which makes their
            // condition true at the upper end of the bisection. With 39 steps in each search, a
            // row costs 83 streams.
            const double dFull = s_Settled(transmitter, iPE, dInterval, 0.5);
            const double dNear = s_SmallestHeld(
                [&](double x) { return s_Settled(transmitter, iPE, dInterval, x) >= 0.999 * dFull; });
            // Exact equality is meant here: the search looks for the input from which the output
            // no longer changes in any bit compared with full swing.
            const double dExact =
                s_SmallestHeld([&](double x) { return s_Settled(transmitter, iPE, dInterval, x) == dFull; });
            std::printf("   %-4d %9.4g | %9.4f | %10.7f %10.7f %10.7f %10.7f | %9.5f mV %9.5f mV\n", iPE, dInterval,
                        s_Settled(transmitter, iPE, dInterval, 1e-4) / 1e-4, dFull,
                        s_Settled(transmitter, iPE, dInterval, 1.0), s_Settled(transmitter, iPE, dInterval, 0.1),
                        s_Settled(transmitter, iPE, dInterval, -0.5), dNear * 1e3, dExact * 1e3);
        }
    const Model& receiver = pModels[0];
    std::printf("   %-4s %9s | %9s | %10s %10s\n", "EQ", "interval", "gain", "0.5 V", "-0.5 V");
    for (int iEQ = 0; iEQ < 4; ++iEQ)
        for (double dInterval : kHeldIntervals)
            std::printf("   %-4d %9.4g | %9.5f | %10.7f %10.7f\n", iEQ, dInterval,
                        s_Settled(receiver, iEQ, dInterval, 1e-4) / 1e-4, s_Settled(receiver, iEQ, dInterval, 0.5),
                        s_Settled(receiver, iEQ, dInterval, -0.5));
}

void s_Delay(const Model* pModels)
{
    std::printf("\n2. Delay and start-up, bit time %g s, %g V inputs from sample 0 (sample k at k x interval).\n"
                "   peak: sample of the largest value of the response to a one-sample impulse;\n"
                "   pulse: sample of the largest value of the response to a one-bit pulse (samples 0 to spb - 1);\n"
                "   step 50%%: first upward crossing of half the settled value by the response to a held step,\n"
                "   linear between samples; span: last sample of the impulse response that is not exactly 0;\n"
                "   bits: the span in bits, rounded up.\n",
                kBitTime, kSmall);
    std::printf("   %-11s %-5s %9s | %5s %8s | %5s %8s | %8s %8s | %5s %8s %5s\n", "model", "set", "interval", "peak",
                "ps", "pulse", "ps", "step 50%", "ps", "span", "ps", "bits");
    s_ForEachImpulse(pModels, [&](const Model& model, int iSetting, double dInterval,
                                  const std::vector<double>& vImpulse) {
        const size_t iPeak = s_PeakSample(vImpulse);
        const size_t iSpan = s_Span(vImpulse);
        const size_t iSamplesPerBit = s_Samples(kBitTime, dInterval);
        // One bit of kSmall and then zeros, for as long as the impulse response. The output is not
        // scaled back per volt, since only the position of its largest value is used.
        std::vector<double> vPulse(vImpulse.size(), 0.0);
        std::fill(vPulse.begin(), vPulse.begin() + static_cast<long>(iSamplesPerBit), kSmall);
        vPulse = s_Linear(model.library, s_Parameters(model, iSetting), dInterval, vPulse);
        const size_t iPulsePeak = s_PeakSample(vPulse);
        std::vector<double> vStep = s_Linear(model.library, s_Parameters(model, iSetting), dInterval,
                                             std::vector<double>(vImpulse.size(), kSmall));
        // The last of the 3 ns of samples stands for the settled value, and the crossing is sought
        // relative to it, so the step's size cancels out.
        const double dHalf = 0.5 * vStep.back();
        // A negative value means that no crossing has been found yet; it also ends the loop at the
        // first one. If there is none, for example because sample 0 is already past half, -1 is
        // printed.
        double dCross = -1.0;
        for (size_t k = 1; k < vStep.size() && dCross < 0.0; ++k)
            if (vStep[k - 1] < dHalf && vStep[k] >= dHalf)
                dCross = static_cast<double>(k - 1) + (dHalf - vStep[k - 1]) / (vStep[k] - vStep[k - 1]);
        std::printf("   %-11s %s %-3d %9.4g | %5zu %8.1f | %5zu %8.1f | %8.2f %8.1f | %5zu %8.1f %5zu\n",
                    model.pszName, model.pszParameter, iSetting, dInterval, iPeak, iPeak * dInterval * 1e12,
                    iPulsePeak, iPulsePeak * dInterval * 1e12, dCross, dCross * dInterval * 1e12, iSpan,
                    iSpan * dInterval * 1e12, s_Bits(iSpan, iSamplesPerBit));
    });
    std::printf("   Largest span over the settings at each data rate, 32 samples per bit:\n");
    for (double dRate : kRates) {
        // A rate in Gb/s becomes a bit time in seconds: 25 gives 40 ps and an interval of 1.25 ps.
        // The bit time must go to s_Impulse along with the interval, whose default would otherwise
        // be that of 10 Gb/s.
        const double dBitTime = 1e-9 / dRate, dInterval = dBitTime / 32;
        for (int m = 0; m < 2; ++m) {
            size_t iSpan = 0;
            for (int iSetting = 0; iSetting < 4; ++iSetting)
                iSpan = std::max(iSpan, s_Span(s_Impulse(pModels[m], iSetting, dInterval, dBitTime)));
            std::printf("   %4.0f Gb/s %-8s span %4zu samples, %6.1f ps, %3zu bits\n", dRate, pModels[m].pszName, iSpan,
                        iSpan * dInterval * 1e12, s_Bits(iSpan, 32));
        }
    }
}

// |H(f)| of the measured impulse response at the sample interval.
double s_Magnitude(const std::vector<double>& vImpulse, double dInterval, double dFrequency)
{
    double dRe = 0.0, dIm = 0.0;
    // The phase advance per sample in radians. At 5 GHz and 5 ps it is -2 pi x 0.025, one turn in
    // 40 samples. The sum is not multiplied by the interval, because the input was a single
    // sample, so the result is directly a gain in V/V.
    const double dStep = -2.0 * M_PI * dFrequency * dInterval;
    for (size_t k = 0; k < vImpulse.size(); ++k) {
        dRe += vImpulse[k] * std::cos(dStep * static_cast<double>(k));
        dIm += vImpulse[k] * std::sin(dStep * static_cast<double>(k));
    }
    return std::hypot(dRe, dIm);
}

// Takes a magnitude: callers pass sums that may be negative through fabs first, and a gain of 0
// would give minus infinity.
double s_Db(double dGain) { return 20.0 * std::log10(dGain); }

void s_Responses(const Model* pModels)
{
    std::printf("\n3. Small-signal responses, bit time %g s: DFT of the response to a one-sample impulse of %g V,\n"
                "   per volt. DC: sum of the response (and, to check it, the settled output over a held 1e-4 V);\n"
                "   peak: largest |H| on a 10 MHz grid from 0 to 100 GHz, refined to 0.1 MHz; then |H| at the\n"
                "   Nyquist frequency of each data rate. All gains in dB of V/V unless marked.\n",
                kBitTime, kSmall);
    std::printf("   %-11s %-5s %9s | %9s %9s %8s | %8s %9s %8s |", "model", "set", "interval", "DC V/V", "held V/V",
                "DC dB", "peak dB", "at GHz", "pk-DC dB");
    for (double dRate : kRates)
        std::printf(" %5.1f GHz", dRate / 2);
    std::printf("\n");
    s_ForEachImpulse(pModels, [&](const Model& model, int iSetting, double dInterval,
                                  const std::vector<double>& vImpulse) {
        double dDc = 0.0;
        for (double d : vImpulse)
            dDc += d;
        // The search starts from the gain at DC, so a response that never rises above it reports a
        // peak at 0 GHz and 0 dB over DC. That is also why the coarse grid can begin at 10 MHz.
        double dPeakFrequency = 0.0, dPeak = std::fabs(dDc);
        // Both passes share dPeak and dPeakFrequency, and a point replaces them only when it is
        // strictly larger. The fine pass can therefore improve on the coarse result but never lose
        // it.
        const auto search = [&](double dFrom, double dTo, double dStep) {
            for (double f = dFrom; f <= dTo; f += dStep) {
                const double dGain = s_Magnitude(vImpulse, dInterval, f);
                if (dGain > dPeak) {
                    dPeak = dGain;
                    dPeakFrequency = f;
                }
            }
        };
        // 100 GHz is half the sample rate at 5 ps, the coarsest interval measured here; above it
        // that response would only repeat itself mirrored.
        search(1e7, 1e11, 1e7);
        const double dCoarse = dPeakFrequency;
        // Looks one coarse step to either side of the best grid point, in steps of 0.1 MHz; the
        // lower end is held at 0 for a peak found at DC.
        search(std::max(0.0, dCoarse - 1e7), dCoarse + 1e7, 1e5);
        // A second route to the DC gain, through a held level instead of a sum over the impulse
        // response. The two columns should agree as long as the model is linear at 1e-4 V.
        const double dHeld = s_Settled(model, iSetting, dInterval, 1e-4) / 1e-4;
        std::printf("   %-11s %s %-3d %9.4g | %9.4f %9.4f %8.2f | %8.2f %9.3f %8.2f |", model.pszName,
                    model.pszParameter, iSetting, dInterval, dDc, dHeld, s_Db(std::fabs(dDc)), s_Db(dPeak),
                    dPeakFrequency * 1e-9, s_Db(dPeak) - s_Db(std::fabs(dDc)));
        for (double dRate : kRates)
            std::printf(" %9.2f", s_Db(s_Magnitude(vImpulse, dInterval, dRate * 0.5e9)));
        std::printf("\n");
    });
}

// Runs f with standard error sent to /dev/null: a failing model writes lines there on every call.
template <class F>
void s_Quietly(F f)
{
    // Text already written has to leave before descriptor 2 is switched, or it would end up in
    // /dev/null as well. The flush after f serves the opposite direction.
    std::fflush(stderr);
    const int iSaved = dup(2);
    FILE* pNull = std::fopen("/dev/null", "w");
    // Redirects only if the old descriptor could be saved, since otherwise it could not be
    // restored; f then simply runs with its output visible. f has to return normally, because the
    // restoring is plain code after the call.
    if (iSaved >= 0 && pNull)
        dup2(fileno(pNull), 2);
    f();
    std::fflush(stderr);
    if (iSaved >= 0) {
        dup2(iSaved, 2);
        close(iSaved);
    }
    if (pNull)
        std::fclose(pNull);
}

void s_MessageBound(const Model* pModels)
{
    std::printf("\n4. Message text after 3000 failing AMI_GetWave calls of one sample (length as read through msg).\n"
                "   Every start that hands out a text: an out-of-range setting (one parameter missing), or a\n"
                "   zero bit time (Setup fails) with each readable parameter set.\n");
    struct Start {
        int iModel;
        const char* pszParameters;
        double dBitTime;
    };
    const Start aStarts[] = {
        {1, "(Sabrek (PE 7))", kBitTime},
        {0, "(Ondrava (EQ 1))", 0.0},
        {0, "", 0.0},
        {1, "(Sabrek (PE 1) (gain_adjust 1))", 0.0},
        {1, "(Sabrek (gain_adjust 1))", 0.0},
        {1, "(Sabrek (PE 1))", 0.0},
        {1, "", 0.0},
    };
    // Compared character by character with the end of the library's text, including the trailing
    // space, so it has to follow the wording there. sizeof counts the terminating null, hence the
    // - 1 wherever its length is used.
    const char kClosing[] = "Later messages were dropped: the message text is limited to 65536 characters. ";
    size_t iLongest = 0;
    for (const Start& start : aStarts) {
        Outcome outcome;
        s_Quietly([&] {
            // No waveform, but 3000 calls of one sample each on the one handle, so the messages
            // pile up in a single text.
            outcome = s_Stream(pModels[start.iModel].library, start.pszParameters, 5e-12, start.dBitTime, {}, 1, 3000);
        });
        const std::string& s = outcome.strMessage;
        const size_t iClosing = sizeof kClosing - 1;
        // The length is tested first because the sizes are unsigned: for a shorter text, s.size()
        // - iClosing would wrap around to a huge position.
        const bool bClosed = s.size() >= iClosing && s.compare(s.size() - iClosing, iClosing, kClosing) == 0;
        iLongest = std::max(iLongest, s.size());
        std::printf("   %-7s %-33s bit time %-6g: %zu characters, %zu before the closing sentence%s\n",
                    pModels[start.iModel].pszName, (std::string("\"") + start.pszParameters + "\"").c_str(),
                    start.dBitTime, s.size(), bClosed ? s.size() - iClosing : s.size(),
                    bClosed ? "" : " (no closing sentence)");
    }
    std::printf("   closing sentence: %zu characters; longest text measured: %zu characters\n", sizeof kClosing - 1,
                iLongest);
}

void s_ParameterStrings(const Model* pModels)
{
    std::printf("\n5. Parameter strings: AMI_Init's result and text, and whether a +-0.5 V waveform comes out as\n"
                "   with the reference string (5 ps, bit time %g s).\n",
                kBitTime);
    // pszReference is a well-formed string whose output the odd one is compared with. For "(EQ 1)
    // (EQ 2)" the reference is EQ 1, so equal output shows that the first of two values counts.
    struct Case {
        int iModel;
        const char* pszParameters;
        const char* pszReference;
    };
    const Case aCases[] = {
        {0, "(Ondrava (EQ 1)", "(Ondrava (EQ 3))"},
        {0, "(Ondrava (EQ 1)))", "(Ondrava (EQ 3))"},
        {0, "Ondrava (EQ 1)", "(Ondrava (EQ 3))"},
        {0, "(Other (EQ 1))", "(Ondrava (EQ 3))"},
        {0, "(Ondrava (EQ 1) (EQ 2))", "(Ondrava (EQ 1))"},
        {1, "(Sabrek (PE 1) (gain_adjust 0.5)", "(Sabrek (PE 3) (gain_adjust 1))"},
        {1, "(Other (PE 1) (gain_adjust 0.5))", "(Sabrek (PE 3) (gain_adjust 1))"},
        {1, "(Sabrek (PE 1) (PE 2) (gain_adjust 0.5) (gain_adjust 2))", "(Sabrek (PE 1) (gain_adjust 0.5))"},
    };
    std::vector<double> vWave(4000);
    // A fixed, irregular bit pattern without a random generator: 20 samples a bit, 200 bits, the
    // level taken from bit 7 of the bit number times the constant. Bit 0 gives -0.5; bit 1 gives
    // 0.5, as the constant ends in hexadecimal B1; bit 2 gives -0.5 again.
    for (size_t i = 0; i < vWave.size(); ++i)
        vWave[i] = (i / 20 * 2654435761u >> 7) % 2 ? 0.5 : -0.5;
    for (const Case& c : aCases) {
        const ModelLibrary& library = pModels[c.iModel].library;
        const Outcome outcome = s_Stream(library, c.pszParameters, 5e-12, kBitTime, vWave, 4096);
        const Outcome reference = s_Stream(library, c.pszReference, 5e-12, kBitTime, vWave, 4096);
        std::printf("   %s\n     AMI_Init %ld, output %s %s, text: \"%s\"\n", c.pszParameters, outcome.iInit,
                    outcome.vOut == reference.vOut ? "same as" : "DIFFERS from", c.pszReference,
                    outcome.strMessage.c_str());
    }
}

void s_FloatingPointFlags(const Model& receiver)
{
    std::printf("\n6. Floating-point flags raised by AMI_GetWave, Ondrava EQ 0, 5 ps, 8192 samples alternating\n"
                "   +-1e307 every 20 samples, in calls of 1 sample (per-sample path) and 4096 (block path).\n");
    // The length has to be a multiple of both call sizes, because the loop below passes full calls
    // without trimming the last one. 8192 is 8192 calls of 1 or 2 calls of 4096.
    std::vector<double> vWave(8192);
    for (size_t i = 0; i < vWave.size(); ++i)
        vWave[i] = (i / 20) % 2 ? 1e307 : -1e307;
    std::vector<double> avOut[2];
    const size_t aCalls[2] = {1, 4096};
    for (int p = 0; p < 2; ++p) {
        std::vector<char> vParameters(std::begin("(Ondrava (EQ 0))"), std::end("(Ondrava (EQ 0))"));
        void* pHandle = nullptr;
        char* pszMessage = nullptr;
        receiver.library.pfnInit(nullptr, 0, 0, 5e-12, kBitTime, vParameters.data(), nullptr, &pHandle, &pszMessage);
        std::vector<double> vOut = vWave;
        double dClock = 0.0;
        long iResult = 1;
        // The flags are sticky, so they are cleared after AMI_Init and read before AMI_Close and
        // the printing; that leaves just the waveform calls in between. This is why the handle is
        // driven here directly and not through s_Stream.
        std::feclearexcept(FE_ALL_EXCEPT);
        for (size_t i = 0; i < vOut.size(); i += aCalls[p])
            iResult &= receiver.library.pfnGetWave(vOut.data() + i, static_cast<long>(aCalls[p]), &dClock, nullptr,
                                                   pHandle);
        const int iFlags = std::fetestexcept(FE_ALL_EXCEPT);
        receiver.library.pfnClose(pHandle);
        std::printf("   calls of %4zu: results %ld, flags:%s%s%s%s%s%s\n", aCalls[p], iResult,
                    iFlags & FE_OVERFLOW ? " overflow" : "", iFlags & FE_INVALID ? " invalid" : "",
                    iFlags & FE_DIVBYZERO ? " divide-by-zero" : "", iFlags & FE_UNDERFLOW ? " underflow" : "",
                    iFlags & FE_INEXACT ? " inexact" : "", iFlags ? "" : " none");
        avOut[p] = std::move(vOut);
    }
    // Compares bytes instead of values: with == a NaN would differ from itself, and 0 and -0 would
    // pass as equal, while the claim printed is about bits.
    const bool bSame = std::memcmp(avOut[0].data(), avOut[1].data(), avOut[0].size() * sizeof(double)) == 0;
    std::printf("   outputs of the two paths %s bit for bit\n", bSame ? "equal" : "DIFFER");
}

// Travels from the child to the parent as raw bytes, so it must keep to plain values without
// pointers or owning members. An iInit of -1 means that no measurement arrived.
struct InitCost {
    long iInit = -1;
    double dMilliseconds = 0.0;
    double dHeldKib = 0.0;
};

// In a child of its own, so that no earlier handle's freed memory hides what this one takes.
InitCost s_InitCost(const ModelLibrary& library, const std::string& strParameters, double dInterval)
{
    InitCost cost;
    int aiPipe[2];
    if (pipe(aiPipe) != 0)
        return cost;
    // Empties the buffers before they are duplicated by the fork, so that the child holds no
    // pending copy of lines the parent has printed.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(aiPipe[0]);
        std::vector<char> vParameters(strParameters.begin(), strParameters.end());
        vParameters.push_back('\0');
        void* pHandle = nullptr;
        char* pszMessage = nullptr;
        InitCost child;
        s_Quietly([&] {
            // A refused start first, so that the one-time set-up of the first start is not counted.
            library.pfnInit(nullptr, 0, 0, 1e-18, kBitTime, vParameters.data(), nullptr, &pHandle, &pszMessage);
            library.pfnClose(pHandle);
            // The text belonged to the handle just closed, so the pointer is cleared before the
            // measured start.
            pszMessage = nullptr;
            // The measurement's own calls once first too: a forked child maps in again, at their
            // first use there, the pages of code and symbol tables that they and their lazy
            // binding read, and those would count as the handle's.
            ResidentBytes();
            static_cast<void>(std::chrono::steady_clock::now());
            const long long iBefore = ResidentBytes();
            // The clock starts after the first memory reading and is read again before the second,
            // so neither reading is part of the time. The second reading comes before AMI_Close,
            // while the handle still holds its memory.
            const auto start = std::chrono::steady_clock::now();
            child.iInit = library.pfnInit(nullptr, 0, 0, dInterval, kBitTime, vParameters.data(), nullptr, &pHandle,
                                          &pszMessage);
            child.dMilliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            child.dHeldKib = Kibibytes(ResidentBytes() - iBefore);
            library.pfnClose(pHandle);
        });
        // The few bytes fit into the pipe, so the child does not wait for a reader. _exit leaves
        // without running the exit handlers and stream flushes inherited from the parent.
        _exit(write(aiPipe[1], &child, sizeof child) == static_cast<ssize_t>(sizeof child) ? 0 : 1);
    }
    // Without closing its own write end, the parent would wait forever in read if the child died
    // before writing; this way read reports the end of the pipe. A short read then puts the
    // defaults back instead of keeping half a result.
    close(aiPipe[1]);
    if (pid > 0 && read(aiPipe[0], &cost, sizeof cost) != static_cast<ssize_t>(sizeof cost))
        cost = InitCost();
    close(aiPipe[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return cost;
}

// The taps of each response at this sample interval, worked out as the libraries do.
double s_ResponseTaps(double dInterval)
{
    const double dSamplesPerBit = static_cast<double>(AmiSamplesPerBit(kBitTime, dInterval));
    return GeneratedNetwork::ResponseTaps(GeneratedNetwork::SampleRate(dSamplesPerBit, kBitTime),
                                          GeneratedNetwork::kResponseTableSpan);
}

void s_TapBound(const Model* pModels)
{
    std::printf("\n7. The bound on the taps: AMI_Init's result and time, and the resident memory the handle holds\n"
                "   until AMI_Close, each in a fresh child, at bit time %g s (a response takes at most %d taps).\n",
                kBitTime, GeneratedNetwork::kMaxResponseTaps);
    // The two middle intervals are neighbours, 104962 and 104963 samples a bit, so the table shows
    // whether one more sample a bit changes the outcome. The others run from 100000 samples a bit
    // at 1e-15 s to 100 million at 1e-18 s.
    const double aIntervals[] = {1e-15, kBitTime / 104962, kBitTime / 104963, 1e-16, 1e-17, 1e-18};
    const std::string aParameters[2] = {"(Ondrava (EQ 3))", "(Sabrek (PE 3) (gain_adjust 1))"};
    for (int m = 0; m < 2; ++m)
        for (const double dInterval : aIntervals) {
            const InitCost cost = s_InitCost(pModels[m].library, aParameters[m], dInterval);
            std::printf("   %-7s %-11.6g s: %9.0f taps a response, AMI_Init %ld in %7.3f ms, %6.0f KiB held\n",
                        pModels[m].pszName, dInterval, s_ResponseTaps(dInterval),
                        cost.iInit, cost.dMilliseconds, cost.dHeldKib);
        }
}

}  // namespace

int main(int argc, char** argv)
{
    // The default paths are macros that the build has to define. On the command line, both paths
    // are given or neither, the receiver first.
    const char* apszPaths[2] = {MODELFIGURESBENCH_RECEIVER, MODELFIGURESBENCH_TRANSMITTER};
    if (argc == 3) {
        apszPaths[0] = argv[1];
        apszPaths[1] = argv[2];
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: ModelFiguresBench [RECEIVER TRANSMITTER]\n");
        return 1;
    }
    // The order fixes the indexes used throughout: receiver 0, transmitter 1, the same as in
    // apszPaths.
    Model aModels[2] = {{"Ondrava", "EQ", {}}, {"Sabrek", "PE", {}}};
    for (int m = 0; m < 2; ++m)
        if (!OpenModelLibrary(apszPaths[m], aModels[m].library))
            return 1;
    std::printf("Ondrava: %s\nSabrek:  %s\n\n", apszPaths[0], apszPaths[1]);
    s_Settling(aModels);
    s_Delay(aModels);
    s_Responses(aModels);
    s_MessageBound(aModels);
    s_ParameterStrings(aModels);
    s_FloatingPointFlags(aModels[0]);
    s_TapBound(aModels);
    // Unloading comes after the last section, because the function pointers in aModels lead into
    // the libraries and are invalid from here on.
    for (Model& model : aModels)
        dlclose(model.library.pHandle);
    return 0;
}
