// Taps of a time-response FIR sampled from an impulse or step response table.
#include "TimeResponseFIR.h"

#include <cmath>
#include <cstddef>
#include <memory>

#include "DFErrorHandler.h"
#include "Interpolators.h"
#include "Quotient.h"

Kolvane::TimeResponseFIR::TimeResponseFIR()
{
    m_pdTaps = nullptr;
}

Kolvane::TimeResponseFIR::~TimeResponseFIR()
{
    delete[] m_pdTaps;
    m_pdTaps = nullptr;
}

bool Kolvane::TimeResponseFIR::Setup()
{
    const int n = m_iResponseSize;
    double* const T = m_pdTimeStamps;
    double* const R = m_pdResponse;
    const double SR = SampleRate;
    Interpolators<double> spline;
    bool bOk = true;

    if (ResponseType == 0 && n <= 3) {
        PostErrorLine(this, "At least 4 response coefficients are required for input impulse response");
        bOk = false;
    } else if (ResponseType == 1 && n <= 3) {
        PostErrorLine(this, "At least 4 response coefficients are required for input step response");
        bOk = false;
    }
    if (ResponseType != 0 && ResponseType != 1) {
        PostErrorLine(this, "Inavlid ResponseType is specified, it can be either Impulse Response or Step Response");
        bOk = false;
    }
    if (bOk && m_iTimeStampsSize != n) {
        PostErrorLine(this, "Number of coefficients in response must be same as the number of values in time stamps");
        bOk = false;
    }
    // Comparisons that meet host values are quiet ones: an ordered comparison with a NaN
    // raises the invalid-operation trap that a host may have turned on.
    if (bOk && !std::isgreater(SR, 0.0)) {
        PostErrorLine(this, "SampleRate must be > 0.0");
        bOk = false;
    }

    // Shift the time axis to start at 0, checking the order on the way. A NaN stamp would
    // pass the order test and leave the table search without an end, so it is refused.
    if (bOk) {
        const double t0 = T[0];
        if (std::isnan(t0)) {
            PostErrorLine(this, "ResponseTimeStamps[", size_t(1), "] = ", t0, ". Time stamps must be numbers.");
            bOk = false;
        } else {
            T[0] = 0.0;
            for (size_t i = 1; i < static_cast<size_t>(n); ++i) {
                const double dStamp = T[i];
                T[i] = dStamp - t0;
                if (std::isnan(T[i])) {
                    PostErrorLine(this, "ResponseTimeStamps[", i + 1, "] = ", dStamp, ". Time stamps must be numbers.");
                    bOk = false;
                    break;
                }
                if (std::isgreaterequal(T[i - 1], T[i])) {
                    PostErrorLine(this, "ResponseTimeStamps[", i + 1, "] = ", T[i] + t0, "  <= ResponseTimeStamps[", i,
                                  "] = ", T[i - 1] + t0, ". Time stamps must be in non-repeating ascending order.");
                    bOk = false;
                    break;
                }
            }
        }
    }

    // The tap count is an int: refuse a rate and duration that would overflow it rather
    // than allocate a negative or absurd array.
    const double dLastTap = bOk ? SR * T[n - 1] : 0.0;
    if (bOk && !(std::isgreaterequal(dLastTap, 0.0) && std::isless(dLastTap, 2147483647.0))) {
        PostErrorLine(this, "SampleRate times the response duration is ", dLastTap,
                      "; the number of taps must be < 2147483647");
        bOk = false;
    }

    if (bOk) {
        // The new taps replace the block's only once they are all finite.
        const int N = static_cast<int>(dLastTap) + 1;
        std::unique_ptr<double[]> pdTaps(new double[static_cast<size_t>(N)]);

        // One forward sweep: the table index only ever moves forward from tap to tap.
        int k = 0;
        for (int j = 0; j < N; ++j) {
            const double t = j / SR;
            while (std::isgreater(t, T[k])) {
                ++k;
                if (k == n) {
                    k = n - 1;
                    break;
                }
            }
            double dTap;
            if (T[k] == t && ResponseType == 0) {
                dTap = R[k];
            } else {
                if (k < 1)
                    k = 1;
                if (k > n - 3)
                    k = n - 3;
                if (ResponseType == 0)
                    dTap = spline.CubicSpline(4, t, &T[k - 1], &R[k - 1]);
                else
                    dTap = AnalyticalDifferntiation(t, &T[k - 1], &R[k - 1]);
            }
            pdTaps[j] = dTap;
        }
        // A tap that would overflow is refused below, so the division must not trap on it.
        for (int j = 0; j < N; ++j)
            pdTaps[j] = QuotientWithoutOverflow(pdTaps[j], SR);

        // A rate so low that a tap overflows would make every output infinite: no result.
        for (int j = 0; bOk && j < N; ++j)
            if (!std::isfinite(pdTaps[j])) {
                PostErrorLine(this, "Taps[", j + 1, "] = ", pdTaps[j], " at SampleRate = ", SR,
                              ". Taps must be finite numbers.");
                bOk = false;
            }
        if (bOk) {
            delete[] m_pdTaps;
            m_pdTaps = pdTaps.release();
            m_iNumberTaps = N;
        }
    }

    if (bOk)
        bOk = FIR<double, false>::Setup();
    return bOk;
}

double Kolvane::TimeResponseFIR::AnalyticalDifferntiation(double x, double* pT, double* pV)
{
    const double T0 = pT[0], T1 = pT[1], T2 = pT[2];
    double s = 0.0;
    s = s + pV[0] * ((2.0 * x - T1 - T2) / ((T0 - T1) * (T0 - T2)));
    s = s + pV[1] * ((2.0 * x - T0 - T2) / ((T1 - T0) * (T1 - T2)));
    s = s + pV[2] * ((2.0 * x - T0 - T1) / ((T2 - T0) * (T2 - T1)));
    return s;
}
