// Helpers shared by the generated model networks: one-item connections and table copies.
#ifndef GENERATEDNETWORK_H
#define GENERATEDNETWORK_H

#include <algorithm>
#include <cmath>
#include <limits>

#include "CircularBuffer.h"
#include "DFErrorHandler.h"
#include "Gain.h"
#include "Limit.h"
#include "Mux.h"
#include "Quotient.h"
#include "TimeResponseFIR.h"

namespace GeneratedNetwork {

// Samples per bit over the bit time, as the division gives it, but without dividing a number by
// zero or overflowing, which a host's floating-point traps would turn into SIGFPE: 0 / 0 is the
// processor's default NaN, any other number over zero is infinite with the quotient's sign, and
// so is a quotient too large for a double (a tiny bit time).
inline double SampleRate(double dSamplesPerBit, double dBitTime)
{
    if (dBitTime == 0.0 && std::isfinite(dSamplesPerBit)) {
        if (dSamplesPerBit == 0.0)
            return -std::numeric_limits<double>::quiet_NaN();
        return std::signbit(dSamplesPerBit) != std::signbit(dBitTime) ? -HUGE_VAL : HUGE_VAL;
    }
    return Kolvane::QuotientWithoutOverflow(dSamplesPerBit, dBitTime);
}

// Safe on null and safe twice.
template <class T>
void Release(T*& p)
{
    delete[] p;
    p = nullptr;
}

// Allocates the one item of a connection and binds the first-named end, then the second.
// The item starts at zero, so that even a firing that fails never reads an indeterminate value.
template <class T>
void Connect(T*& pMemory, Kolvane::CircularBufferBase& first, Kolvane::CircularBufferBase& second)
{
    pMemory = new T[1]();
    first.SetBuffer(pMemory, 1, 1, 0);
    second.SetBuffer(pMemory, 1, 1, 0);
}

// The most taps a response filter takes. Linux overcommits memory, so a rate that asks for
// gigabytes is not refused by the allocator: the host is killed later, when the taps are written.
// 2^20 taps of a 0.999 ns table allow sample intervals down to about 0.95 fs, over a hundred
// times finer than any link needs, and keep a handle at the bound to 64 MiB for the receiver and
// 80 MiB for the transmitter: 16 MiB a response, for its taps and its delay line.
constexpr int kMaxResponseTaps = 1 << 20;

// From the first time stamp to the last of every built-in table (1000 stamps, 1 ps apart); the
// table tests hold each table to it.
constexpr double kResponseTableSpan = 999e-12;

// The taps a response filter makes at a rate from a table whose time stamps span dSpan seconds,
// worked out as the filter does: the whole part of the rate times the span, plus one.
inline double ResponseTaps(double dSampleRate, double dSpan) { return std::floor(dSampleRate * dSpan) + 1.0; }

// Refuses, with a line, a rate at which the table would give more than kMaxResponseTaps taps. A
// rate that is not above zero is left to the filter, which says so.
template <size_t N>
bool ResponseTapsWithinBound(const double (&adTimeStamps)[N], double dSampleRate)
{
    const double dSpan = adTimeStamps[N - 1] - adTimeStamps[0];
    if (!std::isgreater(ResponseTaps(dSampleRate, dSpan), static_cast<double>(kMaxResponseTaps)))
        return true;
    // The count is printed whole while a long long holds it.
    const double dLastTap = dSampleRate * dSpan;
    auto post = [dSampleRate](auto taps) {
        Kolvane::PostErrorLine(nullptr, "SampleRate = ", dSampleRate, " would need ", taps,
                               " taps. Taps are limited to ", kMaxResponseTaps, " per response.");
    };
    if (std::isless(dLastTap, 9e18))
        post(static_cast<long long>(dLastTap) + 1);
    else
        post(dLastTap);
    return false;
}

// Gives a response FIR fresh copies of a built-in impulse-response table and sets it up; the
// copies are the model's, so the built-in tables are never written. Too many taps are refused
// before the filter allocates them.
template <size_t N>
bool SetupImpulseResponse(Kolvane::TimeResponseFIR& fir, const double (&adResponse)[N],
                          const double (&adTimeStamps)[N], double dSampleRate)
{
    fir.ResponseType = 0;
    fir.m_pdResponse = new double[N];
    std::copy(adResponse, adResponse + N, fir.m_pdResponse);
    fir.m_iResponseSize = static_cast<int>(N);
    fir.m_pdTimeStamps = new double[N];
    std::copy(adTimeStamps, adTimeStamps + N, fir.m_pdTimeStamps);
    fir.m_iTimeStampsSize = static_cast<int>(N);
    fir.SampleRate = dSampleRate;
    return ResponseTapsWithinBound(adTimeStamps, dSampleRate) && fir.Setup();
}

inline void ReleaseTableCopies(Kolvane::TimeResponseFIR& fir)
{
    Release(fir.m_pdResponse);
    Release(fir.m_pdTimeStamps);
}

// Both networks select among four branches of one item each.
inline bool SetupFourWaySelector(Kolvane::Mux<Kolvane::CircularBuffer<double> >& selector)
{
    selector.BlockSize = 1;
    selector.Inputs.Initialize(4);
    return selector.Setup();
}

// Gain-and-clip stage: LimitGain * x clipped to [LowerLimit, UpperLimit]. Values names the
// stage's built-in LimitGain, UpperLimit and LowerLimit; the owner's Setup writes them again.
template <class Values>
class LimitBranch {
public:
    Kolvane::Limit Limit1;
    double LimitGain = Values::LimitGain;
    double UpperLimit = Values::UpperLimit;
    double LowerLimit = Values::LowerLimit;

    // Only configures: the limiter checks its values in its own Initialize.
    bool Setup()
    {
        Limit1.K = LimitGain;
        Limit1.Bottom = LowerLimit;
        Limit1.Top = UpperLimit;
        Limit1.LimitType = 0;
        return true;
    }
};

// Writes a stage's built-in values again, as an owner does right before the stage's Setup.
template <class Values>
bool SetupLimitBranch(LimitBranch<Values>& branch)
{
    branch.LimitGain = Values::LimitGain;
    branch.UpperLimit = Values::UpperLimit;
    branch.LowerLimit = Values::LowerLimit;
    return branch.Setup();
}

}  // namespace GeneratedNetwork

#endif
