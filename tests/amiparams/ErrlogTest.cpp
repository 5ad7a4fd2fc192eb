// Coded message log: table look-up, severity prefixes and the exact printed texts.
#include <climits>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "StreamCapture.h"
#include "errlog.h"

namespace {

// First in the file, so that the stream is still unset when the whole binary runs at once.
TEST(ErrlogStream, UnsetUntilTheFirstPrintedMessage)
{
    EXPECT_EQ(gpLogFile, nullptr);
    CaptureStdoutOf([] { ERRLOG_ErrorNew(5); });
    EXPECT_EQ(gpLogFile, nullptr) << "a code without a row prints nothing and sets nothing";
    // Code 1908 has a row, so this prints and sets the stream. Its text takes a string and an
    // integer, hence the two extra arguments.
    CaptureStdoutOf([] { ERRLOG_BugNew(1908, "cmn", 1878); });
    EXPECT_EQ(gpLogFile, stdout);
}

TEST(ErrlogTable, BinarySearchFindsEveryRowAndNothingElse)
{
    struct Row {
        int code;
        int index;
    };
    // Hits on all four rows, and misses below, between and above them. The int extremes would trip
    // a comparison done by subtraction, as INT_MIN - 1906 overflows.
    const Row rows[] = {{0, 0},     {1906, 1},     {1907, 2},     {1908, 3},      {1, -1},
                        {1905, -1}, {1909, -1},    {-1, -1},      {INT_MIN, -1},  {INT_MAX, -1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(BSearchErrorLogTable(row.code), row.index);
    }
    // Binary search needs strictly ascending codes; with a duplicate, the row found would depend
    // on the probing order.
    for (int i = 1; i < giErrorLogTableSize; ++i)
        EXPECT_LT(errorLogTable[i - 1].iCode, errorLogTable[i].iCode);
}

TEST(ErrlogMessages, PrefixAndTextOnStandardOutput)
{
    struct Row {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*raise)();
        const char* out;
    };
    const std::string sLong(3000, 'x');
    // Static, because a lambda without captures can still read a static local.
    static const char* s_sLong = nullptr;
    s_sLong = sLong.c_str();
    // The cut applies to the formatted text without prefix and final newline. "Unable to Allocate
    // Memory: " takes 27 of the 2215 characters, so 2188 x's remain and the number 1878 is lost.
    // The rows keep a pointer into this string, so it must outlive them.
    const std::string sLongOut =
        "PROGRAM BUG - " + ("Unable to Allocate Memory: " + sLong).substr(0, 2215) + "\n";
    // The prefix depends on the function called, not on the code: 1906 appears under both.
    // 4294967295 must print as unsigned, not as -1.
    const Row rows[] = {
        {"Reallocation40", [] { ERRLOG_ErrorNew(1907, 40u); },
         "ERROR - Memory reallocation failed.  This request 40.\n\n"},
        {"Allocation24", [] { ERRLOG_ErrorNew(1906, 24u); },
         "ERROR - Memory allocation failed.  This request 24.\n\n"},
        {"AllocationAsBug", [] { ERRLOG_BugNew(1906, 4294967295u); },
         "PROGRAM BUG - Memory allocation failed.  This request 4294967295.\n\n"},
        {"UnitAndLine", [] { ERRLOG_BugNew(1908, "cmn", 1878); },
         "PROGRAM BUG - Unable to Allocate Memory: cmn 1878\n"},
        {"FirstRow", [] { ERRLOG_ErrorNew(0); }, "ERROR - Error code doesn't exist.\n"},
        {"UnknownError", [] { ERRLOG_ErrorNew(5, 1u); }, ""},
        {"UnknownBug", [] { ERRLOG_BugNew(5, 1u); }, ""},
        {"UnknownNegative", [] { ERRLOG_BugNew(-1); }, ""},
        {"TextCutToItsBuffer", [] { ERRLOG_BugNew(1908, s_sLong, 1878); }, sLongOut.c_str()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CaptureStdoutOf(row.raise), row.out);
    }
}

}  // namespace
