// What both networks' block paths share: when a whole call may skip the per-sample schedule.
#ifndef BLOCKPATH_H
#define BLOCKPATH_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <new>

#include "CircularBuffer.h"
#include "ConstUnTimed.h"
#include "FIR.h"
#include "Mux.h"
#include "TimeResponseFIR.h"
#include "TypeConverter.h"

namespace GeneratedNetwork {

// Calls shorter than this take the per-sample path. A one-sample call is a single sum either
// way, and copying and checking the delay lines made it up to 17% slower on the block path;
// from two samples on the block path wins (GetWaveBench's call-size sweep).
constexpr size_t kBlockPathMinimumCall = 2;

// The control a constant source and its rounder give a selector at every firing of the call,
// when that stays the same and passes an input: the source is past its leading zeros and its
// rounded value is in range. False otherwise, since the selector would fail and post a message.
inline bool SteadySelection(const Kolvane::ConstUnTimed<double>& source,
                            const Kolvane::Mux<Kolvane::CircularBuffer<double> >& selector, int& iControl)
{
    if (!source.PastInitialDelay())
        return false;
    iControl = Kolvane::ConvertSample(source.Value, Kolvane::TypeConverterRound());
    return selector.Accepts(iControl);
}

// Leaves a selector and its source as iCount firings at the steady control would: the source's
// count moved on, the selector's control as the last firing wrote it (Run writes it again before
// each firing).
inline void AdvanceSelection(Kolvane::ConstUnTimed<double>& source,
                             Kolvane::Mux<Kolvane::CircularBuffer<double> >& selector, int iControl, size_t iCount)
{
    source.RunBlock(iCount);
    selector.ControlValue = iControl;
}

// How many NaN-free samples clear a NaN from every delay line: a line of N taps holds N + 2
// items, the longest of the parallel filters decides, and a filter in front (iTapsInFront) keeps
// the NaN in its sums for its N samples before it reaches them.
inline size_t NaNFlushLength(std::initializer_list<const Kolvane::TimeResponseFIR*> parallel,
                             size_t iTapsInFront = 0)
{
    size_t iMost = 0;
    for (const Kolvane::TimeResponseFIR* pFir : parallel)
        iMost = std::max(iMost, static_cast<size_t>(pFir->m_iNumberTaps));
    return iTapsInFront + iMost + 2;
}

// A NaN gain or limiter factor declines as a NaN sample does: times a NaN sample, it keeps
// whichever payload the compiled operand order puts first, and only the one-item firing fixes it.
inline bool AnyNaN(std::initializer_list<double> values)
{
    bool bNaN = false;
    for (double d : values)
        bNaN |= std::isnan(d);
    return bNaN;
}

inline bool AnyNaN(const double* pd, size_t iCount)
{
    bool bNaN = false;
    for (size_t i = 0; i < iCount; ++i)
        bNaN |= std::isnan(pd[i]);
    return bNaN;
}

// Once a NaN has been seen, the delay lines hold one for a while, and every call then goes to
// the per-sample path. Counting the flush length down lets those calls skip the scan of the
// delay lines, which made calls of a few samples up to 10% slower than the per-sample path alone.
// It is only a shortcut in front of the scan: once it has run out, the scan decides.
class NaNCountdown {
public:
    void Seen(size_t iFlush) { m_iRemaining = iFlush; }
    // True while a NaN may still be in a delay line.
    bool Running() const { return m_iRemaining != 0; }
    // iCount samples have passed through the delay lines.
    void Consume(size_t iCount) { m_iRemaining = m_iRemaining > iCount ? m_iRemaining - iCount : 0; }

private:
    size_t m_iRemaining = 0;
};

// What a network's block path keeps besides its blocks: one work line for its response filters,
// which run one after another; optionally a scratch array of one pass; the kernel; the NaN
// countdown. Set up at the end of the network's Initialize, after the filters' delay lines, and
// kept apart from the blocks, so that the one-item firing keeps its data layout: three more
// members in each filter made the transmitter's per-sample path 2% slower.
class BlockPathState {
public:
    BlockPathState() = default;
    BlockPathState(const BlockPathState&) = delete;
    BlockPathState& operator=(const BlockPathState&) = delete;
    ~BlockPathState() { Release(); }

