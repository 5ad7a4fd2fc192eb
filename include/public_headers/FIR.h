// Polyphase rational-rate FIR filter over a tap array supplied from outside.
#ifndef KOLVANE_FIR_H
#define KOLVANE_FIR_H

#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "CircularBuffer.h"
#include "DFErrorHandler.h"
#include "DFModel.h"

namespace Kolvane {

// Array form of a single-rate filter: for k < iCount, pdOut[k] is +0.0 plus pdTaps[0] * pdLine[iTaps - 1 + k],
// plus pdTaps[1] * pdLine[iTaps - 2 + k], and so on, one rounded product and one rounded sum per
// term in that order, exactly as Run adds them. pdLine holds iTaps - 1 history items, oldest
// first, then the iCount new inputs; pdOut must not overlap it.
template <class T>
using FirBlockKernel = void (*)(const T* pdTaps, size_t iTaps, const T* pdLine, T* pdOut, size_t iCount);

// The kernels for doubles; an owner chooses the CPU's widest once, in its Initialize.
enum class FirKernel { Generic, Avx2 };
// Null when the CPU (or the operating system) does not support that kernel.
FirBlockKernel<double> FirBlockKernelOf(FirKernel eKernel);
FirBlockKernel<double> FirWidestBlockKernel();
// The array form one output at a time: the wide kernels finish their leftover outputs with it,
// and the tests hold them to it. Built for the baseline instruction set, so any caller may run it.
void FirBlockInOrder(const double* pdTaps, size_t iTaps, const double* pdLine, double* pdOut, size_t iCount);

// Per firing: Decimation items in, Interpolation items out. Describe the taps, Setup, bind
// Input and Output, Initialize, then Run per firing and Finalize at the end. The flag of the
// template changes nothing; every instance here passes false.
template <class T, bool bFlag>
class FIR : public DFModel {
public:
    CircularBuffer<T> Input;
    CircularBuffer<T> Output;

protected:
    CircularBuffer<T> m_HistoryBuffer;  // delay line: a ring over m_pdHistory
    T* m_pdHistory = nullptr;           // owned; allocated by Initialize

public:
    // The taps are not owned: whoever sets them keeps them alive until Finalize.
    T* m_pdTaps = nullptr;
    int m_iNumberTaps = 0;

    int Decimation = 1;       // input items per firing; > 0
    int DecimationPhase = 0;  // starting phase; 0 <= phase < Decimation
    int Interpolation = 1;    // output items per firing; > 0

protected:
    int m_iTapsPerPhase = 0;  // terms of each output sum, derived by Setup

public:
    // Most inputs one RunBlock takes, through a work line of BlockLineSize items that the caller
    // owns; a call's passes are short enough that a network's later blocks still find them in cache.
    static constexpr size_t kBlockChunk = 4096;

    // Hands pass(p, m) the iCount items at p in consecutive runs of at most kBlockChunk: the one
    // place where a block path cuts its calls.
    template <class Pass>
    static void InPasses(T* p, size_t iCount, Pass pass)
    {
        while (iCount > 0) {
            const size_t m = iCount < kBlockChunk ? iCount : kBlockChunk;
            pass(p, m);
            p += m;
            iCount -= m;
        }
    }

    FIR() = default;
    FIR(const FIR&) = delete;
    FIR& operator=(const FIR&) = delete;
    ~FIR() override { ReleaseHistory(); }

    // Every check runs so that all rejected parameters are reported at once.
    bool Setup() override;
    // Allocates the delay line at the depth of the last Setup and clears it.
    bool Initialize() override;
    bool Run() override;
    // Frees the delay line; fire again only after another Initialize.
    bool Finalize() override;

