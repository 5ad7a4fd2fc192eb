// What ami_host refuses before it loads a model: bad option values and bad waveform files.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HostProcess.h"

namespace {

// Loading this would fail with exit 2, so exit 1 with the input message shows that the input
// was read before any library was touched.
const char kNoLibrary[] = "/nonexistent/libNothing.so";

// One row of bad input. The placeholders {file} and {dir} in vArgs and pszMessage stand for paths
// that are known only when the test runs; Check puts the same paths into both, so the expected
// text can quote them. The rows are aggregate-initialized, so a change in the order of the fields
// changes the meaning of the table.
struct BadInputCase {
    const char* name;
    const char* pszFile;  // contents of {file}, or null for no file at all
    // NulInLine needs this: its text is 7 bytes long, and strlen would stop after the first 3.
    size_t iFileSize;     // bytes of pszFile, for contents with a NUL; 0 means up to the first NUL
    std::vector<std::string> vArgs;
    const char* pszMessage;  // the whole of standard error
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadInputCase. Without it a failing row would be shown as a dump of the struct's bytes.
void PrintTo(const BadInputCase& c, std::ostream* pStream) { *pStream << c.name; }

const BadInputCase kBadInputs[] = {
    {"StrayWord", "0.5\n0.25\nabc\n0.125\n", 0, {"--wave", "file:{file}"}, "{file}:3: not a number: abc\n"},
    {"TimeValuePairs", "0 0.5\n1e-12 0.5\n", 0, {"--wave", "file:{file}"}, "{file}:1: not a number: 0 0.5\n"},
    {"NumberWithUnit", "0.5 V\n", 0, {"--wave", "file:{file}"}, "{file}:1: not a number: 0.5 V\n"},
    {"CommaDecimal", "0,5\n", 0, {"--wave", "file:{file}"}, "{file}:1: not a number: 0,5\n"},
    {"AfterCommentsAndBlanks", "# volts\n\n  0.1\n0.2x  # two\n", 0, {"--wave", "file:{file}"},
     "{file}:4: not a number: 0.2x  # two\n"},
    {"TwoPoints", "1.0.0\n", 0, {"--wave", "file:{file}"}, "{file}:1: not a number: 1.0.0\n"},
    {"LoneSign", "0.5\r\n-\r\n", 0, {"--wave", "file:{file}"}, "{file}:2: not a number: -\n"},
    {"NulInLine", "0.5\0 1\n", 7, {"--wave", "file:{file}"}, "{file}:1: not a number: 0.5\n"},
    {"LastLineWithoutEnd", "0.5\n0.5q", 0, {"--wave", "file:{file}"}, "{file}:2: not a number: 0.5q\n"},
    {"Overflow", "0.5\n-1e999\n", 0, {"--wave", "file:{file}"}, "{file}:2: out of range: -1e999\n"},
    {"EmptyFile", "", 0, {"--wave", "file:{file}"}, "ami_host: no samples in {file}\n"},
    {"OnlyComments", "# nothing\n\n   \n", 0, {"--wave", "file:{file}"}, "ami_host: no samples in {file}\n"},
    {"ByteOrderMarkSkipped", "\xEF\xBB\xBF" "0.5 V\n", 0, {"--wave", "file:{file}"},
     "{file}:1: not a number: 0.5 V\n"},
    {"ByteOrderMarkOnlyFirst", "0.5\n\xEF\xBB\xBF" "0.5\n", 0, {"--wave", "file:{file}"},
     "{file}:2: not a number: \xEF\xBB\xBF" "0.5\n"},
    {"OnlyByteOrderMark", "\xEF\xBB\xBF\n", 0, {"--wave", "file:{file}"}, "ami_host: no samples in {file}\n"},
    {"MissingFile", nullptr, 0, {"--wave", "file:{file}"},
     "ami_host: cannot open {file}: No such file or directory\n"},
    {"Directory", nullptr, 0, {"--wave", "file:{dir}"}, "ami_host: cannot read {dir}: Is a directory\n"},
    {"BitsZero", nullptr, 0, {"--bits", "0"}, "ami_host: --bits takes a whole number from 1 to 1000000, not 0\n"},
    {"BitsNegative", nullptr, 0, {"--bits", "-3"}, "ami_host: --bits takes a whole number from 1 to 1000000, not -3\n"},
    {"BitsNotWhole", nullptr, 0, {"--bits", "2.5"},
     "ami_host: --bits takes a whole number from 1 to 1000000, not 2.5\n"},
    {"BitsTooMany", nullptr, 0, {"--bits", "1000001"},
     "ami_host: --bits takes a whole number from 1 to 1000000, not 1000001\n"},
    {"SamplesZero", nullptr, 0, {"--samples", "0"},
     "ami_host: --samples takes a whole number from 1 to 100000000, not 0\n"},
    {"BlockZero", nullptr, 0, {"--block", "0"},
     "ami_host: --block takes a whole number from 1 to 100000000, not 0\n"},
    {"BlockWord", nullptr, 0, {"--block", "many"},
     "ami_host: --block takes a whole number from 1 to 100000000, not many\n"},
    {"BlockWithBlank", nullptr, 0, {"--block", " 64"},
     "ami_host: --block takes a whole number from 1 to 100000000, not  64\n"},
    {"BitTimeZero", nullptr, 0, {"--bit-time", "0"},
     "ami_host: --bit-time takes a finite number of seconds above 0, not 0\n"},
    {"BitTimeNan", nullptr, 0, {"--bit-time", "nan"},
     "ami_host: --bit-time takes a finite number of seconds above 0, not nan\n"},
    {"SampleIntervalNegative", nullptr, 0, {"--sample-interval", "-1e-12"},
     "ami_host: --sample-interval takes a finite number of seconds above 0, not -1e-12\n"},
    {"SampleIntervalComma", nullptr, 0, {"--sample-interval", "1,5e-12"},
     "ami_host: --sample-interval takes a finite number of seconds above 0, not 1,5e-12\n"},
    {"SampleIntervalTrailingWord", nullptr, 0, {"--sample-interval", "1e-12s"},
     "ami_host: --sample-interval takes a finite number of seconds above 0, not 1e-12s\n"},
    {"AmplitudeInfinite", nullptr, 0, {"--amplitude", "inf"}, "ami_host: --amplitude takes a finite number, not inf\n"},
    {"WaveUnknown", nullptr, 0, {"--wave", "sine"},
     "ami_host: --wave takes prbs7, step, impulse or file:PATH, not sine\n"},
    {"WaveFileWithoutPath", nullptr, 0, {"--wave", "file:"},
     "ami_host: --wave takes prbs7, step, impulse or file:PATH, not file:\n"},
    {"ValueMissing", nullptr, 0, {"--bits"}, "ami_host: --bits needs a value\n"},
    {"UnknownOption", nullptr, 0, {"--speed", "3"}, "ami_host: unknown option --speed\n"},
    {"UnknownLastOption", nullptr, 0, {"--bits", "3", "--frobnicate"}, "ami_host: unknown option --frobnicate\n"},
    {"UnknownFlagBeforeOptions", nullptr, 0, {"--frobnicate", "--bits", "3"},
     "ami_host: unknown option --frobnicate\n"},
    {"SecondLibrary", nullptr, 0, {"libOther.so"}, "ami_host: one LIBRARY only, not also libOther.so\n"},
    {"TooManyGeneratedSamples", nullptr, 0, {"--bits", "1000000", "--bit-time", "1e-9"},
     "ami_host: 1000000 bits at 1000 samples per bit are more than 100000000 samples\n"},
    {"OutUnwritable", nullptr, 0, {"--out", "{dir}/no/such/folder.txt"},
     "ami_host: cannot write {dir}/no/such/folder.txt: No such file or directory\n"},
    {"BadFileBeforeUnwritableOut", "x\n", 0, {"--wave", "file:{file}", "--out", "{dir}/no/out.txt"},
     "{file}:1: not a number: x\n"},
};

// Both tests below run the same table through Check and differ only in the library they name.
class AmiHostBadInput : public ::testing::TestWithParam<BadInputCase> {
protected:
    // Runs the row against the library; the argument texts and the message get the paths.
    void Check(const char* pszLibrary)
    {
        // The reference stays valid for the whole test, since GoogleTest owns the row.
        const BadInputCase& c = GetParam();
        // The path is built even for rows without a file: MissingFile passes it on to get the
        // error of opening a file that does not exist.
        const std::string strFile = m_folder.Path("wave.txt");
        // Null and "" are different cases: null writes nothing, while "" writes a file of zero
        // bytes, which EmptyFile needs. The explicit length carries contents past a NUL.
        if (c.pszFile)
            m_folder.Write("wave.txt", std::string(c.pszFile, c.iFileSize ? c.iFileSize : std::strlen(c.pszFile)));
        // The library comes before the row's options, so the extra name in SecondLibrary is the
        // second one and the one its message quotes.
        std::vector<std::string> vArgs = {AMI_HOST_PROGRAM, pszLibrary};
        // Arguments without a placeholder, such as "--bits", go through unchanged.
        for (const std::string& str : c.vArgs)
            vArgs.push_back(Expand(Expand(str, "file", strFile), "dir", m_folder.Folder()));
        const ProcessResult result = RunProcess(m_folder, vArgs);
        // The whole text is compared, not a part of it, so an additional warning or a second error
        // message fails the row too.
        EXPECT_EQ(result.strErr, Expand(Expand(c.pszMessage, "file", strFile), "dir", m_folder.Folder()));
        // Exit 1 stands for bad usage or input; 2 would mean that the library was tried, and 3
        // that an entry point returned 0.
        EXPECT_EQ(result.iExit, 1);
        // A run that reaches the model prints an AMI_Init line on standard output, so empty output
        // shows that it did not get that far.
        EXPECT_EQ(result.strOut, "") << "a model was called";
    }

