// Memory, string and whitespace helpers: copies, zero fill, whitespace set, checked preconditions.
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "StreamCapture.h"
#include "cmn.h"

namespace {

// Exercises the CMN string, whitespace and memory helpers by direct calls, then their precondition
// checks in death tests. Blocks are released through CMN_freeSetNull, which takes the address of
// the pointer and nulls it, so tests can read the pointer back afterwards. Calls that must stay
// silent run inside CaptureStdoutOf, because a failed helper check prints on standard output. The
// death tests run in a child process, where DieWithStdoutOnStderr points standard output at the
// stream that EXPECT_EXIT matches.
TEST(CmnStrMakeN, CopiesAtMostNBytesIntoAZeroFilledBlock)
{
    struct Row {
        const char* text;
        int n;
        const char* copy;
    };
    const Row rows[] = {{"abc", 5, "abc"}, {"abc", 3, "abc"}, {"abc", 2, "ab"},
                        {"abc", 0, ""},    {"", 4, ""},       {"a\tb", 2, "a\t"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " n " + std::to_string(row.n));
        char* sCopy = CMN_StrMakeN(row.text, row.n);
        ASSERT_NE(sCopy, nullptr);
        EXPECT_STREQ(sCopy, row.copy);
        // Starts at the copy's terminator and includes index n, so the block must hold n + 1
        // bytes. For "abc" with n 5 this checks bytes 3, 4 and 5; with n 2 only byte 2.
        for (int i = static_cast<int>(std::strlen(row.copy)); i <= row.n; ++i)
            EXPECT_EQ(sCopy[i], '\0') << "byte " << i;
        CMN_freeSetNull(reinterpret_cast<void**>(&sCopy));
        EXPECT_EQ(sCopy, nullptr);
    }
}

TEST(CmnStrMake, CopiesTheWholeTextAndIgnoresNull)
{
    // A non-null start value, never dereferenced, so that the null seen below must have come from
    // the call.
    char* sNull = reinterpret_cast<char*>(1);
    const std::string out = CaptureStdoutOf([&] { sNull = CMN_StrMake(nullptr); });
    EXPECT_EQ(sNull, nullptr);
    EXPECT_EQ(out, "");
    const char text[] = "(r (EQ 3))";
    char* sCopy = CMN_StrMake(text);
    ASSERT_NE(sCopy, nullptr);
    // Compares addresses, not text: the copy has to be a block of its own.
    EXPECT_NE(sCopy, text);
    EXPECT_STREQ(sCopy, text);
    CMN_freeSetNull(reinterpret_cast<void**>(&sCopy));
}

TEST(CmnWhitespace, ExactlyTheSixCLocaleBytes)
{
    for (int c = 0; c < 256; ++c) {
        const bool expected = c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
        EXPECT_EQ(CMN_IsWhitespace(c) != 0, expected) << "byte " << c;
        // Bits above the low byte must not matter: 0x120 counts as the space 0x20.
        EXPECT_EQ(CMN_IsWhitespace(c + 0x100) != 0, expected) << "only the low byte counts: " << c;
    }
    EXPECT_EQ(CMN_IsWhitespace(0xA0), 0);
    EXPECT_EQ(CMN_IsWhitespace('\0'), 0);
    EXPECT_NE(CMN_IsWhitespace(static_cast<char>(' ')), 0);
    // As a signed char this byte is -96; widened to int its low byte is 0xA0 again, so a
    // sign-extended char must get the same answer as 160 above.
    EXPECT_EQ(CMN_IsWhitespace(static_cast<int>(static_cast<signed char>('\xA0'))), 0);
}

TEST(CmnWhitespace, EatStopsOnTheFirstOtherByte)
{
    struct Row {
        std::string text;
        std::size_t stop;
    };
    // The stop is the offset of the first byte that is not whitespace: 6 for the six different
    // blanks before x, and 500 for the all-blank text, where the terminating NUL ends the scan.
    const Row rows[] = {
        {" \t\r\n\v\fx", 6}, {"x ", 0}, {std::string(500, ' '), 500}, {"", 0},
        {"\xA0 x", 0},       {" \xA0", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::string text = row.text;
        char* p = &text[0];
        const std::string out = CaptureStdoutOf([&] { CMN_EatWhitespace(&p); });
        EXPECT_EQ(p - &text[0], static_cast<std::ptrdiff_t>(row.stop));
        EXPECT_EQ(out, "");
    }
}

TEST(CmnMemory, MallocZeroFillsAndReallocKeepsContents)
{
    void* p = nullptr;
    ASSERT_EQ(CMN_malloc(&p, 64), 1);
    ASSERT_NE(p, nullptr);
    const unsigned char* pBytes = static_cast<const unsigned char*>(p);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(pBytes[i], 0) << "byte " << i;
    std::memcpy(p, "kept", 5);
    // Growing may move the block, so pBytes is not used past this point and the text is read
    // through p.
    ASSERT_EQ(CMN_realloc(&p, 4096), 1);
    EXPECT_STREQ(static_cast<const char*>(p), "kept");
    CMN_freeSetNull(&p);
    EXPECT_EQ(p, nullptr);

    void* pFresh = nullptr;
    ASSERT_EQ(CMN_realloc(&pFresh, 32), 1);  // a null pointer is an allocation
    ASSERT_NE(pFresh, nullptr);
    CMN_freeSetNull(&pFresh);
}

// The helper assertion goes to standard output; the child sends that to the checked stream.
template <class Fn>
void DieWithStdoutOnStderr(Fn fn)
{
    // Works on the descriptor, so it lasts for the rest of the child and leaves the parent's
    // output alone.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    fn();
}

TEST(CmnDeathTest, BrokenPreconditionsPrintTheirNumberAndAbort)
{
    // Each statement below runs in its own child, so this stays null in the parent for all the
    // checks. The patterns are anchored at both ends: the message must be the whole output.
    void* pNull = nullptr;
    EXPECT_EXIT(DieWithStdoutOnStderr([] { CMN_malloc(nullptr, 8); }),
                ::testing::KilledBySignal(SIGABRT), "^cmn:391:assertion failed\\.\n$");
    EXPECT_EXIT(DieWithStdoutOnStderr([&] { CMN_malloc(&pNull, 0); }),
                ::testing::KilledBySignal(SIGABRT), "^cmn:392:assertion failed\\.\n$");
    EXPECT_EXIT(DieWithStdoutOnStderr([] { CMN_realloc(nullptr, 8); }),
                ::testing::KilledBySignal(SIGABRT), "^cmn:421:assertion failed\\.\n$");
    EXPECT_EXIT(DieWithStdoutOnStderr([&] { CMN_realloc(&pNull, 0); }),
                ::testing::KilledBySignal(SIGABRT), "^cmn:422:assertion failed\\.\n$");
    // Unlike free, this helper treats a null pointer as a broken precondition.
    EXPECT_EXIT(DieWithStdoutOnStderr([&] { CMN_freeSetNull(&pNull); }),
                ::testing::KilledBySignal(SIGABRT), "^cmn:465:assertion failed\\.\n$");
    EXPECT_EXIT(DieWithStdoutOnStderr([] { CMN_EatWhitespace(nullptr); }),
                ::testing::KilledBySignal(SIGABRT), "^cmn:607:assertion failed\\.\n$");
}

TEST(CmnDeathTest, SecondReleaseOfTheSamePointerIsCaught)
{
    EXPECT_EXIT(DieWithStdoutOnStderr([] {
                    void* p = nullptr;
                    CMN_malloc(&p, 8);
                    CMN_freeSetNull(&p);
                    // The first release nulled p, so this call fails the null check 465 and never
                    // reaches a double free.
                    CMN_freeSetNull(&p);
                }),
                ::testing::KilledBySignal(SIGABRT), "^cmn:465:assertion failed\\.\n$");
}

}  // namespace
