// Measurements of a built-in 1000-point impulse-response table as the model sees it: printed
// values, shape, time grid and the taps its time-response FIR samples from it.
#ifndef TESTS_MODELS_RESPONSETABLECHECKS_H
#define TESTS_MODELS_RESPONSETABLECHECKS_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "GeneratedNetwork.h"
#include "StreamCapture.h"
#include "TimeResponseFIR.h"

namespace ResponseTableChecks {

constexpr int kPoints = 1000;

// d with this many significant digits, as "%e" prints it.
inline std::string Printed(double d, int iDigits)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.*e", iDigits - 1, d);
    return text;
}

inline double Area(const double* pdResponse)
{
    double dSum = 0.0;
    for (int i = 0; i < kPoints; ++i)
        dSum += pdResponse[i];
    return dSum * 1e-12;
}

inline int IndexOfLargest(const double* p)
{
    int iBest = 0;
    for (int i = 1; i < kPoints; ++i)
        if (p[i] > p[iBest])
            iBest = i;
    return iBest;
}

inline int IndexOfSmallest(const double* p)
{
    int iBest = 0;
    for (int i = 1; i < kPoints; ++i)
        if (p[i] < p[iBest])
            iBest = i;
    return iBest;
}

inline double LargestStep(const double* p)
{
    double dLargest = 0.0;
    for (int i = 1; i < kPoints; ++i) {
        const double d = p[i] > p[i - 1] ? p[i] - p[i - 1] : p[i - 1] - p[i];
        if (d > dLargest)
            dLargest = d;
    }
    return dLargest;
}

// Directions of the monotone runs over the first n points ('+' rising, '-' falling) and the
// indices where one run turns into the next.
struct Runs {
    std::string strDirections;
    std::vector<int> vTurns;
};

inline Runs MonotoneRuns(const double* h, int n)
{
    Runs r;
    for (int i = 0; i + 1 < n; ++i) {
        const double d = h[i + 1] - h[i];
        if (d == 0.0)
            continue;
        const char cDirection = d > 0.0 ? '+' : '-';
        if (r.strDirections.empty() || r.strDirections.back() != cDirection) {
            if (!r.strDirections.empty())
                r.vTurns.push_back(i);
            r.strDirections += cDirection;
        }
    }
    return r;
}

// Indices i whose value has the other sign than the one before it, among the first n.
inline std::vector<int> SignChanges(const double* h, int n)
{
    std::vector<int> v;
    for (int i = 1; i < n; ++i)
        if ((h[i - 1] < 0.0) != (h[i] < 0.0))
            v.push_back(i);
    return v;
}

// The taps the model's time-response FIR builds from a table at this rate: the block gets
// copies of both tables, as the models' Setup gives it.
struct Sampled {
    bool bOk = false;
    int iTaps = 0;
    double dTapSum = 0.0;
    std::vector<double> vTaps;
    std::string strErrors;
};

inline Sampled SampleAsTheModelDoes(const double* pdResponse, const double* pdTimeStamps,
                                    double dSampleRate)
{
    std::vector<double> vResponse(pdResponse, pdResponse + kPoints);
    std::vector<double> vStamps(pdTimeStamps, pdTimeStamps + kPoints);
    Kolvane::TimeResponseFIR fir;
    fir.ResponseType = 0;
    fir.m_pdResponse = vResponse.data();
    fir.m_iResponseSize = kPoints;
    fir.m_pdTimeStamps = vStamps.data();
    fir.m_iTimeStampsSize = kPoints;
    fir.SampleRate = dSampleRate;
    Sampled s;
    s.strErrors = CaptureStderrOf([&] { s.bOk = fir.Setup(); });
    s.iTaps = fir.m_iNumberTaps;
    if (s.bOk) {
        s.vTaps.assign(fir.m_pdTaps, fir.m_pdTaps + fir.m_iNumberTaps);
        for (double dTap : s.vTaps)
            s.dTapSum += dTap;
    }
    return s;
}

// Entry i is the double nearest to i ps, so that the FIR derives the tap counts the models
// rely on from the last stamp.
inline void ExpectPicosecondGrid(const double* t, const double* pdReference)
{
    for (int i = 0; i < kPoints; ++i) {
        // A correctly rounded quotient is the double nearest to i / 10^12.
        EXPECT_EQ(t[i], static_cast<double>(i) / 1e12) << "index " << i;
        EXPECT_EQ(t[i], pdReference[i]) << "index " << i;
        if (i > 0) {
            EXPECT_LT(t[i - 1], t[i]) << "index " << i;
        }
    }
    EXPECT_EQ(t[0], 0.0);
    EXPECT_EQ(t[kPoints - 1], 9.99e-10);
    EXPECT_EQ(t[kPoints - 1] - t[0], GeneratedNetwork::kResponseTableSpan);
    const struct {
        double dRate;
        int iTaps;
    } kCounts[] = {{2e11, 200}, {3.2e11, 320}, {8e10, 80}, {1e10, 10}, {1e12, 1000}};
    for (const auto& k : kCounts)
        EXPECT_EQ(static_cast<int>(k.dRate * t[kPoints - 1]) + 1, k.iTaps)
            << "at " << k.dRate << " Hz";
}

// Sample rates as the models derive them (samples per bit over bit time), with the tap count
// each gives: the default and 32 samples per bit of 100 ps.
struct ModelRate {
    double dSamplesPerBit, dBitTime;
    int iTaps;
};
constexpr ModelRate kModelRates[] = {{64.0, 3.2e-10, 200}, {32.0, 1e-10, 320}};

// The sampled taps keep the 1 ps area within 0.5% at the models' rates.
inline void ExpectTapsKeepTheArea(const double* pdResponse, const double* pdTimeStamps)
{
    const double dArea = Area(pdResponse);
    for (const ModelRate& r : kModelRates) {
        SCOPED_TRACE(r.iTaps);
        const Sampled s =
            SampleAsTheModelDoes(pdResponse, pdTimeStamps, r.dSamplesPerBit / r.dBitTime);
        ASSERT_TRUE(s.bOk);
        EXPECT_EQ(s.strErrors, "");
        EXPECT_EQ(s.iTaps, r.iTaps);
        EXPECT_NEAR(s.dTapSum / dArea, 1.0, 0.005);
    }
}

// At 1 THz there is one tap per stamp, and each is the table value over the rate.
inline void ExpectOneTapPerStampAtOneTerahertz(const double* pdResponse, const double* pdTimeStamps)
{
    const Sampled s = SampleAsTheModelDoes(pdResponse, pdTimeStamps, 100.0 / 1e-10);
    ASSERT_TRUE(s.bOk);
    ASSERT_EQ(s.iTaps, kPoints);
    for (int j = 0; j < kPoints; ++j)
        EXPECT_EQ(s.vTaps[static_cast<size_t>(j)], pdResponse[j] / 1e12) << "tap " << j;
}

}  // namespace ResponseTableChecks

#endif