    // GoogleTest builds a new fixture for each test, so rows do not see one another's wave.txt.
    ScratchFolder m_folder;
};

// A host that loaded the library first would end here with exit 2 and a loading error instead of
// the row's message.
TEST_P(AmiHostBadInput, StopsBeforeLoadingAnything) { Check(kNoLibrary); }

// Here loading would succeed, so a host that called the model before checking its input would give
// itself away by what it prints.
TEST_P(AmiHostBadInput, StopsBeforeCallingALoadableModel) { Check(TRIALMODEL_LIBRARY); }

// The row's name becomes the end of the test's name, as in
// All/AmiHostBadInput.StopsBeforeCallingALoadableModel/StrayWord. GoogleTest therefore needs names
// that are unique in the table and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(All, AmiHostBadInput, ::testing::ValuesIn(kBadInputs),
                         [](const ::testing::TestParamInfo<BadInputCase>& info) { return info.param.name; });

TEST(AmiHostUsage, NoLibraryIsAUsageError)
{
    ScratchFolder folder;
    // The 3 belongs to --bits. A parser that took it for the library would not print the message
    // expected below.
    const ProcessResult result = RunProcess(folder, {AMI_HOST_PROGRAM, "--bits", "3"});
    EXPECT_EQ(result.strErr, "ami_host: no LIBRARY given (ami_host --help shows the usage)\n");
    EXPECT_EQ(result.iExit, 1);
    EXPECT_EQ(result.strOut, "");
}

TEST(AmiHostUsage, HelpGivesDefaultsFormatsAndExitCodes)
{
    ScratchFolder folder;
    // Help is a success: it goes to standard output with exit 0, and no library is needed for it.
    const ProcessResult result = RunProcess(folder, {AMI_HOST_PROGRAM, "--help"});
    EXPECT_EQ(result.iExit, 0);
    EXPECT_EQ(result.strErr, "");
    // With a start position of 0, rfind can match only at the very beginning, which makes this a
    // prefix test.
    EXPECT_EQ(result.strOut.rfind("usage: ami_host LIBRARY ", 0), 0u) << result.strOut;
    // Neighbouring literals without a comma between them form one entry. The three waveform lines
    // are such an entry, so they must follow one another directly in the help text, as must the
    // two lines on --amplitude.
    const char* const kLines[] = {
        "  --bit-time S            bit time in seconds, finite and above 0 [1e-10]\n",
        "  --sample-interval S     sample interval in seconds, finite and above 0 [1e-12]\n",
        "  --block N               samples per AMI_GetWave call, 1 to 100000000 [1024]\n",
        "                            prbs7: NRZ PRBS-7 (x^7 + x^6 + 1) at +-A volts\n"
        "                            step: every sample A volts\n"
        "                            impulse: one sample of A/sample-interval, then zeros\n",
        "  --amplitude A           the level A of a generated waveform, a finite number\n"
        "                          [0.5 for prbs7, 1 for step and impulse]\n",
        "  --quiet                 one line for all AMI_GetWave calls instead of one per call:\n",
        "\"FILE:LINE: not a number: TEXT\"",
        "%.17g",
        "  0  every entry point returned 1\n",
        "  1  usage error, bad option value, bad input file, or --out cannot be written\n",
        "  2  LIBRARY cannot be loaded or lacks AMI_Init, AMI_GetWave or AMI_Close\n",
        "  3  AMI_Init, AMI_GetWave or AMI_Close returned 0;",
    };
    // The entries are looked up independently, so their order in the help text is not checked.
    for (const char* pszLine : kLines)
        EXPECT_NE(result.strOut.find(pszLine), std::string::npos) << pszLine;
}

// The host reads and writes numbers with a full stop whatever locale its user has chosen.
class AmiHostCommaLocale : public ::testing::Test {
protected:
    // A skip in SetUp also keeps the test body from running, so machines without localedef or the
    // locale's sources report a skip and not a failure.
    void SetUp() override
    {
        // The output name contains slashes, which makes localedef write to that folder and not to
        // the system's locale archive, so no special rights are needed.
        const std::string strCommand =
            "localedef -i de_DE -f UTF-8 '" + m_folder.Path("de_DE.UTF-8") + "' >/dev/null 2>&1";
        if (std::system(strCommand.c_str()) != 0)
            GTEST_SKIP() << "no comma-decimal locale can be compiled on this machine";
    }

