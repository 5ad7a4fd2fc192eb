// One FIR firing against a plain loop over the same taps and history, at the models' tap counts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "FIR.h"

namespace {

const int gaiTapCounts[] = {200, 320, 1000};

// Deterministic values in [-0.5, 0.5): no denormals, no special values.
std::vector<double> s_Values(size_t iCount, unsigned uSeed)
{
    std::vector<double> v(iCount);
    unsigned x = uSeed;
    for (double& d : v) {
        x = x * 1664525u + 1013904223u;
        d = static_cast<double>(x >> 8) / 16777216.0 - 0.5;
    }
    return v;
}

void s_FirBlock(benchmark::State& state)
{
    const int N = static_cast<int>(state.range(0));
    std::vector<double> taps = s_Values(static_cast<size_t>(N), 1u);
    Kolvane::FIR<double, false> fir;
    fir.m_pdTaps = taps.data();
    fir.m_iNumberTaps = N;
    fir.Setup();
    double in = 0.0, out = 0.0;
    fir.Input.SetBuffer(&in, 1, 1, 0);
    fir.Output.SetBuffer(&out, 1, 1, 0);
    fir.Initialize();
    // Fill the delay line so the timed firings see ordinary numbers at every ring position.
    const std::vector<double> signal = s_Values(4096, 2u);
    for (int i = 0; i < 2 * N; ++i) {
        in = signal[static_cast<size_t>(i) % signal.size()];
        fir.Run();
    }
    size_t i = 0;
    for (auto _ : state) {
        in = signal[i++ & 4095];
        fir.Run();
        benchmark::DoNotOptimize(out);
    }
    fir.Finalize();
}

// What a contiguous, newest-first copy of the same history costs with the simplest loop.
void s_Reference(benchmark::State& state)
{
    const size_t N = static_cast<size_t>(state.range(0));
    const std::vector<double> taps = s_Values(N, 1u);
    const std::vector<double> history = s_Values(N, 2u);
    const double* pTaps = taps.data();
    const double* pHistory = history.data();
    double out = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pHistory);
        double s = 0.0;
        for (size_t t = 0; t < N; ++t)
            s += pTaps[t] * pHistory[t];
        out = s;
        benchmark::DoNotOptimize(out);
    }
}

// Keeps the console output and remembers each benchmark's time per iteration for the ratio
// lines: the median when repetitions are asked for, else the single run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}  // plain text: the ratio lines follow it
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                m_Times[name] = run.GetAdjustedCPUTime();
                m_Medians[name] = true;
            } else if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !m_Medians[name]) {
                m_Times[name] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Time(const std::string& name) const
    {
        auto it = m_Times.find(name);
        return it == m_Times.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> m_Times;
    std::map<std::string, bool> m_Medians;
};

}  // namespace

int main(int argc, char** argv)
{
    for (int N : gaiTapCounts) {
        benchmark::RegisterBenchmark("FirBlock", s_FirBlock)->Arg(N);
        benchmark::RegisterBenchmark("Reference", s_Reference)->Arg(N);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int N : gaiTapCounts) {
        const double dBlock = reporter.Time("FirBlock/" + std::to_string(N));
        const double dReference = reporter.Time("Reference/" + std::to_string(N));
        if (dBlock > 0.0 && dReference > 0.0)
            std::printf("ratio block/reference at %4d taps: %.3f\n", N, dBlock / dReference);
    }
    benchmark::Shutdown();
    return 0;
}