    // Array form of one pass (iCount <= kBlockChunk), for a filter with BlockReady. Leaves the
    // delay line, its position and the outputs exactly as iCount Run calls would leave them,
    // without touching the ports. pdOutput may be pdInput; pdLine holds BlockLineSize items.
    void RunBlock(const T* pdInput, T* pdOutput, size_t iCount, T* pdLine, FirBlockKernel<T> pfnKernel);
    // The same for a filter whose outputs nobody reads: the delay line only.
    void AdvanceBlock(const T* pdInput, size_t iCount);
    // Initialized at one input and one output per firing. The block state lives with the owner,
    // so that the one-item firing keeps the data layout it was measured with.
    bool BlockReady();
    size_t BlockLineSize() const { return static_cast<size_t>(m_iNumberTaps) - 1 + kBlockChunk; }
    bool TapsHaveNaN() const;
    bool HistoryHasNaN();

private:
    void ReleaseHistory()
    {
        delete[] m_pdHistory;
        m_pdHistory = nullptr;
    }
    // Physical slot of logical index 0 in the delay line.
    size_t HistoryStart()
    {
        return static_cast<size_t>(&m_HistoryBuffer[0] - static_cast<T*>(m_HistoryBuffer.GetBufferMemory()));
    }
    // Writes the inputs where iCount Run calls write them and moves the start as they do.
    void WriteHistory(const T* pdInput, size_t iCount);
};

// Sum of pTaps[0] * pLow[iCount - 1], pTaps[iStride] * pLow[iCount - 2], ... added one term at
// a time to dSum in that order: the newest history item sits at the high end of the run.
// Unrolled by eight for contiguous taps; the additions stay in the same order.
template <class T>
inline T FirDotDescending(T dSum, const T* pTaps, size_t iStride, const T* pLow, size_t iCount)
{
    if (iStride == 1) {
        size_t t = 0;
        size_t r = iCount - 1;
        for (; t + 8 <= iCount; t += 8, r -= 8) {
            dSum += pTaps[t] * pLow[r];
            dSum += pTaps[t + 1] * pLow[r - 1];
            dSum += pTaps[t + 2] * pLow[r - 2];
            dSum += pTaps[t + 3] * pLow[r - 3];
            dSum += pTaps[t + 4] * pLow[r - 4];
            dSum += pTaps[t + 5] * pLow[r - 5];
            dSum += pTaps[t + 6] * pLow[r - 6];
            dSum += pTaps[t + 7] * pLow[r - 7];
        }
        for (; t < iCount; ++t, --r)
            dSum += pTaps[t] * pLow[r];
        return dSum;
    }
    for (size_t t = 0; t < iCount; ++t)
        dSum += pTaps[t * iStride] * pLow[iCount - 1 - t];
    return dSum;
}

template <class T, bool bFlag>
bool FIR<T, bFlag>::Setup()
{
    bool bOk = true;
    if (m_iNumberTaps <= 0) {
        DFErrorHandler::PostError(this, "There must be at least one Tap");
        bOk = false;
    }
    if (Decimation < 1) {
        DFErrorHandler::PostError(this, "Decimation must be > 0");
        bOk = false;
    }
    if (DecimationPhase < 0) {
        DFErrorHandler::PostError(this, "DecimationPhase must be >= 0");
        bOk = false;
    }
    if (DecimationPhase >= Decimation) {
        DFErrorHandler::PostError(this, "DecimationPhase must be < Decimation ratio");
        bOk = false;
    }
    if (Interpolation < 1) {
        DFErrorHandler::PostError(this, "Interpolation must be > 0");
        bOk = false;
    }
    if (!bOk)
        return false;

    const size_t D = static_cast<size_t>(Decimation);
    const size_t I = static_cast<size_t>(Interpolation);
    const size_t N = static_cast<size_t>(m_iNumberTaps);
    Input.SetRate(D);
    Output.SetRate(I);
    // Rate first: it only ever raises the depth, and the new depth always exceeds the new
    // rate, so a repeated Setup with a smaller depth than the old rate does not trip.
    m_HistoryBuffer.SetRate(D);
    m_HistoryBuffer.SetHistoryDepth(N / I + D + 1);
    m_iTapsPerPhase = static_cast<int>(N / I + (N % I != 0 ? 1 : 0));
    return true;
}

template <class T, bool bFlag>
bool FIR<T, bFlag>::Initialize()
{
    ReleaseHistory();
    const size_t H = m_HistoryBuffer.GetHistoryDepth();
    m_pdHistory = new T[H];
    m_HistoryBuffer.SetBuffer(m_pdHistory, H, m_HistoryBuffer.GetRate(), 0);
    m_HistoryBuffer.Zero(0, H, nullptr);
    return true;
}

template <class T, bool bFlag>
bool FIR<T, bFlag>::Run()
{
    // Indexing logical 0 asserts that a delay line is bound; its physical position, found once
    // per firing, lets the tap loop walk the ring in its two straight runs with plain pointers.
    T* const pLogicalZero = &m_HistoryBuffer[0];
    T* const pBase = static_cast<T*>(m_HistoryBuffer.GetBufferMemory());
    const size_t H = m_HistoryBuffer.GetSize();
    const size_t iStart = static_cast<size_t>(pLogicalZero - pBase);

    // Parameters changed after Setup, or a Setup without a new Initialize, would let the
    // pointer walk leave the ring; stop instead.
    assert(Decimation > 0 && Interpolation > 0 && DecimationPhase >= 0 && DecimationPhase < Decimation);
    assert(m_iNumberTaps > 0 && m_iTapsPerPhase > 0);
    const size_t D = static_cast<size_t>(Decimation);
    const size_t I = static_cast<size_t>(Interpolation);
    const size_t N = static_cast<size_t>(m_iNumberTaps);
    const size_t iTapsPerPhase = static_cast<size_t>(m_iTapsPerPhase);
    assert(iTapsPerPhase == (N + I - 1) / I && H == N / I + D + 1);

    // The newest input lands at H - 1; older inputs sit at lower logical indices.
    for (size_t i = 0; i < D; ++i) {
        size_t p = iStart + H - D + i;
        if (p >= H)
            p -= H;
        pBase[p] = Input[i];
    }

    size_t iPhase = static_cast<size_t>(DecimationPhase);
    size_t j = 0;
    for (size_t m = 1; m <= D; ++m) {
        if (m > 1)
            iPhase -= I;
        // Physical slot of history item H - D + m - 1, the m-th new input.
        size_t iNewest = iStart + H - D + m - 1;
        if (iNewest >= H)
            iNewest -= H;
        while (iPhase < I) {
            // Only taps phase + t * I below N contribute.
            size_t iTerms = 0;
            if (iPhase < N) {
                iTerms = (N - iPhase + I - 1) / I;
                if (iTerms > iTapsPerPhase)
                    iTerms = iTapsPerPhase;
            }
            // First run: from the newest item down to physical 0; second: down from the end.
            T dSum = T(0.0);
            if (iTerms > 0) {
                const size_t iFirst = iTerms < iNewest + 1 ? iTerms : iNewest + 1;
                const size_t iSecond = iTerms - iFirst;
                const T* pTaps = m_pdTaps + iPhase;
                dSum = FirDotDescending<T>(dSum, pTaps, I, pBase + (iNewest + 1 - iFirst), iFirst);
                if (iSecond > 0)
                    dSum = FirDotDescending<T>(dSum, pTaps + iFirst * I, I, pBase + (H - iSecond), iSecond);
            }
            Output[j] = dSum;
            iPhase += D;
            ++j;
        }
    }
    m_HistoryBuffer.Advance();
    return true;
}

template <class T, bool bFlag>
void FIR<T, bFlag>::RunBlock(const T* pdInput, T* pdOutput, size_t iCount, T* pdLine,
                              FirBlockKernel<T> pfnKernel)
{
    assert(BlockReady() && pdLine && pfnKernel && iCount <= kBlockChunk);
    const size_t N = static_cast<size_t>(m_iNumberTaps);
    const size_t H = m_HistoryBuffer.GetSize();
    const T* const pBase = static_cast<const T*>(m_HistoryBuffer.GetBufferMemory());
    T* const pdNew = pdLine + (N - 1);
    // The first new input's sum reaches back to logical index H - N = 2.
    size_t p = HistoryStart() + 2;
    if (p >= H)
        p -= H;
    const size_t iRun = H - p < N - 1 ? H - p : N - 1;
    std::memcpy(pdLine, pBase + p, iRun * sizeof(T));
    std::memcpy(pdLine + iRun, pBase, (N - 1 - iRun) * sizeof(T));
    // Copied before any output is written, since the output may be the input.
    std::memcpy(pdNew, pdInput, iCount * sizeof(T));
    pfnKernel(m_pdTaps, N, pdLine, pdOutput, iCount);
    WriteHistory(pdNew, iCount);
}

template <class T, bool bFlag>
void FIR<T, bFlag>::AdvanceBlock(const T* pdInput, size_t iCount)
{
    assert(BlockReady());
    WriteHistory(pdInput, iCount);
}

template <class T, bool bFlag>
void FIR<T, bFlag>::WriteHistory(const T* pdInput, size_t iCount)
{
    // Firing k writes its input at logical H - 1, that is physical start + k - 1, then advances by
    // one; of more than H inputs only the last H survive.
    T* const pBase = static_cast<T*>(m_HistoryBuffer.GetBufferMemory());
    const size_t H = m_HistoryBuffer.GetSize();
    const size_t iStart = HistoryStart();
    const size_t iFirst = iCount > H ? iCount - H : 0;
    size_t p = (iStart + iFirst % H + H - 1) % H;
    for (size_t k = iFirst; k < iCount; ++k) {
        pBase[p] = pdInput[k];
        if (++p == H)
            p = 0;
    }
    m_HistoryBuffer.SetBuffer(pBase, H, m_HistoryBuffer.GetRate(), (iStart + iCount % H) % H);
}

template <class T, bool bFlag>
bool FIR<T, bFlag>::BlockReady()
{
    // The depth check also catches a Setup with other taps that no Initialize followed.
    return Decimation == 1 && Interpolation == 1 && DecimationPhase == 0 && m_pdTaps && m_iNumberTaps > 0 &&
           m_pdHistory && m_HistoryBuffer.GetBufferMemory() == m_pdHistory &&
           m_HistoryBuffer.GetSize() == static_cast<size_t>(m_iNumberTaps) + 2;
}

template <class T, bool bFlag>
bool FIR<T, bFlag>::TapsHaveNaN() const
{
    bool bNaN = false;
    for (int t = 0; t < m_iNumberTaps; ++t)
        bNaN |= std::isnan(m_pdTaps[t]);
    return bNaN;
}

template <class T, bool bFlag>
bool FIR<T, bFlag>::HistoryHasNaN()
{
    const T* const pBase = static_cast<const T*>(m_HistoryBuffer.GetBufferMemory());
    bool bNaN = false;
    for (size_t i = 0; i < m_HistoryBuffer.GetSize(); ++i)
        bNaN |= std::isnan(pBase[i]);
    return bNaN;
}

template <class T, bool bFlag>
bool FIR<T, bFlag>::Finalize()
{
    ReleaseHistory();
    // Unbinding makes a firing before the next Initialize stop at the buffer's assertion
    // instead of reading freed memory.
    m_HistoryBuffer.SetBuffer(nullptr, 0, m_HistoryBuffer.GetRate(), 0);
    return true;
}

}  // namespace Kolvane

#endif
