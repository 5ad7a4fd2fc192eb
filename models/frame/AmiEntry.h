// IBIS-AMI entry code, written once against a model class. Each deliverable's entry unit
// supplies its model's name and parameter step through AmiModelTraits and forwards the three
// C entry points to AmiInit, AmiGetWave and AmiClose.
#ifndef AMI_ENTRY_H
#define AMI_ENTRY_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "CircularBuffer.h"
#include "DFErrorHandler.h"
#include "DFModel.h"

// Per model class: static const char* Name() and
// static void ReadParameters(AmiMemory<Model>&, const char* pszParameters, double dBitTime),
// which reads the model's parameters, appends a warning for each it cannot read, and stores
// the timing with AmiStoreTiming at the point its model needs it.
template <class Model>
struct AmiModelTraits;

// One per AMI_Init; its address is the host's memory handle.
template <class Model>
struct AmiMemory {
    Model m_Model;
    std::string m_strMessage;
    // Only the terminator is ever reported, so one item is all the record holds.
    std::vector<double> m_vClockTimes;
    int m_iSamplesPerBit = 0;

    // True once Setup succeeded: only then does AMI_GetWave drive the model.
    bool m_bInitialized = false;
    // Set once the text has reached its bound and says so; later sentences are dropped.
    bool m_bMessagesDropped = false;
};

// The message text never grows past this bound, so a host that calls a failing model a million
// times holds kilobytes, not a growing heap. Its storage is reserved once, in AMI_Init, so the
// pointer handed to the host never moves.
constexpr size_t kAmiMessageLimit = 65536;
// The closing sentence, written once when a sentence no longer fits.
constexpr char kAmiMessagesDropped[] = "Later messages were dropped: the message text is limited to 65536 characters. ";

// bit_time / sample_interval + 0.5 truncated toward zero; a sum that is not finite or lies
// outside the int range maps to the smallest int (a plain cast would be undefined there).
// The host may run with floating-point traps on, so the operands that would divide by zero,
// overflow or make a NaN are answered before dividing, and NaNs only meet quiet comparisons.
inline int AmiSamplesPerBit(double dBitTime, double dSampleInterval)
{
    constexpr int kOutside = std::numeric_limits<int>::min();
    if (std::isinf(dSampleInterval) && std::isfinite(dBitTime))
        return 0;  // a ratio of +-0
    // What remains of zero, infinite and NaN operands makes an infinite or NaN ratio. With
    // |interval| < 1 the scaling by 2^32 is exact, and a larger ratio is outside the int range.
    if (dSampleInterval == 0.0 || !std::isfinite(dSampleInterval) || !std::isfinite(dBitTime) ||
        (std::isless(std::fabs(dSampleInterval), 1.0) &&
         std::isgreater(std::fabs(dBitTime), std::fabs(dSampleInterval) * 4294967296.0)))
        return kOutside;
    const double dRatio = dBitTime / dSampleInterval + 0.5;
    if (!(std::isgreaterequal(dRatio, -2147483648.0) && std::islessequal(dRatio, 2147483647.0)))
        return kOutside;
    return static_cast<int>(dRatio);
}

// A signalling NaN raises the invalid-operation trap at its first comparison, even a quiet one
// such as isnan, so a timing is told apart by its bits and made quiet before anything compares
// it: a signalling NaN is then refused exactly as the quiet NaN it becomes.
inline double AmiQuietNaN(double d)
{
    constexpr std::uint64_t kExponent = 0x7ff0000000000000u;
    constexpr std::uint64_t kFraction = 0x000fffffffffffffu;
    constexpr std::uint64_t kQuiet = 0x0008000000000000u;
    std::uint64_t uBits;
    std::memcpy(&uBits, &d, sizeof uBits);
    if ((uBits & kExponent) == kExponent && (uBits & kFraction) != 0)
        uBits |= kQuiet;
    std::memcpy(&d, &uBits, sizeof d);
    return d;
}

// A negative timing is a host's fault that the sample rate would hide: a negative bit time over
// the negative samples per bit it gives is a positive rate. Posts the line that names it; -0 is
// a zero, refused as a zero is.
inline bool AmiPostNegativeTiming(const char* pszArgument, const char* pszName, double dTime)
{
    if (!std::isless(dTime, 0.0))
        return false;
    Kolvane::PostErrorLine(nullptr, pszArgument, " = ", dTime, ". ", pszName, " must not be negative.");
    return true;
}