    ProcessResult Run(const std::vector<std::string>& vArgs)
    {
        // LOCPATH makes the C library look for locales in the scratch folder, and LC_ALL names the
        // one compiled by SetUp, overriding the other locale variables. The value of LC_ALL has to
        // match the folder name given to localedef.
        return RunProcess(m_folder, vArgs, {"LOCPATH=" + m_folder.Folder(), "LC_ALL=de_DE.UTF-8"});
    }

    // Holds the compiled locale beside the test's own files, so it has to exist from SetUp until
    // the last Run.
    ScratchFolder m_folder;
};

// Covers the two places where numbers come in, the waveform file and the command line. Parsing
// that followed the locale would read 0,5 as a half and let the run go on.
TEST_F(AmiHostCommaLocale, CommaIsNotADecimalPoint)
{
    const std::string strFile = m_folder.Write("wave.txt", "0,5\n");
    const ProcessResult result = Run({AMI_HOST_PROGRAM, TRIALMODEL_LIBRARY, "--wave", "file:" + strFile});
    EXPECT_EQ(result.strErr, strFile + ":1: not a number: 0,5\n");
    EXPECT_EQ(result.iExit, 1);
    const ProcessResult option = Run({AMI_HOST_PROGRAM, TRIALMODEL_LIBRARY, "--bit-time", "1,5e-10"});
    EXPECT_EQ(option.strErr, "ami_host: --bit-time takes a finite number of seconds above 0, not 1,5e-10\n");
    EXPECT_EQ(option.iExit, 1);
}

TEST_F(AmiHostCommaLocale, FullStopReadAndWritten)
{
    // The stand-in model gives gain x[n] + 0.5 x[n - 1]: 0.5, 0.75.
    const std::string strFile = m_folder.Write("wave.txt", "0.5\n0.5\n");
    const std::string strOut = m_folder.Path("out.txt");
    // The bit time is written as 1.0e-10 so that the option parser also meets a full stop under
    // this locale.
    const ProcessResult result = Run({AMI_HOST_PROGRAM, TRIALMODEL_LIBRARY, "--params", "gain=1", "--bit-time",
                                      "1.0e-10", "--wave", "file:" + strFile, "--out", strOut});
    EXPECT_EQ(result.iExit, 0) << result.strErr;
    // Output that followed the locale would show 0,5 and 0,75 here.
    EXPECT_EQ(ReadFile(strOut), "0.5\n0.75\n");
}

}  // namespace