    // The block path stays off unless every filter is single rate with taps free of NaN, and
    // when its arrays cannot be had: the per-sample path gives the same bits without them.
    // iFlush is the network's NaNFlushLength.
    void Initialize(std::initializer_list<Kolvane::TimeResponseFIR*> filters, size_t iFlush, bool bScratch)
    {
        Release();
        size_t iLine = 0;
        for (Kolvane::TimeResponseFIR* pFir : filters) {
            if (!pFir->BlockReady() || pFir->TapsHaveNaN())
                return;
            iLine = std::max(iLine, pFir->BlockLineSize());
        }
        m_pdLine = new (std::nothrow) double[iLine];
        if (bScratch)
            m_pdScratch = new (std::nothrow) double[Kolvane::TimeResponseFIR::kBlockChunk];
        if (!m_pdLine || (bScratch && !m_pdScratch)) {
            Release();
            return;
        }
        m_iFlush = iFlush;
        m_pfnKernel = Kolvane::FirWidestBlockKernel();
    }
    void Release()
    {
        delete[] m_pdLine;
        m_pdLine = nullptr;
        delete[] m_pdScratch;
        m_pdScratch = nullptr;
        m_pfnKernel = nullptr;
        m_iFlush = 0;
        m_NaNCountdown = NaNCountdown();
    }

    bool Available() const { return m_pfnKernel && !m_bPerSampleOnly; }

    // The checks both networks make before their own, cheapest first: the path is on, the call is
    // long enough, and no NaN is in the input or, by the countdown and then a scan, in any delay
    // line; every filter is single rate. A NaN declines because the per-sample tap loop's operand
    // order decides which of two NaN payloads a sum keeps, and only that loop reproduces it; NaNs
    // the arithmetic makes from infinities are all the processor's one default NaN.
    bool AdmitsCall(const double* pdWave, size_t iCount, std::initializer_list<Kolvane::TimeResponseFIR*> filters)
    {
        if (!Available())
            return false;
        // These calls are as slow as before at best, so they are told first.
        if (iCount < kBlockPathMinimumCall) {
            m_NaNCountdown.Consume(iCount);
            return false;
        }
        if (AnyNaN(pdWave, iCount)) {
            m_NaNCountdown.Seen(m_iFlush);
            return false;
        }
        if (m_NaNCountdown.Running()) {
            m_NaNCountdown.Consume(iCount);
            return false;
        }
        for (Kolvane::TimeResponseFIR* pFir : filters) {
            if (!pFir->BlockReady())
                return false;
            if (pFir->HistoryHasNaN()) {
                m_NaNCountdown.Seen(m_iFlush);
                return false;
            }
        }
        return true;
    }
    double* Line() const { return m_pdLine; }
    double* Scratch() const { return m_pdScratch; }
    Kolvane::FirBlockKernel<double> Kernel() const { return m_pfnKernel; }

    // Test hooks.
    void ForcePerSample(bool bForce) { m_bPerSampleOnly = bForce; }
    bool SelectKernel(Kolvane::FirKernel eKernel)
    {
        const Kolvane::FirBlockKernel<double> pfn = Kolvane::FirBlockKernelOf(eKernel);
        if (!pfn || !m_pfnKernel)
            return false;
        m_pfnKernel = pfn;
        return true;
    }

private:
    double* m_pdLine = nullptr;
    double* m_pdScratch = nullptr;
    Kolvane::FirBlockKernel<double> m_pfnKernel = nullptr;
    size_t m_iFlush = 0;
    bool m_bPerSampleOnly = false;
    NaNCountdown m_NaNCountdown;
};

}  // namespace GeneratedNetwork

#endif
