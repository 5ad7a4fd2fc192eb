// A routine for the libraries' own once to run, and the callers that race for it: what the
// once's tests in a process and in its forked children share.
#ifndef TESTS_ONCEROUTINES_H
#define TESTS_ONCEROUTINES_H

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ForkSafeOnce.h"

namespace {

constexpr int kThreads = 16;
constexpr int kWords = 64;

std::atomic<int> giRuns{0};
// Written by the routine without atomics: a caller that returned early would read zeros.
int giPayload[kWords];

void s_SlowRoutine()
{
    giRuns.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (int& i : giPayload)
        i = 7;
}

struct RaceResult {
    std::vector<int> vResults;  // each thread's return value, or -2 when its call threw
    std::vector<int> vSeen;     // the payload's sum each thread saw after its call
};

// kThreads threads reach the once together on a fresh payload.
RaceResult Race(int* piControl, void (*pfnRoutine)())
{
    for (int& i : giPayload)
        i = 0;
    RaceResult race{std::vector<int>(kThreads, -1), std::vector<int>(kThreads, 0)};
    std::atomic<int> iWaiting{kThreads};
    std::vector<std::thread> vThreads;
    for (int t = 0; t < kThreads; ++t)
        vThreads.emplace_back([&, t] {
            iWaiting.fetch_sub(1);
            while (iWaiting.load() > 0)
                std::this_thread::yield();
            try {
                race.vResults[t] = ForkSafeOnce(piControl, pfnRoutine);
            } catch (const std::runtime_error&) {
                race.vResults[t] = -2;
            }
            int iSum = 0;
            for (int i : giPayload)
                iSum += i;
            race.vSeen[t] = iSum;
        });
    for (std::thread& thread : vThreads)
        thread.join();
    return race;
}

}  // namespace

#endif