// Appends the pieces as one sentence, or the closing sentence once the bound is reached. Never
// allocates: the host may keep the pointer it got from AMI_Init until AMI_Close.
template <class Model>
void AmiAppend(AmiMemory<Model>& memory, std::initializer_list<const char*> pieces)
{
    if (memory.m_bMessagesDropped)
        return;
    size_t iLength = 0;
    for (const char* psz : pieces)
        iLength += std::strlen(psz);
    std::string& text = memory.m_strMessage;
    const size_t iRoom = text.capacity() - text.size();
    if (text.size() + iLength > kAmiMessageLimit || iLength + sizeof kAmiMessagesDropped - 1 > iRoom) {
        memory.m_bMessagesDropped = true;
        if (sizeof kAmiMessagesDropped - 1 <= iRoom)
            text.append(kAmiMessagesDropped);
        return;
    }
    for (const char* psz : pieces)
        text.append(psz);
}

template <class Model>
void AmiAppendLifecycleError(AmiMemory<Model>& memory, const char* pszOperation)
{
    AmiAppend(memory, {"Error occurred in ", AmiModelTraits<Model>::Name(), "::", pszOperation, "(). "});
}

template <class Model>
void AmiAppendParameterWarning(AmiMemory<Model>& memory, const char* pszParameter)
{
    AmiAppend(memory, {"The IBIS-AMI model, ", AmiModelTraits<Model>::Name(),
                       ", is unable to initialize the parameter ", pszParameter,
                       " from the AMI_Init arguments.  The model will use the default setting. "});
}

template <class Model>
void AmiStoreTiming(AmiMemory<Model>& memory, double dBitTime)
{
    memory.m_Model.SamplesPerBit = static_cast<double>(memory.m_iSamplesPerBit);
    memory.m_Model.BitTime = dBitTime;
}

template <class Model>
long AmiInit(double dSampleInterval, double dBitTime, const char* pszParameters, void** ppMemoryHandle,
             char** ppszMessage) noexcept
{
    if (!ppMemoryHandle)
        return 0;
    AmiMemory<Model>* pMemory = nullptr;
    try {
        pMemory = new AmiMemory<Model>();
    } catch (...) {
        *ppMemoryHandle = nullptr;
        return 0;
    }
    *ppMemoryHandle = pMemory;

    long iResult = 0;
    const char* pszStage = nullptr;  // the lifecycle step under way, for an unexpected failure
    try {
        pMemory->m_strMessage.reserve(kAmiMessageLimit + sizeof kAmiMessagesDropped);
        pMemory->m_vClockTimes.assign(1, -1.0);
        dBitTime = AmiQuietNaN(dBitTime);
        dSampleInterval = AmiQuietNaN(dSampleInterval);
        pMemory->m_iSamplesPerBit = AmiSamplesPerBit(dBitTime, dSampleInterval);
        // No samples per bit: Setup refuses a negative timing as it refuses too short a bit time.
        const bool bNegativeBitTime = AmiPostNegativeTiming("bit_time", "The bit time", dBitTime);
        if (AmiPostNegativeTiming("sample_interval", "The sample interval", dSampleInterval) || bNegativeBitTime)
            pMemory->m_iSamplesPerBit = 0;
        AmiModelTraits<Model>::ReadParameters(*pMemory, pszParameters, dBitTime);

        Model& model = pMemory->m_Model;
        model.Input.SetBuffer(new double[1](), 1, 1, 0);
        model.Output.SetBuffer(new double[1](), 1, 1, 0);

        Kolvane::DFModel& block = model;
        pszStage = "Setup";
        if (!block.Setup()) {
            AmiAppendLifecycleError(*pMemory, "Setup");
        } else {
            pszStage = "Initialize";
            const bool bInitialized = block.Initialize();
            pMemory->m_bInitialized = true;
            if (!bInitialized)
                AmiAppendLifecycleError(*pMemory, "Initialize");
            else
                iResult = 1;
        }
    } catch (...) {
        // A model that threw half-way is never run; AMI_Close can still release it.
        iResult = 0;
        pMemory->m_bInitialized = false;
        if (pszStage)
            AmiAppendLifecycleError(*pMemory, pszStage);
    }
    if (ppszMessage && !pMemory->m_strMessage.empty())
        *ppszMessage = pMemory->m_strMessage.data();
    return iResult;
}

