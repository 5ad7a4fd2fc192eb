// Block messages from many threads at once reach standard error as whole lines: each line is
// exactly one message, none is empty, none holds two. Standard error is a pipe here, as when a
// simulator collects a model's output.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AmiLibrary.h"

namespace {

const char* const kSampleRateLine = "SampleRate must be > 0.0";
const char* const kSelectorLine =
    "Control input signal value is equal to 7.  There are 4 inputs connected.  The valid control input range is [0,3].";

// Standard error goes into a pipe that a reader thread drains, so that writers never block.
class StderrPipe {
public:
    StderrPipe()
    {
        std::fflush(stderr);
        int piEnds[2];
        if (::pipe(piEnds) != 0) {
            ADD_FAILURE() << "pipe failed";
            return;
        }
        m_iReadEnd = piEnds[0];
        m_iSaved = ::dup(STDERR_FILENO);
        ::dup2(piEnds[1], STDERR_FILENO);
        ::close(piEnds[1]);
        m_reader = std::thread([this] {
            char buffer[4096];
            ssize_t iRead;
            while ((iRead = ::read(m_iReadEnd, buffer, sizeof buffer)) > 0)
                m_strText.append(buffer, static_cast<size_t>(iRead));
        });
    }
    ~StderrPipe() { Finish(); }

    // Restores standard error and returns everything that went into the pipe.
    std::string Finish()
    {
        if (m_iSaved >= 0) {
            std::fflush(stderr);
            ::dup2(m_iSaved, STDERR_FILENO);  // closes the last write end: the reader sees the end
            ::close(m_iSaved);
            m_iSaved = -1;
            m_reader.join();
            ::close(m_iReadEnd);
        }
        return m_strText;
    }

private:
    int m_iReadEnd = -1;
    int m_iSaved = -1;
    std::thread m_reader;
    std::string m_strText;
};

// How often each line occurs; a last line without its newline counts as its own line.
std::map<std::string, int> CountLines(const std::string& strText)
{
    std::map<std::string, int> counts;
    std::istringstream in(strText);
    std::string strLine;
    while (std::getline(in, strLine))
        ++counts[strLine];
    if (!strText.empty() && strText.back() != '\n')
        ++counts["(no newline at the end)"];
    return counts;
}

// One handle whose Setup fails (bit time 0) and one whose first firing fails (branch 7).
void FailOnce(AmiLibrary& library, const std::string& strModel, const char* pszSelector)
{
    std::string strParameters = "(" + strModel + ")";
    char* pszMessage = nullptr;
    void* pHandle = nullptr;
    EXPECT_EQ(library.Init(nullptr, 0, 0, 1e-12, 0.0, strParameters.data(), nullptr, &pHandle, &pszMessage), 0);
    library.Close(pHandle);

    strParameters = "(" + strModel + " (" + pszSelector + " 7))";
    pHandle = nullptr;
    EXPECT_EQ(library.Init(nullptr, 0, 0, 1e-12, 1e-10, strParameters.data(), nullptr, &pHandle, &pszMessage), 1);
    double dSample = 0.5;
    double dClock = 0.0;
    EXPECT_EQ(library.GetWave(&dSample, 1, &dClock, nullptr, pHandle), 0);
    library.Close(pHandle);
}

TEST(StandardErrorLines, SixteenThreadsFailingAtOnceWriteWholeLines)
{
    AmiLibrary ondrava(ONDRAVA_LIBRARY);
    AmiLibrary sabrek(SABREK_LIBRARY);
    ASSERT_TRUE(ondrava.Loaded() && sabrek.Loaded());

    // What one round writes, alone: the receiver's four filters and the transmitter's five
    // refuse the rate, and each model's two selectors refuse branch 7.
    StderrPipe single;
    FailOnce(ondrava, "Ondrava", "EQ");
    FailOnce(sabrek, "Sabrek", "PE");
    const std::map<std::string, int> expected{{kSampleRateLine, 9}, {kSelectorLine, 4}};
    ASSERT_EQ(CountLines(single.Finish()), expected);

    constexpr int kThreads = 16;
    constexpr int kRounds = 40;
    std::string strText;
    {
        StderrPipe concurrent;
        std::atomic<int> iWaiting{kThreads};
        std::vector<std::thread> vThreads;
        for (int t = 0; t < kThreads; ++t)
            vThreads.emplace_back([&] {
                iWaiting.fetch_sub(1);
                while (iWaiting.load() > 0)
                    std::this_thread::yield();
                for (int r = 0; r < kRounds; ++r) {
                    FailOnce(ondrava, "Ondrava", "EQ");
                    FailOnce(sabrek, "Sabrek", "PE");
                }
            });
        for (std::thread& thread : vThreads)
            thread.join();
        strText = concurrent.Finish();
    }
    std::map<std::string, int> counts = CountLines(strText);
    EXPECT_EQ(counts[kSampleRateLine], 9 * kThreads * kRounds);
    EXPECT_EQ(counts[kSelectorLine], 4 * kThreads * kRounds);
    counts.erase(kSampleRateLine);
    counts.erase(kSelectorLine);
    int iOther = 0;
    for (const auto& entry : counts)
        iOther += entry.second;
    EXPECT_EQ(iOther, 0) << "torn, merged or empty lines, such as \""
                         << (counts.empty() ? "" : counts.begin()->first) << "\"";
}

}  // namespace
