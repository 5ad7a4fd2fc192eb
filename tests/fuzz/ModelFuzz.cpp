// Fuzz target over one model library's entry points: AMI_Init on a parameter text and a timing,
// a few AMI_GetWave calls on a short waveform, AMI_Close. The same harness is built per model.
//
// Input: the parameter text up to the first NUL byte; after it, optionally, in this order
//   bit time         tag byte + payload (see s_ReadTime)
//   sample interval  tag byte + payload, relative to the bit time unless raw or special
//   plan byte        bits 0-1: calls - 1; bit 2: samples as raw doubles instead of 16-bit fractions
//   one size byte per call: 0-127 samples (low 7 bits); 0xFF is -1 and 0xFE the smallest long
//   the samples of all calls
// A field the input does not reach takes the models' everyday value, so a plain text is a case.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "AmiEntry.h"
#include "AmiEntryPoints.h"
#include "GeneratedNetwork.h"

namespace {

void Require(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

class ByteReader {
public:
    ByteReader(const std::uint8_t* pData, std::size_t iSize) : m_pData(pData), m_iSize(iSize) {}
    bool Empty() const { return m_iPos >= m_iSize; }
    // Past the end every byte reads as 0.
    std::uint8_t Byte() { return m_iPos < m_iSize ? m_pData[m_iPos++] : 0; }
    double RawDouble()
    {
        std::uint8_t ab[sizeof(double)];
        for (std::uint8_t& b : ab)
            b = Byte();
        double d;
        std::memcpy(&d, ab, sizeof d);
        return d;
    }

private:
    const std::uint8_t* m_pData;
    std::size_t m_iSize;
    std::size_t m_iPos = 0;
};

// Timings no host means but every host may pass.
const double kSpecialTimes[] = {0.0,
                                -0.0,
                                -1e-10,
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::max(),
                                1e300,
                                1e-300,
                                1.0,
                                3.2e-10,
                                5e-12,
                                1e-12,
                                2147483647.0,
                                2147483648.0};

// tag < 0xC0: a magnitude the fuzzer can steer; 0xC0-0xEF: a special value; 0xF0 up: raw bits.
// The steerable bit time is (1 + m/256) * 2^(tag % 32 - 48) s (about 3.6 fs to 15 us); the
// steerable sample interval is the bit time over (tag + m/256) / 2, so samples per bit run
// from 0 to 96, fractions and the rounding edge at one half included.
double s_ReadTime(ByteReader& reader, double dDefault, const double* pdBitTime)
{
    if (reader.Empty())
        return dDefault;
    const unsigned uTag = reader.Byte();
    if (uTag >= 0xF0)
        return reader.RawDouble();
    if (uTag >= 0xC0)
        return kSpecialTimes[(uTag - 0xC0) % (sizeof kSpecialTimes / sizeof kSpecialTimes[0])];
    const double dFraction = reader.Byte() / 256.0;
    if (pdBitTime)
        return *pdBitTime / ((uTag + dFraction) / 2.0);
    return (1.0 + dFraction) * std::ldexp(1.0, static_cast<int>(uTag % 32) - 48);
}

// The taps of each response the timing gives, worked out as the library does: every response
// FIR of the model holds that many taps and as long a delay line and runs over all of them per
// sample, so a case above kMaxTaps is skipped to keep it within milliseconds and megabytes. A
// negative timing, and a rate that would need more taps than a response takes, are refused
// before any taps are made, so those cases run.
const double kMaxTaps = 4096.0;

bool s_TimingIsAffordable(double dBitTime, double dSampleInterval)
{
    if (dBitTime < 0.0 || dSampleInterval < 0.0)
        return true;
    const double dSamplesPerBit = static_cast<double>(AmiSamplesPerBit(dBitTime, dSampleInterval));
    const double dTaps = GeneratedNetwork::ResponseTaps(GeneratedNetwork::SampleRate(dSamplesPerBit, dBitTime),
                                                        GeneratedNetwork::kResponseTableSpan);
    return !(dTaps > kMaxTaps && dTaps <= GeneratedNetwork::kMaxResponseTaps);
}

long s_ReadCallSize(ByteReader& reader)
{
    const unsigned uSize = reader.Byte();
    if (uSize == 0xFF)
        return -1;
    if (uSize == 0xFE)
        return std::numeric_limits<long>::min();
    return static_cast<long>(uSize & 0x7F);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t* pEnd = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    const std::size_t iTextSize = pEnd ? static_cast<std::size_t>(pEnd - data) : size;
    std::vector<char> vText(data, data + iTextSize);
    vText.push_back('\0');
    const std::vector<char> vTextAsPassed = vText;
    ByteReader tail(data + iTextSize + (pEnd ? 1 : 0), pEnd ? size - iTextSize - 1 : 0);

    const double dBitTime = s_ReadTime(tail, 3.2e-10, nullptr);
    const double dSampleInterval = s_ReadTime(tail, 5e-12, &dBitTime);
    if (!s_TimingIsAffordable(dBitTime, dSampleInterval))
        return 0;
    const bool bPlanGiven = !tail.Empty();
    const unsigned uPlan = tail.Byte();
    const unsigned uCalls = bPlanGiven ? (uPlan & 3u) + 1 : 1;
    const bool bRawSamples = (uPlan & 4u) != 0;
    long aiSizes[4] = {64, 0, 0, 0};
    if (bPlanGiven)
        for (unsigned i = 0; i < uCalls; ++i)
            aiSizes[i] = s_ReadCallSize(tail);

    void* pHandle = nullptr;
    char* pszMessage = nullptr;
    char* pszParametersOut = nullptr;
    const long iInit = AMI_Init(nullptr, 0, 0, dSampleInterval, dBitTime, vText.data(), &pszParametersOut,
                                &pHandle, &pszMessage);
    Require(iInit == 0 || iInit == 1);
    Require(pHandle != nullptr);
    Require(pszParametersOut == nullptr);
    Require(vText == vTextAsPassed);
    // The host may keep the text pointer until AMI_Close: reading it below finds storage that moved.
    const std::size_t iMessageLength = pszMessage ? std::strlen(pszMessage) : 0;

    std::size_t iSample = 0;
    for (unsigned iCall = 0; iCall < uCalls; ++iCall) {
        const long iSize = aiSizes[iCall];
        const std::size_t iCount = iSize > 0 ? static_cast<std::size_t>(iSize) : 0;
        // One sentinel past the block: nothing beyond wave_size is touched.
        std::vector<double> vWave(iCount + 1);
        for (std::size_t i = 0; i < iCount; ++i, ++iSample) {
            if (bRawSamples)
                vWave[i] = tail.RawDouble();
            else if (!tail.Empty())
                vWave[i] = static_cast<std::int16_t>(tail.Byte() | tail.Byte() << 8) / 32768.0;
            else
                vWave[i] = (iSample / 16) % 3 == 1 ? -0.5 : 0.5;
        }
        vWave[iCount] = 42.0;
        const std::vector<double> vBefore = vWave;
        double adClockTimes[2] = {0.0, 42.0};
        const long iResult = AMI_GetWave(vWave.data(), iSize, adClockTimes, &pszParametersOut, pHandle);
        Require(iResult == 0 || iResult == 1);
        Require(adClockTimes[0] == -1.0 && adClockTimes[1] == 42.0);
        Require(std::memcmp(&vWave[iCount], &vBefore[iCount], sizeof(double)) == 0);
        Require(pszParametersOut == nullptr);
        // A handle that failed its set-up runs nothing.
        if (iInit == 0 && iCount > 0)
            Require(iResult == 0 && std::memcmp(vWave.data(), vBefore.data(), iCount * sizeof(double)) == 0);
        if (iCount == 0)
            Require(iResult == 1);
        if (pszMessage)
            Require(std::strlen(pszMessage) >= iMessageLength);
    }

    const long iClose = AMI_Close(pHandle);
    Require(iClose == 0 || iClose == 1);
    return 0;
}
