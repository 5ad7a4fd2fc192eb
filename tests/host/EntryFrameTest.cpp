// The entry code as a host sees it, through a stand-in model library loaded with dlopen.
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AddressSpaceLimit.h"
#include "AmiEntry.h"
#include "AmiLibrary.h"
#include "StreamCapture.h"
#include "Trialmodel.h"

namespace {

// Tests compare the whole message text byte for byte, so these sentences keep their trailing
// space. It separates one sentence from the next when several are joined.
const char* const kSetupError = "Error occurred in Trialmodel::Setup(). ";
const char* const kInitializeError = "Error occurred in Trialmodel::Initialize(). ";
const char* const kRunError = "Error occurred in Trialmodel::Run(). ";
// Expected first in the text whenever the parameter string has no gain; the cases that do pass a
// gain expect no warning.
const char* const kGainWarning =
    "The IBIS-AMI model, Trialmodel, is unable to initialize the parameter gain from the AMI_Init arguments.  "
    "The model will use the default setting. ";

// y[n] = gain * x[n] + 0.5 * x[n-1], the stand-in model's response, computed independently.
std::vector<double> Expected(const std::vector<double>& vInput, double dGain)
{
    // The sample before the first one counts as 0, so the first output is just gain * x[0]. With
    // gain 2, inputs -3 and -2.75 give -6 and then -5.5 - 1.5 = -7.
    std::vector<double> vOut(vInput.size());
    double dPrevious = 0.0;
    for (size_t i = 0; i < vInput.size(); ++i) {
        vOut[i] = dGain * vInput[i] + 0.5 * dPrevious;
        dPrevious = vInput[i];
    }
    return vOut;
}

std::vector<double> Ramp(size_t iCount)
{
    // Multiples of 0.25, and their products with the gains used here and with 0.5, are exact in
    // binary. That is why the tests can compare whole vectors with == and need no tolerance.
    std::vector<double> v(iCount);
    for (size_t i = 0; i < iCount; ++i)
        v[i] = 0.25 * static_cast<double>(i) - 3.0;
    return v;
}

// Edge operands of the timing: signed zeros, the int range's edges, the largest, smallest and
// subnormal doubles, infinities and NaN.
std::vector<double> TimingOperands()
{
    const double kBase[] = {0.0,         1e-12,       1e-10,         0.4e-12,      2.5e-12, 0.5,
                            1.0,         3.0,         2147483647.0,  2147483648.0, 4294967296.0,
                            4294967297.0, 1e300,      1e-300,        std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::infinity()};
    std::vector<double> v;
    // Pushing both signs also yields -0.0 and minus infinity. The 18 values become 36, and NaN,
    // added once, makes 37 operands or 1369 pairs.
    for (double d : kBase) {
        v.push_back(d);
        v.push_back(-d);
    }
    v.push_back(std::numeric_limits<double>::quiet_NaN());
    return v;
}

// The guarded computation answers exactly as the plain formula does, on every pair of edge
// operands (this process runs without floating-point traps).
TEST(SamplesPerBit, AgreesWithThePlainFormulaOnEdgeOperands)
{
    const std::vector<double> vOperands = TimingOperands();
    for (double dBitTime : vOperands)
        for (double dInterval : vOperands) {
            const double dRatio = dBitTime / dInterval + 0.5;
            // The range is tested before the cast because converting a double that does not fit an
            // int is undefined. NaN fails both comparisons and so takes the INT_MIN branch. A
            // ratio of 2147483647 becomes 2147483647.5 after the half is added, which is above the
            // limit, so it also maps to INT_MIN.
            const int iPlain = dRatio >= -2147483648.0 && dRatio <= 2147483647.0 ? static_cast<int>(dRatio)
                                                                                   : -2147483647 - 1;
            EXPECT_EQ(AmiSamplesPerBit(dBitTime, dInterval), iPlain) << dBitTime << " / " << dInterval;
        }
}

class EntryFrame : public ::testing::Test {
protected:
    AmiLibrary m_library{TRIALMODEL_LIBRARY};
    // A fatal failure here keeps the test body from running, so no test calls through a library
    // that did not load.
    void SetUp() override { ASSERT_TRUE(m_library.Loaded()); }
};

TEST(SamplesPerBit, RoundsHalfUpAndMapsTheUnrepresentableToIntMin)
{
    struct Case {
        double dBitTime, dSampleInterval;
        int iExpected;
    };
    const double kInf = std::numeric_limits<double>::infinity();
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    // The half is added first and the cast then truncates toward zero, so negative ratios do not
    // mirror positive ones: 2.5 becomes 3.0 and gives 3, while -3 becomes -2.5 and gives -2. At
    // the lower edge -2147483648 becomes -2147483647.5 and still fits, but -2147483648.6 becomes
    // -2147483648.1 and does not.
    const Case kCases[] = {
        {1e-10, 1e-12, 100},         {2.5e-12, 1e-12, 3},           {3.2e-10, 5e-12, 64},
        {0.4e-12, 1e-12, 0},         {0.0, 1e-12, 0},               {-2.0, 1.0, -1},
        {-3.0, 1.0, -2},             {2147483646.4, 1.0, 2147483646}, {2147483647.0, 1.0, -2147483647 - 1},
        {-2147483648.0, 1.0, -2147483647}, {-2147483648.6, 1.0, -2147483647 - 1}, {1e-10, 0.0, -2147483647 - 1},
        {0.0, 0.0, -2147483647 - 1}, {kInf, 1.0, -2147483647 - 1},  {kNaN, 1.0, -2147483647 - 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.dBitTime << " / " << c.dSampleInterval);
        EXPECT_EQ(AmiSamplesPerBit(c.dBitTime, c.dSampleInterval), c.iExpected);
    }
}

TEST_F(EntryFrame, SuccessfulInitLeavesMessageUnsetAndStreamsTheModel)
{
    char szSentinel[] = "host's own";
    // The message pointer starts at the host's own text, so comparing addresses afterwards shows
    // whether AMI_Init wrote to it at all.
    char* pszMessage = szSentinel;
    void* pHandle = nullptr;
    char szParameters[] = "gain=2";
    // AMI_Init takes the sample interval before the bit time, while AmiSession and
    // AmiSamplesPerBit take the bit time first. Swapping the two here would ask for 0 samples per
    // bit.
    std::string strErr = CaptureStderrOf([&] {
        EXPECT_EQ(m_library.Init(nullptr, 0, 0, 1e-12, 1e-10, szParameters, nullptr, &pHandle, &pszMessage), 1);
    });
    EXPECT_EQ(strErr, "");
    EXPECT_EQ(pszMessage, szSentinel);
    ASSERT_NE(pHandle, nullptr);

    std::vector<double> vWave = Ramp(50);
    // Distinct starting values show which entries the call writes: the first becomes -1, the end
    // mark of the clock list, and the other two must keep their values.
    double adClock[3] = {7.0, 8.0, 9.0};
    EXPECT_EQ(m_library.GetWave(vWave.data(), 50, adClock, nullptr, pHandle), 1);
    EXPECT_EQ(vWave, Expected(Ramp(50), 2.0));
    EXPECT_EQ(adClock[0], -1.0);
    EXPECT_EQ(adClock[1], 8.0);
    EXPECT_EQ(adClock[2], 9.0);
    EXPECT_EQ(m_library.Close(pHandle), 1);
}

TEST_F(EntryFrame, BlockSplitsGiveTheSameSamples)
{
    // Each split adds up to 200 samples, for example 1 + 7 + 64 + 128; the last one is 200 blocks
    // of one sample.
    const std::vector<std::vector<size_t>> kSplits = {{200}, {100, 100}, {1, 7, 64, 128}, std::vector<size_t>(200, 1)};
    const std::vector<double> vReference = Expected(Ramp(200), 1.5);
    for (const auto& vSplit : kSplits) {
        SCOPED_TRACE(vSplit.size());
        // A new session for each split starts again with no previous sample. Within a session the
        // model must carry the last input across blocks: in the 100 + 100 split, sample 100 is 1.5
        // * 22 + 0.5 * 21.75 = 43.875, and 21.75 belongs to the first block.
        AmiSession session(m_library, "gain=1.5", 1e-10, 1e-12);
        std::vector<double> vWave = Ramp(200);
        size_t iStart = 0;
        for (size_t iCount : vSplit) {
            EXPECT_EQ(session.GetWave(vWave, iStart, iCount), 1);
            iStart += iCount;
        }
        EXPECT_EQ(vWave, vReference);
    }
}

TEST_F(EntryFrame, EmptyOrNegativeBlockRunsNothing)
{
    for (long iSize : {0L, -5L}) {
        SCOPED_TRACE(iSize);
        AmiSession session(m_library, "gain=2", 1e-10, 1e-12);
        std::vector<double> vWave = Ramp(4);
        double dClock = 3.0;
        // A block without samples counts as success, and the clock list still gets its end mark in
        // place of the 3.0.
        EXPECT_EQ(m_library.GetWave(vWave.data(), iSize, &dClock, nullptr, session.Handle), 1);
        EXPECT_EQ(dClock, -1.0);
        EXPECT_EQ(vWave, Ramp(4));
        EXPECT_EQ(session.Message, nullptr);
        // The state is untouched: the next block starts as the first would.
        EXPECT_EQ(session.GetWave(vWave, 0, 4), 1);
        EXPECT_EQ(vWave, Expected(Ramp(4), 2.0));
    }
}

TEST_F(EntryFrame, FailedSetupHandsOutHandleAndNeverRuns)
{
    // A bit time under half the sample interval gives 0 samples per bit.
    AmiSession* pSession = nullptr;
    // Allocated with new so that the session outlives the lambda whose standard error is captured.
    const std::string strErr = CaptureStderrOf([&] { pSession = new AmiSession(m_library, "", 0.4e-12, 1e-12); });
    EXPECT_EQ(strErr, "SamplesPerBit must be > 0\n");
    EXPECT_EQ(pSession->InitResult, 0);
    // The host needs the handle even after a failed AMI_Init, because the later calls and
    // AMI_Close take it.
    ASSERT_NE(pSession->Handle, nullptr);
    EXPECT_EQ(pSession->Text(), std::string(kGainWarning) + kSetupError);

    std::vector<double> vWave = Ramp(10);
    // The refused block adds a run sentence although no sample was processed: the waveform is
    // unchanged.
    EXPECT_EQ(pSession->GetWave(vWave, 0, 10), 0);
    EXPECT_EQ(pSession->ClockTime, -1.0);
    EXPECT_EQ(vWave, Ramp(10));
    EXPECT_EQ(pSession->Text(), std::string(kGainWarning) + kSetupError + kRunError);
    // An empty block succeeds even on a model whose setup failed, and it adds no sentence.
    EXPECT_EQ(pSession->GetWave(vWave, 0, 0), 1);
    EXPECT_EQ(pSession->Text(), std::string(kGainWarning) + kSetupError + kRunError);
    EXPECT_EQ(pSession->Close(), 1);
    delete pSession;
}

TEST_F(EntryFrame, LifecycleFailuresAppendTheirSentences)
{
    struct Case {
        const char* pszParameters;
        long iInit;
        std::string strText;
    };
    // The second row has no gain, so the warning comes before the setup error. The last row is the
    // control: with a gain and no failure the host's message pointer stays unset, which Text()
    // reports as "(not set)".
    const Case kCases[] = {
        {"gain=1 fail_setup", 0, kSetupError},
        {"fail_setup", 0, std::string(kGainWarning) + kSetupError},
        {"gain=1 fail_initialize", 0, kInitializeError},
        {"gain=1", 1, "(not set)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pszParameters);
        AmiSession* pSession = nullptr;
        CaptureStderrOf([&] { pSession = new AmiSession(m_library, c.pszParameters, 1e-10, 1e-12); });
        EXPECT_EQ(pSession->InitResult, c.iInit);
        EXPECT_NE(pSession->Handle, nullptr);
        EXPECT_EQ(pSession->Text(), c.strText);
        EXPECT_EQ(pSession->Close(), 1);
        delete pSession;
    }
}

TEST_F(EntryFrame, FailingRunStopsAtThatSampleAndLeavesTheRest)
{
    // Without a gain the text starts with a warning, so the host holds a pointer to it.
    AmiSession session(m_library, "fail_run_from=5", 1e-10, 1e-12);
    ASSERT_EQ(session.InitResult, 1);
    std::vector<double> vWave = Ramp(10);
    EXPECT_EQ(session.GetWave(vWave, 0, 10), 0);
    // The default gain is 1. Sample 4 is therefore -2 + 0.5 * -2.25 = -3.125, while sample 5,
    // where the run fails, keeps its input of -1.75.
    const std::vector<double> vExpected = Expected(Ramp(10), 1.0);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(vWave[i], i < 5 ? vExpected[i] : Ramp(10)[i]) << i;
    EXPECT_EQ(session.Text(), std::string(kGainWarning) + kRunError);

    // Later calls fail from their own first sample, one sentence each.
    std::vector<double> vNext = Ramp(6);
    EXPECT_EQ(session.GetWave(vNext, 0, 6), 0);
    EXPECT_EQ(vNext, Ramp(6));
    EXPECT_EQ(session.ClockTime, -1.0);
    EXPECT_EQ(session.Text(), std::string(kGainWarning) + kRunError + kRunError);
}

TEST_F(EntryFrame, MessagePointerStaysReadableWhileTheTextGrows)
{
    AmiSession session(m_library, "fail_run_from=0", 1e-10, 1e-12);
    ASSERT_NE(session.Message, nullptr);
    // Kept from AMI_Init and not read again, as a host may do. New sentences must show up through
    // this same address.
    const char* pszKept = session.Message;
    std::vector<double> vWave = Ramp(3);
    std::string strExpected = kGainWarning;
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(session.GetWave(vWave, 0, 3), 0);
        strExpected += kRunError;
    }
    EXPECT_EQ(std::string(pszKept), strExpected);
    // Far beyond the reserved room: the kept pointer must still be readable (ASan checks it).
    for (int i = 0; i < 2000; ++i)
        session.GetWave(vWave, 0, 3);
    const std::string strKept(pszKept);
    // Just the start is compared: the warning and first ten run sentences must survive, however
    // much of the later text this pointer shows.
    EXPECT_EQ(strKept.compare(0, strExpected.size(), strExpected), 0);
    EXPECT_EQ(vWave, Ramp(3));
}

TEST_F(EntryFrame, MessageTextStopsAtItsBoundWithOneClosingSentence)
{
    AmiSession session(m_library, "fail_run_from=0", 1e-10, 1e-12);
    ASSERT_NE(session.Message, nullptr);
    const char* pszKept = session.Message;
    std::vector<double> vWave = Ramp(3);
    // Integer division counts the whole run sentences that fit after the warning. A run sentence
    // has 37 characters, so up to 36 may stay unused, and none is cut short. The closing sentence
    // is not subtracted, so it comes on top of kAmiMessageLimit.
    const size_t iRunErrors = (kAmiMessageLimit - std::strlen(kGainWarning)) / std::strlen(kRunError);
    // The 1000 calls past the bound must still report failure, yet add nothing beyond the single
    // closing sentence.
    for (size_t i = 0; i < iRunErrors + 1000; ++i)
        EXPECT_EQ(session.GetWave(vWave, 0, 3), 0);

    std::string strExpected = kGainWarning;
    for (size_t i = 0; i < iRunErrors; ++i)
        strExpected += kRunError;
    strExpected += kAmiMessagesDropped;
    EXPECT_EQ(std::string(pszKept), strExpected);
    EXPECT_EQ(vWave, Ramp(3));
}

// Bytes the process's heap holds in use: small blocks and mapped ones.
size_t HeapInUse()
{
    // Large allocations are mapped outside the ordinary heap and counted in hblkhd, so uordblks
    // alone would miss a copied block.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

TEST_F(EntryFrame, RecordHoldsNoMoreThanItReportsWhateverTheWork)
{
    struct Case {
        const char* pszName;
        const char* pszParameters;
        size_t iCalls, iSamples;
    };
    // The large call passes 2097152 doubles, or 16 MiB, so even one copy kept by the model would
    // show. The failing calls would add 3.7 million characters if every sentence were stored.
    const Case kCases[] = {
        {"OneLargeCall", "gain=2", 1, size_t(1) << 21},
        {"ManyFailingCalls", "gain=2 fail_run_from=0", 100000, 4},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pszName);
        AmiSession session(m_library, c.pszParameters, 1e-10, 1e-12);
        std::vector<double> vWave = Ramp(c.iSamples);
        // Measured once the session and the waveform exist, so their own memory is not counted
        // against the 4096 bytes allowed.
        const size_t iBefore = HeapInUse();
        for (size_t i = 0; i < c.iCalls; ++i)
            session.GetWave(vWave, 0, c.iSamples);
        EXPECT_LE(HeapInUse(), iBefore + 4096);
    }
}

// In a child whose address space has far less room than the block it streams: the call must
// need no memory of its own, and the model must stream on afterwards.
void StreamUnderAddressSpaceLimit(AmiSession& session, std::vector<double>& vWave)
{
    // Each step has its own exit code, so a failure tells whether the cap, the large block or the
    // following block went wrong. _Exit skips destructors and exit handlers, which would otherwise
    // run under the cap.
    if (!CapAddressSpace(16u << 20))
        std::_Exit(3);
    if (session.GetWave(vWave, 0, vWave.size()) != 1)
        std::_Exit(4);
    std::vector<double> vNext = Ramp(8);
    if (session.GetWave(vNext, 0, 8) != 1 || session.Text() != "(not set)")
        std::_Exit(5);
    std::_Exit(0);
}

TEST(EntryFrameDeathTest, LargeBlockNeedsNoMemoryAndLeavesTheModelUsable)
{
    AmiLibrary library(TRIALMODEL_LIBRARY);
    ASSERT_TRUE(library.Loaded());
    AmiSession session(library, "gain=2", 1e-10, 1e-12);
    // Filled before the cap applies: 16777216 doubles take 128 MiB, against the 16 MiB passed to
    // CapAddressSpace.
    std::vector<double> vWave = Ramp(size_t(1) << 24);
    EXPECT_EXIT(StreamUnderAddressSpaceLimit(session, vWave), ::testing::ExitedWithCode(0), "");
}

TEST_F(EntryFrame, ExhaustedMemoryNeverCrossesIntoTheHost)
{
    struct Case {
        const char* pszParameters;
        long iInit;
        std::string strInitText;
        long iGetWave;
    };
    // A throw must come back as the failed phase's ordinary error sentence. With throw_in_run,
    // AMI_Init still succeeds and leaves just the warning, since the throw waits for the first
    // block.
    const Case kCases[] = {
        {"throw_in_setup", 0, std::string(kGainWarning) + kSetupError, 0},
        {"throw_in_initialize", 0, std::string(kGainWarning) + kInitializeError, 0},
        {"throw_in_run", 1, kGainWarning, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pszParameters);
        AmiSession session(m_library, c.pszParameters, 1e-10, 1e-12);
        EXPECT_EQ(session.InitResult, c.iInit);
        ASSERT_NE(session.Handle, nullptr);
        EXPECT_EQ(session.Text(), c.strInitText);
        // A model that threw is never run again; the block comes back as the host passed it.
        std::vector<double> vWave = Ramp(5);
        EXPECT_EQ(session.GetWave(vWave, 0, 5), c.iGetWave);
        EXPECT_EQ(session.ClockTime, -1.0);
        EXPECT_EQ(vWave, Ramp(5));
        EXPECT_EQ(session.Text(), c.strInitText + kRunError);
        // The second call must fail in the same way and add one more run sentence.
        EXPECT_EQ(session.GetWave(vWave, 0, 5), 0);
        EXPECT_EQ(session.Text(), c.strInitText + kRunError + kRunError);
        EXPECT_EQ(session.Close(), 1);
    }
}

TEST_F(EntryFrame, FinalizeFailureMakesCloseFail)
{
    AmiSession session(m_library, "gain=1 fail_finalize", 1e-10, 1e-12);
    // The finalize failure stays hidden until AMI_Close, whose result is the host's sign of it.
    EXPECT_EQ(session.InitResult, 1);
    EXPECT_EQ(session.Close(), 0);
}

TEST_F(EntryFrame, NullArgumentsAreRefusedWithoutACrash)
{
    char szParameters[] = "gain=1";
    // Without a place to store the handle AMI_Init must fail. A null parameter string or message
    // pointer is accepted, as the next call shows.
    EXPECT_EQ(m_library.Init(nullptr, 0, 0, 1e-12, 1e-10, szParameters, nullptr, nullptr, nullptr), 0);
    void* pHandle = nullptr;
    EXPECT_EQ(m_library.Init(nullptr, 0, 0, 1e-12, 1e-10, nullptr, nullptr, &pHandle, nullptr), 1);
    double adWave[2] = {1.0, 2.0};
    double dClock = 0.0;
    // One argument is null in each of these three calls, so each check is tested by itself.
    EXPECT_EQ(m_library.GetWave(nullptr, 2, &dClock, nullptr, pHandle), 0);
    EXPECT_EQ(m_library.GetWave(adWave, 2, nullptr, nullptr, pHandle), 0);
    EXPECT_EQ(m_library.GetWave(adWave, 2, &dClock, nullptr, nullptr), 0);
    EXPECT_EQ(adWave[0], 1.0);
    // A null waveform is accepted when the block is empty, since there is no sample to read.
    EXPECT_EQ(m_library.GetWave(nullptr, 0, &dClock, nullptr, pHandle), 1);
    EXPECT_EQ(m_library.Close(nullptr), 0);
    EXPECT_EQ(m_library.Close(pHandle), 1);
}

}  // namespace
