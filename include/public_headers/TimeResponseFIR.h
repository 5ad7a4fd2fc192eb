// FIR filter whose taps are sampled from a tabulated impulse or step response.
#ifndef KOLVANE_TIMERESPONSEFIR_H
#define KOLVANE_TIMERESPONSEFIR_H

#include "FIR.h"

namespace Kolvane {

// Set the six parameters, Setup, then the FIR's lifecycle. Setup shifts the caller's time
// stamps in place so that they start at 0; pass a copy if they must stay. After Setup the
// taps are the block's own and the tables are no longer read.
class TimeResponseFIR : public FIR<double, false> {
public:
    double* m_pdResponse = nullptr;    // m_iResponseSize values; 1/s for an impulse response
    double* m_pdTimeStamps = nullptr;  // seconds, strictly ascending; shifted by Setup
    int m_iResponseSize = 0;           // at least 4
    int m_iTimeStampsSize = 0;         // must equal m_iResponseSize
    int ResponseType = 1;              // 0 impulse response, 1 step response
    double SampleRate = 1e12;          // Hz; must be > 0

    TimeResponseFIR();
    ~TimeResponseFIR() override;

    // Checks stop at the first rejection, so at most one line comes from the table checks.
    // Taps that come out infinite (a rate so low that a tap overflows) are refused too; like a
    // table check, that refusal keeps the taps of the last successful Setup.
    bool Setup() override;

    // Slope at x of the quadratic through (pT[i], pV[i]), i < 3.
    double AnalyticalDifferntiation(double x, double* pT, double* pV);
};

}  // namespace Kolvane

#endif
