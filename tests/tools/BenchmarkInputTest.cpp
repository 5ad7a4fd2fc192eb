// The benchmarks as a user runs them: a bad option, a library that does not load or a model
// that fails stops with a message and a non-zero exit instead of timing nothing.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HostProcess.h"

namespace {

// Runs the benchmark programs with unusable input through a table of cases: each row pairs a
// command line with the last line it must leave on standard error. The single parameterised test
// takes one row at a time, runs it with RunProcess in its own ScratchFolder and checks the
// message, the exit status and an empty standard output. A new case needs only a new row.
const char kNoLibrary[] = "/nonexistent/libNothing.so";

struct BenchmarkCase {
    const char* name;
    // RunProcess hands the first element to execv, which does no PATH search, so it must be a path
    // to the program.
    std::vector<std::string> vArgs;  // the program first
    const char* pszLastLine;         // the last line of standard error
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as BenchmarkCase.
void PrintTo(const BenchmarkCase& c, std::ostream* pStream) { *pStream << c.name; }

const BenchmarkCase kCases[] = {
    {"SoakSamplesNotANumber", {SOAKBENCH_PROGRAM, "--samples", "1e8", ONDRAVA_LIBRARY, "(Ondrava)"},
     "SoakBench: --samples takes a whole number from 1 to 1000000000000, not 1e8\n"},
    {"SoakBlockZero", {SOAKBENCH_PROGRAM, "--block", "0", ONDRAVA_LIBRARY, "(Ondrava)"},
     "SoakBench: --block takes a whole number from 1 to 100000000, not 0\n"},
    {"SoakNoParameters", {SOAKBENCH_PROGRAM, ONDRAVA_LIBRARY},
     "usage: SoakBench [--samples N] [--block N] LIBRARY PARAMETERS [LIBRARY PARAMETERS]...\n"},
    {"SoakLibraryMissing", {SOAKBENCH_PROGRAM, kNoLibrary, "(Ondrava)"},
     "/nonexistent/libNothing.so: cannot open shared object file: No such file or directory\n"},
    {"SoakModelFails", {SOAKBENCH_PROGRAM, "--samples", "1000", ONDRAVA_LIBRARY, "(Ondrava (EQ 7))"},
     ONDRAVA_LIBRARY ": AMI_GetWave failed after 0 samples\n"},
    {"LoadCyclesNegative", {LOADCYCLEBENCH_PROGRAM, "--cycles", "-3", SABREK_LIBRARY, "(Sabrek)"},
     "LoadCycleBench: --cycles takes a whole number from 1 to 1000000, not -3\n"},
    {"LoadCyclesModelFails", {LOADCYCLEBENCH_PROGRAM, "--cycles", "2", SABREK_LIBRARY, "(Sabrek (PE 4))"},
     SABREK_LIBRARY ": a cycle failed\n"},
    {"GetWaveOneLibrary", {GETWAVEBENCH_PROGRAM, ONDRAVA_LIBRARY},
     "usage: GetWaveBench [RECEIVER TRANSMITTER [RECEIVER_PER_SAMPLE TRANSMITTER_PER_SAMPLE]]\n"},
    {"GetWaveLibraryMissing", {GETWAVEBENCH_PROGRAM, kNoLibrary, SABREK_LIBRARY},
     "/nonexistent/libNothing.so: cannot open shared object file: No such file or directory\n"},
    {"ModelFiguresOneLibrary", {MODELFIGURESBENCH_PROGRAM, ONDRAVA_LIBRARY},
     "usage: ModelFiguresBench [RECEIVER TRANSMITTER]\n"},
    {"ModelFiguresLibraryMissing", {MODELFIGURESBENCH_PROGRAM, ONDRAVA_LIBRARY, kNoLibrary},
     "/nonexistent/libNothing.so: cannot open shared object file: No such file or directory\n"},
};

class BenchmarkInput : public ::testing::TestWithParam<BenchmarkCase> {};

TEST_P(BenchmarkInput, StopsWithAMessageAndAFailingExit)
{
    const BenchmarkCase& c = GetParam();
    ScratchFolder folder;
    const ProcessResult result = RunProcess(folder, c.vArgs);
    // The search starts before the final newline. For "a\nb\n" it starts at index 2 and finds
    // index 1, which leaves "b\n"; a single line finds nothing and is compared whole.
    const size_t iStart = result.strErr.rfind('\n', result.strErr.size() >= 2 ? result.strErr.size() - 2 : 0);
    EXPECT_EQ(result.strErr.substr(iStart == std::string::npos ? 0 : iStart + 1), c.pszLastLine);
    // Exactly 1 also tells a refusal from RunProcess's own 126 and 127 and from the -1 of a killed
    // process.
    EXPECT_EQ(result.iExit, 1);
    EXPECT_EQ(result.strOut, "");
}

// The row's name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(All, BenchmarkInput, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BenchmarkCase>& info) { return info.param.name; });

}  // namespace