// The host gets the terminator; the record's one item holds it too, when AMI_Init could make it.
template <class Model>
void AmiReportClockTimes(AmiMemory<Model>& memory, double* pdClockTimes)
{
    if (!memory.m_vClockTimes.empty())
        memory.m_vClockTimes[0] = -1.0;
    pdClockTimes[0] = -1.0;
}

// A model class with bool TryRunBlock(double*, size_t) may serve a whole call at once; the
// stand-in test model and any model without one fire Run per sample.
template <class Model, class = void>
struct AmiHasBlockPath : std::false_type {};
template <class Model>
struct AmiHasBlockPath<Model, std::void_t<decltype(std::declval<Model&>().TryRunBlock(
                                  std::declval<double*>(), std::declval<size_t>()))> > : std::true_type {};

template <class Model>
bool AmiTryRunBlock(Model& model, double* pdWave, size_t iSamples)
{
#ifdef AMI_PER_SAMPLE_ONLY  // benchmark builds that time the per-sample path alone
    static_cast<void>(model);
    static_cast<void>(pdWave);
    static_cast<void>(iSamples);
    return false;
#else
    if constexpr (AmiHasBlockPath<Model>::value)
        return model.TryRunBlock(pdWave, iSamples);
    else
        return false;
#endif
}

template <class Model>
long AmiGetWave(double* pdWave, long iWaveSize, double* pdClockTimes, void* pMemoryHandle) noexcept
{
    if (!pMemoryHandle || !pdClockTimes || (iWaveSize > 0 && !pdWave))
        return 0;
    AmiMemory<Model>& memory = *static_cast<AmiMemory<Model>*>(pMemoryHandle);
    // Only a throw from a firing leaves the model half-way; one before it leaves the model as it was.
    bool bFiring = false;
    try {
        long iResult = 1;
        const size_t iSamples = iWaveSize > 0 ? static_cast<size_t>(iWaveSize) : 0;
        if (!memory.m_bInitialized) {
            if (iSamples > 0) {
                AmiAppendLifecycleError(memory, "Run");
                iResult = 0;
            }
        } else {
            Model& model = memory.m_Model;
            Kolvane::DFModel& block = model;
            bFiring = true;
            const size_t iFirstPerSample = AmiTryRunBlock(model, pdWave, iSamples) ? iSamples : 0;
            for (size_t i = iFirstPerSample; i < iSamples; ++i) {
                model.Input[0] = pdWave[i];
                if (!block.Run()) {
                    AmiAppendLifecycleError(memory, "Run");
                    iResult = 0;
                    break;
                }
                pdWave[i] = model.Output[0];
            }
        }
        AmiReportClockTimes(memory, pdClockTimes);
        return iResult;
    } catch (...) {
        // A model that threw half-way through a firing is never run again.
        if (bFiring)
            memory.m_bInitialized = false;
        AmiAppendLifecycleError(memory, "Run");
        AmiReportClockTimes(memory, pdClockTimes);
        return 0;
    }
}

template <class Model>
long AmiClose(void* pMemoryHandle) noexcept
{
    if (!pMemoryHandle)
        return 0;
    AmiMemory<Model>* pMemory = static_cast<AmiMemory<Model>*>(pMemoryHandle);
    Model& model = pMemory->m_Model;
    long iResult = 1;
    try {
        if (!static_cast<Kolvane::DFModel&>(model).Finalize())
            iResult = 0;
    } catch (...) {
        iResult = 0;
    }
    delete[] static_cast<double*>(model.Input.GetBufferMemory());
    model.Input.SetBuffer(nullptr, 0, 1, 0);
    delete[] static_cast<double*>(model.Output.GetBufferMemory());
    model.Output.SetBuffer(nullptr, 0, 1, 0);
    delete pMemory;
    return iResult;
}

#endif
