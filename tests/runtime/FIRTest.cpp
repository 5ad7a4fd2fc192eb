// FIR filter: the pointer-walk firing against a logical-index reference, worked examples,
// set-up checks and the delay line's lifecycle.
#include "FIR.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StreamCapture.h"

// Counting replacements of the global allocation functions: a firing must allocate nothing.
namespace {
// Checks the filter mainly by firing it beside ReferenceFir, a plain form of the same sum, on
// repeatable pseudorandom signals and comparing output bits. BoundFir keeps a filter together with
// the taps and port vectors it points into, and takes it through Setup, binding and Initialize,
// which must precede firing. The allocation operators below serve the whole test program, but one
// test reads their count, around a loop of bare firings. The other tests cover hand-worked
// outputs, the rates and depths Setup declares, its error lines, and the assertions that stop a
// firing whose state is missing or stale.
std::atomic<long> gliAllocations{0};

void* s_Allocate(std::size_t iBytes)
{
    ++gliAllocations;
    // malloc(0) may return null, which would be taken for exhausted memory here, so an empty
    // request asks for one byte.
    if (void* p = std::malloc(iBytes ? iBytes : 1))
        return p;
    throw std::bad_alloc();
}
}  // namespace

// Replacements must stand at global scope and as a set: memory that comes from malloc here has to
// reach free through the deletes below.
void* operator new(std::size_t iBytes) { return s_Allocate(iBytes); }
void* operator new[](std::size_t iBytes) { return s_Allocate(iBytes); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
// Compilers may call the sized forms instead of the plain ones; free has no use for the size.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Fir = Kolvane::FIR<double, false>;

// Exposes the delay line's geometry to the tests.
class FirProbe : public Fir {
public:
    size_t HistoryDepth() { return m_HistoryBuffer.GetHistoryDepth(); }
    size_t HistoryRate() const { return m_HistoryBuffer.GetRate(); }
    int TapsPerPhase() const { return m_iTapsPerPhase; }
};

// The firing written the plain way: logical indices into a ring of its own, each term added
// to the output item. Kept deliberately naive as the reference for the fast walk.
class ReferenceFir {
public:
    ReferenceFir(const std::vector<double>& taps, int D, int P, int I)
        : m_taps(taps), m_D(D), m_P(P), m_I(I)
    {
        const int N = static_cast<int>(taps.size());
        // With 25 taps, D = 1 and I = 3 the depth is 8 + 1 + 1 = 10 and a phase has 8 + 1 = 9
        // terms. The oldest item then read is logical 10 - 1 - 8 = 1, still inside the ring.
        m_H = static_cast<size_t>(N / I + D + 1);
        m_iTapsPerPhase = N / I + (N % I != 0 ? 1 : 0);
        m_memory.assign(m_H, 0.0);
        // The ring keeps this address, so m_memory must not be resized from here on. Its rate is
        // D, the number of new inputs each firing brings.
        m_history.SetBuffer(m_memory.data(), m_H, static_cast<size_t>(D), 0);
    }

    std::vector<double> Fire(const double* pInputs)
    {
        const size_t D = static_cast<size_t>(m_D);
        const int N = static_cast<int>(m_taps.size());
        // The D new inputs take the last logical places, so a sample's age grows as its index
        // falls.
        for (size_t i = 0; i < D; ++i)
            m_history[m_H - D + i] = pInputs[i];
        std::vector<double> out(static_cast<size_t>(m_I), -1.0);
        // With D = 3, P = 1 and I = 2, input 1 gives an output at phase 1 and moves the phase to
        // 4; input 2 finds 4 - 2 = 2 and gives none; input 3 finds 0 and gives the second output.
        int phase = m_P;
        size_t j = 0;
        for (int m = 1; m <= m_D; ++m) {
            if (m > 1)
                phase -= m_I;
            while (phase < m_I) {
                out[j] = 0.0;
                const size_t h = m_H - D + static_cast<size_t>(m) - 1;
                // Terms are added in tap order starting from 0.0. Rounding depends on that order,
                // so the bit-for-bit comparison holds only while the filter adds the same way.
                for (int t = 0; t < m_iTapsPerPhase; ++t) {
                    const int k = phase + t * m_I;
                    if (k < N)
                        out[j] = out[j] + m_taps[static_cast<size_t>(k)] * m_history[h - static_cast<size_t>(t)];
                }
                phase += m_D;
                ++j;
            }
        }
        // Advancing comes last: it turns the D oldest places into the ones the next firing
        // overwrites.
        m_history.Advance();
        return out;
    }

private:
    std::vector<double> m_taps;
    int m_D, m_P, m_I;
    size_t m_H = 0;
    int m_iTapsPerPhase = 0;
    std::vector<double> m_memory;
    Kolvane::CircularBuffer<double> m_history;
};

// A block with its ports bound to vectors of the block's rates.
struct BoundFir {
    FirProbe fir;
    std::vector<double> taps, in, out;

    // The filter is given the address of this object's own taps, so a BoundFir must stay where it
    // was built; a copy would still point at the first one's vector.
    BoundFir(std::vector<double> t, int D, int P, int I) : taps(std::move(t))
    {
        fir.m_pdTaps = taps.data();
        fir.m_iNumberTaps = static_cast<int>(taps.size());
        fir.Decimation = D;
        fir.DecimationPhase = P;
        fir.Interpolation = I;
        in.assign(static_cast<size_t>(D), 0.0);
        out.assign(static_cast<size_t>(I), 0.0);
    }
    bool SetupBindInitialize()
    {
        if (!fir.Setup())
            return false;
        // Ring size and advance rate are equal, so a port that advances once comes straight back
        // to its first item, and each firing's outputs start at out[0].
        fir.Input.SetBuffer(in.data(), in.size(), in.size(), 0);
        fir.Output.SetBuffer(out.data(), out.size(), out.size(), 0);
        return fir.Initialize();
    }
    std::vector<double> Fire(const std::vector<double>& inputs)
    {
        in = inputs;
        // Assigning to the vector may have moved its storage, so the port is bound to the current
        // address. The inputs must number D.
        fir.Input.SetBuffer(in.data(), in.size(), in.size(), 0);
        EXPECT_TRUE(fir.Run());
        return out;
    }
};

std::vector<double> Pseudorandom(size_t n, uint32_t seed)
{
    std::vector<double> v(n);
    for (double& d : v) {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. Dropping 8 bits
        // leaves 24, and dividing by 2^23 then subtracting 1 maps them exactly onto the range from
        // -1 up to but not including 1.
        seed = seed * 1664525u + 1013904223u;
        d = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
    }
    return v;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// BoundFir takes these as the tap count, decimation, decimation phase and interpolation.
struct RateCase {
    const char* name;
    int N, D, P, I;
};

// FiringAllocatesNothing picks rows 4 and 11 by position, TwoHundredTaps and Rational3Over2, so
// inserting or reordering rows changes what it tests.
const RateCase kRates[] = {
    {"OneTap", 1, 1, 0, 1},
    {"SevenTaps", 7, 1, 0, 1},
    {"EightTaps", 8, 1, 0, 1},
    {"NineTaps", 9, 1, 0, 1},
    {"TwoHundredTaps", 200, 1, 0, 1},
    {"ThreeHundredTwentyTaps", 320, 1, 0, 1},
    {"Decimate2Phase0", 13, 2, 0, 1},
    {"Decimate2Phase1", 13, 2, 1, 1},
    {"Decimate3Phase2", 40, 3, 2, 1},
    {"Interpolate2", 4, 1, 0, 2},
    {"Interpolate3OddTaps", 25, 1, 0, 3},
    {"Rational3Over2", 31, 3, 1, 2},
    {"Rational2Over5", 50, 2, 1, 5},
    {"FewerTapsThanInterpolation", 2, 1, 0, 4},
};

// Rows print as their name, which keeps the test listing short and stable.
void PrintTo(const RateCase& row, std::ostream* pStream) { *pStream << row.name; }

class FirMatchesReference : public ::testing::TestWithParam<RateCase> {};

// Enough firings to carry the ring's start through every reachable position several times.
TEST_P(FirMatchesReference, BitForBitOverManyFirings)
{
    const RateCase& c = GetParam();
    const std::vector<double> taps = Pseudorandom(static_cast<size_t>(c.N), 7u);
    BoundFir block(taps, c.D, c.P, c.I);
    ASSERT_TRUE(block.SetupBindInitialize());
    ReferenceFir reference(taps, c.D, c.P, c.I);

    // With 40 taps and D = 3 the depth is 44, giving 149 firings and 447 input samples.
    const size_t iFirings = 3 * block.fir.HistoryDepth() + 17;
    const std::vector<double> signal = Pseudorandom(iFirings * static_cast<size_t>(c.D), 11u);
    for (size_t f = 0; f < iFirings; ++f) {
        const std::vector<double> inputs(signal.begin() + f * c.D, signal.begin() + (f + 1) * c.D);
        const std::vector<double> expected = reference.Fire(inputs.data());
        const std::vector<double> got = block.Fire(inputs);
        for (size_t j = 0; j < expected.size(); ++j)
            ASSERT_TRUE(SameBits(got[j], expected[j]))
                << "firing " << f << " output " << j << ": " << got[j] << " vs " << expected[j];
    }
}

INSTANTIATE_TEST_SUITE_P(All, FirMatchesReference, ::testing::ValuesIn(kRates),
                         [](const auto& info) { return std::string(info.param.name); });

// Every tap count up to a few unrolled blocks, each at every ring position.
TEST(FirFilter, EveryTapCountMatchesReferenceAtEveryRingPosition)
{
    for (int N = 1; N <= 35; ++N) {
        SCOPED_TRACE(N);
        const std::vector<double> taps = Pseudorandom(static_cast<size_t>(N), 3u + N);
        BoundFir block(taps, 1, 0, 1);
        ASSERT_TRUE(block.SetupBindInitialize());
        ReferenceFir reference(taps, 1, 0, 1);
        // The ring holds N + 2 items and moves by one, so 3N + 9 firings are three full turns and
        // three more.
        const std::vector<double> signal = Pseudorandom(3 * static_cast<size_t>(N) + 9, 5u);
        for (size_t f = 0; f < signal.size(); ++f) {
            const double expected = reference.Fire(&signal[f])[0];
            ASSERT_TRUE(SameBits(block.Fire({signal[f]})[0], expected)) << "firing " << f;
        }
    }
}

// A sum that cancels to zero starts from +0.0, as the reference does.
TEST(FirFilter, CancellingTermsGivePositiveZero)
{
    // The product -1.0 * 0.0 is -0.0, and only adding it to +0.0 gives +0.0. A walk that began its
    // sum with the first product would return -0.0 here.
    BoundFir block({-1.0}, 1, 0, 1);
    ASSERT_TRUE(block.SetupBindInitialize());
    EXPECT_TRUE(SameBits(block.Fire({0.0})[0], 0.0 + -0.0));
    EXPECT_TRUE(SameBits(block.Fire({0.0})[0], 0.0));
}

struct WorkedCase {
    const char* name;
    std::vector<double> taps;
    int D, P, I;
    std::vector<std::vector<double> > inputs;    // one row per firing
    std::vector<std::vector<double> > outputs;  // one row per firing
};

TEST(FirFilter, WorkedExamples)
{
    const WorkedCase cases[] = {
        {"ImpulseGivesTapsThenZero", {1, 2, 3}, 1, 0, 1, {{1}, {0}, {0}, {0}}, {{1}, {2}, {3}, {0}}},
        {"StepGivesRunningSums", {1, 2, 3}, 1, 0, 1, {{1}, {1}, {1}}, {{1}, {3}, {6}}},
        {"OneTapHalves", {0.5}, 1, 0, 1, {{2}, {-3}, {1}}, {{1}, {-1.5}, {0.5}}},
        {"DecimatePhase0KeepsOlder", {1}, 2, 0, 1, {{1, 2}, {3, 4}}, {{1}, {3}}},
        {"DecimatePhase1KeepsNewer", {1}, 2, 1, 1, {{1, 2}, {3, 4}}, {{2}, {4}}},
        // y0 = 1 x[n] + 3 x[n-1], y1 = 2 x[n] + 4 x[n-1]
        {"InterpolateSplitsTaps", {1, 2, 3, 4}, 1, 0, 2, {{1}, {10}, {0}}, {{1, 2}, {13, 24}, {30, 40}}},
    };
    for (const WorkedCase& c : cases) {
        SCOPED_TRACE(c.name);
        BoundFir block(c.taps, c.D, c.P, c.I);
        ASSERT_TRUE(block.SetupBindInitialize());
        // One block takes all rows in turn, so outputs depend on earlier rows: in
        // InterpolateSplitsTaps the second firing gives 1*10 + 3*1 = 13 and 2*10 + 4*1 = 24. These
        // small values are exact in binary, which allows plain equality.
        for (size_t f = 0; f < c.inputs.size(); ++f)
            EXPECT_EQ(block.Fire(c.inputs[f]), c.outputs[f]) << "firing " << f;
    }
}

TEST(FirFilter, SetupDeclaresRatesDepthAndTermsPerPhase)
{
    struct Case {
        const char* name;
        int N, D, I;
        size_t depth;
        int tapsPerPhase;
    };
    const Case cases[] = {
        {"OneTap", 1, 1, 1, 3, 1},
        {"TwoHundredTaps", 200, 1, 1, 202, 200},
        {"Decimate3", 10, 3, 1, 14, 10},
        {"InterpolateNotMultiple", 10, 1, 4, 4, 3},
        {"InterpolateMultiple", 12, 2, 4, 6, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> taps(static_cast<size_t>(c.N), 1.0);
        FirProbe fir;
        fir.m_pdTaps = taps.data();
        fir.m_iNumberTaps = c.N;
        fir.Decimation = c.D;
        fir.Interpolation = c.I;
        ASSERT_TRUE(fir.Setup());
        EXPECT_EQ(fir.Input.GetRate(), static_cast<size_t>(c.D));
        EXPECT_EQ(fir.Output.GetRate(), static_cast<size_t>(c.I));
        EXPECT_EQ(fir.HistoryRate(), static_cast<size_t>(c.D));
        EXPECT_EQ(fir.HistoryDepth(), c.depth);
        EXPECT_EQ(fir.TapsPerPhase(), c.tapsPerPhase);
    }
}

// The lines are the complete stderr text, so both the wording and the order of the checks in Setup
// matter.
struct SetupErrorCase {
    const char* name;
    int N, D, P, I;
    const char* lines;
};

const SetupErrorCase kSetupErrors[] = {
    {"NoTapsNoDecimation", 0, 0, 0, 1,
     "There must be at least one Tap\nDecimation must be > 0\nDecimationPhase must be < Decimation ratio\n"},
    {"NegativeTaps", -1, 1, 0, 1, "There must be at least one Tap\n"},
    {"PhaseEqualsDecimation", 3, 3, 3, 1, "DecimationPhase must be < Decimation ratio\n"},
    {"NegativePhase", 3, 1, -1, 1, "DecimationPhase must be >= 0\n"},
    {"NoInterpolation", 3, 1, 0, 0, "Interpolation must be > 0\n"},
    // -1 >= -2: the phase is judged against the rejected decimation all the same.
    {"EverythingWrong", 0, -2, -1, -1,
     "There must be at least one Tap\nDecimation must be > 0\nDecimationPhase must be >= 0\n"
     "DecimationPhase must be < Decimation ratio\nInterpolation must be > 0\n"},
    {"NegativeDecimationPhaseZero", 3, -1, 0, 1,
     "Decimation must be > 0\nDecimationPhase must be < Decimation ratio\n"},
};

// Rows print as their name, which keeps the test listing short and stable.
void PrintTo(const SetupErrorCase& row, std::ostream* pStream) { *pStream << row.name; }

class FirSetupErrors : public ::testing::TestWithParam<SetupErrorCase> {};

TEST_P(FirSetupErrors, PostsEveryLineAndChangesNothing)
{
    const SetupErrorCase& c = GetParam();
    // Some rows claim three taps while only one exists. That works because each row is meant to
    // fail in Setup and the filter is not fired.
    double tap = 1.0;
    FirProbe fir;
    fir.m_pdTaps = &tap;
    fir.m_iNumberTaps = c.N;
    fir.Decimation = c.D;
    fir.DecimationPhase = c.P;
    fir.Interpolation = c.I;
    bool ok = true;
    EXPECT_EQ(CaptureStderrOf([&] { ok = fir.Setup(); }), c.lines);
    EXPECT_FALSE(ok);
    // These are the values of a fresh filter. A Setup that stored rates or depth before all its
    // checks had passed would show up here.
    EXPECT_EQ(fir.Input.GetRate(), 1u);
    EXPECT_EQ(fir.Output.GetRate(), 1u);
    EXPECT_EQ(fir.HistoryDepth(), 1u);
    EXPECT_EQ(fir.TapsPerPhase(), 0);
}

INSTANTIATE_TEST_SUITE_P(All, FirSetupErrors, ::testing::ValuesIn(kSetupErrors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FirFilter, FiringAllocatesNothing)
{
    for (const RateCase& c : {kRates[4], kRates[11]}) {
        SCOPED_TRACE(c.name);
        BoundFir block(Pseudorandom(static_cast<size_t>(c.N), 1u), c.D, c.P, c.I);
        ASSERT_TRUE(block.SetupBindInitialize());
        bool bAll = true;
        // The count is taken after set-up, which does allocate. The loop calls Run directly
        // because BoundFir::Fire returns a vector copy, and it gathers results with Collect so
        // that no test macro runs in between.
        const long liBefore = gliAllocations.load();
        for (int f = 0; f < 10000; ++f) {
            // The port is bound to this vector, so writing the item is enough; the values cycle
            // through -1, 0 and 1.
            block.in[0] = f % 3 - 1.0;
            Kolvane::Collect(bAll, block.fir.Run());
        }
        EXPECT_EQ(gliAllocations.load(), liBefore);
        EXPECT_TRUE(bAll);
    }
}

TEST(FirFilter, InitializeAgainStartsFromSilence)
{
    BoundFir block({1, 2, 3}, 1, 0, 1);
    ASSERT_TRUE(block.SetupBindInitialize());
    // Braced initializers are evaluated left to right, so the three firings happen in the order
    // written: 1, then 5 + 2*1 = 7, then -2 + 2*5 + 3*1 = 11.
    const std::vector<double> first = {block.Fire({1})[0], block.Fire({5})[0], block.Fire({-2})[0]};
    // The ports stay bound; only the delay line starts over. Without clearing it, samples 5 and -2
    // would leak into the second run.
    ASSERT_TRUE(block.fir.Initialize());
    const std::vector<double> second = {block.Fire({1})[0], block.Fire({5})[0], block.Fire({-2})[0]};
    EXPECT_EQ(first, (std::vector<double>{1, 7, 11}));
    EXPECT_EQ(second, first);
}

// A second Setup whose depth is below the first one's rate must not trip the depth check,
// and Initialize then sizes the delay line from the new depth.
TEST(FirFilter, RepeatedSetupWithSmallerDepth)
{
    BoundFir block({1}, 9, 0, 1);
    ASSERT_TRUE(block.SetupBindInitialize());
    // With one tap the depth falls from 1 + 9 + 1 = 11 to 1 + 1 + 1 = 3, below the old rate of 9.
    // SetHistoryDepth asserts that the depth is at least the rate, so the new rate has to be in
    // place first.
    block.fir.Decimation = 1;
    // The port takes its size from this vector, so it must shrink along with the decimation.
    block.in.assign(1, 0.0);
    ASSERT_TRUE(block.SetupBindInitialize());
    EXPECT_EQ(block.fir.HistoryDepth(), 3u);
    EXPECT_EQ(block.Fire({4})[0], 4.0);
}

TEST(FirFilter, FinalizeTwiceIsHarmless)
{
    BoundFir block({1, 2}, 1, 0, 1);
    ASSERT_TRUE(block.SetupBindInitialize());
    EXPECT_TRUE(block.fir.Finalize());
    // The delay line is already gone at the second call, which must still answer true.
    EXPECT_TRUE(block.fir.Finalize());
}

TEST(FirFilterDeathTest, FiringWithoutDelayLineAsserts)
{
    BoundFir block({1, 2}, 1, 0, 1);
    ASSERT_TRUE(block.fir.Setup());
    block.fir.Input.SetBuffer(block.in.data(), 1, 1, 0);
    block.fir.Output.SetBuffer(block.out.data(), 1, 1, 0);
    // Setup only declares the depth; the memory comes with Initialize. The failing firing runs in
    // a child process, so the block here can still be initialized and finalized to reach the same
    // state by the other route.
    EXPECT_DEATH(block.fir.Run(), "m_pBuffer");
    ASSERT_TRUE(block.fir.Initialize());
    ASSERT_TRUE(block.fir.Finalize());
    EXPECT_DEATH(block.fir.Run(), "m_pBuffer");
}

TEST(FirFilterDeathTest, ParametersChangedAfterInitializeAssert)
{
    BoundFir block({1, 2, 3, 4}, 1, 0, 1);
    ASSERT_TRUE(block.SetupBindInitialize());
    // Setup stored 4 terms per phase for 4 taps. With interpolation 2 the firing works out (4 + 2
    // - 1) / 2 = 2 and stops on the mismatch.
    block.fir.Interpolation = 2;
    EXPECT_DEATH(block.fir.Run(), "iTapsPerPhase == \\(N \\+ I - 1\\) / I");
    // Restoring the interpolation lets the terms check pass again, so the next firing is stopped
    // by the phase alone: 1 is not below a decimation of 1.
    block.fir.Interpolation = 1;
    block.fir.DecimationPhase = 1;
    EXPECT_DEATH(block.fir.Run(), "DecimationPhase < Decimation");
}

}  // namespace
