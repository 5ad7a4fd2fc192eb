// Exhausted memory for real: impossible sizes, and an address-space limit in a child process.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "AmiParamParser.h"
#include "StreamCapture.h"
#include "ami.h"
#include "cmn.h"

// Under AddressSanitizer a failed allocation must come back as null, as it does in the shipped
// library, instead of stopping the test. Only this binary asks for that.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

namespace {

// More than any address space holds; its low 32 bits are 24.
const std::uint64_t kImpossible = 0xFFFFFFFF00000018ull;

TEST(AllocationFailure, MallocStoresNullAndReportsTheLow32Bits)
{
    void* p = reinterpret_cast<void*>(&p);
    int result = -1;
    const std::string out = CaptureStdoutOf([&] { result = CMN_malloc(&p, kImpossible); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(out, "ERROR - Memory allocation failed.  This request 24.\n\n");
}

TEST(AllocationFailure, ReallocStoresNullAndLeavesTheOldBlock)
{
    void* pBlock = nullptr;
    ASSERT_EQ(CMN_malloc(&pBlock, 16), 1);
    std::memcpy(pBlock, "still here", 11);
    void* pCopy = pBlock;
    int result = -1;
    const std::string out = CaptureStdoutOf([&] { result = CMN_realloc(&pCopy, kImpossible); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(pCopy, nullptr);
    EXPECT_EQ(out, "ERROR - Memory reallocation failed.  This request 24.\n\n");
    EXPECT_STREQ(static_cast<const char*>(pBlock), "still here");
    CMN_freeSetNull(&pBlock);
}

// Runs fn in a child whose address space cannot grow by more than a few megabytes, with the
// child's standard output sent to the stream that the death test checks.
template <class Fn>
void UnderAddressSpaceLimit(Fn fn)
{
    long lPages = 0;
    if (FILE* pStatm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(pStatm, "%ld", &lPages) != 1)
            lPages = 0;
        std::fclose(pStatm);
    }
    if (lPages <= 0)
        std::_Exit(3);
    const rlim_t limit = static_cast<rlim_t>(lPages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                         (8u << 20);
    const struct rlimit rl = {limit, limit};
    if (setrlimit(RLIMIT_AS, &rl) != 0)
        std::_Exit(4);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    fn();
    std::fflush(stdout);
    std::_Exit(0);
}

const std::size_t kBig = std::size_t(64) << 20;

TEST(AllocationFailureDeathTest, StrMakeReportsTheCopyAndItsOwnBug)
{
    std::string text(kBig, 'x');
    EXPECT_EXIT(UnderAddressSpaceLimit([&] {
                    if (CMN_StrMake(text.c_str()) != nullptr)
                        std::_Exit(5);
                }),
                ::testing::ExitedWithCode(0),
                "ERROR - Memory allocation failed\\.  This request 67108865\\.\n\n"
                "PROGRAM BUG - Unable to Allocate Memory: cmn 1878\n");
}

TEST(AllocationFailureDeathTest, ParseWithoutRoomForTheWorkCopyGivesFour)
{
    std::string text = "(r (EQ 3))";
    text.append(kBig - text.size(), ' ');
    EXPECT_EXIT(UnderAddressSpaceLimit([&] {
                    TREE_STRUCT* pTree = nullptr;
                    if (GetParsedTree(&text[0], &pTree) != 4 || pTree != nullptr)
                        std::_Exit(5);
                }),
                ::testing::ExitedWithCode(0),
                "ERROR - Memory allocation failed\\.  This request 67108865\\.\n\n"
                "PROGRAM BUG - Unable to Allocate Memory: cmn 1878\n");
}

TEST(AllocationFailureDeathTest, ParserWithoutRoomForItsCopyFailsEveryLookup)
{
    std::string text = "(r (EQ 3))";
    text.append(kBig - text.size(), ' ');
    EXPECT_EXIT(UnderAddressSpaceLimit([&] {
                    const Kolvane::AMI::ParamParser parser(text.c_str());
                    int value = 9;
                    if (parser.GetValue(value, "r.EQ") || value != 9)
                        std::_Exit(5);
                }),
                ::testing::ExitedWithCode(0), "");
}

}  // namespace
