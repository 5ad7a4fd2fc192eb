// ami_host driving a model: exit codes and lines of failing models and libraries, what --quiet
// leaves out, the generated waveforms at their levels, and the waveform files of good runs
// compared with the same libraries driven in process.
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AmiLibrary.h"
#include "HostProcess.h"
#include "ReferenceSignals.h"

namespace {

// ami_host's defaults, which the in-process references use too.
constexpr double kBitTime = 1e-10;
// With kBitTime this makes 100 samples per bit, the figure behind the Prbs calls with 100 below
// and behind the sample counts of runs given only --bits.
constexpr double kSampleInterval = 1e-12;

// Puts the program, library and parameters in front of the caller's options. vArgs is a copy, so a
// caller can go on using its own list, as the quiet test does for its second run.
ProcessResult RunHost(const ScratchFolder& folder, const char* pszLibrary, const char* pszParameters,
                      std::vector<std::string> vArgs)
{
    vArgs.insert(vArgs.begin(), {AMI_HOST_PROGRAM, pszLibrary, "--params", pszParameters});
    return RunProcess(folder, vArgs);
}

// One run that must fail. The row's vArgs are added after the options common to all rows, and the
// texts to look for are substrings, so a row can name just the start of a line.
struct FailureCase {
    const char* name;
    const char* pszLibrary;
    const char* pszParameters;
    std::vector<std::string> vArgs;
    // 2 when the library cannot be loaded or lacks an entry point, 3 when an entry point returned
    // 0.
    int iExit;
    std::vector<std::string> vPrinted;     // each appears on standard output
    std::vector<std::string> vNotPrinted;  // none appears on standard output
    // Only the end is fixed, because other text may come before the host's own last line.
    const char* pszLastError;              // how standard error ends
};

void PrintTo(const FailureCase& c, std::ostream* pStream) { *pStream << c.name; }

// Shared by the rows in which AMI_Init returns 0. It mentions AMI_GetWave, which does not clash
// with those rows' vNotPrinted, since that list is held against standard output only.
const char kInitFailed[] = "ami_host: AMI_Init returned 0; AMI_GetWave not called\n";

// Two bits of 100 samples in blocks of 64 make calls of 64, 64, 64 and 8 samples. With
// fail_run_from=100 the first call covers samples 0 to 63 and succeeds, and the second covers 64
// to 127 and fails. The rows that fail in AMI_Init or AMI_GetWave still expect AMI_Close: 1, so
// the host must close the model after a failure. A bit time of 4e-13 is 0.4 of a sample interval.
// libm.so.6 is a library that loads but has no AMI functions.
const FailureCase kFailures[] = {
    {"SetupFails", TRIALMODEL_LIBRARY, "gain=1 fail_setup", {}, 3, {"AMI_Init: 0\n", "AMI_Close: 1\n"},
     {"AMI_GetWave", "output:"}, kInitFailed},
    {"InitializeFails", TRIALMODEL_LIBRARY, "gain=1 fail_initialize", {}, 3, {"AMI_Init: 0\n", "AMI_Close: 1\n"},
     {"AMI_GetWave", "output:"}, kInitFailed},
    {"SetupThrows", TRIALMODEL_LIBRARY, "gain=1 throw_in_setup", {}, 3, {"AMI_Init: 0\n", "AMI_Close: 1\n"},
     {"AMI_GetWave", "output:"}, kInitFailed},
    {"FirstGetWaveFails", TRIALMODEL_LIBRARY, "gain=1 fail_run_from=0", {"--block", "64"}, 3,
     {"AMI_Init: 1\n", "AMI_GetWave 1: 0 (64 samples", "AMI_Close: 1\n"}, {"AMI_GetWave 2", "output:"},
     "ami_host: AMI_GetWave call 1 returned 0; no further samples sent\n"},
    {"LaterGetWaveFails", TRIALMODEL_LIBRARY, "gain=1 fail_run_from=100", {"--block", "64"}, 3,
     {"AMI_GetWave 1: 1 (64 samples", "AMI_GetWave 2: 0 (64 samples", "AMI_Close: 1\n"},
     {"AMI_GetWave 3", "output:"}, "ami_host: AMI_GetWave call 2 returned 0; no further samples sent\n"},
    {"CloseFails", TRIALMODEL_LIBRARY, "gain=1 fail_finalize", {}, 3, {"AMI_GetWave 1: 1", "AMI_Close: 0\n"}, {},
     "ami_host: AMI_Close returned 0\n"},
    {"TransmitterSettingOutOfRange", SABREK_LIBRARY, "(Sabrek (PE 4) (gain_adjust 1))", {"--block", "64"}, 3,
     {"AMI_Init: 1\n", "message: (none)\n", "AMI_GetWave 1: 0 (64 samples", "AMI_Close: 1\n"},
     {"AMI_GetWave 2", "message after"}, "ami_host: AMI_GetWave call 1 returned 0; no further samples sent\n"},
    // A parameter warning makes AMI_Init hand out the text, to which the failed call appends.
    {"TransmitterSettingOutOfRangeWithMessage", SABREK_LIBRARY, "(Sabrek (PE 7))", {"--block", "64"}, 3,
     {"AMI_GetWave 1: 0 (64 samples, clock_times[0] -1)\nmessage after AMI_GetWave: The IBIS-AMI model, Sabrek, "
      "is unable to initialize the parameter gain_adjust from the AMI_Init arguments.  The model will use the "
      "default setting. Error occurred in Sabrek::Run(). \nAMI_Close: 1\n"},
     {"AMI_GetWave 2"}, "ami_host: AMI_GetWave call 1 returned 0; no further samples sent\n"},
    {"ReceiverSettingOutOfRange", ONDRAVA_LIBRARY, "(Ondrava (EQ -1))", {"--block", "64"}, 3,
     {"AMI_Init: 1\n", "AMI_GetWave 1: 0 (64 samples", "AMI_Close: 1\n"}, {"AMI_GetWave 2"},
     "ami_host: AMI_GetWave call 1 returned 0; no further samples sent\n"},
    {"BitTimeBelowHalfTheSampleInterval", ONDRAVA_LIBRARY, "(Ondrava (EQ 1))", {"--bit-time", "4e-13"}, 3,
     {"AMI_Init: 0\n", "message: Error occurred in Ondrava::Setup(). \n", "AMI_Close: 1\n"}, {"AMI_GetWave"},
     kInitFailed},
    {"LibraryMissing", "/nonexistent/libNothing.so", "", {}, 2, {}, {"AMI_Init"},
     "ami_host: cannot load /nonexistent/libNothing.so: cannot open shared object file: No such file or directory\n"},
    {"LibraryWithoutEntryPoints", "libm.so.6", "", {}, 2, {}, {"AMI_Init"},
     "ami_host: libm.so.6 lacks an IBIS-AMI entry point\n"},
};

// Adds nothing but the row type; the test makes its own folder.
class AmiHostFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(AmiHostFailure, ExitCodeAndNoOutputFile)
{
    const FailureCase& c = GetParam();
    ScratchFolder folder;
    const std::string strOut = folder.Path("out.txt");
    // Every row asks for an output file, so that the last check can show that none is left behind.
    std::vector<std::string> vArgs = {"--bits", "2", "--out", strOut};
    vArgs.insert(vArgs.end(), c.vArgs.begin(), c.vArgs.end());
    const ProcessResult result = RunHost(folder, c.pszLibrary, c.pszParameters, vArgs);
    EXPECT_EQ(result.iExit, c.iExit);
    // The whole output goes into the failure message, since a substring that was not found says
    // little by itself.
    for (const std::string& str : c.vPrinted)
        EXPECT_NE(result.strOut.find(str), std::string::npos) << str << " not in:\n" << result.strOut;
    for (const std::string& str : c.vNotPrinted)
        EXPECT_EQ(result.strOut.find(str), std::string::npos) << str << " in:\n" << result.strOut;
    const std::string strLast = c.pszLastError;
    // Guards the subtraction below: with a shorter text the unsigned difference would wrap to a
    // huge position and substr would throw.
    ASSERT_GE(result.strErr.size(), strLast.size()) << result.strErr;
    EXPECT_EQ(result.strErr.substr(result.strErr.size() - strLast.size()), strLast) << result.strErr;
    // This includes CloseFails, where the samples have already gone through the model when the
    // failure comes.
    EXPECT_FALSE(std::filesystem::exists(strOut)) << "a failed run left its output file";
}

INSTANTIATE_TEST_SUITE_P(All, AmiHostFailure, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// A run made twice, with and without --quiet; iExit has to hold for both.
struct QuietCase {
    const char* name;
    const char* pszLibrary;
    const char* pszParameters;
    std::vector<std::string> vArgs;
    int iExit;
    // For a good run this is a summary with the number of calls: 200 samples in blocks of 64 take
    // 4, in blocks of 1000 just 1. For a failed run it is the failing call's own line; sample 100
    // lies in call 2, so the line of call 1 disappears and that of call 2 stays.
    const char* pszGetWaveLine;  // what stands for all the per-call lines
};

void PrintTo(const QuietCase& c, std::ostream* pStream) { *pStream << c.name; }

// 200 samples: two bits of 100.
const QuietCase kQuietRuns[] = {
    {"EveryCallReturns1", ONDRAVA_LIBRARY, "(Ondrava (EQ 2))", {"--block", "64"}, 0, "AMI_GetWave: 1 (4 calls)\n"},
    {"OneCall", SABREK_LIBRARY, "(Sabrek (PE 1))", {"--block", "1000"}, 0, "AMI_GetWave: 1 (1 call)\n"},
    {"LaterCallFails", TRIALMODEL_LIBRARY, "fail_run_from=100", {"--block", "64"}, 3,
     "AMI_GetWave 2: 0 (64 samples, clock_times[0] -1)\n"},
};

class AmiHostQuiet : public ::testing::TestWithParam<QuietCase> {};

// The expected text is derived from the full run, so the test checks what --quiet changes without
// repeating the rest of the output in the table.
TEST_P(AmiHostQuiet, OnlyThePerCallLinesGo)
{
    const QuietCase& c = GetParam();
    ScratchFolder folder;
    std::vector<std::string> vArgs = {"--bits", "2"};
    vArgs.insert(vArgs.end(), c.vArgs.begin(), c.vArgs.end());
    const ProcessResult full = RunHost(folder, c.pszLibrary, c.pszParameters, vArgs);
    // Added only after the first run, so the two command lines differ in nothing else.
    vArgs.push_back("--quiet");
    const ProcessResult quiet = RunHost(folder, c.pszLibrary, c.pszParameters, vArgs);

    std::string strExpected;
    std::istringstream lines(full.strOut);
    bool bReplaced = false;
    for (std::string strLine; std::getline(lines, strLine);) {
        // The blank after the name matters: per-call lines start with "AMI_GetWave 1:" and so on.
        // A line starting with "message after AMI_GetWave" does not match at position 0 and is
        // kept.
        if (strLine.rfind("AMI_GetWave ", 0) != 0)
            strExpected += strLine + "\n";
        else if (!bReplaced) {
            // The replacement takes the place of the first per-call line and the later ones are
            // dropped, which also pins where the summary stands among the other lines.
            strExpected += c.pszGetWaveLine;
            bReplaced = true;
        }
    }
    EXPECT_EQ(full.iExit, c.iExit);
    EXPECT_EQ(quiet.iExit, c.iExit);
    EXPECT_EQ(quiet.strOut, strExpected);
    // Errors must read the same in both runs, so --quiet may not shorten what goes to standard
    // error.
    EXPECT_EQ(quiet.strErr, full.strErr);
}

INSTANTIATE_TEST_SUITE_P(All, AmiHostQuiet, ::testing::ValuesIn(kQuietRuns),
                         [](const ::testing::TestParamInfo<QuietCase>& info) { return info.param.name; });

// One waveform at a chosen level. An impulse is the amplitude divided by the sample interval: 1 /
// 0.25 gives 4, then 0 + 0.5 * 4 = 2, then 0. For the PRBS at 0.5 V the file starts with -0.5,
// goes on with -0.5 - 0.25 = -0.75 while the bits stay 0, rises to 0.5 - 0.25 = 0.25 at the 1-bit
// and falls to -0.5 + 0.25 = -0.25 at the 0-bit after it.
struct GeneratedCase {
    const char* name;
    std::vector<std::string> vArgs;
    // Compared as text. The levels are sums of powers of two, so they are exact in binary and
    // print with few digits; a level such as 0.1 would show its rounding under %.17g.
    const char* pszOut;  // the whole --out file
};

void PrintTo(const GeneratedCase& c, std::ostream* pStream) { *pStream << c.name; }

// Through the stand-in model with gain 1, x[n] + 0.5 x[n - 1], so each level shows in the file.
// The PRBS at one sample a bit: six 0-bits, then a 1-bit.
const GeneratedCase kGeneratedWaves[] = {
    {"StepAtOneVoltByDefault", {"--wave", "step", "--sample-interval", "1"}, "1\n1.5\n1.5\n"},
    {"StepAtTheAmplitude", {"--wave", "step", "--sample-interval", "1", "--amplitude", "0.25"}, "0.25\n0.375\n0.375\n"},
    {"StepAtANegativeAmplitude", {"--wave", "step", "--sample-interval", "1", "--amplitude", "-2"}, "-2\n-3\n-3\n"},
    {"ImpulseOfUnitAreaByDefault", {"--wave", "impulse", "--sample-interval", "0.25"}, "4\n2\n0\n"},
    {"ImpulseOfTheAmplitudesArea", {"--wave", "impulse", "--sample-interval", "0.25", "--amplitude", "0.5"},
     "2\n1\n0\n"},
    {"PrbsAtHalfAVoltByDefault", {"--wave", "prbs7", "--sample-interval", "1", "--samples", "8"},
     "-0.5\n-0.75\n-0.75\n-0.75\n-0.75\n-0.75\n0.25\n-0.25\n"},
    {"PrbsAtTheAmplitude", {"--wave", "prbs7", "--sample-interval", "1", "--samples", "8", "--amplitude", "0.25"},
     "-0.25\n-0.375\n-0.375\n-0.375\n-0.375\n-0.375\n0.125\n-0.125\n"},
};

// The plain tests further down use the same name but form a suite of their own: these run as
// All/AmiHostGeneratedWave, those as AmiHostGeneratedWave. A test filter has to allow for the
// prefix to select both.
class AmiHostGeneratedWave : public ::testing::TestWithParam<GeneratedCase> {};

TEST_P(AmiHostGeneratedWave, AmplitudeSetsTheLevel)
{
    const GeneratedCase& c = GetParam();
    ScratchFolder folder;
    const std::string strOut = folder.Path("out.txt");
    // These come first so that a row can override them: the PRBS rows give --samples 8 after the 3
    // here and expect eight values, so the later option must win. At a bit time of 1, a sample
    // interval of 1 means one sample per bit.
    std::vector<std::string> vArgs = {"--bit-time", "1", "--samples", "3", "--out", strOut};
    vArgs.insert(vArgs.end(), c.vArgs.begin(), c.vArgs.end());
    const ProcessResult result = RunHost(folder, TRIALMODEL_LIBRARY, "gain=1", vArgs);
    // Stops here on failure, as there is no output file worth comparing after a failed run.
    ASSERT_EQ(result.iExit, 0) << result.strErr;
    EXPECT_EQ(result.strErr, "");
    EXPECT_EQ(ReadFile(strOut), c.pszOut);
}

INSTANTIATE_TEST_SUITE_P(All, AmiHostGeneratedWave, ::testing::ValuesIn(kGeneratedWaves),
                         [](const ::testing::TestParamInfo<GeneratedCase>& info) { return info.param.name; });

// The model turns four samples of 0.001 into 0.001 and three times 0.0015. The mean is 0.0055 / 4
// = 0.001375, and the rms is the root of (1e-6 + 3 * 2.25e-6) / 4 = 1.9375e-6, about 0.00139194.
TEST(AmiHostGeneratedWave, StepSummaryAtOneMillivolt)
{
    ScratchFolder folder;
    const ProcessResult result =
        RunHost(folder, TRIALMODEL_LIBRARY, "gain=1", {"--wave", "step", "--amplitude", "0.001", "--samples", "4"});
    ASSERT_EQ(result.iExit, 0) << result.strErr;
    // Four samples fit into one block of the default size, hence a single per-call line.
    EXPECT_EQ(result.strOut, "AMI_Init: 1\n"
                             "message: (none)\n"
                             "AMI_GetWave 1: 1 (4 samples, clock_times[0] -1)\n"
                             "output: 4 samples, min 0.001, max 0.0015, mean 0.001375, rms 0.00139194109, not finite 0\n"
                             "output first samples: 0.001 0.0015 0.0015 0.0015\n"
                             "AMI_Close: 1\n");
}

// The 1 mV step of the README's early-dip check, generated, against the same level from a file.
TEST(AmiHostGeneratedWave, StepAtAnAmplitudeIsThatLevelHeldFromAFile)
{
    ScratchFolder folder;
    // Must hold as many samples as --samples asks of the generated step, or the two runs would
    // differ in length.
    const std::string strIn = folder.Write("in.txt", SampleText(std::vector<double>(400, 0.001)));
    const std::string strFromFile = folder.Path("file.out"), strGenerated = folder.Path("step.out");
    const ProcessResult file = RunHost(folder, ONDRAVA_LIBRARY, "(Ondrava (EQ 0))",
                                       {"--sample-interval", "5e-12", "--wave", "file:" + strIn, "--out", strFromFile});
    const ProcessResult step = RunHost(folder, ONDRAVA_LIBRARY, "(Ondrava (EQ 0))",
                                       {"--sample-interval", "5e-12", "--wave", "step", "--amplitude", "0.001",
                                        "--samples", "400", "--out", strGenerated});
    ASSERT_EQ(file.iExit, 0) << file.strErr;
    ASSERT_EQ(step.iExit, 0) << step.strErr;
    // Standard output carries the per-call lines and the statistics, so those have to agree as
    // well as the samples.
    EXPECT_EQ(step.strOut, file.strOut);
    EXPECT_EQ(ReadFile(strGenerated), ReadFile(strFromFile));
    // Two files that were both empty or cut short would still be equal; the count rules that out.
    EXPECT_EQ(ReadSamples(strGenerated).size(), 400u);
}

// The same samples through the library loaded in this process, in one call.
std::vector<double> InProcess(const char* pszLibrary, const char* pszParameters, std::vector<double> vWave)
{
    // Declared before the session, so it is destroyed after it and the library outlives the
    // session that uses it.
    AmiLibrary library(pszLibrary);
    // ASSERT_TRUE cannot be used in a function that returns a value. So the failure is recorded
    // here, and the empty result returned below keeps the session from being built on a library
    // that did not load.
    EXPECT_TRUE(library.Loaded());
    if (!library.Loaded())
        return {};
    // Uses the host's default times, so the result is comparable only with host runs that set
    // neither --bit-time nor --sample-interval.
    AmiSession session(library, pszParameters, kBitTime, kSampleInterval);
    EXPECT_EQ(session.InitResult, 1);
    // The model overwrites the samples in place. vWave is this function's own copy, so the
    // caller's input stays as it was.
    EXPECT_EQ(session.GetWave(vWave, 0, vWave.size()), 1);
    EXPECT_EQ(session.Close(), 1);
    return vWave;
}

// Bit for bit, so that -0.0 and the last digit of every sample count.
void ExpectSameBits(const std::vector<double>& vActual, const std::vector<double>& vExpected)
{
    // Keeps the loop from reading past the shorter vector. A failed assertion leaves only this
    // helper; the calling test goes on.
    ASSERT_EQ(vActual.size(), vExpected.size());
    for (size_t i = 0; i < vActual.size(); ++i)
        ASSERT_EQ(std::memcmp(&vActual[i], &vExpected[i], sizeof(double)), 0)
            << "sample " << i << ": " << vActual[i] << " instead of " << vExpected[i];
}

struct LibraryCase {
    const char* name;
    const char* pszLibrary;
    const char* pszParameters;
};

void PrintTo(const LibraryCase& c, std::ostream* pStream) { *pStream << c.name; }

// Factors such as 0.3, 0.8 and 0.9 have no exact binary form, so a difference in how a parameter
// or a sample is rounded can reach the last bits.
const LibraryCase kLibraries[] = {
    {"Trialmodel", TRIALMODEL_LIBRARY, "gain=0.3"},
    {"Ondrava", ONDRAVA_LIBRARY, "(Ondrava (EQ 2))"},
    {"Sabrek", SABREK_LIBRARY, "(Sabrek (PE 1) (gain_adjust 0.9))"},
};

// The three tests below each run once for every library in the table.
class AmiHostFiles : public ::testing::TestWithParam<LibraryCase> {};

// Values whose text must be read and written exactly: -0, a denormal, many digits.
std::vector<double> OddSamples()
{
    std::vector<double> v = Prbs(1500, 100);
    const double kOdd[] = {-0.0, 4.9406564584124654e-324, 1e-300, 0.1, 1.0 / 3.0, -2.5e-7, 123456.789};
    // The seven values land at 10, 107 and so on up to 592, well inside the 1500 samples. The
    // spacing leaves room for sixteen values; a seventeenth would be written at 1562, past the
    // end.
    for (size_t i = 0; i < sizeof kOdd / sizeof kOdd[0]; ++i)
        v[10 + 97 * i] = kOdd[i];
    return v;
}

TEST_P(AmiHostFiles, FileRunMatchesTheLibraryInProcess)
{
    const LibraryCase& c = GetParam();
    ScratchFolder folder;
    const std::vector<double> vInput = OddSamples();
    // SampleText has to write enough digits for the host to read back the same doubles, or the
    // comparison at the end fails.
    const std::string strIn = folder.Write("in.txt", SampleText(vInput));
    const std::string strOut = folder.Path("out.txt");
    // Blocks of 333 split the 1500 samples into four full calls and one of 168, whereas InProcess
    // sends them in one. Equal bits thus also require that the model carries its state across
    // calls.
    const ProcessResult result =
        RunHost(folder, c.pszLibrary, c.pszParameters, {"--wave", "file:" + strIn, "--block", "333", "--out", strOut});
    ASSERT_EQ(result.iExit, 0) << result.strErr;
    ExpectSameBits(ReadSamples(strOut), InProcess(c.pszLibrary, c.pszParameters, vInput));
}

TEST_P(AmiHostFiles, CommentsAndBlanksReadAsThePlainSamples)
{
    const LibraryCase& c = GetParam();
    ScratchFolder folder;
    const std::vector<double> vInput = Prbs(600, 50);
    std::string strAnnotated = "# PRBS-7, 50 samples per bit\n\n";
    for (size_t i = 0; i < vInput.size(); ++i) {
        // Three spellings of exactly 0.5, with a plus sign, in hexadecimal and with a capital
        // exponent; kLow does the same for -0.5. Since their values do not differ, the choice by i
        // % 3 cannot change the waveform.
        const char* const kHigh[] = {"+0.50", "0x1p-1", "5E-1"};
        const char* const kLow[] = {"-5e-1", "-0.5000", "-0X1P-1"};
        const std::string strSample = vInput[i] > 0 ? kHigh[i % 3] : kLow[i % 3];
        // The first sample of a bit gets a comment line before it, a tab, a trailing comment and a
        // carriage return. The others get leading blanks, and those at multiples of 7 also a
        // trailing blank and an empty line.
        if (i % 50 == 0)
            strAnnotated += "# bit " + std::to_string(i / 50) + "\n\t" + strSample + "  # first sample\r\n";
        else
            strAnnotated += "  " + strSample + (i % 7 == 0 ? " \n\n" : "\n");
    }
    const std::string strPlain = folder.Write("plain.txt", SampleText(vInput));
    const std::string strAnnotatedPath = folder.Write("annotated.txt", strAnnotated);
    const std::string strPlainOut = folder.Path("plain.out"), strAnnotatedOut = folder.Path("annotated.out");
    const ProcessResult plain =
        RunHost(folder, c.pszLibrary, c.pszParameters, {"--wave", "file:" + strPlain, "--out", strPlainOut});
    const ProcessResult annotated = RunHost(folder, c.pszLibrary, c.pszParameters,
                                            {"--wave", "file:" + strAnnotatedPath, "--out", strAnnotatedOut});
    ASSERT_EQ(plain.iExit, 0) << plain.strErr;
    ASSERT_EQ(annotated.iExit, 0) << annotated.strErr;
    // The input and output paths of the two runs differ, so this holds only as long as standard
    // output does not name them.
    EXPECT_EQ(annotated.strOut, plain.strOut);
    EXPECT_EQ(ReadFile(strAnnotatedOut), ReadFile(strPlainOut));
    // Rules out that both runs lost samples in the same way.
    EXPECT_EQ(ReadSamples(strPlainOut).size(), vInput.size());
}

TEST_P(AmiHostFiles, BlockSizeDoesNotChangeTheOutput)
{
    const LibraryCase& c = GetParam();
    ScratchFolder folder;
    const std::string strIn = folder.Write("in.txt", SampleText(Prbs(1000, 100)));
    std::string strFirst;
    // In calls for the 1000 samples: one, a thousand, 142 full ones and a last one of 6, and again
    // one, with a block far larger than the stream.
    for (const char* pszBlock : {"1000", "1", "7", "100000"}) {
        SCOPED_TRACE(pszBlock);
        // A file of its own for each size, so an output cannot be mistaken for one left by the
        // size before.
        const std::string strOut = folder.Path(std::string("out-") + pszBlock);
        const ProcessResult result = RunHost(folder, c.pszLibrary, c.pszParameters,
                                             {"--wave", "file:" + strIn, "--block", pszBlock, "--out", strOut});
        ASSERT_EQ(result.iExit, 0) << result.strErr;
        // The first size provides the reference for the others. Standard output is not compared,
        // because its per-call lines depend on the block size.
        if (strFirst.empty())
            strFirst = ReadFile(strOut);
        else
            EXPECT_EQ(ReadFile(strOut), strFirst);
    }
}

INSTANTIATE_TEST_SUITE_P(All, AmiHostFiles, ::testing::ValuesIn(kLibraries),
                         [](const ::testing::TestParamInfo<LibraryCase>& info) { return info.param.name; });

TEST(AmiHostFileInput, ByteOrderMarkIsSkipped)
{
    // The stand-in model gives gain x[n] + 0.5 x[n - 1]: 0.5, 0.75.
    ScratchFolder folder;
    // The mark is a separate literal so that its last escape does not take in the 0 of 0.5. The
    // lines end in a carriage return and line feed, which must not count as part of the number.
    const std::string strIn = folder.Write("in.txt", "\xEF\xBB\xBF" "0.5\r\n0.5\r\n");
    const std::string strOut = folder.Path("out.txt");
    const ProcessResult result =
        RunHost(folder, TRIALMODEL_LIBRARY, "gain=1", {"--wave", "file:" + strIn, "--out", strOut});
    ASSERT_EQ(result.iExit, 0) << result.strErr;
    EXPECT_EQ(ReadFile(strOut), "0.5\n0.75\n");
}

// Passes a signal through both models twice, once with a text file between two host runs and once
// in memory, and expects the same bits after each stage.
TEST(AmiHostChain, TransmitterFileFeedsTheReceiverAsInProcess)
{
    const char kTransmitter[] = "(Sabrek (PE 2) (gain_adjust 0.8))";
    const char kReceiver[] = "(Ondrava (EQ 1))";
    ScratchFolder folder;
    const std::string strTx = folder.Path("tx.txt"), strRx = folder.Path("rx.txt");
    // 40 bits at 100 samples are the 4000 samples that Prbs supplies below, so the host's
    // generator is checked against the reference signal as well.
    const ProcessResult tx = RunHost(folder, SABREK_LIBRARY, kTransmitter,
                                     {"--wave", "prbs7", "--bits", "40", "--amplitude", "0.5", "--out", strTx});
    ASSERT_EQ(tx.iExit, 0) << tx.strErr;
    const ProcessResult rx = RunHost(folder, ONDRAVA_LIBRARY, kReceiver, {"--wave", "file:" + strTx, "--out", strRx});
    ASSERT_EQ(rx.iExit, 0) << rx.strErr;

    const std::vector<double> vTransmitted = InProcess(SABREK_LIBRARY, kTransmitter, Prbs(4000, 100));
    ExpectSameBits(ReadSamples(strTx), vTransmitted);
    // The receiver's reference starts from the samples in memory, not from those read out of
    // tx.txt, so any loss in writing or reading that file would show here.
    ExpectSameBits(ReadSamples(strRx), InProcess(ONDRAVA_LIBRARY, kReceiver, vTransmitted));
}

}  // namespace
