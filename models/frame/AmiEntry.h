// IBIS-AMI entry code, written once against a model class. Each deliverable's entry unit
// supplies its model's name and parameter step through AmiModelTraits and forwards the three
// C entry points to AmiInit, AmiGetWave and AmiClose.
#ifndef AMI_ENTRY_H
#define AMI_ENTRY_H

#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "CircularBuffer.h"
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
    std::vector<double> m_vClockTimes;
    int m_iSamplesPerBit = 0;

    // True once Setup succeeded: only then does AMI_GetWave drive the model.
    bool m_bInitialized = false;
    // Message storage that the text outgrew; the host may still read through it.
    std::vector<std::string> m_vRetiredMessages;
};

// Room reserved for the message text, so the pointer handed to the host normally never moves.
constexpr size_t kAmiMessageCapacity = 4096;

// bit_time / sample_interval + 0.5 truncated toward zero; a sum that is not finite or lies
// outside the int range maps to the smallest int (a plain cast would be undefined there).
inline int AmiSamplesPerBit(double dBitTime, double dSampleInterval)
{
    const double dRatio = dBitTime / dSampleInterval + 0.5;
    if (!(dRatio >= -2147483648.0 && dRatio <= 2147483647.0))
        return std::numeric_limits<int>::min();
    return static_cast<int>(dRatio);
}

// Appends the pieces as one sentence. The host may keep the pointer it got from AMI_Init
// until AMI_Close, so storage that would have to grow is retired, not freed.
template <class Model>
void AmiAppend(AmiMemory<Model>& memory, std::initializer_list<const char*> pieces)
{
    size_t iLength = 0;
    for (const char* psz : pieces)
        iLength += std::strlen(psz);
    std::string& text = memory.m_strMessage;
    if (text.size() + iLength > text.capacity()) {
        std::string grown;
        grown.reserve(2 * (text.size() + iLength) + kAmiMessageCapacity);
        grown.append(text);
        memory.m_vRetiredMessages.emplace_back();
        // A swap hands the old heap storage over whole, so its address stays valid.
        memory.m_vRetiredMessages.back().swap(text);
        text.swap(grown);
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
        pMemory->m_strMessage.reserve(kAmiMessageCapacity);
        pMemory->m_iSamplesPerBit = AmiSamplesPerBit(dBitTime, dSampleInterval);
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
        try {
            if (pszStage)
                AmiAppendLifecycleError(*pMemory, pszStage);
        } catch (...) {
        }
    }
    if (ppszMessage && !pMemory->m_strMessage.empty())
        *ppszMessage = pMemory->m_strMessage.data();
    return iResult;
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
    try {
        long iResult = 1;
        const size_t iSamples = iWaveSize > 0 ? static_cast<size_t>(iWaveSize) : 0;
        memory.m_vClockTimes.resize(iSamples + 1);
        if (!memory.m_bInitialized) {
            if (iSamples > 0) {
                AmiAppendLifecycleError(memory, "Run");
                iResult = 0;
            }
        } else {
            Model& model = memory.m_Model;
            Kolvane::DFModel& block = model;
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
        memory.m_vClockTimes[0] = -1.0;
        pdClockTimes[0] = memory.m_vClockTimes[0];
        return iResult;
    } catch (...) {
        // A model that threw half-way through a firing is never run again.
        memory.m_bInitialized = false;
        try {
            AmiAppendLifecycleError(memory, "Run");
        } catch (...) {
        }
        pdClockTimes[0] = -1.0;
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
