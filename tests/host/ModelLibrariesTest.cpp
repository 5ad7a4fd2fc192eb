// What both model libraries share, as a host sees it: streaming, handles and clock times.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AmiLibrary.h"
#include "ReferenceSignals.h"

namespace {

// Runs the same checks on both model libraries, once for each row of kLibraries. No reference
// signal is computed here: Stream pushes a waveform through a fresh session, and the tests compare
// such outputs with one another for exact equality. The fixture loads the library named by the row
// before a test body starts, and sessions are then opened on it.
struct LibraryCase {
    const char* name;
    const char* pszPath;
    const char* pszParameters;       // a valid setting
    const char* pszOtherParameters;  // another valid setting
};

// googletest finds this overload through the parameter's type; without it a failure would show the
// struct as raw bytes.
void PrintTo(const LibraryCase& c, std::ostream* pStream) { *pStream << c.name; }

const LibraryCase kLibraries[] = {
    {"Ondrava", ONDRAVA_LIBRARY, "(Ondrava (EQ 3))", "(Ondrava (EQ 0))"},
    {"Sabrek", SABREK_LIBRARY, "(Sabrek (PE 3) (gain_adjust 1))", "(Sabrek (PE 0) (gain_adjust 0.5))"},
};

std::vector<double> Nrz(size_t iSamples) { return Prbs(iSamples, 64); }

// Streams the samples through one handle in consecutive blocks of at most iBlock samples.
std::vector<double> Stream(AmiLibrary& library, const char* pszParameters, std::vector<double> vWave, size_t iBlock)
{
    // The wave came in by value, so the session overwrites a private copy and the caller can reuse
    // its input. 3.2e-10 s per bit over 5e-12 s per sample makes 64 samples a bit, the figure Nrz
    // hands to Prbs.
    AmiSession session(library, pszParameters, 3.2e-10, 5e-12);
    EXPECT_EQ(session.InitResult, 1);
    for (size_t iStart = 0; iStart < vWave.size(); iStart += iBlock)
        EXPECT_EQ(session.GetWave(vWave, iStart, std::min(iBlock, vWave.size() - iStart)), 1);
    EXPECT_EQ(session.Close(), 1);
    return vWave;
}

class ModelLibraries : public ::testing::TestWithParam<LibraryCase> {
protected:
    AmiLibrary m_library{GetParam().pszPath};
    void SetUp() override { ASSERT_TRUE(m_library.Loaded()); }
};

TEST_P(ModelLibraries, BlockSplitsGiveTheSameSamples)
{
    const std::vector<double> vInput = Nrz(4480);
    const std::vector<double> vWhole = Stream(m_library, GetParam().pszParameters, vInput, vInput.size());
    // 4480 is a multiple of 1, 7 and 640 but not of 100, which ends with a short block of 80
    // samples.
    for (size_t iBlock : {1, 7, 100, 640}) {
        SCOPED_TRACE(iBlock);
        EXPECT_EQ(Stream(m_library, GetParam().pszParameters, vInput, iBlock), vWhole);
    }
}

TEST_P(ModelLibraries, HandlesAreIndependent)
{
    const std::vector<double> vInput = Nrz(2000);
    const std::vector<double> vFirst = Stream(m_library, GetParam().pszParameters, vInput, 250);
    const std::vector<double> vSecond = Stream(m_library, GetParam().pszOtherParameters, vInput, 250);
    // If both settings gave equal output, a mix-up between the two handles below could not show,
    // so the test stops here.
    ASSERT_NE(vFirst, vSecond);

    // The same two settings, driven alternately through two live handles.
    AmiSession first(m_library, GetParam().pszParameters, 3.2e-10, 5e-12);
    AmiSession second(m_library, GetParam().pszOtherParameters, 3.2e-10, 5e-12);
    std::vector<double> vA = vInput, vB = vInput;
    for (size_t iStart = 0; iStart < vInput.size(); iStart += 250) {
        EXPECT_EQ(first.GetWave(vA, iStart, 250), 1);
        EXPECT_EQ(second.GetWave(vB, iStart, 250), 1);
    }
    EXPECT_EQ(vA, vFirst);
    EXPECT_EQ(vB, vSecond);
}

TEST_P(ModelLibraries, OnlyTheClockTerminatorIsWritten)
{
    AmiSession session(m_library, GetParam().pszParameters, 3.2e-10, 5e-12);
    std::vector<double> vWave = Nrz(64);
    // One element more than the 64 samples, so that a time written per sample, or a terminator
    // placed after them, would overwrite a 42.
    double adClock[65];
    std::fill(adClock, adClock + 65, 42.0);
    EXPECT_EQ(m_library.GetWave(vWave.data(), 64, adClock, nullptr, session.Handle), 1);
    EXPECT_EQ(adClock[0], -1.0);
    EXPECT_TRUE(std::all_of(adClock + 1, adClock + 65, [](double d) { return d == 42.0; }));

    // An empty block runs nothing and still terminates the clock times.
    adClock[0] = 42.0;
    EXPECT_EQ(m_library.GetWave(vWave.data(), 0, adClock, nullptr, session.Handle), 1);
    EXPECT_EQ(adClock[0], -1.0);
    // A negative count is accepted like an empty block; only the result is checked.
    EXPECT_EQ(m_library.GetWave(vWave.data(), -3, adClock, nullptr, session.Handle), 1);
}

INSTANTIATE_TEST_SUITE_P(Both, ModelLibraries, ::testing::ValuesIn(kLibraries),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
