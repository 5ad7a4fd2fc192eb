// What both networks' block paths share: when a whole call may skip the per-sample schedule.
#ifndef BLOCKPATH_H
#define BLOCKPATH_H

#include <cmath>
#include <cstddef>

#include "CircularBuffer.h"
#include "ConstUnTimed.h"
#include "Mux.h"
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

inline bool AnyNaN(const double* pd, size_t iCount)
{
    bool bNaN = false;
    for (size_t i = 0; i < iCount; ++i)
        bNaN |= std::isnan(pd[i]);
    return bNaN;
}

// A response filter the block path can drive: single rate, taps free of NaN, and no NaN in its
// delay line. The per-sample tap loop's operand order decides which of two NaN payloads a sum
// keeps, and only that loop reproduces it; NaNs made inside the arithmetic from infinities are
// all the processor's one default NaN, so they need no such care.
template <class Fir>
bool BlockReadyWithoutNaN(Fir& fir)
{
    return fir.BlockReady() && !fir.HistoryHasNaN();
}

}  // namespace GeneratedNetwork

#endif
